#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/harness/harness.h"

namespace dorva::harness {
namespace {

using std::chrono::milliseconds;

// The exit code is a string because it is passed on as the program's argument: "7" here makes
// wait_exit return 7. Callers that change the size must also change the "size 25x80" text they
// wait for.
Launch probe(std::string term = "xterm-256color", int rows = 25, int cols = 80,
             std::string exit_code = "0") {
  Launch launch;
  launch.argv = {CURSES_PROBE, exit_code};
  launch.rows = rows;
  launch.cols = cols;
  launch.term = std::move(term);
  return launch;
}

// The probe's event line: "event N: WHAT".
std::string event(int n, const std::string& what) {
  // Numbers start at 1, so event(1, "char 97") gives "event 1: char 97". The number begins at
  // index 6, which the key test uses to read it back.
  return "event " + std::to_string(n) + ": " + what;
}

TEST(Terminal, ReadsGlyphsColoursAndAttributesCellByCell) {
  Terminal t(probe());
  ASSERT_TRUE(t.started()) << t.error();
  ASSERT_TRUE(t.wait_for_text("size 25x80")) << t.screen_text();

  // The frame covers rows 0 to 4 and columns 0 to 29, so its corners pin down both the origin and
  // the last cell of each side.
  EXPECT_EQ(t.cell(0, 0).glyph, U'╔');
  EXPECT_EQ(t.cell(0, 0).text, "╔");
  EXPECT_EQ(t.cell(0, 1).glyph, U'═');
  EXPECT_EQ(t.cell(0, 29).glyph, U'╗');
  EXPECT_EQ(t.cell(1, 0).glyph, U'║');
  EXPECT_EQ(t.cell(4, 0).glyph, U'╚');
  EXPECT_EQ(t.cell(4, 29).glyph, U'╝');
  EXPECT_EQ(t.text_at(0, 0, 10), "╔═ PROBE ═");
  EXPECT_EQ(t.find_text("PROBE"), std::make_pair(0, 3));  // in cells, after two 3-byte glyphs
  EXPECT_EQ(t.find_text("reverse"), std::make_pair(3, 2));
  EXPECT_EQ(t.find_text("absent"), std::nullopt);

  const Cell frame = t.cell(0, 0);
  // Colours are palette numbers, with 8 added for the bright half: yellow is 3, bright yellow 11.
  // The brightness is in the number, so bold must stay false below.
  EXPECT_EQ(frame.fg, 11);  // bright yellow
  EXPECT_EQ(frame.bg, 4);   // blue
  EXPECT_FALSE(frame.bold || frame.blink || frame.reverse);

  const Cell bold = t.cell(1, 2);
  EXPECT_EQ(bold.text, "b");
  EXPECT_TRUE(bold.bold);
  EXPECT_EQ(bold.fg, 7);
  EXPECT_EQ(bold.bg, 1);

  EXPECT_TRUE(t.cell(2, 2).blink);
  EXPECT_FALSE(t.cell(2, 2).bold);
  EXPECT_TRUE(t.cell(3, 2).reverse);

  // start_color without use_default_colors: plain text is white on black, not the default.
  const Cell plain = t.cell(6, 0);
  EXPECT_EQ(plain.text, "s");
  EXPECT_EQ(plain.fg, 7);
  EXPECT_EQ(plain.bg, 0);
  EXPECT_FALSE(plain.bold || plain.blink || plain.reverse);

  // Double-width characters take two cells; columns count cells, not bytes.
  EXPECT_EQ(t.cell(10, 6).glyph, U'\u6f22');
  // "wide: " fills columns 0 to 5, the two wide glyphs take 6-7 and 8-9, and a space takes 10, so
  // "end" starts at column 11. Counted in bytes it would start at 13.
  EXPECT_EQ(t.cell(10, 6).width, 2);
  // The right half of a wide glyph holds an empty string, unlike a blank cell, which holds a
  // space. This keeps row_text from adding gaps between the glyphs.
  EXPECT_EQ(t.cell(10, 7).text, "");
  EXPECT_EQ(t.row_text(10), "wide: \u6f22\u5b57 end");
  EXPECT_EQ(t.find_text("end"), std::make_pair(10, 11));

  EXPECT_EQ(t.cell(40, 100).text, " ");  // outside the screen
}

TEST(Terminal, KeysArriveAsCursesDecodesThem) {
  // The label serves only the failure message; seen is the text expected after the event number.
  struct Case {
    const char* label;
    std::function<void(Terminal&)> send;
    const char* seen;
  };
  // Characters are reported by code, so the two bytes of "é" must arrive as one event, 233, and
  // Ctrl-C as character 3 instead of a signal. Modified function keys are numbered in steps of 12:
  // Shift adds 12 (F2 gives 14), Ctrl 24 (F3 gives 27) and Alt 48 (F4 gives 52).
  const Case cases[] = {
      {"letter", [](Terminal& t) { t.type("a"); }, "char 97"},
      {"non-ASCII letter", [](Terminal& t) { t.type("é"); }, "char 233"},
      {"Enter", [](Terminal& t) { t.enter(); }, "char 13"},
      {"Ctrl-A", [](Terminal& t) { t.ctrl('a'); }, "char 1"},
      {"Ctrl-C", [](Terminal& t) { t.ctrl('c'); }, "char 3"},
      {"Escape", [](Terminal& t) { t.escape(); }, "escape"},
      {"Alt-x", [](Terminal& t) { t.alt('x'); }, "alt 120"},
      {"Alt-1", [](Terminal& t) { t.alt('1'); }, "alt 49"},
      {"F1", [](Terminal& t) { t.function_key(1); }, "key KEY_F(1)"},
      {"F10", [](Terminal& t) { t.function_key(10); }, "key KEY_F(10)"},
      {"Shift-F2", [](Terminal& t) { t.function_key(2, kShift); }, "key KEY_F(14)"},
      {"Ctrl-F3", [](Terminal& t) { t.function_key(3, kCtrl); }, "key KEY_F(27)"},
      {"Alt-F4", [](Terminal& t) { t.function_key(4, kAlt); }, "key KEY_F(52)"},
      {"Up", [](Terminal& t) { t.key(Key::kUp); }, "key KEY_UP"},
      {"Down", [](Terminal& t) { t.key(Key::kDown); }, "key KEY_DOWN"},
      {"Left", [](Terminal& t) { t.key(Key::kLeft); }, "key KEY_LEFT"},
      {"Right", [](Terminal& t) { t.key(Key::kRight); }, "key KEY_RIGHT"},
      {"Ctrl-Up", [](Terminal& t) { t.key(Key::kUp, kCtrl); }, "key kUP5"},
      {"PgUp", [](Terminal& t) { t.key(Key::kPageUp); }, "key KEY_PPAGE"},
      {"PgDn", [](Terminal& t) { t.key(Key::kPageDown); }, "key KEY_NPAGE"},
      {"Home", [](Terminal& t) { t.key(Key::kHome); }, "key KEY_HOME"},
      {"End", [](Terminal& t) { t.key(Key::kEnd); }, "key KEY_END"},
      {"Delete", [](Terminal& t) { t.key(Key::kDelete); }, "key KEY_DC"},
      {"Backspace", [](Terminal& t) { t.key(Key::kBackspace); }, "key KEY_BACKSPACE"},
  };
  // One program serves the whole table, so event numbers run on from case to case.
  Terminal t(probe());
  ASSERT_TRUE(t.wait_for_text("size 25x80"));
  int n = 0;
  for (const Case& c : cases) {
    c.send(t);
    EXPECT_TRUE(t.wait_for_row_text(8, event(++n, c.seen)))
        << c.label << ": row 8 shows \"" << t.row_text(8) << "\"";
    // Index 6 skips "event " and stoi stops at the colon, so "event 12: escape" gives 12.
    n = std::stoi(t.row_text(8).substr(6));  // stay in step if an extra event came
  }
}

// The click must reach the program in the encoding it enabled: SGR for xterm-256color, the
// X10 bytes for screen.
class TerminalMouse : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalMouse, ClickReachesTheProgram) {
  Terminal t(probe(GetParam()));
  ASSERT_TRUE(t.wait_for_text("size 25x80"));
  EXPECT_TRUE(t.modes().mouse);
  // Both terminal types switch the mouse on, but SGR reports are expected for xterm-256color
  // alone.
  EXPECT_EQ(t.modes().mouse_sgr, std::string(GetParam()) == "xterm-256color");

