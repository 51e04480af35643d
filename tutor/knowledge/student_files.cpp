#include "tutor/knowledge/student_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/core/configuration.h"
#include "engine/core/evaluator.h"
#include "engine/core/latin_composition.h"
#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/core/run_state.h"
#include "engine/core/utilities.h"
#include "io/atomic_file.h"
#include "io/fact_files.h"
#include "tutor/screen/boxes.h"
#include "tutor/screen/terminal.h"
#include "tutor/screen/tutor_session.h"

namespace dorva::knowledge {

namespace {

// ---------------------------------------------------------------------------------------------
// Names

// Unsafe in a file name: path separators (a backslash and a drive colon too, for the old drive
// paths), control characters, and the escape character itself.
bool needs_escape(unsigned char c) {
  return c == '/' || c == '\\' || c == ':' || c == '%' || c < 0x20 || c == 0x7F;
}

void append_escape(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string_view trimmed(std::string_view name) {
  const std::size_t first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

// ---------------------------------------------------------------------------------------------
// Messages

// Message boxes lay out the text as given and show nothing that does not fit the screen, so a
// long path is broken over lines of at most this many characters.
constexpr std::size_t kBoxWidth = 70;

std::string wrapped(std::string_view text) {
  std::string out;
  std::size_t column = 0;
  while (!text.empty()) {
    if (text.front() == '\n') {
      out += '\n';
      column = 0;
      text.remove_prefix(1);
      continue;
    }
    std::size_t word = std::min(text.find_first_of(" \n"), text.size());
    if (column > 0 && column + 1 + std::min(word, kBoxWidth) > kBoxWidth) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    word = std::min(word, kBoxWidth - column);
    out.append(text.substr(0, word));
    column += word;
    text.remove_prefix(word);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return out;
}

// The text of a message box as one line for the terminal.
std::string one_line(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  return line + '\n';
}

// Shown in a message box now, and printed on the terminal once the screen is given back, so
// that what went wrong is still there to read (and to show a teacher) after the session.
void tell(std::string_view text, bool keep) {
  screen::message_box(wrapped(text), 0, true);
  if (keep) screen::write_diagnostic("dorvazun: " + one_line(text));
}

// ---------------------------------------------------------------------------------------------
// The claim

struct ClaimedModel {
  std::string path;
  int lock = -1;
};

ClaimedModel& claimed() {
  static ClaimedModel model;
  return model;
}

void give_up_claim() {
  ClaimedModel& c = claimed();
  if (c.lock >= 0) ::close(c.lock);
  c = ClaimedModel{};
}

std::string lock_path_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path + ".lock";
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock";
}

bool directory_unwritable(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

enum class Lock { kHeld, kWithout, kInUse, kRefused, kTaken };

// The user a file belongs to, in words: the login name, or the number when it has none.
std::string user_name(uid_t uid) {
  if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
  return "user " + std::to_string(uid);
}

// The session's lock on the model file: ".NAME.dat.lock", made new for the user (mode 0600, so
// that nobody else can hold it), or one the user made before. One that belongs to somebody else
// is never used: `*owner` says whose. A lock file that cannot be made because the directory
// cannot be written is no reason to turn the student away: nothing can be saved there anyway.
Lock take_lock(const std::string& path, int* lock_fd, int* error, uid_t* owner) {
  *lock_fd = -1;
  const std::string lock_path = lock_path_of(path);
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(lock_path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);  // whatever the umask
  } else if (errno == EEXIST) {
    fd = ::open(lock_path.c_str(), kFlags);
    if (fd < 0) {
      *error = errno;
      // Not even a look inside: whose is it?
      struct stat info {};
      if (::lstat(lock_path.c_str(), &info) == 0 && info.st_uid != ::geteuid()) {
        *owner = info.st_uid;
        return Lock::kTaken;
      }
      return Lock::kRefused;
    }
  } else {
    *error = errno;
    return directory_unwritable(errno) ? Lock::kWithout : Lock::kRefused;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = EINVAL;
    ::close(fd);
    return Lock::kRefused;
  }
  if (info.st_uid != ::geteuid()) {
    *owner = info.st_uid;
    ::close(fd);
    return Lock::kTaken;
  }
  // One of the user's own from before this rule: nobody else may hold it either.
  if ((info.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = errno;
    ::close(fd);
    return *error == EWOULDBLOCK ? Lock::kInUse : Lock::kRefused;
  }
  *lock_fd = fd;
  return Lock::kHeld;
}

// The name's files belong to the user who first saved under it; a student typing a classmate's
// name is told at once, before any work is lost to a save that cannot be made.
void tell_taken(const std::string& which, const std::string& path, uid_t owner) {
  tell("The name you typed is taken: " + which + "\n" + path + "\nbelongs to " + user_name(owner) +
           ", who first saved under it.\nEnter another name, or ask your teacher about it.",
       false);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Moves a model file that holds no progress out of the way under a new name beside it, so that
// nothing of it is lost. The name it now has, or empty (with errno) when it could not be moved.
std::string move_aside(const std::string& path) {
  for (int n = 0; n < 100; ++n) {
    std::string aside = path + ".bad";
    if (n > 0) aside.append(".").append(std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    if (errno == EINVAL && ::link(path.c_str(), aside.c_str()) == 0) {
      ::unlink(path.c_str());
      return aside;
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

core::HashNode* claim_word(Claim claim) {
  switch (claim) {
    case Claim::kNew:
      return core::add_symbol("new");
    case Claim::kLoaded:
      return core::add_symbol("loaded");
    case Claim::kRetry:
      break;
  }
  return core::add_symbol("retry");
}

// A scratch file made, written and removed: whether the directory takes new files.
int directory_write_error(const std::string& directory) {
  std::string probe = directory + "/.dorvazun-probe.XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (::write(fd, "\n", 1) != 1 || ::fsync(fd) != 0) error = errno != 0 ? errno : ENOSPC;
  ::close(fd);
  ::unlink(probe.c_str());
  return error;
}

}  // namespace

std::size_t utf8_character_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Model files are the name followed by ".dat", beside the tutor's own ".dat" files. A student
// named after one of them would load it as his model and then overwrite it for everybody.
bool names_a_tutor_file(std::string_view name) {
  return name == "new-student" || name == "course" || name == "zunclr" || name == "zunkey" ||
         name.starts_with("prb");
}

std::string plain_file_name(std::string_view typed) {
  typed = trimmed(typed);
  if (typed.empty() || typed == "ERROR") return {};
  // One spelling per name: a letter and its mark sent apart name the same student as the letter
  // sent composed, and never the student without the mark.
  const std::string composed = core::compose_latin(typed);
  const std::string_view name = composed;
  std::string plain;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      if (const std::size_t length = utf8_character_length(name.substr(i))) {
        plain.append(name.substr(i, length));
        i += length;
        continue;
      }
      append_escape(plain, c);
    } else if (needs_escape(c) || (i == 0 && c == '.')) {
      // A leading "." would hide the file, and "." and ".." name directories.
      append_escape(plain, c);
    } else {
      plain += static_cast<char>(c);
    }
    ++i;
  }
  // One "_" in front keeps such a name apart from the tutor's file; names that already begin
  // with "_" get one too, so that two different names never share a model file.
  if (names_a_tutor_file(plain) || plain.starts_with('_')) plain.insert(0, 1, '_');
  return plain;
}

std::string typed_name(std::string_view plain) {
  if (plain.starts_with('_')) plain.remove_prefix(1);
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string name;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '%' && i + 2 < plain.size() && hex(plain[i + 1]) >= 0 &&
        hex(plain[i + 2]) >= 0) {
      name += static_cast<char>(hex(plain[i + 1]) * 16 + hex(plain[i + 2]));
      i += 2;
    } else {
      name += plain[i];
    }
  }
  return name;
}

core::HashNode* dv_plain_file_name() {
  if (core::arg_num_check("plain-file-name", core::kExactly, 1) < 0) return core::add_symbol("");
  const char* name = core::rstring(1);
  if (name == nullptr) return core::add_symbol("");
  return core::add_symbol(plain_file_name(name));
}

Claim claim_model_file(const std::string& path) {
  give_up_claim();
  struct stat named {};
  if (::lstat(path.c_str(), &named) == 0 && named.st_uid != ::geteuid()) {
    tell_taken("its model file", path, named.st_uid);
    return Claim::kRetry;
  }
  int lock_fd = -1;
  int error = 0;
  uid_t owner = 0;
  switch (take_lock(path, &lock_fd, &error, &owner)) {
    case Lock::kHeld:
    case Lock::kWithout:
      break;
    case Lock::kInUse:
      tell(
          "This name is in use by another session of the tutor.\nFinish that session first, or "
          "enter another name.",
          false);
      return Claim::kRetry;
    case Lock::kTaken:
      tell_taken("the lock file of its model file", lock_path_of(path), owner);
      return Claim::kRetry;
    case Lock::kRefused:
      tell("The model file\n" + path + "\ncannot be used, as its lock file\n" + lock_path_of(path) +
               "\ncannot be used (" + core::file_failure_reason(error) +
               ").\nAsk your teacher about it, or enter another name.",
           false);
      return Claim::kRetry;
  }
  claimed() = ClaimedModel{path, lock_fd};
  // Written by its owner and read by the class's group (the teacher among it), never written
  // by the group, whatever the umask says.
  io::set_replacement_mode(path, kModelFileMode);

  File model(core::open_regular_file(path.c_str(), "r", core::Links::kRefuse));
  if (!model) {
    if (errno == ENOENT) return Claim::kNew;
    tell("The model file\n" + path + "\ncannot be used (" + core::file_failure_reason(errno) +
             ").\nAsk your teacher about it, or enter another name.",
         false);
    give_up_claim();
    return Claim::kRetry;
  }
  // Swapped for a classmate's between the look and the open: the same answer.
  if (struct stat opened{};
      ::fstat(::fileno(model.get()), &opened) == 0 && opened.st_uid != ::geteuid()) {
    tell_taken("its model file", path, opened.st_uid);
    give_up_claim();
    return Claim::kRetry;
  }
  // Every model the tutor writes records the current lesson; without one there is nothing to
  // go on from, and loading the rest would only mix it with a new student's model.
  if (io::count_facts_from(model.get(), "current-lesson") == 0) {
    model.reset();
    const std::string aside = move_aside(path);
    if (aside.empty()) {
      tell("The model file\n" + path + "\nholds no progress the tutor can read, and it could " +
               "not be moved aside\n(" + core::file_failure_reason(errno) +
               "). You start as a new student.",
           true);
    } else {
      tell("The model file\n" + path + "\nholds no progress the tutor can read. It has been " +
               "kept as\n" + aside + "\nand you start as a new student.",
           true);
    }
    return Claim::kNew;
  }
  std::rewind(model.get());
  io::load_facts_from(model.get());
  return Claim::kLoaded;
}

core::HashNode* dv_claim_model_file() {
  if (core::arg_num_check("claim-model-file", core::kExactly, 1) < 0) {
    return claim_word(Claim::kRetry);
  }
  const char* path = core::rstring(1);
  if (path == nullptr) return claim_word(Claim::kRetry);
  return claim_word(claim_model_file(path));
}

namespace {

bool writable_directory(const std::string& directory) {
  struct stat info {};
  return !directory.empty() && ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(directory.c_str(), W_OK) == 0;
}

// What the student can do about a tutor directory that cannot be used, naming a place the
// student can write: the configuration file when it is his to change, else his teacher.
std::string advice(const core::Configuration& config) {
  if (!config.file.empty()) {
    if (::access(config.file.c_str(), W_OK) == 0) {
      return "Set ZUNPATH in\n" + config.file + "\nto a directory you may write.";
    }
    return "Ask your teacher to set ZUNPATH in\n" + config.file +
           "\nto a directory the class may write.";
  }
  // Without a configuration the tutor directory is the directory the tutor is started in.
  const char* home = std::getenv("HOME");
  if (home != nullptr && writable_directory(home) && home != config.tutor_directory) {
    return std::string(
               "Start the tutor in a directory you may write, such as your home\n"
               "directory ") +
           home + ",\nor set ZUNPATH in a dorvazun.cfg there.";
  }
  return "Start the tutor in a directory you may write, or set ZUNPATH in a\n"
         "dorvazun.cfg there.";
}

}  // namespace

double dv_check_tutor_directory() {
  const core::Configuration& config = core::configuration();
  const int error = directory_write_error(config.tutor_directory);
  if (error == 0) return 1.0;
  if (error == ENOMEM) core::out_of_memory();
  if (error == ENOENT || error == ENOTDIR) {
    // No name can be claimed there (not even locked): said once, and the run ends.
    const std::string named =
        config.file.empty() ? "" : ", which ZUNPATH in\n" + config.file + "\nnames";
    tell("The tutor directory\n" + config.tutor_directory + "\ndoes not exist" + named + ".\n" +
             advice(config),
         true);
    core::set_exit_status(kMissingDirectoryStatus);
    screen::quit_tutor();
  }
  tell("Your progress cannot be saved, as the tutor directory\n" + config.tutor_directory +
           "\ncannot be written (" + core::file_failure_reason(error) + ").\n" + advice(config),
       true);
  return 0.0;
}

void report_failed_save(const char* path, const char* reason) {
  if (claimed().path.empty() || claimed().path != path) return;
  core::set_exit_status(kSaveFailedStatus);
  const std::string text =
      std::string("Your progress could not be saved in\n") + path + "\n(" + reason + ").";
  if (screen::terminal_open()) {
    tell(text, true);
  } else {
    screen::write_diagnostic("dorvazun: " + one_line(text));
  }
}

}  // namespace dorva::knowledge
