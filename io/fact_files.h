// Fact files: the whole fact list written to a text file and read back, one parenthesised fact
// per line.
//
// Both directions stream through the ordinary printers and the scanner by setting the router
// system's fact file bypass for the duration of one call, under the logical name
// "** TeMp FiLe **". The written file replaces the old one atomically (atomic_file.h): a crash
// while saving leaves the previous file whole.
#pragma once

#include <cstdio>

namespace dorva::io {

inline constexpr const char* kFactFileName = "** TeMp FiLe **";

// Writes every fact, oldest first. 0 when the file cannot be opened ("save-facts" open message).
// A number is written so that load_facts reads back the same single-precision value; a fact
// holding a value that is not a number is left out and counted in one message.
int save_facts(const char* file_name);
// Asserts every well-formed fact of the file; malformed ones are reported on "werror" and
// skipped. 0 when the file cannot be opened ("load-facts" open message); a file that is not a
// regular file (a pipe, a directory) is not opened, so the load never waits.
int load_facts(const char* file_name);
// The same from an open stream, which stays open: the number of well-formed facts read
// (asserted, or already present).
int load_facts_from(std::FILE* stream);
// Reads the stream as load_facts would, asserting and reporting nothing: the number of
// well-formed facts whose first field is the word `relation` (of every one when null).
int count_facts_from(std::FILE* stream, const char* relation);

// "save-facts" and "load-facts" (letter v): one string argument, the file name.
void svfcts_command();
void ldfcts_command();

}  // namespace dorva::io
