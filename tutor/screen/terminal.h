// The terminal: the one module of the system that talks to curses.
//
// Everything the tutor shows or reads goes through here: opening and closing the screen,
// windows and their drawing primitives (attribute words and code page 437 glyphs are turned
// into curses colour pairs and Unicode or line-drawing characters here), key and mouse input
// (delivered as the PC's raw key codes 0-359), suspending the screen around shell commands,
// and giving the terminal back on every way out of the process: a normal close, exit_router,
// exit(3), the quit signals (TERM, HUP, INT, QUIT) and crashes.
//
// Invariants: at most one screen is open; while it is open nothing else may write to the
// terminal. Windows must be destroyed before `close_terminal`; `close_terminal` forgets any
// window still alive (its destructor then does nothing). While the screen is open every
// window exists: one that curses cannot create ends the program (see `window_not_created`).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct _win_st;  // curses' WINDOW, kept out of every other header

namespace dorva::screen {

// ---------------------------------------------------------------------------------------------
// Opening and closing

enum class OpenResult { kOk, kUnknownType, kTooSmall, kFailed };

// Why the last open_terminal failed, in one or two sentences that say what works instead (the
// type to set, the size needed and the terminal's own); empty after a success.
const std::string& open_failure();

// True when the terminfo database has an entry for `name`.
bool terminfo_knows(const char* name);

// Opens the screen on the process's terminal with the terminfo entry `terminfo_name`: locale,
// short escape delay, raw mode, no echo, no newline mapping, colours and mouse as the terminal
// offers them. A terminal smaller than `min_lines` x `min_cols` is not taken over (kTooSmall,
// nothing drawn, the terminal untouched). Standard input or output not being a terminal, or a
// terminal type without cursor addressing (dumb, hard-copy), is kFailed.
OpenResult open_terminal(const char* terminfo_name, int min_lines, int min_cols);
// Gives the terminal back: clears the screen, ends curses, cursor on the last line.
void close_terminal();
bool terminal_open();

int screen_lines();
int screen_columns();
bool has_colours();
bool has_mouse();
bool utf8_glyphs();

// The screen is suspended (cooked mode, echo, terminal as before) around a shell; `resume`
// puts raw mode back and redraws everything curses knows.
void suspend_terminal();
void resume_terminal();

void beep_terminal();
// Applies queued window updates in one write.
void update_screen();
// Repaints the whole screen from curses' model (after a shell or a resize).
void repaint_screen();
// Cursor visibility: 0 hidden, 1 normal, 2 very visible.
void set_cursor(int visibility);

// Text for "werror" that must not disturb curses: while the screen is open it is held back and
// printed to "werror" once `close_terminal` has given the terminal back (or to stderr when the
// process ends without closing); otherwise it goes to stderr at once.
void write_diagnostic(std::string_view text);

// Curses could not create a window: it has run out of memory. The program ends the way it
// ends whenever memory runs out ("ERROR: out of memory" once the terminal is given back, exit
// code 1), rather than going on without the window or waiting for keys on it.
[[noreturn]] void window_not_created();
// For tests: from the n-th window created after this call on, creation fails as if curses had
// run out of memory; 0 turns that off.
void fail_window_creation_from(int nth);

// ---------------------------------------------------------------------------------------------
// Attribute words: bits 8-11 foreground (CGA order), 12-14 background, 15 blink.

using AttrWord = uint16_t;

inline constexpr AttrWord attr_word(int fg, int bg, bool blink = false) {
  return static_cast<AttrWord>((fg & 15) << 8 | (bg & 7) << 12 | (blink ? 0x8000 : 0));
}

// ---------------------------------------------------------------------------------------------
// Windows

class Window {
 public:
  Window() = default;
  // A new window; while the screen is closed, an empty one (nothing is drawn).
  Window(int rows, int cols, int y, int x);
  ~Window();
  Window(Window&& other) noexcept;
  Window& operator=(Window&& other) noexcept;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // A window inside `parent` at (y, x) relative to the parent.
  static Window sub(Window& parent, int rows, int cols, int y, int x);

