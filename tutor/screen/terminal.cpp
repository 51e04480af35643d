#include "tutor/screen/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
// term.h names capabilities with macros that collide with ordinary field names.
#undef key_down
#undef key_up
#undef key_left
#undef key_right
#undef key_home
#undef key_end
#undef key_npage
#undef key_ppage
#undef key_dc
#undef key_ic
#undef key_btab
#undef key_backspace
#undef key_enter
#undef key_f0
#undef key_print
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <thread>

#include "engine/core/memory_pool.h"
#include "engine/core/utilities.h"
#include "engine/text/router.h"
#include "tutor/screen/colour_table.h"
#include "tutor/screen/key_table.h"

namespace dorva::screen {

namespace {

// ---------------------------------------------------------------------------------------------
// Process-wide terminal state

struct TerminalState {
  bool open = false;
  bool suspended = false;
  bool utf8 = false;
  bool colours = false;
  bool bright16 = false;
  bool mouse = false;
  bool motion = false;
  uint64_t generation = 0;
  SCREEN* screen = nullptr;
  std::FILE* out = nullptr;  // the terminal
  std::string deferred;      // diagnostics held back while the screen is up
  std::deque<InputEvent> presses;
  std::string open_failure;  // why the last open_terminal failed
  bool lost = false;         // the terminal hung up, or its input ended or fails
  int quick_errors = 0;      // reads in a row that failed at once
  CursesKeyCodes keys;  // this terminal's codes for the special keys
};

// Never destroyed: windows held in other static objects ask it about the screen while the
// process ends, after the exit handlers have given the terminal back.
TerminalState& state() {
  static TerminalState* s = new TerminalState;
  return *s;
}

struct termios g_saved_tty;
bool g_have_saved_tty = false;
volatile sig_atomic_t g_quit_signal = 0;
bool g_handlers_installed = false;
struct sigaction g_old_quit[4];
constexpr int kQuitSignals[4] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[5] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr mmask_t kMouseEvents =
    BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON2_PRESSED | BUTTON3_PRESSED | REPORT_MOUSE_POSITION;

// The mode resets a crashed screen needs; written with write(2) from a signal handler.
constexpr char kResetSequence[] =
    "\033[?1003l\033[?1000l\033[?1006l\033[?1l\033>\033[0m\033[?25h\033[?1049l\r\n";

void raw_write(const char* s) {
  TerminalState& st = state();
  if (st.out) {
    std::fputs(s, st.out);
    std::fflush(st.out);
  }
}

// ---------------------------------------------------------------------------------------------
// Exit paths

void restore_now() {
  TerminalState& st = state();
  if (!st.open) return;
  if (st.mouse) raw_write("\033[?1003l");
  if (!isendwin()) endwin();
  st.open = false;
  if (st.out) std::fflush(st.out);
  if (!st.deferred.empty()) {
    std::fputs(st.deferred.c_str(), stderr);
    st.deferred.clear();
  }
}

void at_exit_restore() { restore_now(); }
void exit_hook_restore(int) { restore_now(); }

void on_quit(int sig) { g_quit_signal = sig; }

void on_crash(int sig) {
  if (state().open) {
    ssize_t ignored = ::write(STDOUT_FILENO, kResetSequence, sizeof kResetSequence - 1);
    (void)ignored;
    if (g_have_saved_tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_tty);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_handlers() {
  static bool once = false;
  if (!once) {
    once = true;
    std::atexit(at_exit_restore);
    io::add_exit_hook(exit_hook_restore);
    struct sigaction crash {};
    crash.sa_handler = on_crash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int s : kCrashSignals) sigaction(s, &crash, nullptr);
  }
  if (g_handlers_installed) return;
  // No SA_RESTART: a signal interrupts the key read, and the reader acts on the flag.
  struct sigaction quit {};
  quit.sa_handler = on_quit;
  sigemptyset(&quit.sa_mask);
  quit.sa_flags = 0;
  for (int i = 0; i < 4; ++i) sigaction(kQuitSignals[i], &quit, &g_old_quit[i]);
  g_handlers_installed = true;
}

void remove_quit_handlers() {
  if (!g_handlers_installed) return;
  for (int i = 0; i < 4; ++i) sigaction(kQuitSignals[i], &g_old_quit[i], nullptr);
  g_handlers_installed = false;
}

// ---------------------------------------------------------------------------------------------
// Colours

int pair_of(int fg, int bg) { return colour_pair(fg, bg, state().bright16); }

void init_colours() {
  TerminalState& st = state();
  st.colours = ::has_colors();
  if (!st.colours) return;
  start_color();
  st.bright16 = COLORS >= 16 && COLOR_PAIRS > 128;
  if (!st.bright16) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int p = 1; p < pair_count(st.bright16); ++p) {
    PairColours c = pair_colours(p, st.bright16);
    init_pair(static_cast<short>(p), static_cast<short>(c.foreground),
              static_cast<short>(c.background));
  }
}

struct CursesAttr {
  attr_t attr;
  short pair;
};

// Without colours the frame and text are plain and anything on a background lighter than its
// text is shown in reverse video, which keeps highlighted menu rows, the banner and the active
// window's light bar visible.
CursesAttr curses_attr(AttrWord a) {
  int fg = a >> 8 & 15;
  int bg = a >> 12 & 7;
  bool blink = (a & 0x8000) != 0;
  TerminalState& st = state();
  CursesAttr r{A_NORMAL, 0};
  if (st.colours) {
    r.pair = static_cast<short>(pair_of(fg, bg));
    if ((fg & 8) && !st.bright16) r.attr |= A_BOLD;
  } else {
    if (bg > (fg & 7)) r.attr |= A_REVERSE;
    if (fg & 8) r.attr |= A_BOLD;
  }
  if (blink) r.attr |= A_BLINK;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Glyphs

// Code page 437 as Unicode: the PC's glyphs for every byte, control codes included (the screen
// shows them, it never interprets them).
constexpr char16_t kCp437[256] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ',      u'!',      u'"',      u'#',      u'$',      u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'@',      u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'[',      u'\\',     u']',      u'^',      u'_',
    u'`',      u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'{',      u'|',      u'}',      u'~',      u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Without UTF-8 the line glyphs fall back to the single-line alternate character set (ACS_*
// letters); anything else non-ASCII shows as '?'.
char acs_letter(unsigned char c) {
  struct Row {
    unsigned char codes[4];
    char acs;
  };
  static constexpr Row kRows[] = {
      {{179, 186, 0, 0}, 'x'},     {{196, 205, 0, 0}, 'q'},     {{218, 201, 213, 214}, 'l'},
      {{191, 187, 184, 183}, 'k'}, {{192, 200, 212, 211}, 'm'}, {{217, 188, 190, 189}, 'j'},
      {{195, 204, 198, 199}, 't'}, {{180, 185, 181, 182}, 'u'}, {{194, 203, 209, 210}, 'w'},
      {{193, 202, 207, 208}, 'v'}, {{197, 206, 216, 215}, 'n'}, {{24, 30, 0, 0}, '-'},
      {{25, 31, 0, 0}, '.'},       {{17, 27, 0, 0}, ','},       {{16, 26, 0, 0}, '+'},
      {{219, 0, 0, 0}, '0'},       {{176, 177, 178, 0}, 'a'},   {{248, 0, 0, 0}, 'f'},
      {{241, 0, 0, 0}, 'g'},       {{249, 250, 254, 0}, '~'},
  };
  for (const Row& r : kRows) {
    for (unsigned char code : r.codes) {
      if (code != 0 && code == c) return r.acs;
    }
  }
  return 0;
}

// Adds one character at the cursor.
void add_wide(WINDOW* w, wchar_t c, attr_t attr, short pair) {
  wchar_t s[2] = {c, 0};
  cchar_t cell;
  setcchar(&cell, s, attr, pair, nullptr);
  wadd_wch(w, &cell);
}

// Adds the glyph of byte c at (y, x), or at the cursor when y < 0.
void add_glyph(WINDOW* w, int y, int x, unsigned char c, attr_t attr, short pair) {
  if (y >= 0) wmove(w, y, x);
  if (c >= 32 && c < 127) {
    add_wide(w, static_cast<wchar_t>(c), attr, pair);
    return;
  }
  if (!state().utf8) {
    char acs = acs_letter(c);
    chtype ch = acs ? NCURSES_ACS(acs) : static_cast<chtype>('?');
    waddch(w, ch | attr | static_cast<chtype>(COLOR_PAIR(pair)));
    return;
  }
  add_wide(w, static_cast<wchar_t>(kCp437[c]), attr, pair);
}

void put_cell(WINDOW* w, int y, int x, unsigned char c, AttrWord a) {
  CursesAttr ca = curses_attr(a);
  add_glyph(w, y, x, c, ca.attr, ca.pair);
}

// The code page 437 line characters of a box frame.
struct BoxGlyphs {
  unsigned char horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};
constexpr BoxGlyphs kDoubleBox = {205, 186, 201, 187, 200, 188};
constexpr BoxGlyphs kSingleBox = {196, 179, 218, 191, 192, 217};

// A frame around the window's edge cells.
void draw_box(WINDOW* w, const BoxGlyphs& g, AttrWord a) {
  const int h = getmaxy(w), wd = getmaxx(w);
  for (int x = 1; x < wd - 1; ++x) {
    put_cell(w, 0, x, g.horizontal, a);
    put_cell(w, h - 1, x, g.horizontal, a);
  }
  for (int y = 1; y < h - 1; ++y) {
    put_cell(w, y, 0, g.vertical, a);
    put_cell(w, y, wd - 1, g.vertical, a);
  }
  put_cell(w, 0, 0, g.top_left, a);
  put_cell(w, 0, wd - 1, g.top_right, a);
  put_cell(w, h - 1, 0, g.bottom_left, a);
  put_cell(w, h - 1, wd - 1, g.bottom_right, a);
}

// ---------------------------------------------------------------------------------------------
// Keys

int key_for(const char* cap) {
  char* s = tigetstr(cap);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return 0;
  int k = key_defined(s);
  return k > 0 ? k : 0;
}

int next_private_key = KEY_MAX + 1;

// The code curses gives `seq`, defining one when the terminal description lacks it.
int ensure_key(const char* seq, int wanted = 0) {
  int k = key_defined(seq);
  if (k > 0) return k;
  if (k < 0) return 0;  // a prefix of another key: leave it alone
  int code = wanted ? wanted : next_private_key++;
  define_key(seq, code);
  return code;
}

void resolve_keys() {
  TerminalState& st = state();
  struct Ext {
    const char* cap;
    const char* xterm;
    int* slot;
  };
  CursesKeyCodes& k = st.keys;
  const Ext ext[] = {
      {"kUP5", "\033[1;5A", &k.ctrl_up},    {"kDN5", "\033[1;5B", &k.ctrl_down},
      {"kLFT5", "\033[1;5D", &k.ctrl_left}, {"kRIT5", "\033[1;5C", &k.ctrl_right},
      {"kHOM5", "\033[1;5H", &k.ctrl_home}, {"kEND5", "\033[1;5F", &k.ctrl_end},
      {"kPRV5", "\033[5;5~", &k.ctrl_pgup}, {"kNXT5", "\033[6;5~", &k.ctrl_pgdn},
  };
  for (const Ext& e : ext) {
    *e.slot = key_for(e.cap);
    if (*e.slot == 0) *e.slot = ensure_key(e.xterm);
  }
  // Home and End in the forms terminals actually send, whatever the description says.
  for (const char* s : {"\033[1~", "\033[H", "\033OH", "\033[7~"}) ensure_key(s, KEY_HOME);
  for (const char* s : {"\033[4~", "\033[F", "\033OF", "\033[8~"}) ensure_key(s, KEY_END);
  // Shifted, controlled and alt function keys in xterm's encoding, for descriptions without
  // them (screen, linux).
  static const char* const kFn[10] = {"P", "Q", "R", "S", "15", "17", "18", "19", "20", "21"};
  const int mods[3][2] = {{2, 12}, {5, 24}, {3, 48}};
  for (int n = 0; n < 10; ++n) {
    for (const auto& m : mods) {
      char seq[16];
      if (n < 4) {
        std::snprintf(seq, sizeof seq, "\033[1;%d%s", m[0], kFn[n]);
      } else {
        std::snprintf(seq, sizeof seq, "\033[%s;%d~", kFn[n], m[0]);
      }
      ensure_key(seq, KEY_F(m[1] + n + 1));
    }
  }
  k.key_down = KEY_DOWN;
  k.key_up = KEY_UP;
  k.key_left = KEY_LEFT;
  k.key_right = KEY_RIGHT;
  k.key_home = KEY_HOME;
  k.key_end = KEY_END;
  k.key_npage = KEY_NPAGE;
  k.key_ppage = KEY_PPAGE;
  k.key_dc = KEY_DC;
  k.key_ic = KEY_IC;
  k.key_btab = KEY_BTAB;
  k.key_backspace = KEY_BACKSPACE;
  k.key_enter = KEY_ENTER;
  k.key_f0 = KEY_F(0);
}

int raw_for(int code, bool is_key, bool alt) {
  int r = raw_key_code(code, is_key, alt, state().keys);
  return r < 0 ? kUnknownKey : r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing

namespace {

enum class TerminfoEntry { kUnknown, kCannotAddress, kUsable };

// Whether terminfo describes `name`, and whether that terminal can show a full screen: it
// needs cursor addressing and must not be a hard-copy one.
TerminfoEntry look_up_terminfo(const char* name) {
  if (name == nullptr || *name == 0) return TerminfoEntry::kUnknown;
  int err = 0;
  TERMINAL* saved = cur_term;
  // An entry that could not be read for lack of memory is no unknown terminal. Curses does not
  // always say so in errno: a failure is tried once more, and a second one while memory is
  // short ends the program like every other allocation that failed.
  bool read = false;
  for (int attempt = 0; attempt < 2 && !read; ++attempt) {
    errno = 0;
    read = setupterm(const_cast<char*>(name), STDOUT_FILENO, &err) == OK;
    if (!read && errno == ENOMEM) core::out_of_memory();
  }
  if (!read) {
    if (core::memory_exhausted()) core::out_of_memory();
    set_curterm(saved);
    return TerminfoEntry::kUnknown;
  }
  char* cup = tigetstr("cup");
  bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1) && tigetflag("hc") <= 0;
  TERMINAL* mine = cur_term;
  set_curterm(saved);
  del_curterm(mine);
  return usable ? TerminfoEntry::kUsable : TerminfoEntry::kCannotAddress;
}

}  // namespace

bool terminfo_knows(const char* name) { return look_up_terminfo(name) != TerminfoEntry::kUnknown; }

const std::string& open_failure() { return state().open_failure; }

OpenResult open_terminal(const char* terminfo_name, int min_lines, int min_cols) {
  TerminalState& st = state();
  if (st.open) return OpenResult::kOk;
  const std::string type = terminfo_name;
  const auto failed = [&](OpenResult result, std::string why) {
    st.open_failure = std::move(why);
    return result;
  };
  // (Not "lines" and "columns": term.h defines those as macros.)
  const auto too_small = [&](int rows, int cols) {
    return failed(OpenResult::kTooSmall, "This terminal has " + std::to_string(cols) +
                                             " columns and " + std::to_string(rows) +
                                             " lines: make its window larger.");
  };
  switch (look_up_terminfo(terminfo_name)) {
    case TerminfoEntry::kUnknown:
      return failed(OpenResult::kUnknownType, "The terminal database has no entry for the type " +
                                                  type + ": install it (package ncurses-term), " +
                                                  "or use TERM=xterm-256color.");
    case TerminfoEntry::kCannotAddress:
      return failed(OpenResult::kFailed,
                    "The terminal type " + type + " cannot move the cursor, which a full " +
                        "screen needs: use the type of your terminal, for example " +
                        "TERM=xterm-256color (TERM=tmux-256color inside tmux).");
    case TerminfoEntry::kUsable:
      break;
  }
  // Without a terminal on both ends there is no screen to draw and no key to wait for.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return failed(OpenResult::kFailed, std::string("The standard ") +
                                           (isatty(STDIN_FILENO) ? "output" : "input") +
                                           " is not a terminal: start the tutor from one.");
  }
  // Refuse a small terminal before touching it, so nothing flickers.
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row < min_lines || ws.ws_col < min_cols)) {
    return too_small(ws.ws_row, ws.ws_col);
  }
  std::setlocale(LC_ALL, "");
  st.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  g_have_saved_tty = tcgetattr(STDIN_FILENO, &g_saved_tty) == 0;
  set_escdelay(25);
  st.out = stdout;
  // As with the terminal entry above: a failure is tried once more, and one while memory is
  // short is the end.
  for (int attempt = 0; attempt < 2 && st.screen == nullptr; ++attempt) {
    errno = 0;
    st.screen = newterm(terminfo_name, st.out, stdin);
    if (st.screen == nullptr && errno == ENOMEM) core::out_of_memory();
  }
  if (st.screen == nullptr) {
    if (core::memory_exhausted()) core::out_of_memory();
    return failed(OpenResult::kFailed, "The terminal could not be set up for the type " + type +
                                           ": try TERM=xterm-256color.");
  }
  set_term(st.screen);
  if (LINES < min_lines || COLS < min_cols) {
    const int rows = LINES;
    const int cols = COLS;
    endwin();
    delscreen(st.screen);
    st.screen = nullptr;
    return too_small(rows, cols);
  }
  st.open_failure.clear();
  st.lost = false;
  st.quick_errors = 0;
  st.open = true;
  st.suspended = false;
  ++st.generation;
  install_handlers();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  init_colours();
  resolve_keys();
  // has_mouse() only knows after the mask has been set.
  mousemask(kMouseEvents, nullptr);
  mouseinterval(0);
  st.mouse = ::has_mouse();
  st.motion = false;
  st.presses.clear();
  bkgdset(' ' | static_cast<chtype>(COLOR_PAIR(st.colours ? pair_of(7, 0) : 0)));
  erase();
  wnoutrefresh(stdscr);
  doupdate();
  return OpenResult::kOk;
}

