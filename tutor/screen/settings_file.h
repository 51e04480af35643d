// Small binary settings files (colours, key bindings): exact-length reads and atomic writes.
//
// A write goes to a temporary file in the same directory, which is then renamed over the
// target (io/atomic_file.h), so a crash or a full disk never leaves a half-written settings file
// behind. Settings files may sit in a folder a class shares: neither direction follows a
// symbolic link, and only a regular file is read.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace dorva::screen {

// Every settings file is a signature and then a payload of fixed length.
//
// Reads one: 1 with the bytes after the signature copied into `payload`; 0 when the file
// cannot be read; -1 when its length or its signature is wrong, or when the name is a symbolic
// link or a pipe (`payload` left as it was).
int read_settings_file(const std::string& path, std::span<const unsigned char> signature,
                       std::span<unsigned char> payload);
// Writes the signature and the payload; true when they are in place under path.
bool write_settings_file(const std::string& path, std::span<const unsigned char> signature,
                         std::span<const unsigned char> payload);

}  // namespace dorva::screen
