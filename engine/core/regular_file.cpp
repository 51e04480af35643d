/*
 * Opens a file first and then judges the opened descriptor with fstat, so the check and later
 * reads concern the same object even if the name is replaced in between. The stream opener turns
 * its mode into flags and wraps the descriptor that passed. Failures travel through errno, which
 * file_failure_reason puts into words, and one process-wide flag tightens both openers.
 */
#include "engine/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "engine/core/memory_pool.h"

namespace dorva::core {

namespace {
bool g_confined = false;
}  // namespace

void confine_files() { g_confined = true; }
bool files_confined() { return g_confined; }

bool path_allowed(const char* path) {
  if (!g_confined) return true;
  const std::string_view name = path;
  // Any slash refuses the name, so "a/b" and "/a" fail, while "..a" passes because only the exact
  // names "." and ".." are excluded.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

int open_regular_descriptor(const char* path, int flags, Links links) {
  if (!path_allowed(path)) {
    errno = EPERM;
    return -1;
  }
  // In a confined run a link could lead out of the directory, whoever made it.
  if (g_confined) links = Links::kRefuse;
  // O_NONBLOCK: an open of a pipe for reading returns at once instead of waiting for a writer.
  int open_flags = flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == Links::kRefuse) open_flags |= O_NOFOLLOW;
  const int fd = ::open(path, open_flags, 0666);
  if (fd < 0) {
    if (errno == ENOMEM) out_of_memory();
    return -1;
  }
  struct stat info {};
  // The first failed test decides; the last, reached only by a regular file, clears O_NONBLOCK and
  // keeps flags such as O_APPEND.
  int refusal = 0;
  if (::fstat(fd, &info) != 0) {
    refusal = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refusal = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    refusal = EINVAL;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    refusal = errno;
  }
  if (refusal != 0) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = refusal;
    return -1;
  }
  return fd;
}

std::FILE* open_regular_file(const char* path, const char* mode, Links links) {
  const std::string_view m = mode;
  int flags = O_RDONLY;
  if (m == "r+") {
    flags = O_RDWR;
  } else if (m == "a") {
    flags = O_WRONLY | O_APPEND | O_CREAT;
  }
  const int fd = open_regular_descriptor(path, flags, links);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    // Without a stream the descriptor still belongs to this function, which must close it.
    const int error = errno;
    ::close(fd);
    if (error == ENOMEM) out_of_memory();
    errno = error;
  }
  return stream;
}

int read_rest(std::FILE* in, std::string& text) {
  char block[8192];
  while (const std::size_t n = std::fread(block, 1, sizeof block, in)) text.append(block, n);
  // A count of 0 means end or error; text read before an error stays appended.
  return std::ferror(in) ? errno : 0;
}

const char* file_failure_reason(int error_number) {
  switch (error_number) {
    case ELOOP:
      return "it is a symbolic link";
    case EINVAL:
      return "it is not a regular file";
    case EISDIR:
      return "it is a directory";
    case EPERM:
      if (g_confined) return "only files of the run's own directory may be used";
      return std::strerror(error_number);
    default:
      return std::strerror(error_number);
  }
}

}  // namespace dorva::core
