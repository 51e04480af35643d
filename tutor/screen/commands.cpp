#include "tutor/screen/commands.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "library/string_functions.h"
#include "tutor/screen/boxes.h"
#include "tutor/screen/input_loop.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/token_assembly.h"
#include "tutor/screen/tutor_windows.h"
#include "tutor/screen/view_stack.h"

extern char** environ;

namespace dorva::screen {

namespace {

constexpr AttrWord kFlashColour = attr_word(2, 0);  // green on black

void flash_help_box() {
  ScreenEnvironment& e = env();
  int w = e.text_columns();
  for (int c = w - 3; c <= w + 2; ++c) e.banner.put(1, c, ' ', kFlashColour);
  e.banner.put_text(1, w - 2, "HELP", kFlashColour);
  e.banner.refresh();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  for (int c = w - 3; c <= w + 2; ++c) e.banner.put(1, c, ' ', e.colour(kHelpBoxColour));
  for (const FrameText& t : banner_texts(w)) {
    if (t.text == kHelpBoxText) e.banner.put_text(t.row, t.column, t.text, e.colour(t.colour_item));
  }
  e.banner.refresh();
}

void resize_active_window() {
  ScreenEnvironment& e = env();
  if (e.single_mode()) {
    beep_terminal();
    return;
  }
  int active = e.active_window < 0 ? 0 : e.active_window;
  int current = active == 0 ? e.split.system_rows : e.split.user_rows;
  // The items are the heights the screen allows: a resize while the menu is open offers those
  // of the new size, in the new middle.
  int choice = pop_up_menu([current](int lines, int columns) {
    std::vector<std::string> items = resize_menu_items(lines);
    MenuPlacement p = resize_menu_placement(lines, columns, static_cast<int>(items.size()));
    return MenuRequest{p.row, p.column, p.width, "New Active Window Size", std::move(items),
                       current - 4};
  });
  if (choice == 0 || e.single_mode()) return;
  const int lines = e.text_lines();
  int height = choice + 4;
  int system_rows = active == 0 ? height : lines - height - 1;
  if (system_rows == e.split.system_rows) return;
  e.split.system_rows = static_cast<int16_t>(system_rows);
  e.split.user_rows = static_cast<int16_t>(lines - system_rows - 1);
  e.split.user_origin_row = static_cast<int16_t>(system_rows + 4);
  draw_frame_and_windows();
  show_views();
}

void next_window_colour(bool foreground) {
  ScreenEnvironment& e = env();
  int n = e.active_window < 0 ? 0 : e.active_window;
  uint16_t& word = e.colours.words[static_cast<std::size_t>(n)];
  word = foreground ? next_foreground(word) : next_background(word);
  redraw_window_text(n);
}

// Runs a program with the screen suspended; false when it could not be started. As the shell
// does, the tutor ignores the keyboard's interrupt and quit signals while it waits: Ctrl-C
// stops the program the student started, not the tutor.
bool run_suspended(const std::vector<std::string>& argv, const char* banner) {
  suspend_terminal();
  std::fputs(banner, stdout);
  std::fflush(stdout);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int = ignore;
  struct sigaction old_quit = ignore;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  bool started = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ) == 0;
  posix_spawnattr_destroy(&attr);
  if (started) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
}

// "Press any key": one key, taken whole. The terminal is in cooked mode here, so the key's
// bytes are read without line editing, echo or signals (Ctrl-C is a key like any other), and
// the rest of a multi-byte key (an arrow's escape sequence) is drained so that the tutor does
// not read it as typed characters afterwards.
void wait_for_any_key() {
  struct termios saved {};
  bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char c[32];
  ssize_t n = ::read(STDIN_FILENO, c, 1);
  if (n == 1) {
    pollfd in{};
    in.fd = STDIN_FILENO;
    in.events = POLLIN;
    while (::poll(&in, 1, 50) == 1 && (in.revents & POLLIN) != 0 &&
           ::read(STDIN_FILENO, c, sizeof c) > 0) {
    }
  }
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

// Back from a program run with the screen suspended: curses repaints what it knows, and the
// view stack puts every window back, boxes over the screen.
void screen_back() {
  resume_terminal();
  show_views();
}

void before_system_command() { suspend_terminal(); }
void after_system_command() { screen_back(); }

// ---------------------------------------------------------------------------------------------
// The command table

using Action = void (*)(const TokenInput* tokens);

struct Command {
  int code;
  Action action;
};

// Scrolling: which is 0 for the active window, 1 system, 2 user.
template <int which, bool up, bool page>
void scroll(const TokenInput*) {
  scroll_window(which, up, page);
}
template <int which, bool to_top>
void to_limit(const TokenInput*) {
  scroll_to_limit(which, to_top);
}

void toggle_window(const TokenInput*) { set_active_window(env().active_window == 0 ? 1 : 0); }

// Once the answer window is open, what the answer still leaves open follows the token's text.
void show_information(const TokenInput* tokens) {
  if (!tokens) return;
  auto text = tokens->information_text();
  if (!text) return;
  if (tokens->reading_window() == 1 && !window_absent(1)) {
    if (const WindowRecord* record = window_record(1)) {
      std::vector<std::string> lines;
      for (const Line& line : record->lines()) {
        lines.push_back(line.text.substr(1, static_cast<std::size_t>(line.used) - 1));
      }
      const std::string open = open_statements_text(lines);
      if (!open.empty()) *text += open + "\n";
    }
  }
  message_box(*text, 1, false);
}

template <bool foreground>
void next_colour(const TokenInput*) {
  next_window_colour(foreground);
}

void toggle_mode(const TokenInput*) {
  switch_display_mode(!env().ega_mode, env().mode_change_allowed);
}

constexpr Command kCommands[] = {
    {kKeyLineUp, scroll<0, true, false>},
    {kKeyLineDown, scroll<0, false, false>},
    {kKeyPageUp, scroll<0, true, true>},
    {kKeyPageDown, scroll<0, false, true>},
    {kKeyTop, to_limit<0, true>},
    {kKeyBottom, to_limit<0, false>},
    {kMouseSystemPageUp, scroll<1, true, true>},
    {kMouseSystemPageDown, scroll<1, false, true>},
    {kMouseUserPageUp, scroll<2, true, true>},
    {kMouseUserPageDown, scroll<2, false, true>},
    {kMouseSystemTop, to_limit<1, true>},
    {kMouseSystemBottom, to_limit<1, false>},
    {kMouseUserTop, to_limit<2, true>},
    {kMouseUserBottom, to_limit<2, false>},
    {kKeyToggleWindow, toggle_window},
    {kKeyResize, [](const TokenInput*) { resize_active_window(); }},
    {kKeyInformation, show_information},
    {kKeyColourSetUp, [](const TokenInput*) { colour_set_up(); }},
    {kKeyNextForeground, next_colour<true>},
    {kKeyNextBackground, next_colour<false>},
    {kKeyEnvironmentSave, [](const TokenInput*) { environment_save(); }},
    {kKeyEnvironmentLoad, [](const TokenInput*) { environment_load(); }},
    {kKeyToggleMode, toggle_mode},
    {kKeyShell, [](const TokenInput*) { shell_escape(); }},
    {kKeyCommand, [](const TokenInput*) { shell_command(); }},
    {kKeyNoOperation, [](const TokenInput*) {}},
};

}  // namespace

int mouse_action(int button, int row, int column) {
  ScreenEnvironment& e = env();
  if (!e.open) return kIgnoredClick;
  int w = e.text_columns();
  // The PC pointer was held to the strip's middle column; on a terminal clicks anywhere else
  // (except the HELP box) do nothing.
  bool help_box = row == 1 && column >= w - 3 && column <= w + 2;
  bool strip = column == w + 2 && row >= 3 && row <= e.text_lines() + 2;
  if (!help_box && !strip) return kIgnoredClick;
  int action = decode_scroll_bar_click(button, row, e.split, e.text_lines(), e.active_window);
  if (action == kKeyHelp) {
    flash_help_box();
  } else if (action != -1) {
    e.strip.flash_cell(row - 3, 1, kFlashColour);
  }
  return action;
}

void execute_command(int code, const TokenInput* tokens) {
  for (const Command& c : kCommands) {
    if (c.code == code) {
      c.action(tokens);
      return;
    }
  }
  beep_terminal();
}

bool switch_display_mode(bool to_ega, bool allowed) {
  ScreenEnvironment& e = env();
  if (!allowed) {
    beep_terminal();
    return false;
  }
  if (to_ega == e.ega_mode) return true;
  // EGA is there when the terminal is tall enough, and leaving it means the user shrinking
  // the terminal.
  if (to_ega) {
    message_box("Sorry, this machine does not support EGA!!", 1, false);
  } else {
    beep_terminal();
  }
  return false;
}

void hook_system_command(bool on) {
  if (on) {
    library::set_system_command_hooks(before_system_command, after_system_command);
  } else {
    library::set_system_command_hooks(nullptr, nullptr);
  }
}

void shell_escape() {
  const char* shell = std::getenv("COMSPEC");
  if (!shell || !*shell) shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  bool ok = run_suspended({shell}, "\n\nType exit to return to DORVA ZUN...\n");
  screen_back();
  if (!ok) message_box("\n  Not enough memory!  \n", 1, true);
}

void shell_command() {
  std::string command =
      text_entry((env().text_lines() + 4) / 2 - 3, 0, 77, "ERROR", "Enter DOS command :");
  // The quit key in the entry runs nothing (not even the default command).
  if (quit_requested()) return;
  run_suspended({"/bin/sh", "-c", command}, "\n\n");
  std::fputs("\nPress any key to return to DORVA ZUN...", stdout);
  std::fflush(stdout);
  wait_for_any_key();
  screen_back();
}

}  // namespace dorva::screen
