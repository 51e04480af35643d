// The configuration reader on any "dorvazun.cfg": it accepts or refuses, never overruns a
// buffer; a value it accepts is never longer than its field.
#include "engine/core/configuration.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dorva;
  fuzz::write_scratch_file("dorvazun.cfg", data, size);
  if (core::read_configuration(fuzz::scratch_directory(), nullptr)) {
    const core::Configuration& c = core::configuration();
    if (c.tutor_directory.size() >= core::kTutorDirCapacity ||
        c.colour_file.size() >= core::kFileNameCapacity ||
        c.key_file.size() >= core::kFileNameCapacity) {
      fuzz::property_failed("a configuration value longer than its field", c.tutor_directory);
    }
  }
  return 0;
}
