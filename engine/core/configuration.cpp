// Locating and reading "dorvazun.cfg".
#include "engine/core/configuration.h"

#include <pwd.h>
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
#include <utility>
#include <vector>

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
  std::string Configuration::*value;  // where read_field keeps the value
};

constexpr std::array<Group, 3> kGroups = {{
    {"ZUNPATH", kTutorDirCapacity, &Configuration::tutor_directory},
    {"COLORPATH", kFileNameCapacity, &Configuration::colour_file},
    {"KEYPATH", kFileNameCapacity, &Configuration::key_file},
}};
// The optional group after the three.
constexpr Group kLessonGroup = {"LESSONPATH", kTutorDirCapacity, &Configuration::lesson_directory};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string join(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Every place looked at, in order: the current directory, the PATH entries in their order, then
// `after_path`. Empty PATH entries are skipped: they stand for the current directory, which has
// been looked at already.
std::vector<std::string> candidates(const std::string& cwd, const char* path_env,
                                    const std::vector<std::string>& after_path) {
  std::vector<std::string> places{join(cwd, kFileName)};
  if (path_env != nullptr) {
    std::string_view rest(path_env);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) places.push_back(join(entry, kFileName));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const std::string& directory : after_path) places.push_back(join(directory, kFileName));
  return places;
}

// Why a configuration file that opened may not be obeyed, or empty when it may.
std::string distrust(const struct stat& info) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    std::string owner = "user " + std::to_string(info.st_uid);
    if (const passwd* entry = ::getpwuid(info.st_uid)) owner = entry->pw_name;
    return "it belongs to " + owner + ", not to you or root";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("others may write it (mode ") + mode + ")";
  }
  return {};
}

// Reads the file's tokens, counting lines for the messages.
class TokenReader {
 public:
  explicit TokenReader(std::FILE* file) : file_(file) {}

  // The next whitespace-separated token; nothing at the end of the file, or when the token does
  // not fit a buffer of `capacity` characters (zero included), `overlong` then set.
  std::optional<std::string> next(std::size_t capacity, bool* overlong) {
    *overlong = false;
    int c = get();
    while (c != EOF && std::isspace(c)) c = get();
    token_line_ = line_;
    if (c == EOF) return std::nullopt;
    std::string token;
    while (c != EOF && !std::isspace(c)) {
      if (token.size() + 1 >= capacity) {
        *overlong = true;
        return std::nullopt;
      }
      token += static_cast<char>(c);
      c = get();
    }
    return token;
  }
  // The line of the token last asked for.
  int line() const { return token_line_; }

 private:
  int get() {
    const int c = std::fgetc(file_);
    if (c == '\n') ++line_;
    return c;
  }
  std::FILE* file_;
  int line_ = 1;
  int token_line_ = 1;
};

// Shown in a message: a token cut short and without control characters.
std::string shown(std::string_view token) {
  std::string text = "\"";
  for (char c : token.substr(0, 40)) text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  if (token.size() > 40) text += "...";
  return text + "\"";
}

// One group "KEY = value" of the file named `file`: its value, or nothing with `error` set when
// it is not there.
std::optional<std::string> read_group(TokenReader& reader, const Group& group,
                                      const std::string& file, std::string* error,
                                      std::optional<std::string> key = std::nullopt) {
  const auto fail = [&](const std::string& what) -> std::optional<std::string> {
    *error = file + ":" + std::to_string(reader.line()) + ": " + what;
    return std::nullopt;
  };
  bool overlong = false;
  if (!key) key = reader.next(kKeyCapacity, &overlong);
  if (!key) {
    return fail(overlong ? "a word too long where " + std::string(group.key) + " was expected"
                         : std::string(group.key) + " is missing");
  }
  if (*key != group.key) {
    return fail("expected " + std::string(group.key) + ", found " + shown(*key));
  }
  const std::optional<std::string> separator = reader.next(kSeparatorCapacity, &overlong);
  if (!separator || *separator != "=") {
    return fail("expected \"=\" (with blanks around it) after " + std::string(group.key) +
                (separator ? ", found " + shown(*separator) : std::string()));
  }
  const std::optional<std::string> value = reader.next(group.value_capacity, &overlong);
  if (!value) {
    return fail(overlong ? "the value of " + std::string(group.key) + " is longer than " +
                               std::to_string(group.value_capacity - 1) + " characters"
                         : "the value of " + std::string(group.key) + " is missing");
  }
  return value;
}

