// Streams that replace a file's contents atomically.
//
// A file opened for writing with the C library's mode "w" is truncated at once, so a crash, a
// kill or a full disk while it is being rewritten leaves it empty or half written. The student's
// progress file is rewritten after every problem, which makes that window matter. The stream
// returned here writes into a temporary file in the target's directory instead; closing the
// stream flushes it, syncs it to disk and renames it over the target. Until that rename the
// target keeps its previous contents whole, and it never holds anything but a complete file.
//
// The tutor directory may be shared by a class, so nothing here follows a symbolic link or
// writes through a name it did not create itself: the temporary file is made new (O_EXCL) beside
// the target, and the rename replaces the directory entry, whatever it is. A target that is a
// symbolic link, a directory, a pipe or a socket is refused; a save that cannot be atomic fails
// rather than truncating the file in place. Only a character device (a terminal, /dev/null) is
// written directly, since there is nothing there to replace.
//
// The temporary file is named ".NAME.XXXXXX" and locked (flock) by its writer from its creation
// until the rename. One left behind by a writer that was killed is unlocked; the next writer of
// the same file removes it once it is ten seconds old (a younger one may be a writer's that has
// not taken its lock yet).
//
// Closing is done by whoever owns the stream with plain `std::fclose` (the "fileio" router's
// file id list, "close", the exit path), so the commit needs no cooperation from them. A normal
// end of the process (return from main, exit with status 0) commits the streams still open, as
// it would have flushed a plain file; a fatal end (exit_router with any code but 0, which calls
// `abandon_replacements` first), a crash, a kill or `_exit` leaves the previous file. A write
// error anywhere before the commit discards the temporary file, makes the close report EOF, and
// leaves the target untouched.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace dorva::io {

// Opens `path` for writing, to be replaced when the stream is closed. The new file gets the
// permissions of the file it replaces (or 0666 less the umask for a new file). Returns null, with
// errno set, when the file cannot be replaced: no file name, no such directory, a directory the
// user may not write or that is full, a file the user may not write, or a target that is not a
// regular file (ELOOP for a symbolic link, EISDIR, EINVAL for a pipe or socket). Stale temporary
// files of the same target are removed first.
std::FILE* open_replacing(const char* path);

// Commits a stream from `open_replacing` at once (flush, sync, rename) and tells whether the new
// contents are in place; the stream stays open for its owner to close and takes no more writes.
// Any other stream is only flushed. Lets a caller that closes through an owner which ignores
// `fclose`'s result still learn that the file was not written.
bool commit_replacing(std::FILE* stream);

// From now on the file at `path` is replaced with `mode` (permission bits), whatever the umask
// and the mode of the file it replaces: for a file whose readers are known (the student's model
// file: its owner writes it, the class group reads it).
void set_replacement_mode(const std::string& path, unsigned mode);

// Replaces several files at once, all or nothing as far as writing goes: every new content is
// first written and synced into its own temporary file beside its target (made new, as above,
// so nothing is written through a planted link), and only when all of them are complete are
// they renamed over their targets, in order. A target that `open_replacing` would refuse (a
// symbolic link, a directory, a pipe), or any failure while writing, removes every temporary
// file and leaves every target as it was. False then, with `*failed` set to the target that
// failed and errno to why; the failure handler is told as for open_replacing. A crash between
// the renames can leave the first targets new and the rest old, each file whole.
struct FileContent {
  std::string path;
  std::string content;
};
bool replace_files(const std::vector<FileContent>& files, std::string* failed);

// Marks every replacing stream still open as failed, so that its close removes the temporary
// file and keeps the previous one. For the fatal ends, where the file may be incomplete.
void abandon_replacements();

// Told of every replacement that failed, at the open or at the commit: the target's path and the
// reason in words (`core::file_failure_reason`, engine/core/regular_file.h). Abandoned streams are
// not reported. One handler for the process; null removes it.
using ReplaceFailureHandler = void (*)(const char* path, const char* reason);
void set_replace_failure_handler(ReplaceFailureHandler handler);

}  // namespace dorva::io
