// Text-entry files: lesson and problem texts divided into named entries.
//
// A file is a sequence of entries, each opened by a begin line ("1MBEGIN-ENTRY-INTRO": level,
// type M(enu) or I(nformation), the delimiter, the name) and closed by a line containing
// END-ENTRY. Loading ("fetch") only indexes the file: entry names, levels and the file offset of
// each entry's first text line; "print-region" reads the text from the file every time it shows
// an entry, so a loaded file must not change on disk until it is tossed.
//
// The level numbers alone make the entries a tree of menus; each loaded file keeps a current
// menu that successive "print-region" steps walk down into and back up from. Entry names are
// held in 80-character fields and file names in fields the size of a Linux path (the tutor
// directory alone may be longer than a PC's whole path): a longer one is a load error, never
// truncated into a different name.
//
// Lines are read in pieces of at most 255 characters; each piece counts as a line.
#pragma once

#include <cstdint>

namespace dorva::io {

inline constexpr int kEntryNameSize = 80;   // 79 characters and the terminating zero
inline constexpr int kFileNameSize = 4096;  // a path of up to 4095 characters

enum EntryKind : int16_t { kMenuEntry = -45, kInfoEntry = -50 };

// The result of one navigation step.
enum LookupStatus : int {
  kEntryFound = 0,       // information entry found, or the current menu shown again
  kFileNotLoaded = -10,  // file not loaded or not readable
  kNameNotFound = -25,
  kNoMenuAbove = -30,
  kWentUp = -35,
  kEnteredMenu = -40,
};

// Field order: level, kind, name, position, first child, parent, next sibling. Records come from
// the pool and are owned by their loaded file.
struct TextEntry {
  int16_t level;
  int16_t kind;               // EntryKind
  char name[kEntryNameSize];  // in capital letters
  int32_t position;           // file offset of the line after the begin line
  TextEntry* first_child;
  TextEntry* parent;  // null at the top level
  TextEntry* next_sibling;
};

// Field order: file name, first top-level entry, current menu, next. Loaded files form a list in
// the order of loading; a record lives from its load until it is tossed.
struct LoadedTextFile {
  char name[kFileNameSize];  // exactly as given to "fetch"
  TextEntry* first_entry;
  TextEntry* current_menu;
  LoadedTextFile* next;
};

// Loads and indexes a file. Returns the number of entries, or 0; on failure (and only then) a
// message is written into `message` when `size` is at least 60, and no record is left behind.
// A file without entries returns 0 with an empty message and stays loaded.
int load_text_file(const char* file_name, char* message, int size);

struct Lookup {
  long position;
  int status;  // LookupStatus
};
// One navigation step: with a name (which may be an abbreviation) among the current menu's
// children, or the top-level entries when there is no current menu; without one (null), up to
// the current menu's parent.
Lookup lookup_entry(const char* file_name, const char* name);

// Forgets a loaded file and all its entries: 1, or 0 when it was not loaded.
int forget_text_file(const char* file_name);

// The loaded file of exactly that name, or null.
const LoadedTextFile* find_text_file(const char* file_name);

// "fetch", "print-region" and "toss" (letter f).
double dv_fetch();
double dv_print_region();
double dv_toss();

}  // namespace dorva::io
