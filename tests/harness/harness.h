// End-to-end terminal harness: runs a program on a pseudo-terminal and reads its screen back.
//
// Two drivers:
//
//  * `Terminal` (the main one): forkpty + an in-process libvterm screen. Deterministic: nothing
//    happens between calls, the harness pumps the program's output into the emulator only
//    inside its own calls (`pump`, `settle`, `wait_*`, `wait_exit`). Keys and mouse clicks are
//    encoded by libvterm for whatever modes the program switched on (cursor-key mode, X10 or
//    SGR mouse), so a click reaches the program in the encoding it asked for, and not at all if
//    it enabled no mouse. libvterm emulates an xterm: give the program TERM=xterm-256color
//    unless a test is about another type.
//
//  * `TmuxSession`: a real tmux server on a private socket (-L), for smoke tests under
//    TERM=tmux-256color, screen or linux. Input is tmux key names or literal bytes; the screen
//    is read with capture-pane.
//
// Both need no display and no network and work as root; both end the program (SIGKILL / kill-
// server) when destroyed, so a failing test never leaves a process behind.
//
// Rows and columns are 0-based everywhere, row first.
//
// Typical use:
//
//   harness::Terminal term({.argv = {DORVA_BINARY_DIR "/dorvazun"}, .rows = 25, .cols = 80});
//   ASSERT_TRUE(term.wait_for_text("DORVA INTELLIGENT TUTOR"));
//   term.alt('q');
//   EXPECT_EQ(term.cell(0, 0).glyph, U'╔');
//   EXPECT_EQ(term.wait_exit(), 1);
//   EXPECT_FALSE(term.modes().alt_screen);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorva::harness {

using std::chrono::milliseconds;

// How long a wait lasts by default: long, since the tests share a loaded machine with each
// other (a sanitizer build at that) and a wait that is met ends at once; only a failing test
// waits it out.
inline constexpr milliseconds kPatience(15000);

// How to start the program.
struct Launch {
  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up on PATH
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";  // TERM of the program; empty: TERM unset
  // LANG and LC_ALL of the program (a UTF-8 locale makes ncursesw draw real box glyphs);
  // empty: both inherited from the test.
  std::string locale = "C.UTF-8";
  std::string cwd;  // working directory; empty: the test's
  // Extra environment: NAME=VALUE sets, a bare NAME unsets. LINES and COLUMNS are always
  // unset so that curses takes the size from the pseudo-terminal.
  std::vector<std::string> env;
};

// Keys other than plain characters.
enum class Key {
  kEnter,  // CR
  kTab,
  kBackspace,  // DEL (127), as an xterm sends it
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
};

// Modifier bits for keys, function keys and mouse events.
enum Modifier : unsigned { kNoModifier = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// One screen cell as the emulator holds it.
struct Cell {
  // The cell's characters in UTF-8: " " for an empty cell, "" for the right half of a
  // double-width character.
  std::string text;
  char32_t glyph = ' ';  // first code point; ' ' for an empty cell, 0 for a right half
  int width = 1;         // 2 for the first half of a double-width character
  int fg = -1;           // palette index 0..255, or -1 for the terminal's default colour
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool blink = false;
  bool reverse = false;
};

// Terminal modes the program has set, tracked from the bytes it wrote.
struct Modes {
  bool alt_screen = false;       // DEC 47 / 1047 / 1049
  bool cursor_keys_app = false;  // DECCKM (DEC 1): part of curses' keypad mode
  bool keypad_app = false;       // DECKPAM (ESC =) versus DECKPNM (ESC >)
  bool mouse = false;            // any of DEC 9 / 1000 / 1002 / 1003
  bool mouse_sgr = false;        // DEC 1006: SGR mouse encoding
  bool cursor_visible = true;    // DEC 25
  // keypad() of curses on: application cursor keys or application keypad.
  bool keypad() const { return cursor_keys_app || keypad_app; }
};

// A program on a pseudo-terminal with a libvterm screen. Not copyable; the destructor kills
// the program if it is still running.
class Terminal {
 public:
  explicit Terminal(Launch launch);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // False when forkpty failed; error() says why. A program that cannot be executed still
  // starts: it exits at once with status 127.
  bool started() const;
  const std::string& error() const;
  pid_t pid() const;

  // ---- Pumping the program's output into the screen ---------------------------------------

  // Feeds whatever the program has written, waiting up to `wait` for the first bytes: all it
  // wrote before the call, at least.
  void pump(milliseconds wait = milliseconds(0));
  // Pumps until the program has been quiet for `quiet` (true), or `limit` has passed (false).
  bool settle(milliseconds quiet = milliseconds(60), milliseconds limit = milliseconds(3000));
  // Pumps until the predicate holds (true) or the timeout passes (false). The predicate is
  // checked first, so a condition already met returns at once. Once it holds, all that the
  // program wrote before is on the screen (a predicate on a file the program writes after
  // drawing sees its drawing too).
  bool wait_until(const std::function<bool()>& condition,
                  milliseconds timeout = kPatience);
  // Text anywhere on the screen (searched row by row: text never matches across rows).
  bool wait_for_text(std::string_view text, milliseconds timeout = kPatience);
  // Text within one row.
  bool wait_for_row_text(int row, std::string_view text, milliseconds timeout = kPatience);

