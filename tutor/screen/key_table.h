// Keys: raw key codes, logical key codes, the translation table and its file, and the
// mapping of what curses reports onto raw codes.
//
// Raw codes are the PC's: 0-31 control characters, 32-126 printable, 261-359 function,
// cursor and Alt keys (the constants below), 360 / 362 mouse presses. `translate_key` turns a
// raw code into a logical code through a 131-byte table: bytes 0-31 for raw 0-31, bytes
// 32-130 for raw 261-359. Key-binding files hold that table behind a 4-byte signature, so
// they mean the same on every terminal: terminals differ only in `raw_key_code`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dorva::screen {

// ---- raw codes ----------------------------------------------------------------------------
inline constexpr int kRawF1 = 261;       // F1-F10 261-270
inline constexpr int kRawShiftF1 = 271;  // 271-280
inline constexpr int kRawCtrlF1 = 281;   // 281-290
inline constexpr int kRawAltF1 = 291;    // 291-300
inline constexpr int kRawShiftTab = 301;
inline constexpr int kRawCtrlLeft = 303;
inline constexpr int kRawCtrlRight = 304;
inline constexpr int kRawCtrlEnd = 305;
inline constexpr int kRawCtrlPgDn = 306;
inline constexpr int kRawCtrlHome = 307;
inline constexpr int kRawCtrlPgUp = 308;
inline constexpr int kRawDown = 309;
inline constexpr int kRawUp = 310;
inline constexpr int kRawLeft = 311;
inline constexpr int kRawRight = 312;
inline constexpr int kRawHome = 313;
inline constexpr int kRawEnd = 314;
inline constexpr int kRawPgDn = 315;
inline constexpr int kRawPgUp = 316;
inline constexpr int kRawDel = 317;
inline constexpr int kRawIns = 318;
inline constexpr int kRawCtrlPrtSc = 319;
inline constexpr int kRawAlt1 = 320;  // Alt-1 .. Alt-9 320-328, Alt-0 329
inline constexpr int kRawAltMinus = 330;
inline constexpr int kRawAltEquals = 331;
inline constexpr int kRawCtrlUp = 358;
inline constexpr int kRawCtrlDown = 359;
inline constexpr int kRawMouseLeft = 360;  // left or middle button (get-keystroke)
inline constexpr int kRawMouseRight = 362;
// Alt-letter raw code, or -1 for a character that is not a letter.
int raw_alt_letter(int letter);

// ---- logical codes ------------------------------------------------------------------------
enum LogicalKey : int {
  kKeyBackspace = 8,
  kKeyEnter = 10,
  kKeyEscape = 27,
  kKeyLeft = 128,
  kKeyRight = 129,
  kKeyLineUp = 130,
  kKeyLineDown = 131,
  kKeyPageUp = 132,
  kKeyPageDown = 133,
  kKeyTop = 134,
  kKeyBottom = 135,
  kKeyToggleWindow = 136,
  kKeyHelp = 137,
  kKeyResize = 138,
  kKeyInformation = 139,
  kKeyColourSetUp = 140,
  kKeyNextForeground = 141,
  kKeyNextBackground = 142,
  kKeyEnvironmentSave = 143,
  kKeyEnvironmentLoad = 144,
  kKeyToggleMode = 145,
  kKeyQuit = 146,
  kKeyShell = 147,
  kKeyCommand = 148,
  kKeyNoOperation = 156,
  kKeyUnbound = 157,
  // Mouse actions on the scroll-bar strip.
  kMouseSystemPageUp = 363,
  kMouseSystemPageDown = 364,
  kMouseUserPageUp = 365,
  kMouseUserPageDown = 366,
  kMouseSystemTop = 367,
  kMouseSystemBottom = 368,
  kMouseUserTop = 369,
  kMouseUserBottom = 370,
};

// ---- translation table and file -----------------------------------------------------------
inline constexpr std::size_t kKeyTableSize = 131;
inline constexpr std::size_t kKeyFileSize = 135;
inline constexpr std::array<unsigned char, 4> kKeyFileSignature = {0xDE, 0xFD, 0xEF, 0xFE};

using KeyTable = std::array<uint8_t, kKeyTableSize>;

// The default bindings: every control character and special key not bound is kKeyUnbound.
KeyTable default_key_table();
// 32-126 and codes above 359 unchanged; 0-31 and 261-359 through the table; the codes
// 127-260 and negative codes, which have no entry, are unbound.
int translate_key(const KeyTable& table, int raw);

// 1 loaded (the whole table replaced), 0 cannot be opened, -1 corrupt (length other than
// 135 or wrong signature; table unchanged).
int load_key_file(KeyTable& table, const std::string& path);
// 1 written (atomically: temporary file, then rename), -1 cannot be created.
int save_key_file(const KeyTable& table, const std::string& path);

// ---- terminal keys ------------------------------------------------------------------------
// What the terminal's curses reports for the special keys. The fixed KEY_* values are passed
// in by the curses module (this module includes no curses); the Ctrl forms are assigned at
// run time and are 0 when the terminal has none.
struct CursesKeyCodes {
  int key_down = 0, key_up = 0, key_left = 0, key_right = 0;
  int key_home = 0, key_end = 0, key_npage = 0, key_ppage = 0;
  int key_dc = 0, key_ic = 0, key_btab = 0, key_backspace = 0, key_enter = 0;
  int key_f0 = 0;  // KEY_F(0); KEY_F(n) == key_f0 + n
  int ctrl_left = 0, ctrl_right = 0, ctrl_up = 0, ctrl_down = 0;
  int ctrl_home = 0, ctrl_end = 0, ctrl_pgup = 0, ctrl_pgdn = 0;
  int key_print = 0;  // Ctrl-PrtSc where the terminal reports one
};

// One key as get_wch delivered it: a function-key code (is_key, from KEY_CODE_YES) or a
// character; alt when it came as Escape + key. Returns the raw code, or -1 when the key has
// no raw code (the caller treats it as an unbound key). Backspace is 8 whatever the terminal
// sends (KEY_BACKSPACE, 127, 8); Enter is 13 (KEY_ENTER too); Ctrl-J stays 10. F-keys
// follow xterm's numbering: KEY_F(1-10) plain, +12 Shift, +24 Ctrl, +48 Alt.
int raw_key_code(int code, bool is_key, bool alt, const CursesKeyCodes& keys);

}  // namespace dorva::screen
