/*
 * Follows a key press through two steps: raw_key_code turns what the terminal reports into a raw
 * code, or -1 if there is none, and translate_key looks that code up in a KeyTable to find the
 * logical key. Raw codes below 32 index the table directly, raw 261 continues at entry 32, and
 * printable characters bypass the table. The key file holds a four-byte signature and then one
 * byte per entry; loading replaces the whole table or leaves it untouched. The curses codes are
 * supplied as plain numbers, so the tests need no terminal.
 */
#include "tutor/screen/key_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tutor/screen/settings_files.h"

namespace dorva::screen {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// ncurses' fixed key codes; the Ctrl forms are assigned at run time (kUP5 is 571 on
// xterm-256color, the others stand for whatever the terminal assigns).
CursesKeyCodes xterm_keys() {
  // Function keys need only key_f0, because F1 is key_f0 + 1 = 265 and the rest follow. The Ctrl
  // codes all differ from one another, so mixing up two of them makes a case fail.
  CursesKeyCodes k;
  k.key_down = 258;
  k.key_up = 259;
  k.key_left = 260;
  k.key_right = 261;
  k.key_home = 262;
  k.key_backspace = 263;
  k.key_f0 = 264;
  k.key_dc = 330;
  k.key_ic = 331;
  k.key_npage = 338;
  k.key_ppage = 339;
  k.key_enter = 343;
  k.key_btab = 353;
  k.key_end = 360;
  k.ctrl_up = 571;
  k.ctrl_down = 530;
  k.ctrl_left = 550;
  k.ctrl_right = 565;
  k.ctrl_home = 540;
  k.ctrl_end = 535;
  k.ctrl_pgup = 560;
  k.ctrl_pgdn = 555;
  return k;
}

// What each key does by default, from what the terminal reports for it.
TEST(KeyTableTest, DefaultBindingsOfTheKeysPressed) {
  const KeyTable table = default_key_table();
  const CursesKeyCodes keys = xterm_keys();
  struct Case {
    const char* name;
    int code;
    bool is_key;
    bool alt;
    int logical;
  };
  // Control characters and text come with is_key false, curses keys with is_key true. Alt is a
  // flag beside the plain character, so 'h' alone is text while 'h' with alt asks for help.
  const Case cases[] = {
      {"Ctrl-H", 8, false, false, kKeyBackspace},
      {"Backspace", 127, false, false, kKeyBackspace},
      {"Enter", 13, false, false, kKeyEnter},
      {"Ctrl-J", 10, false, false, kKeyEnter},
      {"Escape", 27, false, false, kKeyEscape},
      {"Ctrl-C", 3, false, false, kKeyQuit},
      {"Tab", 9, false, false, kKeyUnbound},
      {"Ctrl-@", 0, false, false, kKeyUnbound},
      {"Left", keys.key_left, true, false, kKeyLeft},
      {"Right", keys.key_right, true, false, kKeyRight},
      {"Up", keys.key_up, true, false, kKeyLineUp},
      {"Down", keys.key_down, true, false, kKeyLineDown},
      {"PgUp", keys.key_ppage, true, false, kKeyPageUp},
      {"PgDn", keys.key_npage, true, false, kKeyPageDown},
      {"Home", keys.key_home, true, false, kKeyTop},
      {"End", keys.key_end, true, false, kKeyBottom},
      {"F1", keys.key_f0 + 1, true, false, kKeyHelp},
      {"Alt-H", 'h', false, true, kKeyHelp},
      {"Alt-A", 'a', false, true, kKeyToggleWindow},
      {"Alt-R", 'r', false, true, kKeyResize},
      {"Alt-=", '=', false, true, kKeyInformation},
      {"Alt-K", 'k', false, true, kKeyColourSetUp},
      {"Alt-F", 'f', false, true, kKeyNextForeground},
      {"Alt-B", 'b', false, true, kKeyNextBackground},
      {"Alt-S", 's', false, true, kKeyEnvironmentSave},
      {"Alt-L", 'l', false, true, kKeyEnvironmentLoad},
      {"Alt-M", 'm', false, true, kKeyToggleMode},
      {"Alt-Q", 'q', false, true, kKeyQuit},
      {"Alt-P", 'p', false, true, kKeyShell},
      {"Alt-D", 'd', false, true, kKeyCommand},
      {"F2", keys.key_f0 + 2, true, false, kKeyUnbound},
      {"Delete", keys.key_dc, true, false, kKeyUnbound},
      {"Ctrl-Down", keys.ctrl_down, true, false, kKeyUnbound},
      // Printable characters are not translated.
      {"a", 'a', false, false, 'a'},
      {"space", ' ', false, false, ' '},
      {"~", '~', false, false, '~'},
  };
  for (const Case& c : cases) {
    const int raw = raw_key_code(c.code, c.is_key, c.alt, keys);
    // Without this check the cases that expect kKeyUnbound, such as Tab and F2, could pass for the
    // wrong reason, since translate_key also gives kKeyUnbound for -1.
    ASSERT_GE(raw, 0) << c.name;
    EXPECT_EQ(translate_key(table, raw), c.logical) << c.name;
  }
  // Codes that no key gives: mouse presses and scroll-bar actions above the table pass
  // unchanged; codes without an entry are unbound.
  const std::pair<int, int> other_codes[] = {
      {363, 363},         {kRawMouseLeft, kRawMouseLeft},
      {127, kKeyUnbound}, {200, kKeyUnbound},
      {260, kKeyUnbound}, {-1, kKeyUnbound},
  };
  // Raw 127 is unbound although the Backspace case above sends 127: raw_key_code has already
  // turned that one into 8. Raw 260 lies just below F1's 261, and a lookup that missed this gap
  // would read a wrong entry.
  for (const auto& [raw, logical] : other_codes) {
    EXPECT_EQ(translate_key(table, raw), logical) << raw;
  }
}

// Alt codes follow the keyboard rows, not the alphabet: Q to P take 332 to 341, A to L 342 to 350,
// Z to M 351 to 357. H is sixth in its row, so it gets 342 + 5 = 347. Upper and lower case count
// alike. A digit gives -1 here, even though raw_key_code maps Alt-1 to 320.
TEST(KeyTableTest, AltLetters) {
  EXPECT_EQ(raw_alt_letter('q'), 332);
  EXPECT_EQ(raw_alt_letter('P'), 341);
  EXPECT_EQ(raw_alt_letter('a'), 342);
  EXPECT_EQ(raw_alt_letter('l'), 350);
  EXPECT_EQ(raw_alt_letter('z'), 351);
  EXPECT_EQ(raw_alt_letter('m'), 357);
  EXPECT_EQ(raw_alt_letter('1'), -1);
}

// Every table entry gets the same fill value, so a test can look at any key and know what a loaded
// file must give.
std::vector<unsigned char> key_file(std::size_t size, unsigned char fill) {
  std::vector<unsigned char> bytes(kKeyFileSignature.begin(), kKeyFileSignature.end());
  bytes.resize(size, fill);
  return bytes;
}

TEST(KeyTableTest, KeyFileMustHaveExactLengthAndSignature) {
  TempDir dir;
  const KeyTable defaults = default_key_table();
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int result;
  };
  // Length and entries match the valid case, so the changed signature byte is the only reason to
  // reject this file.
  std::vector<unsigned char> wrong_signature = key_file(kKeyFileSize, 156);
  wrong_signature[3] = 0xFF;
  const Case cases[] = {
      {"134 bytes", key_file(134, 156), -1},     {"136 bytes", key_file(136, 156), -1},
      {"wrong signature", wrong_signature, -1},  {"empty", {}, -1},
      {"valid", key_file(kKeyFileSize, 156), 1},
  };
  for (const Case& c : cases) {
    write_bytes(dir.file("keys.dat"), c.bytes);
    // Each case starts from the defaults again, so a table that was overwritten before the file
    // was rejected would differ in the comparison below.
    KeyTable table = defaults;
    EXPECT_EQ(load_key_file(table, dir.file("keys.dat")), c.result) << c.name;
    if (c.result == 1) {
      // The whole table is replaced, Ctrl-C and Enter included.
      EXPECT_EQ(translate_key(table, 3), kKeyNoOperation);
      EXPECT_EQ(translate_key(table, 13), kKeyNoOperation);
      // Ctrl-Down is unbound by default, so kKeyNoOperation can only have come from the file.
      EXPECT_EQ(translate_key(table, kRawCtrlDown), kKeyNoOperation);
    } else {
      EXPECT_EQ(table, defaults) << c.name;
    }
  }
  KeyTable table = defaults;
  EXPECT_EQ(load_key_file(table, dir.file("missing.dat")), 0);
}

