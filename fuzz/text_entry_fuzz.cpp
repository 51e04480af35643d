// A text-entry file ("fetch") of any contents: it loads or is refused with a message, every
// entry it indexes can be looked up and printed, and tossing it leaves nothing loaded.
#include <string>

#include "fuzz/fuzz_support.h"
#include "io/text_entry.h"

namespace {

void walk(const char* file, const dorva::io::TextEntry* entry, int depth) {
  using namespace dorva::io;
  for (; entry != nullptr && depth < 8; entry = entry->next_sibling) {
    const Lookup found = lookup_entry(file, entry->name);
    if (found.status == kEnteredMenu) walk(file, entry->first_child, depth + 1);
    lookup_entry(file, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dorva;
  fuzz::quiet_engine();
  const std::string path = fuzz::write_scratch_file("entries.txt", data, size);
  char message[128];
  const int entries = io::load_text_file(path.c_str(), message, sizeof message);
  const io::LoadedTextFile* loaded = io::find_text_file(path.c_str());
  if (entries == 0 && loaded == nullptr && message[0] == '\0') {
    fuzz::property_failed("a refused file without a message", path);
  }
  if (loaded != nullptr) walk(path.c_str(), loaded->first_entry, 0);
  io::forget_text_file(path.c_str());
  if (io::find_text_file(path.c_str()) != nullptr) fuzz::property_failed("still loaded", path);
  return 0;
}
