/*
 * Turns what curses reports into raw codes, and raw codes into logical ones. A key passes through
 * raw_key_code first, where the differences between terminals end, and then through translate_key,
 * which looks it up in a KeyTable. The table comes from default_key_table or load_key_file. Its
 * layout is fixed by table_index, so a change there would change the meaning of saved key files.
 */
#include "tutor/screen/key_table.h"

#include <algorithm>
#include <vector>

#include "tutor/screen/settings_file.h"

namespace dorva::screen {

namespace {

// The letters of a keyboard row have consecutive codes from its base: 332-341, 342-350 and
// 351-357. A letter's position in the row strings below is therefore its offset, and their order
// matters.
constexpr int kRawAltQ = 332;  // Q W E R T Y U I O P
constexpr int kRawAltA = 342;  // A S D F G H J K L
constexpr int kRawAltZ = 351;  // Z X C V B N M
constexpr std::string_view kTopRow = "qwertyuiop";
constexpr std::string_view kMiddleRow = "asdfghjkl";
constexpr std::string_view kBottomRow = "zxcvbnm";

struct Binding {
  int raw;
  LogicalKey key;
};

// Several raw codes may share a logical key, as 10 and 13 do. Each raw code listed must have a
// table index: default_key_table does not check it, and -1 would become a huge subscript.
constexpr Binding kDefaultBindings[] = {
    {8, kKeyBackspace},
    {10, kKeyEnter},
    {13, kKeyEnter},
    {27, kKeyEscape},
    {3, kKeyQuit},
    {kRawLeft, kKeyLeft},
    {kRawRight, kKeyRight},
    {kRawUp, kKeyLineUp},
    {kRawDown, kKeyLineDown},
    {kRawPgUp, kKeyPageUp},
    {kRawPgDn, kKeyPageDown},
    {kRawHome, kKeyTop},
    {kRawEnd, kKeyBottom},
    {kRawAltA, kKeyToggleWindow},
    {kRawF1, kKeyHelp},
    {kRawAltA + 5, kKeyHelp},    // Alt-H
    {kRawAltQ + 3, kKeyResize},  // Alt-R
    {kRawAltEquals, kKeyInformation},
    {kRawAltA + 7, kKeyColourSetUp},      // Alt-K
    {kRawAltA + 3, kKeyNextForeground},   // Alt-F
    {kRawAltZ + 4, kKeyNextBackground},   // Alt-B
    {kRawAltA + 1, kKeyEnvironmentSave},  // Alt-S
    {kRawAltA + 8, kKeyEnvironmentLoad},  // Alt-L
    {kRawAltZ + 6, kKeyToggleMode},       // Alt-M
    {kRawAltQ, kKeyQuit},
    {kRawAltQ + 9, kKeyShell},    // Alt-P
    {kRawAltA + 2, kKeyCommand},  // Alt-D
};

// Index of a raw code in the table, or -1 when it has no entry.
int table_index(int raw) {
  if (raw >= 0 && raw <= 31) return raw;
  // The upper codes follow the 32 control characters: 261 goes to 32, 332 to 103 and 359 to 130,
  // the last byte.
  if (raw >= 261 && raw <= 359) return 32 + (raw - 261);
  return -1;
}

}  // namespace

int raw_alt_letter(int letter) {
  if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
  if (letter < 'a' || letter > 'z') return -1;
  const char c = static_cast<char>(letter);
  if (auto at = kTopRow.find(c); at != std::string_view::npos) return kRawAltQ + int(at);
  if (auto at = kMiddleRow.find(c); at != std::string_view::npos) return kRawAltA + int(at);
  // The letter is in neither of the other rows by now, so this search cannot fail. An 'H' never
  // gets here: it is folded to 'h', found at 5 in the middle row and gives 347.
  return kRawAltZ + int(kBottomRow.find(c));
}

KeyTable default_key_table() {
  KeyTable table;
  table.fill(kKeyUnbound);
  for (const Binding& b : kDefaultBindings) {
    table[static_cast<std::size_t>(table_index(b.raw))] = static_cast<uint8_t>(b.key);
  }
  return table;
}

int translate_key(const KeyTable& table, int raw) {
  // Printable characters cannot be rebound, as they never reach the table. Of the rest, 127 has no
  // index and comes out as kKeyUnbound.
  if ((raw >= 32 && raw <= 126) || raw > 359) return raw;
  const int at = table_index(raw);
  return at < 0 ? static_cast<int>(kKeyUnbound) : table[static_cast<std::size_t>(at)];
}

static_assert(kKeyFileSize == kKeyFileSignature.size() + kKeyTableSize);

int load_key_file(KeyTable& table, const std::string& path) {
  return read_settings_file(path, kKeyFileSignature, table);
}

int save_key_file(const KeyTable& table, const std::string& path) {
  return write_settings_file(path, kKeyFileSignature, table) ? 1 : -1;
}

int raw_key_code(int code, bool is_key, bool alt, const CursesKeyCodes& keys) {
  if (!is_key) {
    if (alt) {
      if (code >= '1' && code <= '9') return kRawAlt1 + (code - '1');
      if (code == '0') return kRawAlt1 + 9;
      if (code == '-') return kRawAltMinus;
      if (code == '=') return kRawAltEquals;
      return raw_alt_letter(code);
    }
    // Must come before the range test, which would give 127 no raw code at all.
    if (code == 127) return 8;  // what most terminals send for Backspace
    if (code >= 0 && code <= 126) return code;
    return -1;
  }
  // Function keys. A zero entry means the terminal has no such key; never match it.
  auto is = [code](int k) { return k != 0 && code == k; };
  if (keys.key_f0 != 0 && code > keys.key_f0 && code <= keys.key_f0 + 58) {
    const int n = code - keys.key_f0;  // xterm: 1-12 plain, 13-24 Shift, 25-36 Ctrl, 49-60 Alt
    // For n = 15 the group is 1 and f is 3: Shift-F3, raw 273. For n = 58 the group is 4 and f is
    // 10: Alt-F10, raw 300. F11, F12 and group 3 (37-48) have no raw code.
    const int group = (n - 1) / 12;
    const int f = (n - 1) % 12 + 1;
    if (f > 10) return -1;
    switch (alt ? -1 : group) {
      case 0:
        return kRawF1 + f - 1;
      case 1:
        return kRawShiftF1 + f - 1;
      case 2:
        return kRawCtrlF1 + f - 1;
      case 4:
        return kRawAltF1 + f - 1;
      default:
        return -1;
    }
  }
  if (is(keys.key_backspace)) return 8;
  if (is(keys.key_enter)) return 13;
  if (is(keys.key_btab)) return kRawShiftTab;
  if (is(keys.key_down)) return kRawDown;
  if (is(keys.key_up)) return kRawUp;
  if (is(keys.key_left)) return kRawLeft;
  if (is(keys.key_right)) return kRawRight;
  if (is(keys.key_home)) return kRawHome;
  if (is(keys.key_end)) return kRawEnd;
  if (is(keys.key_npage)) return kRawPgDn;
  if (is(keys.key_ppage)) return kRawPgUp;
  if (is(keys.key_dc)) return kRawDel;
  if (is(keys.key_ic)) return kRawIns;
  if (is(keys.ctrl_left)) return kRawCtrlLeft;
  if (is(keys.ctrl_right)) return kRawCtrlRight;
  if (is(keys.ctrl_up)) return kRawCtrlUp;
  if (is(keys.ctrl_down)) return kRawCtrlDown;
  if (is(keys.ctrl_home)) return kRawCtrlHome;
  if (is(keys.ctrl_end)) return kRawCtrlEnd;
  if (is(keys.ctrl_pgup)) return kRawCtrlPgUp;
  if (is(keys.ctrl_pgdn)) return kRawCtrlPgDn;
  if (is(keys.key_print)) return kRawCtrlPrtSc;
  return -1;
}

}  // namespace dorva::screen