TEST(KeyTableTest, SaveWritesSignatureAndTableAtomically) {
  TempDir dir;
  KeyTable table = default_key_table();
  // The 32 control codes fill entries 0 to 31, which makes entry 32 the one for raw 261.
  table[32] = kKeyUnbound;  // F1 no longer asks for help; Alt-H still does
  ASSERT_EQ(save_key_file(table, dir.file("zunkey.dat")), 1);
  const auto bytes = read_bytes(dir.file("zunkey.dat"));
  ASSERT_EQ(bytes.size(), kKeyFileSize);
  EXPECT_TRUE(std::equal(kKeyFileSignature.begin(), kKeyFileSignature.end(), bytes.begin()));
  // Entry n is stored at byte 4 + n, so Ctrl-C is at byte 7 and F1 at byte 36.
  EXPECT_EQ(bytes[4 + 3], kKeyQuit);      // raw 3
  EXPECT_EQ(bytes[36 + 0], kKeyUnbound);  // raw 261
  EXPECT_EQ(dir.entries(), 1u) << "no temporary file left behind";

  KeyTable loaded = default_key_table();
  ASSERT_EQ(load_key_file(loaded, dir.file("zunkey.dat")), 1);
  EXPECT_EQ(loaded, table);
  // The fresh table had F1 bound to help, so the unbound F1 must come from the file. Alt-H has an
  // entry of its own and keeps its binding.
  EXPECT_EQ(translate_key(loaded, kRawF1), kKeyUnbound);
  EXPECT_EQ(translate_key(loaded, raw_alt_letter('h')), kKeyHelp);

  EXPECT_EQ(save_key_file(table, dir.file("no/such/dir/keys.dat")), -1);
}

