// Opening the files the system reads: ordinary files only, and never a wait on the way.
//
// A named pipe or a device where a data file is expected would block an open for reading until
// someone writes to it, and the tutor directory may be shared by a class: anyone can plant a
// pipe as a student's model file or as the absent key file. Every open here is non-blocking, and
// what it opened is kept only if it is a regular file. Files the tutor itself writes in the
// tutor directory (model files, colour and key files) are opened without following a symbolic
// link as well.
//
// Code a student or an author wrote runs in a process of its own whose files are confined
// (confine_files): from then on every file the system opens or replaces must be named by a plain
// file name in the working directory (no directory part, not "." or ".."), and is opened without
// following a symbolic link; any other name is refused with EPERM before anything is touched.
//
// A failure for lack of memory ends the program (out_of_memory); every other failure is
// null (or -1) with errno set: ELOOP for a refused symbolic link, EISDIR for a directory, EINVAL
// for anything else that is not a regular file, EPERM for a name outside a confined run's
// directory.
#pragma once

#include <cstdio>
#include <string>

namespace dorva::core {

enum class Links { kFollow, kRefuse };

// Turns the confinement on for the rest of the process; there is no way back.
void confine_files();
bool files_confined();
// Whether `path` may be opened: any path while not confined, a plain name when confined.
bool path_allowed(const char* path);

// Opens an existing regular file with `flags` (O_RDONLY or O_RDWR, and O_APPEND or O_CREAT as
// wanted); the descriptor is close-on-exec and blocking again once it is known to be a regular
// file.
int open_regular_descriptor(const char* path, int flags, Links links);

// The same as a stream: mode "r" or "rb" reads, "r+" reads and writes, "a" appends (creating the
// file).
std::FILE* open_regular_file(const char* path, const char* mode, Links links = Links::kFollow);

// Appends everything left in `in` to `text`: 0, or the errno value of a failed read, so that a
// stream that opened but cannot be read (a directory, an I/O error) is never taken for an empty
// file.
int read_rest(std::FILE* in, std::string& text);

// The reason in words for a failed open, replacement or write with this errno value: "it is a
// symbolic link", "it is not a regular file", in a confined run for EPERM "only files of the
// run's own directory may be used", or the system's own text.
const char* file_failure_reason(int error_number);

}  // namespace dorva::core
