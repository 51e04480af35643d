// Colour and key files of any contents: a file is loaded whole or not at all, and a loaded one
// saves back to the same bytes.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tutor/screen/colour_table.h"
#include "tutor/screen/key_table.h"

// Puts the same bytes through the colour loader and then the key loader, keeping a copy of each
// table as it was before loading. A result of 1 demands that saving reproduces the input byte for
// byte; any other result demands that the table still equals its copy. Both loaders read one
// scratch file, and both savers write to one output file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dorva;
  const std::string path = fuzz::write_scratch_file("settings.dat", data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string saved = fuzz::scratch_directory() + "/saved.dat";

  screen::ColourTable colours;
  const screen::ColourTable untouched = colours;
  const int colour_result = screen::load_colour_file(colours, path);
  if (colour_result == 1) {
    if (screen::save_colour_file(colours, saved, false) != 1 ||
        fuzz::file_contents(saved) != input) {
      fuzz::property_failed("a colour file does not save back as read", input);
    }
  } else if (colours.words != untouched.words) {
    fuzz::property_failed("a refused colour file changed the table", input);
  }

  screen::KeyTable keys = screen::default_key_table();
  const screen::KeyTable defaults = keys;
  const int key_result = screen::load_key_file(keys, path);
  if (key_result == 1) {
    // The save result is tested first, because saved.dat may still hold the colour table's output.
    if (screen::save_key_file(keys, saved) != 1 || fuzz::file_contents(saved) != input) {
      fuzz::property_failed("a key file does not save back as read", input);
    }
  } else if (keys != defaults) {
    fuzz::property_failed("a refused key file changed the table", input);
  }
  return 0;
}
