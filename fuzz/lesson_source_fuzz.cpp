// The lesson-source tool on any source: it reads and checks it, reporting what is wrong as
// diagnostics (never ending the program); a source without diagnostics gives its lesson files.
#include <string>

#include "engine/core/symbol_table.h"
#include "fuzz/fuzz_support.h"
#include "language/runner.h"
#include "tools/lesson/lesson_course.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dorva;
  fuzz::quiet_engine();
  language::start_engine();
  const std::string path = fuzz::write_scratch_file("fuzz.lesson", data, size);
  tools::Diagnostics diagnostics;
  tools::CourseOptions options;
  options.run_examples = false;  // each example would be a program run of its own
  const tools::Course course = tools::load_course({path}, options, diagnostics);
  if (diagnostics.empty()) tools::course_files(course);
  core::remove_ephemeral_symbols();
  return 0;
}
