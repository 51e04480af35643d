// What the fuzz targets share: a scratch directory for the files a loader reads, a quiet engine
// (messages go nowhere), and the filter that keeps inputs within what the scanner may read.
//
// Every target defines LLVMFuzzerTestOneInput. Built with clang's -fsanitize=fuzzer it is driven
// by libFuzzer (`make fuzz`); otherwise standalone_driver.cpp supplies main, so that the targets
// also run in the ordinary test build, over their corpora and for a few seconds of mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace dorva::fuzz {

// A directory of this process's own under /dev/shm, or /tmp (removed at exit), and files
// written into it.
const std::string& scratch_directory();
std::string write_scratch_file(std::string_view name, const uint8_t* data, std::size_t size);
// The whole of a file ("" when it cannot be read).
std::string file_contents(const std::string& path);

// Standard routers set up once, with the standard output and input streams discarded, so that
// load messages and printouts cost nothing.
void quiet_engine();

// A token longer than the scanner's 511 characters ends the program by design (exit code 2),
// and so does a string whose printed form would be longer: inputs that could hold one are not
// tried. The check follows the scanner's rules for where a token ends and allows less than
// half the limit, so that it errs on the side of leaving an input out.
bool tokens_fit(const uint8_t* data, std::size_t size);

// Ends the process with a report when a property of the target does not hold (libFuzzer and
// the driver both take the abort as a find).
[[noreturn]] void property_failed(const char* what, std::string_view detail);

}  // namespace dorva::fuzz
