#include "io/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/text/router.h"

namespace dorva::io {

namespace {

// State of one replacing stream, owned by the stream (released by its close function). Streams
// not yet finished are also linked into `unfinished`, so that an orderly exit can commit them.
struct Replacement {
  int fd;
  std::string temp_path;
  std::string target_path;
  std::FILE* stream = nullptr;
  int error = 0;           // errno of the first failure; 0 while all is well
  bool abandoned = false;  // given up on purpose: removed, but not reported
  bool finished = false;   // fd closed, target replaced or temporary file removed
  Replacement* next_unfinished = nullptr;
};

Replacement* unfinished = nullptr;
// Paths replaced with a mode of their own (set_replacement_mode); a handful at most.
std::vector<std::pair<std::string, mode_t>>& fixed_modes() {
  static auto* modes = new std::vector<std::pair<std::string, mode_t>>;
  return *modes;
}
Replacement* finished_at_exit = nullptr;
ReplaceFailureHandler failure_handler = nullptr;

// mkostemp's six random characters.
constexpr std::size_t kTempSuffix = 6;
// A writer makes its temporary file and locks it in the next call; a stale one is one that is
// unlocked and older than this, so that the gap between the two is never mistaken for a kill.
constexpr std::time_t kStaleAge = 10;

void report(const std::string& path, int error) {
  if (failure_handler != nullptr) failure_handler(path.c_str(), core::file_failure_reason(error));
}

void link_unfinished(Replacement* r) {
  r->next_unfinished = unfinished;
  unfinished = r;
}

void unlink_unfinished(Replacement* r) {
  for (Replacement** link = &unfinished; *link != nullptr; link = &(*link)->next_unfinished) {
    if (*link == r) {
      *link = r->next_unfinished;
      return;
    }
  }
}

ssize_t write_all(void* cookie, const char* data, size_t size) {
  auto* r = static_cast<Replacement*>(cookie);
  if (r->finished || r->error != 0) return 0;  // the stream records the error
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(r->fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      r->error = errno;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The directory part of a path ("." for a bare name) and the file name after it.
struct SplitPath {
  std::string directory;
  std::string base;
};

SplitPath split(std::string_view path) {
  const std::string_view::size_type slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {slash == 0 ? "/" : std::string(path.substr(0, slash)),
          std::string(path.substr(slash + 1))};
}

// The rename is durable only once the directory entry itself is on disk.
void sync_directory(const std::string& path) {
  int dir = ::open(split(path).directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

bool is_temp_suffix(std::string_view s) {
  if (s.size() != kTempSuffix) return false;
  for (char c : s) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Removes the temporary files ".BASE.XXXXXX" in `directory` whose writer is gone: unlocked, and
// not just made. Best effort: what cannot be opened, locked or removed stays.
void remove_stale_temporaries(const SplitPath& target) {
  const int dir = ::open(target.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  DIR* listing = ::fdopendir(dir);
  if (listing == nullptr) {
    ::close(dir);
    return;
  }
  const std::string prefix = "." + target.base + ".";
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !is_temp_suffix(name.substr(prefix.size()))) continue;
    const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // Still the file that was opened, unlocked, and old enough: its writer is gone.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        now - opened.st_mtime >= kStaleAge && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      ::unlinkat(dir, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(listing);
}

// Syncs and renames the temporary file over the target, or removes it after a failure. The
// descriptor, and with it the lock, is closed only after the rename, so that no other writer
// takes the temporary file for a stale one in between.
void finish(Replacement* r) {
  if (r->finished) return;
  r->finished = true;
  unlink_unfinished(r);
  if (r->error == 0 && ::fsync(r->fd) != 0) r->error = errno;
  if (r->error == 0 && ::rename(r->temp_path.c_str(), r->target_path.c_str()) != 0) {
    r->error = errno;
  }
  if (r->error != 0) ::unlink(r->temp_path.c_str());
  if (::close(r->fd) != 0 && r->error == 0) r->error = errno;
  if (r->error == 0) {
    sync_directory(r->target_path);
  } else if (!r->abandoned) {
    report(r->target_path, r->error);
  }
}

int close_replacement(void* cookie) {
  auto* r = static_cast<Replacement*>(cookie);
  finish(r);
  const int error = r->error;
  delete r;
  if (error == 0) return 0;
  errno = error;  // for the caller of fclose
  return EOF;
}

// An orderly end of the process (return from main, exit) would have written a plain "w" file
// out in full, so it commits every replacing stream still open. The streams themselves stay
// open and belong to their owners; only a fatal end, a crash or a kill leaves the previous file.
void finish_all_at_exit() {
  while (unfinished != nullptr) {
    Replacement* r = unfinished;
    std::fflush(r->stream);
    finish(r);
    // Still the open stream's cookie: kept reachable rather than freed under it.
    r->next_unfinished = finished_at_exit;
    finished_at_exit = r;
  }
}

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A character device has no contents to replace: it is written as it is, without waiting.
std::FILE* open_device(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// Why `path` cannot be replaced (an errno value), or 0 with the new file's mode in `*mode`.
int check_target(const char* path, mode_t* mode) {
  *mode = new_file_mode();
  struct stat info {};
  if (::lstat(path, &info) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(info.st_mode)) return ELOOP;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  // Renaming over a file needs only the directory's permission: a file its user may not write
  // is refused, as a plain open would refuse it.
  if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return errno;
  *mode = info.st_mode & 0777;
  return 0;
}

std::FILE* fail(const char* path, int error) {
  if (error == ENOMEM) core::out_of_memory();
  report(path, error);
  errno = error;
  return nullptr;
}

}  // namespace

std::FILE* open_replacing(const char* path) {
  if (!core::path_allowed(path)) return fail(path, EPERM);
  struct stat info {};
  if (::lstat(path, &info) == 0 && S_ISCHR(info.st_mode)) {
    if (std::FILE* device = open_device(path)) return device;
    return fail(path, errno);
  }
  mode_t mode = 0;
  if (const int refusal = check_target(path, &mode); refusal != 0) return fail(path, refusal);
  for (const auto& [fixed_path, fixed_mode] : fixed_modes()) {
    if (fixed_path == path) mode = fixed_mode;
  }

  // Same directory as the target, so the rename never crosses a file system.
  const SplitPath target = split(path);
  // No file name (an empty path, a path ending in a slash): there is nothing to replace.
  if (target.base.empty()) return fail(path, *path == '\0' ? ENOENT : EISDIR);
  remove_stale_temporaries(target);
  std::string temp = target.directory + "/." + target.base + ".XXXXXX";

  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(path, errno);
  ::flock(fd, LOCK_EX);
  ::fchmod(fd, mode);

  auto* r = new Replacement{fd, temp, path};
  cookie_io_functions_t io{};
  io.write = write_all;
  io.close = close_replacement;
  std::FILE* stream = ::fopencookie(r, "w", io);
  if (stream == nullptr) {
    const int error = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    delete r;
    return fail(path, error);
  }
  static const bool exit_handlers = [] {
    std::atexit(finish_all_at_exit);
    // Any end but the normal one may come half way through a file.
    add_exit_preparation([](int code) {
      if (code != 0) abandon_replacements();
    });
    return true;
  }();
  (void)exit_handlers;
  r->stream = stream;
  link_unfinished(r);
  return stream;
}

void set_replacement_mode(const std::string& path, unsigned mode) {
  for (auto& [fixed_path, fixed_mode] : fixed_modes()) {
    if (fixed_path == path) {
      fixed_mode = static_cast<mode_t>(mode);
      return;
    }
  }
  fixed_modes().emplace_back(path, static_cast<mode_t>(mode));
}

bool replace_files(const std::vector<FileContent>& files, std::string* failed) {
  struct Staged {
    std::string temp;
    int fd;
  };
  std::vector<Staged> staged;
  const auto give_up = [&](const std::string& path, int error) {
    for (const Staged& s : staged) {
      ::unlink(s.temp.c_str());
      ::close(s.fd);
    }
    *failed = path;
    if (error == ENOMEM) core::out_of_memory();
    report(path, error);
    errno = error;
    return false;
  };
  for (const FileContent& file : files) {
    mode_t mode = 0;
    if (const int refusal = check_target(file.path.c_str(), &mode); refusal != 0) {
      return give_up(file.path, refusal);
    }
    const SplitPath target = split(file.path);
    if (target.base.empty()) return give_up(file.path, file.path.empty() ? ENOENT : EISDIR);
    remove_stale_temporaries(target);
    std::string temp = target.directory + "/." + target.base + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return give_up(file.path, errno);
    // Locked like a replacing stream's, so that no other writer takes it for a stale one.
    ::flock(fd, LOCK_EX);
    ::fchmod(fd, mode);
    staged.push_back({temp, fd});
    std::size_t done = 0;
    while (done < file.content.size()) {
      const ssize_t n = ::write(fd, file.content.data() + done, file.content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return give_up(file.path, n < 0 ? errno : ENOSPC);
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return give_up(file.path, errno);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::rename(staged[i].temp.c_str(), files[i].path.c_str()) != 0) {
      const int error = errno;
      staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(i));
      return give_up(files[i].path, error);
    }
  }
  int error = 0;
  for (const Staged& s : staged) {
    if (::close(s.fd) != 0 && error == 0) error = errno;
  }
  if (!files.empty()) sync_directory(files.front().path);
  if (error != 0) {
    *failed = files.back().path;
    report(*failed, error);
    errno = error;
    return false;
  }
  return true;
}

bool commit_replacing(std::FILE* stream) {
  bool flushed = std::fflush(stream) == 0;
  for (Replacement* r = unfinished; r != nullptr; r = r->next_unfinished) {
    if (r->stream == stream) {
      finish(r);
      return r->error == 0;
    }
  }
  return flushed;
}

void abandon_replacements() {
  for (Replacement* r = unfinished; r != nullptr; r = r->next_unfinished) {
    r->abandoned = true;
    if (r->error == 0) r->error = ECANCELED;
  }
}

void set_replace_failure_handler(ReplaceFailureHandler handler) { failure_handler = handler; }

}  // namespace dorva::io
