#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace dorva::io {

namespace {

// State of one replacing stream, owned by the stream (released by its close function). Streams
// not yet finished are also linked into `unfinished`, so that an orderly exit can commit them.
struct Replacement {
  int fd;
  std::string temp_path;
  std::string target_path;
  std::FILE* stream = nullptr;
  bool failed = false;
  bool finished = false;  // fd closed, target replaced or temporary file removed
  Replacement* next_unfinished = nullptr;
};

Replacement* unfinished = nullptr;
Replacement* finished_at_exit = nullptr;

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
  if (r->finished) return 0;  // the descriptor is closed and its number may be reused
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(r->fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      r->failed = true;
      return 0;  // the stream records the error
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The rename is durable only once the directory entry itself is on disk.
void sync_directory(const std::string& path) {
  int dir = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// Syncs and renames the temporary file over the target, or removes it after a failure.
void finish(Replacement* r) {
  if (r->finished) return;
  r->finished = true;
  unlink_unfinished(r);
  if (!r->failed && ::fsync(r->fd) != 0) r->failed = true;
  if (::close(r->fd) != 0) r->failed = true;
  if (!r->failed && ::rename(r->temp_path.c_str(), r->target_path.c_str()) != 0) {
    r->failed = true;
  }
  if (r->failed) {
    ::unlink(r->temp_path.c_str());
  } else {
    sync_directory(r->target_path);
  }
}

int close_replacement(void* cookie) {
  auto* r = static_cast<Replacement*>(cookie);
  finish(r);
  bool failed = r->failed;
  delete r;
  return failed ? EOF : 0;
}

// An orderly end of the process (return from main, exit) would have written a plain "w" file
// out in full, so it commits every replacing stream still open. The streams themselves stay
// open and belong to their owners; only a crash or kill leaves the previous file in place.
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

}  // namespace

std::FILE* open_replacing(const char* path) {
  std::string target = path;
  mode_t mode = new_file_mode();
  struct stat link_info {};
  if (::lstat(path, &link_info) == 0) {
    if (S_ISLNK(link_info.st_mode)) {
      char resolved[PATH_MAX];
      // A link to a file not yet made: the plain open makes it where the link points.
      if (::realpath(path, resolved) == nullptr) return std::fopen(path, "w");
      target = resolved;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) return std::fopen(path, "w");
      // Renaming over a file needs only the directory's permission: a file its user may not
      // write is refused, as a plain open would refuse it.
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
      mode = info.st_mode & 07777;
    }
  }

  // Same directory as the target, so the rename never crosses a file system.
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // No file name (an empty path, a path ending in a slash): the plain open fails as it should.
  if (base.empty()) return std::fopen(path, "w");
  std::string temp = dir + "." + base + ".XXXXXX";

  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::fopen(path, "w");
  ::fchmod(fd, mode);

  auto* r = new Replacement{fd, temp, target};
  cookie_io_functions_t io{};
  io.write = write_all;
  io.close = close_replacement;
  std::FILE* stream = ::fopencookie(r, "w", io);
  if (stream == nullptr) {
    int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    delete r;
    errno = saved;
    return nullptr;
  }
  static const bool exit_handler = std::atexit(finish_all_at_exit) == 0;
  (void)exit_handler;
  r->stream = stream;
  link_unfinished(r);
  return stream;
}

bool commit_replacing(std::FILE* stream) {
  bool flushed = std::fflush(stream) == 0;
  for (Replacement* r = unfinished; r != nullptr; r = r->next_unfinished) {
    if (r->stream == stream) {
      finish(r);
      return !r->failed;
    }
  }
  return flushed;
}

}  // namespace dorva::io