  // Pumps until the program waits for input with everything it wrote on the screen (true), or
  // the timeout passes (false); a program that has ended counts as waiting. Text that appears
  // is no proof that the frame bringing it is complete: the rest of it may still be on its way.
  // Waiting is read from /proc: every process of the program (it and its descendants) is
  // asleep in a read, poll or wait with no short timeout (a short one is the escape delay or a
  // timed step about to happen), and stays asleep, not once woken, while the harness drains
  // the pseudo-terminal. Where /proc tells nothing of this, a quiet period stands in for it.
  // Keys pass through the pseudo-terminal a moment after they are sent, and the program still
  // waits as it did before them until they arrive: the wait does not end within 50 ms of the
  // last key sent. That is a margin, not a proof: where the keys bring something to see, wait
  // for it first (wait_for_frame).
  bool wait_idle(milliseconds timeout = kPatience);
  // wait_for_text, then wait_idle: the text, and the whole of the frame that brought it.
  bool wait_for_frame(std::string_view text, milliseconds timeout = kPatience);

  // ---- Input --------------------------------------------------------------------------------

  void send_bytes(std::string_view bytes);  // raw bytes, unencoded
  void type(std::string_view utf8);         // plain text, character by character
  void key(Key key, unsigned modifiers = kNoModifier);
  void enter() { key(Key::kEnter); }
  // Escape, then a pause (pumping) long enough for curses to see it as a lone Escape and not
  // as the start of an Alt key or an escape sequence.
  void escape(milliseconds pause = milliseconds(120));
  void alt(char32_t c);  // ESC followed by the character, sent in one write
  void ctrl(char c);     // the control code of a letter or of @ [ \ ] ^ _ (ctrl('c') = 3)
  void function_key(int n, unsigned modifiers = kNoModifier);  // F1..F12 and modified forms
  // Mouse, at a cell. Sends nothing unless the program enabled mouse reporting.
  void mouse_move(int row, int col, unsigned modifiers = kNoModifier);
  void mouse_button(int row, int col, int button, bool pressed, unsigned modifiers = kNoModifier);
  // Press and release of `button` (1 left, 2 middle, 3 right). Reports that arrive in one
  // read may collapse into the last one in curses, so the release waits until the program has
  // written something after the press, or for `gap` when it does not answer.
  void click(int row, int col, int button = 1, milliseconds gap = milliseconds(150));

  // ---- Screen -------------------------------------------------------------------------------

  int rows() const;
  int cols() const;
  Cell cell(int row, int col) const;    // outside the screen: an empty default cell
  std::string row_text(int row) const;  // the row's characters, trailing blanks removed
  // The characters of `count` cells from (row, col), blanks kept.
  std::string text_at(int row, int col, int count) const;
  // Row and column (in cells) of the first occurrence of text, searched row by row.
  std::optional<std::pair<int, int>> find_text(std::string_view text) const;
  std::string screen_text() const;     // every row, joined with '\n'
  std::pair<int, int> cursor() const;  // row, column
  Modes modes() const;
  int bell_count() const;
  // Every byte the program has written so far (to measure what an action sends).
  const std::string& output() const;
  void clear_output();

  // New size for the emulator and the pseudo-terminal; the program gets SIGWINCH.
  void resize(int rows, int cols);

  // ---- Ending -------------------------------------------------------------------------------

  bool running();
  // Pumps until the program ends and its output is drained. Returns the exit code, 128 + the
  // signal number for a program killed by a signal, or nothing on timeout.
  std::optional<int> wait_exit(milliseconds timeout = kPatience);
  void send_signal(int signal = SIGTERM);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------
// tmux helpers

struct TmuxLaunch {
  std::vector<std::string> argv;  // run directly (no shell) as the pane's program
  int rows = 25;
  int cols = 80;
  std::string term = "tmux-256color";  // the pane's TERM (tmux's default-terminal)
  std::string locale = "C.UTF-8";
  std::string cwd;
  std::vector<std::string> env;  // NAME=VALUE for the pane's program
};

// One tmux server on a private socket with one session running the program. The status line
// is off (the pane is exactly rows × cols), escape-time is short, and the pane stays after the
// program ends so that its exit status and final modes can be read. The destructor kills the
// server.
class TmuxSession {
 public:
  explicit TmuxSession(TmuxLaunch launch);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const;
  const std::string& error() const;
  const std::string& socket_name() const;

  // Runs `tmux -L <socket> args...`; the command's standard output, or nothing on failure.
  std::optional<std::string> tmux(const std::vector<std::string>& args) const;

  // send-keys with tmux key names ("Enter", "Escape", "M-q", "F1", "C-c", "PPage", "Up").
  bool send_keys(const std::vector<std::string>& keys) const;
  // send-keys -l: the bytes as they are (for example a mouse report in the program's encoding).
  bool send_text(std::string_view text) const;

  // capture-pane -p: the pane's rows joined with '\n'; with escapes, SGR sequences included
  // (-e). A single line with `row` (self-contained SGR state).
  std::string capture(bool escapes = false) const;
  std::string capture_row(int row, bool escapes = false) const;
  bool wait_for_text(std::string_view text, milliseconds timeout = kPatience) const;

  bool resize(int rows, int cols) const;
  // display-message -p with a format, for example "#{alternate_on}".
  std::string format(std::string_view format) const;

  // The program's exit status once the pane is dead (128 + signal when killed), or nothing on
  // timeout.
  std::optional<int> wait_exit(milliseconds timeout = kPatience) const;

 private:
  std::string socket_;
  std::string config_path_;
  std::string error_;
  bool started_ = false;
};

// True when a tmux binary can be run (tests skip the tmux smoke tests otherwise).
bool tmux_available();

}  // namespace dorva::harness
