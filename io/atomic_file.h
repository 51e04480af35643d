// Streams that replace a file's contents atomically.
//
// A file opened for writing with the C library's mode "w" is truncated at once, so a crash, a
// kill or a full disk while it is being rewritten leaves it empty or half written. The student's
// progress file is rewritten after every problem, which makes that window matter. The stream
// returned here writes into a temporary file in the target's directory instead; closing the
// stream flushes it, syncs it to disk and renames it over the target. Until that rename the
// target keeps its previous contents whole, and it never holds anything but a complete file.
//
// Closing is done by whoever owns the stream with plain `std::fclose` (the "fileio" router's
// file id list, "close", the exit path), so the commit needs no cooperation from them. An
// orderly process end (return from main, `exit`) commits the streams still open, as it would
// have flushed a plain file; a crash, a kill or `_exit` leaves the previous file. A write error
// anywhere before the commit discards the temporary file, makes the close report EOF, and leaves
// the target untouched.
#pragma once

#include <cstdio>

namespace dorva::io {

// Opens `path` for writing, to be replaced when the stream is closed. The new file gets the mode
// of the file it replaces (or 0666 less the umask for a new file); a symbolic link is followed so
// that the file it names is replaced, not the link. When the target exists but is not a regular
// file (a device, a pipe), or no temporary file can be made in its directory, this falls back to
// `std::fopen(path, "w")`. Returns null, with errno set, where that plain open would fail too:
// no file name, no such directory, or a file the user may not write.
std::FILE* open_replacing(const char* path);

// Commits a stream from `open_replacing` at once (flush, sync, rename) and tells whether the new
// contents are in place; the stream stays open for its owner to close and takes no more writes.
// Any other stream is only flushed. Lets a caller that closes through an owner which ignores
// `fclose`'s result still learn that the file was not written.
bool commit_replacing(std::FILE* stream);

}  // namespace dorva::io
