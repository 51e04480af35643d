/*
 * Exercises the colour table: its defaults and change tracking, its 42-byte settings file, the
 * stepping of a single colour, and the mapping from attribute words to curses pairs. changed()
 * tells whether the words differ from the saved copy; a successful load or save brings the two
 * together, while a failed one leaves the words as they were. Load and save return 1 when done, 0
 * when there was nothing to do or no file to read, and -1 on failure.
 */
#include "tutor/screen/colour_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/tutor/screen/settings_files.h"

namespace dorva::screen {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The signature is followed by the pattern 0, 7, 14 and so on. Neighbouring bytes differ, so a
// swapped byte order or a shifted offset shows up in the loaded words: bytes 4 and 5 are 0 and 7,
// which makes word 0 equal to 0x0700.
std::vector<unsigned char> colour_file(std::size_t size) {
  std::vector<unsigned char> bytes(kColourFileSignature.begin(), kColourFileSignature.end());
  for (int i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<unsigned char>(i * 7));
  // Has an effect only for a size below the signature's length, where the loop adds nothing and
  // the signature itself must be cut.
  bytes.resize(size);
  return bytes;
}

TEST(ColourTableTest, DefaultsAndNames) {
  ColourTable table;
  EXPECT_EQ(table.words[kSystemWindowColour], 0x0700);
  EXPECT_EQ(table.words[kHelpBoxColour], 0x5F00);
  EXPECT_EQ(table.words[kTextFieldColour], 0x1F00);
  EXPECT_EQ(kColourItemNames[kBannerColour], "DORVA ZUN Banner");
  EXPECT_EQ(kColourItemNames[kInactiveIndicatorColour], "Unactive Window Indicator");
  for (std::string_view name : kColourItemNames) EXPECT_LE(name.size(), 27u);
  EXPECT_FALSE(table.changed());
  table.words[3] = 0x1234;
  EXPECT_TRUE(table.changed());
  // The result says whether any word had to be reset: word 3 did the first time, nothing did the
  // second.
  EXPECT_TRUE(table.restore_defaults());
  EXPECT_FALSE(table.restore_defaults());
  EXPECT_FALSE(table.changed());
}

TEST(ColourTableTest, ColourFileMustHaveExactLengthAndSignature) {
  TempDir dir;
  std::vector<unsigned char> wrong_signature = colour_file(kColourFileSize);
  wrong_signature[0] = 0xDF;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int result;
  };
  const Case cases[] = {
      {"41 bytes", colour_file(41), -1},
      {"43 bytes", colour_file(43), -1},
      {"wrong signature", wrong_signature, -1},
      {"42 bytes", colour_file(42), 1},
  };
  for (const Case& c : cases) {
    write_bytes(dir.file("colours.dat"), c.bytes);
    ColourTable table;
    table.words[0] = 0x0100;  // a change that a failed load must keep
    EXPECT_EQ(load_colour_file(table, dir.file("colours.dat")), c.result) << c.name;
    if (c.result == 1) {
      // Whatever the words hold, little-endian, item 0 first.
      EXPECT_EQ(table.words[0], c.bytes[4] | (c.bytes[5] << 8));
      // Item 18 is the last one, at 4 + 2 * 18 = 40. The pattern there is 36 * 7 = 252 and 37 * 7
      // = 259, which the cast cuts to 3, so the word is 0x03FC.
      EXPECT_EQ(table.words[18], c.bytes[40] | (c.bytes[41] << 8));
      EXPECT_FALSE(table.changed()) << "the loaded words are the saved copy";
    } else {
      EXPECT_EQ(table.words[0], 0x0100) << c.name;
      // Word 1 still at its default shows that a rejected file is not copied in part.
      EXPECT_EQ(table.words[1], kDefaultColours[1]) << c.name;
    }
  }
  ColourTable table;
  EXPECT_EQ(load_colour_file(table, dir.file("missing.dat")), 0);
  std::filesystem::create_directory(dir.file("a-directory"));
  EXPECT_EQ(load_colour_file(table, dir.file("a-directory")), 0);
  EXPECT_EQ(save_colour_file(table, dir.file("a-directory"), false), -1);
}

