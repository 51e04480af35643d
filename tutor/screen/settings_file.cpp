#include "tutor/screen/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace dorva::screen {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool write_all(int fd, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int read_settings_file(const std::string& path, std::span<const unsigned char> signature,
                       std::span<unsigned char> payload) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return 0;
  // One byte more than the file should hold tells a file of the right length from a longer one.
  std::vector<unsigned char> bytes(signature.size() + payload.size() + 1);
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) return 0;  // a directory, for one: nothing to read
  if (n != signature.size() + payload.size() ||
      !std::equal(signature.begin(), signature.end(), bytes.begin())) {
    return -1;
  }
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(signature.size()), payload.size(),
              payload.begin());
  return 1;
}

bool write_settings_file(const std::string& path, std::span<const unsigned char> signature,
                         std::span<const unsigned char> payload) {
  std::vector<unsigned char> bytes(signature.begin(), signature.end());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp makes the file private; a settings file gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  const bool written = write_all(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace dorva::screen