// A group read into its field of `values`; false with `values.error` set when it is not there.
bool read_field(TokenReader& reader, const Group& group, Configuration& values,
                std::optional<std::string> key = std::nullopt) {
  std::optional<std::string> value = read_group(reader, group, values.file, &values.error, key);
  if (!value) return false;
  values.*group.value = std::move(*value);
  return true;
}

bool parse(std::FILE* file, Configuration& values) {
  TokenReader reader(file);
  for (const Group& group : kGroups) {
    if (!read_field(reader, group, values)) return false;
  }
  // What follows the three groups has always been free text, except for the optional groups
  // LESSONPATH and then RUNS.
  bool overlong = false;
  std::optional<std::string> next = reader.next(kKeyCapacity, &overlong);
  if (next && *next == kLessonGroup.key) {
    if (!read_field(reader, kLessonGroup, values, next)) return false;
    next = reader.next(kKeyCapacity, &overlong);
  }
  if (next && *next == "RUNS") {
    // A word, not a text field: read, then turned into the flag.
    const Group runs_group = {"RUNS", kSeparatorCapacity + 8, nullptr};
    const std::optional<std::string> setting =
        read_group(reader, runs_group, values.file, &values.error, next);
    if (!setting) return false;
    if (*setting == "OFF") {
      values.run_answers = false;
    } else if (*setting != "ON" && *setting != kDefault) {
      values.error = values.file + ":" + std::to_string(reader.line()) +
                     ": RUNS is ON or OFF (or DEFAULT, which is ON), not " + shown(*setting);
      return false;
    }
  }
  return true;
}

std::string process_cwd() {
  std::array<char, 4096> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  return buffer.data();
}

std::string program_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

}  // namespace

Configuration& configuration() {
  static Configuration values;
  return values;
}

bool read_configuration() {
  std::vector<std::string> after_path{"/etc"};
  if (std::string folder = program_folder(); !folder.empty()) after_path.push_back(folder);
  return read_configuration(process_cwd(), std::getenv("PATH"), after_path);
}

bool read_configuration(const std::string& cwd, const char* path_env,
                        const std::vector<std::string>& after_path) {
  Configuration& values = configuration();
  values = Configuration{};
  values.tutor_directory = cwd;

  for (const std::string& path : candidates(cwd, path_env, after_path)) {
    // Judged before it is opened (a planted directory or pipe must not stop anybody either) and
    // again once open, in case it was swapped in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    std::string why = distrust(info);
    File file;
    if (why.empty()) {
      file.reset(open_regular_file(path.c_str(), "r"));
      if (file && ::fstat(::fileno(file.get()), &info) == 0) why = distrust(info);
    }
    if (!why.empty()) {
      values.warnings.push_back("dorvazun: " + path + " is not used: " + why + ".");
      continue;
    }
    values.file = path;
    if (!file) {
      values.error = path + ": " + file_failure_reason(errno);
      return false;
    }
    if (!parse(file.get(), values)) return false;
    Configuration defaults;
    defaults.tutor_directory = cwd;
    for (const Group& group : kGroups) {
      if (values.*group.value == kDefault) values.*group.value = defaults.*group.value;
    }
    if (values.lesson_directory == kDefault) values.lesson_directory.clear();
    return true;
  }
  return true;  // no file anywhere: the defaults
}

bool load_configuration(std::FILE* err) {
  const bool valid = read_configuration();
  for (const std::string& warning : configuration().warnings) {
    std::fprintf(err, "%s\n", warning.c_str());
  }
  if (!valid) std::fprintf(err, "Invalid configuration file!\n%s\n", configuration().error.c_str());
  return valid;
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

std::string lesson_folder(const std::string& configured, const std::string& tutor_directory,
                          const std::string& installed) {
  if (!configured.empty()) return configured;
  return installed.empty() ? tutor_directory : installed;
}

std::string lesson_folder() {
  const Configuration& config = configuration();
  return lesson_folder(config.lesson_directory, config.tutor_directory, installed_lessons_folder());
}

bool names_a_tutor_file_path(std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const bool problem_file =
      name.starts_with("prb") && (name.ends_with(".dat") || name.ends_with(".txt"));
  return problem_file || name == "new-student.dat" || name == "course.dat" || name == "intro.txt" ||
         name == kFileName || name.starts_with('.');
}

HashNode* dv_lesson_path() { return add_symbol(lesson_folder()); }

}  // namespace dorva::core
