/*
 * Holds the colour items' names and default words, moves a table's words to and from a settings
 * file, and steps or maps single colours. Loading and saving go through a byte payload that the
 * settings-file functions pair with the signature. Both bring the saved copy level with the words
 * only after success, which is what changed() relies on.
 */
#include "tutor/screen/colour_table.h"

#include <algorithm>
#include <vector>

#include "tutor/screen/settings_file.h"

namespace dorva::screen {

const std::array<std::string_view, kColourItemCount> kColourItemNames = {
    "System Window",
    "User Window",
    "Main Border",
    "DORVA ZUN Banner",
    "Advertisement",
    "Help Box",
    "Active Window Indicator",
    "Unactive Window Indicator",
    "More Above/Below Flag",
    "Buffer Limit Flag",
    "Message Window Border",
    "Message Window",
    "Menu Window Border",
    "Menu Window",
    "Menu Item Selection",
    "Pop-Up Menus/Message Info",
    "Text Window Border",
    "Text Window Prompt",
    "Text Window",
};

// Indexed by ColourItem, so the order must match the enum and the names; 0x5F00 at index 5 is
// foreground 15 on background 5.
const std::array<uint16_t, kColourItemCount> kDefaultColours = {
    0x0700, 0x0700, 0x0100, 0x7100, 0x0400, 0x5F00, 0x7000, 0x0700, 0x0200, 0x4F00,
    0x7400, 0x7100, 0x7400, 0x7100, 0x1700, 0x4700, 0x7000, 0x7000, 0x1F00,
};

bool ColourTable::restore_defaults() {
  // Compared before the overwrite, or the answer would always be false.
  const bool differs = words != kDefaultColours;
  words = kDefaultColours;
  return differs;
}

// After the signature, each item's attribute word, low byte first.
constexpr std::size_t kItems = kColourItemCount;
// 4 + 2 * 19 = 42; adding an item without updating the file size stops the build.
static_assert(kColourFileSize == kColourFileSignature.size() + 2 * kItems);

int load_colour_file(ColourTable& table, const std::string& path) {
  std::array<unsigned char, 2 * kItems> payload;
  const int read = read_settings_file(path, kColourFileSignature, payload);
  // The table is still untouched here, so a failed read keeps the current colours.
  if (read != 1) return read;
  for (std::size_t i = 0; i < kItems; ++i) {
    // Built from single bytes, so host byte order does not matter: 0x00, 0x5F gives 0x5F00.
    table.words[i] = static_cast<uint16_t>(payload[2 * i] | (payload[2 * i + 1] << 8));
  }
  table.saved = table.words;
  return 1;
}

int save_colour_file(ColourTable& table, const std::string& path, bool only_if_changed) {
  if (only_if_changed && !table.changed()) return 0;
  std::array<unsigned char, 2 * kItems> payload;
  for (std::size_t i = 0; i < kItems; ++i) {
    payload[2 * i] = static_cast<unsigned char>(table.words[i] & 0xFF);
    payload[2 * i + 1] = static_cast<unsigned char>(table.words[i] >> 8);
  }
  if (!write_settings_file(path, kColourFileSignature, payload)) return -1;
  table.saved = table.words;
  return 1;
}

uint16_t next_foreground(uint16_t word) {
  const CgaColour c = decode_attribute(word);
  // Blink is kept, so a blinking word stays at foreground 0 on every further step.
  const int fg = (c.blink || c.foreground == 15) ? 0 : c.foreground + 1;
  return make_attribute(fg, c.background, c.blink);
}

uint16_t next_background(uint16_t word) {
  const CgaColour c = decode_attribute(word);
  const int bg = (c.blink || c.background == 7) ? 0 : c.background + 1;
  return make_attribute(c.foreground, bg, c.blink);
}

// Inverts colour_pair for pairs from 1 up; with bright16, pair 98 gives 97 / 8 = 12 and 97 % 8 =
// 1, hence curses colours 9 on 4.
PairColours pair_colours(int pair, bool bright16) {
  if (bright16) {
    const int fg = (pair - 1) / 8;
    const int bg = (pair - 1) % 8;
    return {curses_colour(fg) + ((fg & 8) ? 8 : 0), curses_colour(bg)};
  }
  const int bg = pair / 8;
  const int fg = 7 - pair % 8;
  return {curses_colour(fg), curses_colour(bg)};
}

}  // namespace dorva::screen