TEST(ColourTableTest, SaveOnlyWhenChangedOrAsked) {
  TempDir dir;
  ColourTable table;
  const std::string path = dir.file("zunclr.dat");
  // With true as the last argument the file is written only if the table has changed.
  EXPECT_EQ(save_colour_file(table, path, true), 0);
  EXPECT_EQ(dir.entries(), 0u) << "nothing to do writes nothing";
  table.words[kUserWindowColour] = 0x1E00;
  EXPECT_EQ(save_colour_file(table, path, true), 1);
  EXPECT_FALSE(table.changed());
  const auto bytes = read_bytes(path);
  ASSERT_EQ(bytes.size(), kColourFileSize);
  EXPECT_TRUE(std::equal(kColourFileSignature.begin(), kColourFileSignature.end(), bytes.begin()));
  // Item 1 lies at 4 + 2 * 1 = 6 with its low byte first, so 0x1E00 is stored as 00 1E.
  EXPECT_EQ(bytes[6], 0x00);
  EXPECT_EQ(bytes[7], 0x1E);
  EXPECT_EQ(save_colour_file(table, path, false), 1) << "always when asked";
  EXPECT_EQ(dir.entries(), 1u) << "no temporary file left behind";

  table.words[2] = 0x0300;
  EXPECT_EQ(save_colour_file(table, dir.file("missing/dir/c.dat"), false), -1);
  EXPECT_TRUE(table.changed()) << "a failed save keeps the colours changed";

  ColourTable loaded;
  ASSERT_EQ(load_colour_file(loaded, path), 1);
  EXPECT_EQ(loaded.words[kUserWindowColour], 0x1E00);
}

TEST(ColourTableTest, NextForegroundAndBackground) {
  // The foreground is the low digit of the high byte and wraps without carrying into the
  // background: 0x1F00 gives 0x1000. With the blink bit set the wrap comes earlier, from 0x8300 to
  // 0x8000.
  const std::pair<uint16_t, uint16_t> foregrounds[] = {
      {0x0700, 0x0800}, {0x0F00, 0x0000}, {0x1F00, 0x1000}, {0x8300, 0x8000}, {0x4E00, 0x4F00},
  };
  for (const auto& [word, next] : foregrounds) EXPECT_EQ(next_foreground(word), next) << word;
  // The background wraps from 7 to 0, as 0x7100 shows. With the blink bit set, background 3 in
  // 0xB200 returns to 0, and 0x8700 stays as it is.
  const std::pair<uint16_t, uint16_t> backgrounds[] = {
      {0x0700, 0x1700},
      {0x7100, 0x0100},
      {0x8700, 0x8700},
      {0xB200, 0x8200},
  };
  for (const auto& [word, next] : backgrounds) EXPECT_EQ(next_background(word), next) << word;
}

TEST(ColourTableTest, AttributeWordsToCursesPairs) {
  EXPECT_EQ(decode_attribute(0x5F00).foreground, 15);
  EXPECT_EQ(decode_attribute(0x5F00).background, 5);
  EXPECT_TRUE(decode_attribute(0x8100).blink);
  // Blink 0x80, background 6 << 4 = 0x60 and foreground 0x0E combine to 0xEE in the high byte.
  EXPECT_EQ(make_attribute(14, 6, true), 0xEE00);

  for (bool bright16 : {true, false}) {
    std::set<int> pairs;
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        const int p = colour_pair(fg, bg, bright16);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, pair_count(bright16));
        pairs.insert(p);
        if (p == 0) continue;  // the terminal's own default pair
        const PairColours c = pair_colours(p, bright16);
        EXPECT_EQ(c.background, curses_colour(bg));
        // With 16 colours a bright foreground is its base colour plus 8, so CGA 9 becomes 4 + 8 =
        // 12. With 8 colours, 1 and 9 both expect 4.
        EXPECT_EQ(c.foreground, curses_colour(fg) + (bright16 && fg >= 8 ? 8 : 0));
      }
    }
    // Every combination has its own pair; on 8 colours the bright half shares it (bold).
    EXPECT_EQ(pairs.size(), bright16 ? 128u : 64u);
  }
  for (bool bright16 : {true, false}) {
    EXPECT_EQ(colour_pair(7, 0, bright16), 0) << "light grey on black is the default pair";
  }
  const CursesAttribute bright = curses_attribute(0x0900, false);
  EXPECT_TRUE(bright.bold);
  EXPECT_EQ(bright.pair, colour_pair(1, 0, false));
  EXPECT_FALSE(curses_attribute(0x0900, true).bold);
  EXPECT_TRUE(curses_attribute(0x8100, true).blink);
  EXPECT_EQ(curses_colour(6), 3) << "brown is curses yellow";
  EXPECT_EQ(curses_colour(1), 4) << "CGA blue is curses blue";
}

}  // namespace
}  // namespace dorva::screen
