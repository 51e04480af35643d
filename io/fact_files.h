// Fact files: the whole fact list written to a text file and read back, one parenthesised fact
// per line.
//
// Both directions stream through the ordinary printers and the scanner by setting the router
// system's fact file bypass for the duration of one call, under the logical name
// "** TeMp FiLe **". The written file replaces the old one atomically (atomic_file.h): a crash
// while saving leaves the previous file whole.
#pragma once

namespace dorva::io {

inline constexpr const char* kFactFileName = "** TeMp FiLe **";

// Writes every fact, oldest first. 0 when the file cannot be opened ("save-facts" open message).
int save_facts(const char* file_name);
// Asserts every well-formed fact of the file; malformed ones are reported on "werror" and
// skipped. 0 when the file cannot be opened ("load-facts" open message).
int load_facts(const char* file_name);

// "save-facts" and "load-facts" (letter v): one string argument, the file name.
void svfcts_command();
void ldfcts_command();

}  // namespace dorva::io
