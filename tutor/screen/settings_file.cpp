#include "tutor/screen/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/regular_file.h"
#include "io/atomic_file.h"

namespace dorva::screen {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

int read_settings_file(const std::string& path, std::span<const unsigned char> signature,
                       std::span<unsigned char> payload) {
  File f(core::open_regular_file(path.c_str(), "rb", core::Links::kRefuse));
  if (!f) {
    // Missing, unreadable or a directory: nothing to read. A link or a pipe planted under the
    // name is no settings file, and is reported like a damaged one.
    return errno == ELOOP || errno == EINVAL ? -1 : 0;
  }
  // One byte more than the file should hold tells a file of the right length from a longer one.
  std::vector<unsigned char> bytes(signature.size() + payload.size() + 1);
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) return 0;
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
  std::FILE* f = io::open_replacing(path.c_str());
  if (f == nullptr) return false;
  // A failed write fails the stream, and its close then keeps the previous file.
  const bool written = std::fwrite(signature.data(), 1, signature.size(), f) == signature.size() &&
                       std::fwrite(payload.data(), 1, payload.size(), f) == payload.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace dorva::screen