void close_terminal() {
  TerminalState& st = state();
  if (!st.open) return;
  if (st.motion) report_motion(false);
  st.presses.clear();
  // A fresh full-screen window clears everything before curses lets go.
  WINDOW* full = newwin(0, 0, 0, 0);
  if (full) {
    wbkgdset(full, ' ');
    werase(full);
    wrefresh(full);
    delwin(full);
  }
  endwin();
  delscreen(st.screen);
  st.screen = nullptr;
  st.open = false;
  ++st.generation;
  std::fflush(st.out);
  // Cursor on the last line.
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
  remove_quit_handlers();
  // A quit signal that arrived after the last key was read is handled now, by whatever
  // handled it before the screen was opened (SIGINT: the engine's halt flag).
  if (int sig = g_quit_signal) {
    g_quit_signal = 0;
    std::raise(sig);
  }
  // What was held back while the screen was up goes where it was meant to go.
  if (!st.deferred.empty()) {
    std::string text = std::move(st.deferred);
    st.deferred.clear();
    io::print_router("werror", text.c_str());
    std::fflush(stdout);
  }
}

bool terminal_open() { return state().open; }
int screen_lines() { return state().open ? LINES : 0; }
int screen_columns() { return state().open ? COLS : 0; }
bool has_colours() { return state().colours; }
bool has_mouse() { return state().open && state().mouse; }
bool utf8_glyphs() { return state().utf8; }