TEST(KeyTableTest, TerminalKeysToRawCodes) {
  const CursesKeyCodes keys = xterm_keys();
  // A curses key code if is_key is set, otherwise a character. The two ranges overlap, so the
  // number alone does not identify a key.
  struct Case {
    int code;
    bool is_key;
    bool alt;
    int raw;
  };
  // Counted from key_f0 = 264, F1 is +1, Shift-F1 +13 = 277, Ctrl-F1 +25 = 289 and Alt-F1 +49 =
  // 313. F10 at 274 still has a raw code, F11 at 275 has none. Alt digits run from 1 at 320 to 9,
  // then 0 at 329, with '-' and '=' filling the places before Q at 332.
  const Case cases[] = {
      {'a', false, false, 'a'},
      {13, false, false, 13},
      {10, false, false, 10},
      {3, false, false, 3},
      {27, false, false, 27},
      {127, false, false, 8},
      {8, false, false, 8},
      {263, true, false, 8},
      {343, true, false, 13},
      {265, true, false, kRawF1},
      {274, true, false, kRawF1 + 9},
      {275, true, false, -1},
      {277, true, false, kRawShiftF1},
      {289, true, false, kRawCtrlF1},
      {313, true, false, kRawAltF1},
      {322, true, false, kRawAltF1 + 9},
      {258, true, false, kRawDown},
      {259, true, false, kRawUp},
      {260, true, false, kRawLeft},
      {261, true, false, kRawRight},
      {262, true, false, kRawHome},
      {360, true, false, kRawEnd},
      {338, true, false, kRawPgDn},
      {339, true, false, kRawPgUp},
      {330, true, false, kRawDel},
      {331, true, false, kRawIns},
      {353, true, false, kRawShiftTab},
      {571, true, false, kRawCtrlUp},
      {530, true, false, kRawCtrlDown},
      {550, true, false, kRawCtrlLeft},
      {565, true, false, kRawCtrlRight},
      {540, true, false, kRawCtrlHome},
      {535, true, false, kRawCtrlEnd},
      {560, true, false, kRawCtrlPgUp},
      {555, true, false, kRawCtrlPgDn},
      {'q', false, true, 332},
      {'H', false, true, 347},
      {'1', false, true, 320},
      {'0', false, true, 329},
      {'-', false, true, 330},
      {'=', false, true, 331},
      {'[', false, true, -1},
      {999, true, false, -1},
      {0x263A, false, false, -1},
      // Characters whose code points are raw codes of keys (F1, Alt-Q) are no keys.
      {0x105, false, false, -1},
      {0x14C, false, false, -1},
      {0xFC, false, true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw_key_code(c.code, c.is_key, c.alt, keys), c.raw)
        << c.code << (c.is_key ? " key" : " char") << (c.alt ? " alt" : "");
  }
  // A terminal without Ctrl-arrows: their zero entries never match a key.
  CursesKeyCodes plain = xterm_keys();
  // A plain comparison would find key code 0 equal to this entry and report Ctrl-Up.
  plain.ctrl_up = 0;
  EXPECT_EQ(raw_key_code(0, true, false, plain), -1);
}

}  // namespace
}  // namespace dorva::screen
