// Screen colours: the 19 colour items, their file, and the mapping of PC attribute words
// onto curses colour pairs.
//
// An attribute word is a PC text cell's high byte shifted up: bits 8-11 foreground (0-15,
// CGA order black, blue, green, cyan, red, magenta, brown, light grey, then the bright
// eight), bits 12-14 background (0-7), bit 15 blink, low byte 0. Colour files hold the words,
// so a file means the same on every terminal.
//
// The table keeps beside the words the copy last loaded or saved; the colours have changed
// when any word differs from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dorva::screen {

inline constexpr int kColourItemCount = 19;
inline constexpr std::size_t kColourFileSize = 42;
inline constexpr std::array<unsigned char, 4> kColourFileSignature = {0xDE, 0xBC, 0xDC, 0xFE};

enum ColourItem : int {
  kSystemWindowColour = 0,
  kUserWindowColour = 1,
  kMainBorderColour = 2,
  kBannerColour = 3,
  kAdvertisementColour = 4,
  kHelpBoxColour = 5,
  kActiveIndicatorColour = 6,
  kInactiveIndicatorColour = 7,
  kMoreFlagColour = 8,
  kLimitFlagColour = 9,
  kMessageBorderColour = 10,
  kMessageColour = 11,
  kMenuBorderColour = 12,
  kMenuColour = 13,
  kMenuSelectionColour = 14,
  kHintColour = 15,
  kTextBorderColour = 16,
  kTextPromptColour = 17,
  kTextFieldColour = 18,
};

// Item names (at most 27 characters), in item order.
extern const std::array<std::string_view, kColourItemCount> kColourItemNames;
extern const std::array<uint16_t, kColourItemCount> kDefaultColours;

// Messages of a corrupt colour file at set-up, written in this order.
inline constexpr std::string_view kColourFileCorrupt = "Color setup file corrupted...";
inline constexpr std::string_view kColourFileDefaultsUsed = "Default colors will be used.\n\n";
inline constexpr std::string_view kKeyFileCorrupt = "Key bindings file corrupted...";
inline constexpr std::string_view kKeyFileDefaultsUsed = "Default keys will be used.\n\n";

struct ColourTable {
  std::array<uint16_t, kColourItemCount> words = kDefaultColours;
  std::array<uint16_t, kColourItemCount> saved = kDefaultColours;

  bool changed() const { return words != saved; }
  // Words and saved copy back to the defaults.
  void reset() {
    words = kDefaultColours;
    saved = kDefaultColours;
  }
  // Words to the defaults (saved copy kept); true if that changed any word.
  bool restore_defaults();
};

// 1 loaded (words and saved copy), 0 cannot be opened, -1 corrupt: not exactly 42 bytes or
// wrong signature (table unchanged). Any 19 words are accepted.
int load_colour_file(ColourTable& table, const std::string& path);
// 0 when only_if_changed and nothing changed; 1 written atomically (temporary file, then
// rename) and the saved copy updated; -1 cannot be created (table unchanged).
int save_colour_file(ColourTable& table, const std::string& path, bool only_if_changed);

// ---- attribute words ----------------------------------------------------------------------
struct CgaColour {
  int foreground = 7;  // 0-15
  int background = 0;  // 0-7
  bool blink = false;
};

constexpr CgaColour decode_attribute(uint16_t word) {
  return {(word >> 8) & 0x0F, (word >> 12) & 0x07, (word & 0x8000) != 0};
}
constexpr uint16_t make_attribute(int foreground, int background, bool blink = false) {
  return static_cast<uint16_t>(((foreground & 0x0F) << 8) | ((background & 0x07) << 12) |
                               (blink ? 0x8000 : 0));
}
// ALT-F: foreground + 1, from 15 (or any blinking word) back to 0; background and blink kept.
uint16_t next_foreground(uint16_t word);
// ALT-B: background + 1, from 7 (or any blinking word) back to 0; foreground and blink kept.
uint16_t next_background(uint16_t word);

// ---- curses mapping -----------------------------------------------------------------------
// curses' colour numbers (COLOR_BLACK 0, RED 1, GREEN 2, YELLOW 3, BLUE 4, MAGENTA 5,
// CYAN 6, WHITE 7) for the CGA colours 0-7; add 8 for the bright half on 16-colour terminals.
constexpr int curses_colour(int cga) {
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[cga & 7];
}
// bright16: the terminal has at least 16 colours and more than 128 pairs. Then every
// (fg, bg) has its own pair 1 + fg*8 + bg; otherwise the 64 pairs bg*8 + (7 - (fg & 7)) are
// used. Either way light grey on black, the text windows' colour, is pair 0: curses returns
// the terminal to pair 0 after every update, so text in that colour is written without any
// colour change around it (an echoed character costs one byte).
constexpr int colour_pair(int foreground, int background, bool bright16) {
  if (foreground == 7 && background == 0) return 0;
  return bright16 ? 1 + foreground * 8 + background : background * 8 + (7 - (foreground & 7));
}
// Foreground and background curses colours of a pair made by colour_pair; pair_count is
// how many pairs to initialise (1 .. pair_count - 1).
struct PairColours {
  int foreground;
  int background;
};
PairColours pair_colours(int pair, bool bright16);
constexpr int pair_count(bool bright16) { return bright16 ? 1 + 16 * 8 : 64; }

// How a word is shown: pair, and whether bold (bright half on 8-colour terminals) and blink
// are added. On a terminal without colours the drawing code ignores the pair.
struct CursesAttribute {
  int pair = 0;
  bool bold = false;
  bool blink = false;
};
constexpr CursesAttribute curses_attribute(uint16_t word, bool bright16) {
  const CgaColour c = decode_attribute(word);
  return {colour_pair(c.foreground, c.background, bright16), !bright16 && (c.foreground & 8) != 0,
          c.blink};
}

}  // namespace dorva::screen