void suspend_terminal() {
  TerminalState& st = state();
  if (!st.open || st.suspended) return;
  if (st.motion) raw_write("\033[?1003l");
  def_prog_mode();
  endwin();
  std::fflush(st.out);
  st.suspended = true;
}

void resume_terminal() {
  TerminalState& st = state();
  if (!st.open || !st.suspended) return;
  reset_prog_mode();
  st.suspended = false;
  if (st.motion) raw_write("\033[?1003h");
  repaint_screen();
}

void beep_terminal() {
  if (state().open) beep();
}

void update_screen() {
  if (state().open) doupdate();
}

void repaint_screen() {
  if (!state().open) return;
  clearok(curscr, TRUE);
  doupdate();
}

void set_cursor(int visibility) {
  if (state().open) curs_set(visibility);
}

void write_diagnostic(std::string_view text) {
  TerminalState& st = state();
  if (st.open) {
    st.deferred.append(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

// ---------------------------------------------------------------------------------------------
// Windows

namespace {

int g_fail_windows_from = 0;  // counts down to the first window that is to fail
constexpr long kWindowOffTheScreen = 2001;

// Whether a window of rows x cols at (y, x) lies inside an area of height x width; a size of
// 0 or less reaches to the area's edge, as curses takes it.
bool fits(int rows, int cols, int y, int x, int height, int width) {
  if (rows <= 0) rows = height - y;
  if (cols <= 0) cols = width - x;
  return y >= 0 && x >= 0 && rows > 0 && cols > 0 && y + rows <= height && x + cols <= width;
}

// The window curses made, or the end of the program when it made none. Every window the
// screen asks for lies on the screen, so one that does not is an internal error, and one that
// does but was not made means curses ran out of memory.
WINDOW* created(WINDOW* w, bool placed) {
  if (!placed) {
    if (w) delwin(w);
    core::fatal_system_error(kWindowOffTheScreen);
  }
  if (g_fail_windows_from > 0 && --g_fail_windows_from == 0) {
    g_fail_windows_from = 1;  // and every later one
    if (w) delwin(w);
    w = nullptr;
  }
  if (w == nullptr) window_not_created();
  return w;
}

}  // namespace

void fail_window_creation_from(int nth) { g_fail_windows_from = nth > 0 ? nth : 0; }

void window_not_created() { core::out_of_memory(); }

Window::Window(_win_st* w, bool is_sub) : win_(w), sub_(is_sub), generation_(state().generation) {}

Window::Window(int rows, int cols, int y, int x) {
  if (!state().open) return;
  win_ = created(newwin(rows, cols, y, x), fits(rows, cols, y, x, LINES, COLS));
  generation_ = state().generation;
}

Window Window::sub(Window& parent, int rows, int cols, int y, int x) {
  if (!parent.win_ || !state().open) return Window();
  const bool placed = fits(rows, cols, y, x, getmaxy(parent.win_), getmaxx(parent.win_));
  return Window(created(derwin(parent.win_, rows, cols, y, x), placed), true);
}

Window::~Window() { reset(); }

Window::Window(Window&& other) noexcept
    : win_(other.win_), sub_(other.sub_), generation_(other.generation_) {
  other.win_ = nullptr;
}

Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    reset();
    win_ = other.win_;
    sub_ = other.sub_;
    generation_ = other.generation_;
    other.win_ = nullptr;
  }
  return *this;
}

void Window::reset() {
  if (win_ && state().open && generation_ == state().generation) delwin(win_);
  win_ = nullptr;
}

int Window::rows() const { return win_ ? getmaxy(win_) : 0; }
int Window::cols() const { return win_ ? getmaxx(win_) : 0; }
int Window::cursor_y() const { return win_ ? getcury(win_) : 0; }
int Window::cursor_x() const { return win_ ? getcurx(win_) : 0; }

void Window::set_attr(AttrWord a) {
  if (!win_) return;
  CursesAttr ca = curses_attr(a);
  wattr_set(win_, ca.attr, ca.pair, nullptr);
  wbkgdset(win_, ' ' | ca.attr | static_cast<chtype>(COLOR_PAIR(ca.pair)));
}

void Window::clear_to(AttrWord a) {
  if (!win_) return;
  set_attr(a);
  werase(win_);
  wmove(win_, 0, 0);
}

void Window::move(int y, int x) {
  if (win_) wmove(win_, y, x);
}

void Window::put(int y, int x, unsigned char c, AttrWord a) {
  if (win_) put_cell(win_, y, x, c, a);
}

void Window::put(unsigned char c) {
  if (!win_) return;
  attr_t attr;
  short pair;
  wattr_get(win_, &attr, &pair, nullptr);
  // A tab advances to the next tab stop, but never into the last column: curses would wrap it
  // onto the next row, and a stored line must stay one screen row.
  if (c == '\t') {
    int x = getcurx(win_);
    int stop = std::min((x / TABSIZE + 1) * TABSIZE, getmaxx(win_) - 1);
    for (; x < stop; ++x) add_glyph(win_, -1, 0, ' ', attr, pair);
    return;
  }
  add_glyph(win_, -1, 0, c, attr, pair);
}

void Window::put_text(int y, int x, std::string_view text, AttrWord a) {
  if (!win_) return;
  for (size_t i = 0; i < text.size(); ++i) {
    put_cell(win_, y, x + static_cast<int>(i), static_cast<unsigned char>(text[i]), a);
  }
}

void Window::put_text(std::string_view text) {
  for (char c : text) put(static_cast<unsigned char>(c));
}

void Window::put_character(char32_t c) {
  if (!win_) return;
  if (c < 128) {
    put(static_cast<unsigned char>(c));
    return;
  }
  attr_t attr;
  short pair;
  wattr_get(win_, &attr, &pair, nullptr);
  add_wide(win_, static_cast<wchar_t>(c), attr, pair);
}

void Window::recolour(int y, int x, int n, AttrWord a) {
  if (!win_) return;
  CursesAttr ca = curses_attr(a);
  mvwchgat(win_, y, x, n, ca.attr, ca.pair, nullptr);
}

void Window::flash_cell(int y, int x, AttrWord a) {
  if (!win_) return;
  cchar_t old;
  if (mvwin_wch(win_, y, x, &old) != OK) return;
  int oy = getcury(win_), ox = getcurx(win_);
  put_cell(win_, y, x, ' ', a);
  wrefresh(win_);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  mvwadd_wch(win_, y, x, &old);
  wmove(win_, oy, ox);
  wrefresh(win_);
}

void Window::clear_to_bottom() {
  if (win_) wclrtobot(win_);
}

void Window::scroll_up() {
  if (!win_) return;
  scrollok(win_, TRUE);
  wscrl(win_, 1);
}

void Window::double_box(AttrWord a) {
  if (win_) draw_box(win_, kDoubleBox, a);
}

void Window::single_box(AttrWord a) {
  if (win_) draw_box(win_, kSingleBox, a);
}

void Window::set_scrolling(bool on) {
  if (win_) scrollok(win_, on ? TRUE : FALSE);
}
void Window::set_nodelay(bool on) {
  if (win_) nodelay(win_, on ? TRUE : FALSE);
}
void Window::set_keypad(bool on) {
  if (win_) keypad(win_, on ? TRUE : FALSE);
}
void Window::touch() {
  if (win_) touchwin(win_);
}
void Window::untouch() {
  if (win_) untouchwin(win_);
}
void Window::stage() {
  if (win_) wnoutrefresh(win_);
}
void Window::refresh() {
  if (!win_) return;
  wnoutrefresh(win_);
  doupdate();
}

// ---------------------------------------------------------------------------------------------
// Input

void push_back_input(const InputEvent& event) { state().presses.push_front(event); }

void discard_mouse_presses() { state().presses.clear(); }

void report_motion(bool on) {
  TerminalState& st = state();
  if (!st.open || !st.mouse || st.motion == on) return;
  st.motion = on;
  raw_write(on ? "\033[?1003h" : "\033[?1003l");
  if (!on) {
    // Some terminals (xterm) switch every mouse report off with ?1003l: have curses switch
    // its own reporting off and on again.
    mousemask(0, nullptr);
    mousemask(kMouseEvents, nullptr);
  }
}

[[noreturn]] void act_on_quit_signal() {
  int sig = g_quit_signal ? g_quit_signal : SIGTERM;
  restore_now();
  remove_quit_handlers();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::_Exit(128 + sig);
}

namespace {

constexpr wint_t kCtrlZ = 26;

// wget_wch, in a UTF-8 locale. In any other, curses' wide characters are not what the terminal
// sends: a byte beyond ASCII starts a character that never completes, and curses swallows the
// keys typed after it until a pause. There each byte is read as it comes.
int get_key(WINDOW* win, wint_t* ch) {
  if (state().utf8) return wget_wch(win, ch);
  const int c = wgetch(win);
  if (c == ERR) return ERR;
  *ch = static_cast<wint_t>(c);
  return c >= KEY_MIN ? KEY_CODE_YES : OK;
}

// A read that failed without waiting, when the terminal is gone: the other end hung up (a
// dropped connection, a closed terminal window) or the input ended or fails. A tutor started
// in a session of its own gets no SIGHUP for that, and curses only reports each read as
// failed, at once: without this the reader would go round for ever at full speed.
bool input_gone(std::chrono::steady_clock::time_point asked, int slice) {
  TerminalState& st = state();
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    return true;
  }
  // No word from poll, yet reads that fail without waiting out their time, again and again.
  constexpr int kQuickErrorsForEnd = 50;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - asked)
                          .count();
  if (slice < 100 || waited >= slice / 2) {
    st.quick_errors = 0;
    return false;
  }
  return ++st.quick_errors >= kQuickErrorsForEnd;
}