  bool valid() const { return win_ != nullptr; }
  explicit operator bool() const { return valid(); }
  void reset();

  int rows() const;
  int cols() const;
  int cursor_y() const;
  int cursor_x() const;

  void set_attr(AttrWord a);
  // Clears every cell to blanks in `a` and makes `a` the window's current attribute.
  void clear_to(AttrWord a);
  void move(int y, int x);
  // A byte of text: printable ASCII as it is, code page 437 codes as their glyphs; control
  // characters are shown as glyphs too, never interpreted.
  void put(int y, int x, unsigned char c, AttrWord a);
  void put(unsigned char c);  // at the cursor, current attribute, cursor advances
  void put_text(int y, int x, std::string_view text, AttrWord a);
  void put_text(std::string_view text);  // at the cursor, current attribute
  // A character as it was typed (InputEvent::character, or ASCII), at the cursor in the current
  // attribute; the cursor advances.
  void put_character(char32_t c);
  // Rewrites the attribute of `n` cells from (y, x), keeping their characters.
  void recolour(int y, int x, int n, AttrWord a);
  // Flashes one cell: shows a blank in `a`, waits briefly, then puts the old cell back.
  void flash_cell(int y, int x, AttrWord a);
  void clear_to_bottom();
  // Scrolls the contents up by one row; the new bottom row is blank in the current attribute.
  void scroll_up();
  // Double-line box on the border cells (all four sides), or the single-line one.
  void double_box(AttrWord a);
  void single_box(AttrWord a);
  void set_scrolling(bool on);
  void set_nodelay(bool on);
  void set_keypad(bool on);
  void touch();
  void untouch();  // nothing to send until the window is written again
  void stage();    // queue this window's changes (wnoutrefresh)
  void refresh();  // stage and update at once

  _win_st* native() const { return win_; }

 private:
  Window(_win_st* w, bool is_sub);
  _win_st* win_ = nullptr;
  bool sub_ = false;
  uint64_t generation_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Input

// kHangUp: the terminal is gone (SIGHUP, or its input ended or fails); nothing more can be read
// or shown, and every later read reports it again at once.
enum class InputKind { kNone, kKey, kMouse, kMotion, kResize, kQuitSignal, kHangUp };

struct InputEvent {
  InputKind kind = InputKind::kNone;
  int code = 0;  // kKey: raw key code (0-359); unknown keys give kUnknownKey
  // kKey on a UTF-8 terminal: a printable character beyond ASCII, and its width in screen
  // columns; 0 otherwise. Its raw code is kUnknownKey, so that it is never taken for a key.
  char32_t character = 0;
  int width = 0;
  int button = 0;  // kMouse: 0 left (or middle), 1 right
  int row = 0;     // kMouse, kMotion: screen row and column, 0-based
  int column = 0;
};

// Raw code for a key the raw-code table has no place for (translated as unbound).
inline constexpr int kUnknownKey = 260;

// Reads one input event through `w` (keypad on), waiting at most `timeout_ms` (negative: until
// something arrives). Mouse presses that arrived together are queued and returned oldest
// first. A pending quit signal is reported as kQuitSignal, except SIGHUP, which is kHangUp like
// a terminal whose input has gone. Ctrl-Z (and the suspend key) is no event: the terminal is
// given back and the process stopped for the shell; on fg the screen is drawn again.
InputEvent read_input(Window& w, int timeout_ms);
// Puts an event back, to be the next read_input returns.
void push_back_input(const InputEvent& event);
// Drops queued mouse presses (and events put back).
void discard_mouse_presses();
// Enables or disables pointer motion reports (menus follow the pointer).
void report_motion(bool on);

// True once read_input has reported kHangUp (until the next open_terminal).
bool terminal_lost();

// A quit signal (TERM, HUP, INT, QUIT) arrived while the screen was open: the terminal is
// restored and the signal's default action taken (status 128 + signal).
[[noreturn]] void act_on_quit_signal();

}  // namespace dorva::screen
