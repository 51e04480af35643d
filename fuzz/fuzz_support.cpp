#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/text/router.h"

namespace dorva::fuzz {

namespace {

constexpr std::size_t kLongestRun = 240;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_word_char(int c) {
  if (c < '!' || c > '}') return false;
  return c != '"' && c != '&' && c != '(' && c != ')' && c != ';' && c != '<' && c != '|';
}

bool is_number_delimiter(int c) {
  return c == -1 || c == '(' || c == ')' || c == '&' || c == '|' || c == ' ' || c == ';' ||
         (c >= 0 && c < 32) || c > 126;
}

}  // namespace

const std::string& scratch_directory() {
  static const std::string dir = [] {
    // In memory where there is such a file system: every save syncs to disk.
    char pattern[] = "/dev/shm/dorva-fuzz-XXXXXX";
    char fallback[] = "/tmp/dorva-fuzz-XXXXXX";
    char* made = ::mkdtemp(pattern);
    if (made == nullptr) made = ::mkdtemp(fallback);
    if (made == nullptr) std::abort();
    std::string path = made;
    static const std::string removed_at_exit = path;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return path;
  }();
  return dir;
}

std::string write_scratch_file(std::string_view name, const uint8_t* data, std::size_t size) {
  std::string path = scratch_directory() + "/" + std::string(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

std::string file_contents(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void quiet_engine() {
  static const bool done = [] {
    static std::FILE* nowhere = std::fopen("/dev/null", "w+");
    io::init_standard_routers();
    io::set_standard_streams(nowhere, nowhere);
    return true;
  }();
  (void)done;
}

// The scanner's own rules (engine/text/scanner.cpp), as far as the length of a token goes: where
// strings begin and end, and which characters a number or a word takes.
bool tokens_fit(const uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  const auto at = [&](std::size_t k) -> int { return k < size ? data[k] : -1; };
  while (i < size) {
    const int c = data[i];
    if (c == 0 || c == 3) return true;  // the scanner's input ends there
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
      ++i;
    } else if (c == ';') {
      while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
    } else if (c == '"') {
      // The printed form doubles every quote and backslash: count what it will hold.
      std::size_t printed = 2;
      for (++i; i < size && data[i] != '"'; ++i) {
        if (data[i] == '\\') ++i;
        printed += (at(i) == '"' || at(i) == '\\') ? 2 : 1;
      }
      ++i;
      if (printed > kLongestRun * 2) return false;
    } else if (is_digit(c) || c == '.' ||
               ((c == '+' || c == '-') && (is_digit(at(i + 1)) || at(i + 1) == '.'))) {
      // A number takes digits, a point, an exponent; the first other character ends it, and is
      // taken into a bad number unless it is a delimiter.
      const std::size_t start = i;
      if (c == '+' || c == '-') ++i;
      int state = 0;  // 0 integer, 1 fraction, 2 exponent sign, 3 exponent
      for (;; ++i) {
        const int d = at(i);
        bool stays = false;
        if (state == 0) {
          stays = is_digit(d) || d == '.' || d == 'e' || d == 'E';
          if (d == '.') state = 1;
          if (d == 'e' || d == 'E') state = 2;
        } else if (state == 1) {
          stays = is_digit(d) || d == 'e' || d == 'E';
          if (d == 'e' || d == 'E') state = 2;
        } else if (state == 2) {
          stays = is_digit(d) || d == '+' || d == '-';
          state = 3;
        } else {
          stays = is_digit(d);
        }
        if (!stays) {
          if (!is_number_delimiter(d)) ++i;
          break;
        }
      }
      if (i - start > kLongestRun) return false;
    } else if (c == '(' || c == ')' || c == '~' || c == '&' || c == '|') {
      ++i;  // a token of its own ("&&" and "||" are two of them here, which is no longer)
    } else if ((c == '=' && at(i + 1) == '>') || (c == '<' && at(i + 1) == '-')) {
      i += 2;
    } else if (c == '?' || (c == '$' && at(i + 1) == '?')) {
      // A variable when a letter follows, else the wildcard alone.
      i += c == '?' ? 1 : 2;
      const std::size_t start = i;
      if (is_letter(at(i))) {
        while (i < size && is_word_char(data[i])) ++i;
      }
      if (i - start > kLongestRun) return false;
    } else {
      // A word: a letter or ":" and the word characters after it, or any other character
      // followed by word characters.
      const std::size_t start = i;
      ++i;
      while (i < size && is_word_char(data[i])) ++i;
      if (i - start > kLongestRun) return false;
    }
  }
  return true;
}

void property_failed(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace dorva::fuzz