// Ctrl-Z, as full-screen programs answer it: the terminal given back as it was, the process
// group stopped as the terminal's own suspend key would stop it, and on the shell's fg the
// screen drawn again whole. A process whose group no shell controls (an orphaned group) is not
// stopped by the system; then the screen is simply drawn again.
void stop_for_job_control() {
  suspend_terminal();
  struct sigaction stop {};
  struct sigaction before {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &before);
  ::kill(0, SIGTSTP);
  sigaction(SIGTSTP, &before, nullptr);
  resume_terminal();
}

}  // namespace

bool terminal_lost() { return state().lost; }

InputEvent read_input(Window& w, int timeout_ms) {
  TerminalState& st = state();
  InputEvent ev;
  if (!st.presses.empty()) {
    ev = st.presses.front();
    st.presses.pop_front();
    return ev;
  }
  if (!st.open || !w.valid()) return ev;
  WINDOW* win = w.native();
  if (!is_keypad(win)) keypad(win, TRUE);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (g_quit_signal == SIGHUP) {
      g_quit_signal = 0;
      st.lost = true;
    }
    if (st.lost) {
      ev.kind = InputKind::kHangUp;
      return ev;
    }
    if (g_quit_signal) {
      ev.kind = InputKind::kQuitSignal;
      return ev;
    }
    int slice = 200;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0)
        slice = 0;
      else if (left < slice)
        slice = static_cast<int>(left);
    }
    wtimeout(win, slice);
    wint_t ch = 0;
    const auto asked = std::chrono::steady_clock::now();
    int r = get_key(win, &ch);
    if (r == ERR) {
      if (g_quit_signal) continue;
      if (input_gone(asked, slice)) st.lost = true;
      if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return ev;
      continue;
    }
    st.quick_errors = 0;
    if ((r == OK && ch == kCtrlZ) || (r == KEY_CODE_YES && ch == KEY_SUSPEND)) {
      stop_for_job_control();
      continue;
    }
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
      ev.kind = InputKind::kResize;
      return ev;
    }
    if (r == KEY_CODE_YES && ch == KEY_MOUSE) {
      MEVENT m;
      if (getmouse(&m) != OK) continue;
      if (m.bstate & (BUTTON1_PRESSED | BUTTON2_PRESSED | BUTTON3_PRESSED)) {
        ev.kind = InputKind::kMouse;
        ev.button = (m.bstate & BUTTON3_PRESSED) ? 1 : 0;
        ev.row = m.y;
        ev.column = m.x;
        return ev;
      }
      if (m.bstate & REPORT_MOUSE_POSITION) {
        ev.kind = InputKind::kMotion;
        ev.row = m.y;
        ev.column = m.x;
        return ev;
      }
      continue;
    }
    ev.kind = InputKind::kKey;
    if (r == KEY_CODE_YES) {
      ev.code = raw_for(static_cast<int>(ch), true, false);
      return ev;
    }
    if (ch == 27) {
      // Alt-key arrives as Escape with the key already queued behind it.
      wtimeout(win, 0);
      wint_t next = 0;
      int r2 = get_key(win, &next);
      if (r2 == OK) {
        ev.code = raw_for(static_cast<int>(next), false, true);
        return ev;
      }
      if (r2 == KEY_CODE_YES) {
        // Escape followed by a special key: take the key, drop the Escape.
        ev.code = raw_for(static_cast<int>(next), true, false);
        return ev;
      }
      ev.code = 27;
      return ev;
    }
    ev.code = raw_for(static_cast<int>(ch), false, false);
    if (st.utf8 && ch > 127 && std::iswprint(ch)) {
      ev.character = static_cast<char32_t>(ch);
      ev.width = ::wcwidth(static_cast<wchar_t>(ch));
    }
    return ev;
  }
}

}  // namespace dorva::screen