  t.mouse_button(10, 30, 1, true);
  EXPECT_TRUE(t.wait_for_row_text(8, event(1, "mouse 10 30 press1"))) << t.row_text(8);
  t.mouse_button(10, 30, 1, false);
  EXPECT_TRUE(t.wait_for_row_text(8, event(2, "mouse 10 30 release1"))) << t.row_text(8);
  // A click sends a press and a release, events 3 and 4. Both are shown on row 8, so the test
  // waits for the later one.
  t.click(3, 70, 3);
  EXPECT_TRUE(t.wait_for_row_text(8, event(4, "mouse 3 70 release3"))) << t.row_text(8);
}

INSTANTIATE_TEST_SUITE_P(Encodings, TerminalMouse, ::testing::Values("xterm-256color", "screen"));

TEST(Terminal, StartsAtAnySizeAndFollowsAResize) {
  Terminal t(probe("xterm-256color", 43, 132));
  ASSERT_TRUE(t.wait_for_text("size 43x132")) << t.screen_text();
  EXPECT_EQ(t.rows(), 43);
  EXPECT_EQ(t.cols(), 132);

  t.resize(30, 100);
  // The new size is drawn by the program itself, so this wait also shows that it noticed the
  // change; the cell check below depends on it.
  ASSERT_TRUE(t.wait_for_text("size 30x100")) << t.screen_text();
  EXPECT_EQ(t.rows(), 30);
  EXPECT_EQ(t.cols(), 100);
  EXPECT_EQ(t.cell(0, 0).glyph, U'╔');  // redrawn after the resize
}

TEST(Terminal, ExitStatusAndTerminalModesGivenBack) {
  Terminal t(probe("xterm-256color", 25, 80, "7"));
  ASSERT_TRUE(t.wait_for_text("size 25x80"));
  // A copy taken while the program runs shows that the modes were really on, without which the
  // checks after the exit would prove nothing.
  const Modes on = t.modes();
  EXPECT_TRUE(on.alt_screen);
  EXPECT_TRUE(on.keypad());
  EXPECT_TRUE(on.mouse);

  t.type("q");
  // The program gives the modes back as it ends, so they are read again only after the exit.
  EXPECT_EQ(t.wait_exit(), 7);
  const Modes off = t.modes();
  EXPECT_FALSE(off.alt_screen);
  EXPECT_FALSE(off.keypad());
  EXPECT_FALSE(off.mouse);
  EXPECT_FALSE(off.mouse_sgr);
  EXPECT_TRUE(off.cursor_visible);
  EXPECT_FALSE(t.running());
}

TEST(Terminal, StartsWithTheGivenEnvironmentAndDirectory) {
  // LINES and COLUMNS of the test must not reach the program: curses would believe them
  // rather than the pseudo-terminal's size.
  ::setenv("LINES", "3", 1);
  ::setenv("DORVA_HARNESS_DROPPED", "present", 1);
  Launch launch;
  // ${LINES-none} prints "none" only if the variable is unset; an empty value would show as [].
  launch.argv = {"/bin/sh", "-c",
                 "echo \"[$TERM][$LANG][$EXTRA][${LINES-none}][${DORVA_HARNESS_DROPPED-none}]["
                 "$(pwd)]\""};
  launch.term = "vt100";
  launch.cwd = "/";
  // An entry with "=" sets a variable, while a bare name removes one that would otherwise be
  // inherited.
  launch.env = {"EXTRA=given", "DORVA_HARNESS_DROPPED"};
  // Both variables are still set in the test while the program is launched, so a "none" in its
  // output means the harness took them out.
  Terminal t(launch);
  ::unsetenv("LINES");
  ::unsetenv("DORVA_HARNESS_DROPPED");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.row_text(0), "[vt100][C.UTF-8][given][none][none][/]");
}

