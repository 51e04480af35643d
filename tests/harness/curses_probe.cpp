// curses_probe [EXIT-CODE]: a tiny curses program that the harness tests drive.
//
// Draws a double-line box in colour with a bold, a blinking and a reverse word inside, shows
// the terminal size and two double-width characters on row 10, and reports every input on
// row 8 as "event N: ...":
//   key NAME      a curses key code (keyname), e.g. "key KEY_F(1)"
//   char C        a plain character, by its decimal code
//   alt C         Escape followed at once by a character
//   escape        a lone Escape
//   mouse Y X B   a mouse event at row Y, column X; B is "press1", "release1", "press3", "release3"
// A resize redraws everything. 'q' ends the program with EXIT-CODE (default 0), after putting
// the terminal back (keypad and mouse off, normal screen).
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

int events = 0;
std::string last_event = "none";

void draw() {
  erase();
  const bool bright = has_colors() && COLORS >= 16;
  if (has_colors()) {
    // Bright yellow on blue where there are 16 colours; yellow on blue, bold, elsewhere.
    init_pair(1, static_cast<short>(bright ? COLOR_YELLOW + 8 : COLOR_YELLOW), COLOR_BLUE);
    init_pair(2, COLOR_WHITE, COLOR_RED);
  }
  WINDOW* box_win = derwin(stdscr, 5, 30, 0, 0);
  const attr_t frame = COLOR_PAIR(1) | (bright ? A_NORMAL : A_BOLD);
  wattrset(box_win, frame);
  wborder_set(box_win, WACS_D_VLINE, WACS_D_VLINE, WACS_D_HLINE, WACS_D_HLINE, WACS_D_ULCORNER,
              WACS_D_URCORNER, WACS_D_LLCORNER, WACS_D_LRCORNER);
  mvwaddstr(box_win, 0, 2, " PROBE ");
  wattrset(box_win, COLOR_PAIR(2) | A_BOLD);
  mvwaddstr(box_win, 1, 2, "bold");
  wattrset(box_win, A_BLINK);
  mvwaddstr(box_win, 2, 2, "blink");
  wattrset(box_win, A_REVERSE);
  mvwaddstr(box_win, 3, 2, "reverse");
  wattrset(box_win, A_NORMAL);
  delwin(box_win);
  mvprintw(6, 0, "size %dx%d", LINES, COLS);
  mvprintw(8, 0, "event %d: %s", events, last_event.c_str());
  mvaddwstr(10, 0, L"wide: \u6f22\u5b57 end");
  refresh();
}

void report(const std::string& event) {
  ++events;
  last_event = event;
  draw();
}

std::string mouse_event() {
  MEVENT ev;
  if (getmouse(&ev) != OK) return "mouse error";
  std::string what = "other";
  if (ev.bstate & BUTTON1_PRESSED) what = "press1";
  if (ev.bstate & BUTTON1_RELEASED) what = "release1";
  if (ev.bstate & BUTTON3_PRESSED) what = "press3";
  if (ev.bstate & BUTTON3_RELEASED) what = "release3";
  return "mouse " + std::to_string(ev.y) + " " + std::to_string(ev.x) + " " + what;
}

}  // namespace

int main(int argc, char** argv) {
  const int exit_code = argc > 1 ? std::atoi(argv[1]) : 0;
  std::setlocale(LC_ALL, "");
  set_escdelay(25);
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  if (has_colors()) start_color();
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED, nullptr);
  mouseinterval(0);
  draw();

  for (;;) {
    wint_t ch = 0;
    const int r = get_wch(&ch);
    if (r == KEY_CODE_YES) {
      if (ch == KEY_MOUSE) {
        report(mouse_event());
      } else if (ch == KEY_RESIZE) {
        draw();
      } else {
        const char* name = keyname(static_cast<int>(ch));
        report(std::string("key ") + (name != nullptr ? name : "?"));
      }
    } else if (r == OK) {
      if (ch == 'q') break;
      if (ch == 27) {
        // Alt-letter arrives as Escape with the letter already queued.
        timeout(0);
        wint_t next = 0;
        const int r2 = get_wch(&next);
        timeout(-1);
        report(r2 == OK ? "alt " + std::to_string(next) : "escape");
      } else {
        report("char " + std::to_string(ch));
      }
    }
  }
  keypad(stdscr, FALSE);
  mousemask(0, nullptr);
  endwin();
  return exit_code;
}
