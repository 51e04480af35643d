// Locating and reading "dorvazun.cfg".
#include "engine/core/configuration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/regular_file.h"

namespace dorva::core {

namespace {

constexpr std::string_view kFileName = "dorvazun.cfg";
constexpr std::string_view kDefault = "DEFAULT";

// Token buffers, each with room for the terminating zero; a longer token makes the file invalid
// rather than being cut.
constexpr std::size_t kKeyCapacity = 19;
constexpr std::size_t kSeparatorCapacity = 5;

struct Group {
  std::string_view key;
  std::size_t value_capacity;
  std::string Configuration::*value;
};

constexpr std::array<Group, 3> kGroups = {{
    {"ZUNPATH", kTutorDirCapacity, &Configuration::tutor_directory},
    {"COLORPATH", kFileNameCapacity, &Configuration::colour_file},
    {"KEYPATH", kFileNameCapacity, &Configuration::key_file},
}};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string join(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The current directory first, then the PATH entries in their order. Empty PATH entries are
// skipped: they stand for the current directory, which has been looked at already.
std::optional<std::string> locate(const std::string& cwd, const char* path_env) {
  if (std::string here = join(cwd, kFileName); exists(here)) return here;
  if (path_env == nullptr) return std::nullopt;
  std::string_view rest(path_env);
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty()) {
      if (std::string candidate = join(entry, kFileName); exists(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// The next whitespace-separated token, or nothing at the end of the file or when the token
// does not fit a buffer of `capacity` characters (zero included).
std::optional<std::string> next_token(std::FILE* file, std::size_t capacity) {
  int c = std::fgetc(file);
  while (c != EOF && std::isspace(c)) c = std::fgetc(file);
  if (c == EOF) return std::nullopt;
  std::string token;
  while (c != EOF && !std::isspace(c)) {
    if (token.size() + 1 >= capacity) return std::nullopt;
    token += static_cast<char>(c);
    c = std::fgetc(file);
  }
  return token;
}

std::string process_cwd() {
  std::array<char, 4096> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  return buffer.data();
}

}  // namespace

Configuration& configuration() {
  static Configuration values;
  return values;
}

bool read_configuration() { return read_configuration(process_cwd(), std::getenv("PATH")); }

bool read_configuration(const std::string& cwd, const char* path_env) {
  Configuration& values = configuration();
  values = Configuration{};
  values.tutor_directory = cwd;

  const std::optional<std::string> path = locate(cwd, path_env);
  if (!path) return true;  // no file anywhere: the defaults
  values.file = *path;
  File file(open_regular_file(path->c_str(), "r"));
  if (!file) return false;

  for (const Group& group : kGroups) {
    const std::optional<std::string> key = next_token(file.get(), kKeyCapacity);
    if (!key) return false;
    const std::optional<std::string> separator = next_token(file.get(), kSeparatorCapacity);
    if (!separator) return false;
    const std::optional<std::string> value = next_token(file.get(), group.value_capacity);
    if (!value) return false;
    if (*key != group.key || *separator != "=") return false;
    values.*group.value = *value;
  }

  Configuration defaults;
  defaults.tutor_directory = cwd;
  for (const Group& group : kGroups) {
    if (values.*group.value == kDefault) values.*group.value = defaults.*group.value;
  }
  return true;
}

HashNode* dv_zunpath() { return add_symbol(configuration().tutor_directory); }

std::string tutor_file_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (directory != "A:\\") path += '/';
  path += name;
  return path;
}

const std::string& installed_lessons_folder() {
  // Where the install rules put the lessons, relative to the program in bin/.
  static const std::string folder = [] {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    const std::filesystem::path lessons =
        program.parent_path().parent_path() / "share" / "dorva" / "lessons";
    return std::filesystem::is_directory(lessons, error) ? lessons.string() : std::string();
  }();
  return folder;
}

std::string lesson_folder(const std::string& tutor_directory, const std::string& installed) {
  if (installed.empty() || exists(tutor_file_path(tutor_directory, "new-student.dat"))) {
    return tutor_directory;
  }
  return installed;
}

std::string lesson_folder() {
  return lesson_folder(configuration().tutor_directory, installed_lessons_folder());
}

HashNode* dv_lesson_path() { return add_symbol(lesson_folder()); }

}  // namespace dorva::core