TEST(Terminal, TimeoutsSignalsAndMissingPrograms) {
  Terminal t(probe());
  ASSERT_TRUE(t.wait_for_text("size 25x80"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.wait_for_text("never shown", milliseconds(200)));
  // Only the lower bound is checked, since a busy machine may take longer than the timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
  EXPECT_FALSE(t.wait_exit(milliseconds(100)).has_value());  // still running
  t.send_signal(SIGKILL);
  // Death by a signal is reported as a shell does it: SIGKILL is 9, which gives 137.
  EXPECT_EQ(t.wait_exit(), 128 + SIGKILL);

  Launch missing;
  missing.argv = {"/nonexistent/program"};
  Terminal m(missing);
  // A program that cannot be found still counts as started; the failure shows up only as exit
  // status 127.
  ASSERT_TRUE(m.started());
  EXPECT_EQ(m.wait_exit(), 127);
}

// A frame written in two parts with a pause between them: the first part's text is on the
// screen long before the frame is whole. wait_idle ends only once the program waits for a key
// again (a shell in `read`), not while it sleeps, nor while its child does, nor while it
// computes.
TEST(Terminal, WaitIdleEndsWhenTheProgramWaitsForInput) {
  Launch launch;
  launch.argv = {"/bin/sh", "-c",
                 "printf 'first part'; sleep 0.4; printf ' second part'; read line; "
                 "printf ' got %s' \"$line\"; while :; do :; done"};
  Terminal t(launch);
  ASSERT_TRUE(t.wait_for_text("first part"));
  EXPECT_TRUE(t.wait_idle());
  EXPECT_EQ(t.row_text(0), "first part second part");
  t.type("ok");
  t.enter();
  EXPECT_TRUE(t.wait_for_text("got ok")) << t.screen_text();
  EXPECT_FALSE(t.wait_idle(milliseconds(300)));  // the endless loop never waits
  t.send_signal(SIGKILL);
  EXPECT_TRUE(t.wait_idle());  // an ended program waits for nothing more

  Launch frames;
  frames.argv = {"/bin/sh", "-c", "printf 'top'; sleep 0.3; printf ' bottom'; read line"};
  Terminal f(frames);
  EXPECT_TRUE(f.wait_for_frame("top"));
  EXPECT_EQ(f.row_text(0), "top bottom");
}

// More input than the pseudo-terminal holds, while every key makes the program write: the
// harness must keep reading while it writes, or both sides block.
TEST(Terminal, LongInputDoesNotDeadlock) {
  Terminal t(probe());
  ASSERT_TRUE(t.wait_for_text("size 25x80"));
  t.send_bytes(std::string(20000, 'x'));
  // Each 'x' (code 120) makes one event, so number 20000 is reached only if no byte was lost. The
  // timeout is long because every key causes a redraw.
  EXPECT_TRUE(t.wait_for_row_text(8, event(20000, "char 120"), milliseconds(20000)))
      << t.row_text(8);
}

TEST(Terminal, RecordsWhatTheProgramWrites) {
  Terminal t(probe());
  ASSERT_TRUE(t.wait_for_text("size 25x80"));
  // The rest of the first screen must have arrived before the record is cleared, or it would be
  // counted with the redraw.
  t.settle();
  t.clear_output();
  t.type("a");
  ASSERT_TRUE(t.wait_for_row_text(8, event(1, "char 97")));
  t.settle();
  // The redraw of one changed line is a few bytes, not a whole screen.
  EXPECT_GT(t.output().size(), 0u);
  EXPECT_LT(t.output().size(), 200u) << t.output();
}

}  // namespace
}  // namespace dorva::harness
