// Small binary settings files (colours, key bindings): exact-length reads and atomic writes.
//
// A write goes to a temporary file in the same directory, which is then renamed over the
// target, so a crash or a full disk never leaves a half-written settings file behind.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dorva::screen {

// The whole file, or nullopt when it cannot be opened. At most max_bytes + 1 bytes are read,
// enough to tell a file of the right length from a longer one.
std::optional<std::vector<unsigned char>> read_settings_file(const std::string& path,
                                                             std::size_t max_bytes);
// True when the bytes are in place under path.
bool write_settings_file(const std::string& path, std::span<const unsigned char> bytes);

}  // namespace dorva::screen
