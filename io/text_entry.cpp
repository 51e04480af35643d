/*
 * Indexes text files whose entries form trees of menus and information topics, and prints one
 * entry at a time. load_text_file scans a file once and records each entry's level, kind, name and
 * the offset where its text starts. Printing reopens the file and seeks to that offset, so a file
 * must stay unchanged while it is loaded. lookup_entry moves a current menu kept for each file,
 * which lasts from one call to the next. dv_fetch, dv_print_region and dv_toss take their
 * arguments from the evaluator and drive these functions.
 */
#include "io/text_entry.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/text/router.h"

namespace dorva::io {

namespace {

constexpr int kLineSize = 256;  // pieces of 255 characters

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Head of the list of loaded files, in load order. Files are matched by their exact name, so the
// same file under another path counts as a different one.
LoadedTextFile* loaded_files = nullptr;

LoadedTextFile* find_loaded(const char* file_name) {
  for (LoadedTextFile* f = loaded_files; f != nullptr; f = f->next) {
    if (std::strcmp(f->name, file_name) == 0) return f;
  }
  return nullptr;
}

// A line starting with "$$" is not taken as a marker, so an entry's text can show the words
// END-ENTRY or BEGIN-ENTRY-.
bool starts_with_dollars(const char* line) { return line[0] == '$' && line[1] == '$'; }
bool is_end_line(const char* line) {
  return !starts_with_dollars(line) && std::strstr(line, "END-ENTRY") != nullptr;
}
bool is_begin_line(const char* line) {
  return !starts_with_dollars(line) && std::strstr(line, "BEGIN-ENTRY-") != nullptr;
}

void to_capitals(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

// Walks the tree with its own stack instead of recursion, so a deep tree costs no call stack. Both
// links are read before the node goes back to the pool.
void release_entries(TextEntry* first) {
  std::vector<TextEntry*> pending;
  if (first != nullptr) pending.push_back(first);
  while (!pending.empty()) {
    TextEntry* e = pending.back();
    pending.pop_back();
    if (e->next_sibling != nullptr) pending.push_back(e->next_sibling);
    if (e->first_child != nullptr) pending.push_back(e->first_child);
    core::return_struct(e);
  }
}

void unlink_and_release(LoadedTextFile* file) {
  // Following the links themselves lets the first node be removed like any other.
  for (LoadedTextFile** link = &loaded_files; *link != nullptr; link = &(*link)->next) {
    if (*link == file) {
      *link = file->next;
      break;
    }
  }
  release_entries(file->first_entry);
  core::return_struct(file);
}

// Puts `e` after `anchor` among anchor's siblings.
void insert_after(TextEntry* anchor, TextEntry* e) {
  e->parent = anchor->parent;
  e->next_sibling = anchor->next_sibling;
  anchor->next_sibling = e;
}

void insert_first_child(TextEntry* menu, TextEntry* e) {
  e->parent = menu;
  e->next_sibling = menu->first_child;
  menu->first_child = e;
}

// Places `e` in the tree from its level and the level of the entry inserted before it. Returns
// false when it would become a child of an information entry.
bool insert_entry(LoadedTextFile* file, TextEntry* prev, TextEntry* e) {
  if (file->first_entry == nullptr) {
    file->first_entry = e;
    return true;
  }
  if (e->level > prev->level) {
    if (prev->kind != kMenuEntry) return false;
    insert_first_child(prev, e);
    return true;
  }
  if (e->level == prev->level) {
    insert_after(prev, e);
    return true;
  }
  // Climbs to the nearest ancestor no deeper than e. After levels 1, 2, 3 a new 2 lands behind the
  // earlier 2; after levels 0, 2 a new 1 becomes the first child of 0, ahead of the 2.
  TextEntry* a = prev->parent;
  while (a != nullptr && a->level > e->level) a = a->parent;
  // Shallower than every ancestor, e becomes the new first root, as when a file starts with level
  // 2 and goes on with 1.
  if (a == nullptr) {
    e->next_sibling = file->first_entry;
    file->first_entry = e;
  } else if (a->level < e->level) {
    insert_first_child(a, e);
  } else {
    insert_after(a, e);
  }
  return true;
}

// Parses a begin line into a new entry; on failure returns null and sets `error`.
TextEntry* parse_begin_line(const char* line, long next_position, const char** error) {
  int level = 0;
  char type[2] = {};
  char delimiter[13] = {};
  char name[kLineSize] = {};  // a line piece is shorter, so the scan cannot overrun it
  // "1MBEGIN-ENTRY-Tools" splits into level 1, type M, the twelve characters BEGIN-ENTRY- and the
  // name Tools. The name ends at the first blank.
  if (std::sscanf(line, "%d%1s%12s%255s", &level, type, delimiter, name) != 4) {
    *error = "Invalid delimiter string.";
    return nullptr;
  }
  if (std::strcmp(type, "M") != 0 && std::strcmp(type, "I") != 0) {
    *error = "Invalid entry type.";
    return nullptr;
  }
  if (std::strcmp(delimiter, "BEGIN-ENTRY-") != 0) {
    *error = "Invalid delimiter string.";
    return nullptr;
  }
  if (std::strlen(name) >= kEntryNameSize) {
    *error = "Entry name longer than 79 characters.";
    return nullptr;
  }
  auto* e = core::get_struct<TextEntry>();
  e->level = static_cast<int16_t>(level);
  e->kind = type[0] == 'M' ? kMenuEntry : kInfoEntry;
  // name is zero-filled and known to fit by now, so this fixed-size copy brings the terminator
  // with it.
  std::memcpy(e->name, name, sizeof e->name);
  to_capitals(e->name);
  e->position = static_cast<int32_t>(next_position);
  e->first_child = nullptr;
  e->parent = nullptr;
  e->next_sibling = nullptr;
  return e;
}

// A buffer under 60 bytes gets no reason, only the empty string that load_text_file puts there
// first.
bool can_hold_message(const char* message, int size) { return message != nullptr && size >= 60; }

// Load errors name their line: "Line %d : " and the reason.
void line_message(char* message, int size, int line_number, const char* reason) {
  if (!can_hold_message(message, size)) return;
  std::snprintf(message, static_cast<std::size_t>(size), "Line %d : %s", line_number, reason);
}

// Copies a word, string or number argument (numbers in the engine's format) into `text`.
// False, with the argument message and the halt flag, for any other value.
bool text_argument(int position, std::string* text) {
  core::Value value{};
  if (core::runknown(position, &value) == nullptr) return false;
  switch (value.type) {
    case core::kWord:
    case core::kString:
      *text = core::symbol_text(value.value.symbol);
      return true;
    case core::kNumber:
      *text = core::format_number(value.value.number);
      return true;
    default:
      core::set_halt(1);
      print_router("werror", "Function print-region expected argument #");
      core::print_long("werror", position);
      print_router("werror", " to be of type word, string or number\n");
      return false;
  }
}

// Serves "?": finds the current menu's text again without moving. At the top level there is no
// such menu, which counts as name not found.
Lookup reselect_current_menu(const char* file_name) {
  LoadedTextFile* file = find_loaded(file_name);
  if (file == nullptr) return {0, kFileNotLoaded};
  if (file->current_menu == nullptr) return {0, kNameNotFound};
  return {file->current_menu->position, kEntryFound};
}

// Prints the entry's lines from `position` up to its end line, after one line feed.
bool print_entry_text(const char* logical_name, const char* file_name, long position) {
  File f(core::open_regular_file(file_name, "r"));
  if (!f || std::fseek(f.get(), position, SEEK_SET) != 0) return false;
  print_router(logical_name, "\n");
  char line[kLineSize];
  while (std::fgets(line, sizeof line, f.get()) != nullptr) {
    if (is_end_line(line)) break;
    // The "$$" only shields the line from being read as a marker, so two blanks are printed for it
    // and the columns stay aligned.
    if (starts_with_dollars(line)) line[0] = line[1] = ' ';
    print_router(logical_name, line);
  }
  return true;
}

const char* string_argument(const char* function_name) {
  if (core::arg_num_check(function_name, core::kExactly, 1) == -1) return nullptr;
  core::Value value{};
  if (!core::arg_type_check(function_name, 1, core::kString, &value)) return nullptr;
  return core::symbol_text(value.value.symbol);
}

}  // namespace

int load_text_file(const char* file_name, char* message, int size) {
  if (message != nullptr && size > 0) message[0] = '\0';
  if (std::strlen(file_name) >= kFileNameSize) {
    if (can_hold_message(message, size)) {
      std::snprintf(message, static_cast<std::size_t>(size), "File name longer than %d characters.",
                    kFileNameSize - 1);
    }
    return 0;
  }
  File f(core::open_regular_file(file_name, "r"));
  if (!f) {
    if (can_hold_message(message, size)) {
      std::snprintf(message, static_cast<std::size_t>(size), "Could not open file \"%s\".",
                    file_name);
    }
    return 0;
  }
  // A second load is refused rather than taken as a refresh; the file has to be tossed before it
  // can be read anew.
  if (find_loaded(file_name) != nullptr) {
    if (can_hold_message(message, size)) {
      std::snprintf(message, static_cast<std::size_t>(size), "File \"%s\" already loaded.",
                    file_name);
    }
    return 0;
  }

  auto* file = core::get_struct<LoadedTextFile>();
  std::memset(file->name, 0, sizeof file->name);
  std::memcpy(file->name, file_name, std::strlen(file_name));
  file->first_entry = nullptr;
  file->current_menu = nullptr;
  file->next = nullptr;
  // Linked in before the scan, so the failure path can drop the file and its partial tree with
  // unlink_and_release.
  LoadedTextFile** tail = &loaded_files;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = file;

  char line[kLineSize];
  int line_number = 0;
  int count = 0;
  bool entry_open = false;
  TextEntry* prev = nullptr;
  const char* error = nullptr;
  while (error == nullptr && std::fgets(line, sizeof line, f.get()) != nullptr) {
    ++line_number;
    if (starts_with_dollars(line)) continue;
    if (is_end_line(line)) {
      if (!entry_open) {
        error = "Unmatched end marker.";
      } else {
        entry_open = false;
        ++count;
      }
    } else if (is_begin_line(line)) {
      if (entry_open) {
        error = "Previous entry not closed.";
        break;
      }
      // ftell is called right after the begin line was read, so the stored position is where the
      // entry's text starts.
      TextEntry* e = parse_begin_line(line, std::ftell(f.get()), &error);
      if (e == nullptr) break;
      if (!insert_entry(file, prev, e)) {
        // Not yet in the tree, so unlink_and_release would not reach it.
        core::return_struct(e);
        error = "Non-menu entries cannot have subtopics.";
        break;
      }
      prev = e;
      entry_open = true;
    }
  }
  // The end of the file does not close an entry: a missing last end line fails the whole load.
  if (error == nullptr && entry_open) error = "Previous entry not closed.";
  if (error != nullptr) {
    unlink_and_release(file);
    line_message(message, size, line_number, error);
    return 0;
  }
  return count;
}

Lookup lookup_entry(const char* file_name, const char* name) {
  LoadedTextFile* file = find_loaded(file_name);
  if (file == nullptr) return {0, kFileNotLoaded};

  // A null name means one menu up. Leaving a top-level menu does set current_menu to null, yet
  // reports kNoMenuAbove, as there is no menu text to show.
  if (name == nullptr) {
    TextEntry* menu = file->current_menu;
    if (menu == nullptr) return {0, kNoMenuAbove};
    file->current_menu = menu->parent;
    if (menu->parent == nullptr) return {0, kNoMenuAbove};
    return {menu->parent->position, kWentUp};
  }

  std::string wanted = name;
  // An empty name would match the first sibling as a prefix, and a longer name than an entry can
  // hold cannot match.
  if (wanted.empty() || wanted.size() >= kEntryNameSize) return {0, kNameNotFound};
  to_capitals(wanted.data());
  TextEntry* e =
      file->current_menu != nullptr ? file->current_menu->first_child : file->first_entry;
  for (; e != nullptr; e = e->next_sibling) {
    // A prefix is enough and the first sibling that fits wins: "to" becomes "TO" and finds
    // "TOOLS". Stored names are in capitals too, so case does not matter.
    if (std::strncmp(e->name, wanted.c_str(), wanted.size()) != 0) continue;
    if (e->kind == kMenuEntry) {
      file->current_menu = e;
      return {e->position, kEnteredMenu};
    }
    // An information entry does not become current, so the next name is sought among the same
    // siblings.
    return {e->position, kEntryFound};
  }
  return {0, kNameNotFound};
}

int forget_text_file(const char* file_name) {
  LoadedTextFile* file = find_loaded(file_name);
  if (file == nullptr) return 0;
  // The current menu goes with the file, so after another load the search starts at the top level
  // again.
  unlink_and_release(file);
  return 1;
}

const LoadedTextFile* find_text_file(const char* file_name) { return find_loaded(file_name); }

double dv_fetch() {
  const char* file_name = string_argument("fetch");
  if (file_name == nullptr) return 0.0;
  char message[kEntryNameSize];
  int count = load_text_file(file_name, message, sizeof message);
  if (count == 0) {
    print_router("werror", "Unable to load file.\n");
    print_router("werror", message[0] != '\0' ? message : "No entries found.");
    print_router("werror", "\n");
  }
  return count;
}

double dv_print_region() {
  if (core::arg_num_check("print-region", core::kAtLeast, 2) == -1) return 0.0;
  int args = core::num_args();
  std::string logical_name;
  std::string file_name;
  if (!text_argument(1, &logical_name) || !text_argument(2, &file_name)) return 0.0;
  if (logical_name == "t") logical_name = "stdout";

  Lookup step{0, kNoMenuAbove};
  if (args == 2) step = lookup_entry(file_name.c_str(), nullptr);
  for (int i = 3; i <= args; ++i) {
    std::string topic;
    if (!text_argument(i, &topic)) return 0.0;
    if (topic == "^") {
      step = lookup_entry(file_name.c_str(), nullptr);
    } else if (topic == "?" && i == args) {
      // Anywhere but last, "?" is looked up as an ordinary name.
      step = reselect_current_menu(file_name.c_str());
    } else {
      step = lookup_entry(file_name.c_str(), topic.c_str());
    }
    // kNoMenuAbove does not stop the loop, so "^" from a top-level menu followed by a topic
    // searches the top level. Moves made before a failing topic remain in effect.
    if (step.status == kFileNotLoaded || step.status == kNameNotFound) break;
  }
  if (step.status == kFileNotLoaded || step.status == kNameNotFound ||
      step.status == kNoMenuAbove) {
    return 0.0;
  }
  return print_entry_text(logical_name.c_str(), file_name.c_str(), step.position) ? 1.0 : 0.0;
}

double dv_toss() {
  const char* file_name = string_argument("toss");
  if (file_name == nullptr) return 0.0;
  return forget_text_file(file_name);
}

}  // namespace dorva::io
