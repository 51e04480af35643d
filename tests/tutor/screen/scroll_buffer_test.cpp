/*
 * Drives a WindowRecord against a FakeCanvas and compares the lines stored in the buffer, the
 * range from top() to bottom() in view, and the rows the canvas ends up showing. Text enters by
 * printing, held printing, direct storing or typing, and leaves by erasing or backspacing. One
 * record and one canvas stay paired for a whole test, since drawing calls update what the canvas
 * already shows. Tables fix the exact wrapping and backspace rules; a seeded random test checks
 * that they still agree when operations are mixed.
 */
#include "tutor/screen/scroll_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/tutor/screen/fake_canvas.h"

namespace dorva::screen {
namespace {

using testing::buffer_lines;
using testing::expected_view;
using testing::FakeCanvas;
using Lines = std::vector<std::string>;

// Both ends are included and no newline follows the last line, so a caller that appends more has
// to supply the newline itself.
std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (i > from) text += '\n';
    text += "line" + std::to_string(i);
  }
  return text;
}

// ---- storing and word wrap ----------------------------------------------------------------

struct StoreCase {
  const char* name;
  // The width W. A printed line gets W - 2 characters, because the marker at text index 0 takes
  // one of the W - 1 places counted by used.
  int columns;
  std::vector<std::string> texts;  // stored one after the other
  Lines lines;
};

class StoreTextTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTextTest, StoresTheseLines) {
  const StoreCase& c = GetParam();
  WindowRecord w(0, 5, static_cast<int16_t>(c.columns));
  FakeCanvas canvas(5, c.columns);
  for (const std::string& t : c.texts) w.store_text(t, true, canvas);
  EXPECT_EQ(buffer_lines(w), c.lines);
  for (const Line& l : w.lines()) {
    EXPECT_EQ(l.used, static_cast<int>(l.text.size()));
    EXPECT_LE(l.used, c.columns - 1) << "a printed line holds at most W - 2 characters";
  }
}

// An overflowing line breaks at the last blank at or before index room, and that blank is dropped.
// With W = 12 room is 10: in "aaaaa bbbb ccc" index 10 is a blank, so ten characters stay; in
// "aaaa bbbbbbb cc" it is a letter, so the break falls back to index 4. The case with a zero
// passes its length of 6, since a string built from the bare literal would stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreTextTest,
    ::testing::Values(
        StoreCase{"BlankAfterNewlineDropped", 20, {"abc\n def"}, {"abc", "def"}},
        StoreCase{"SecondNewlineDropped", 20, {"abc\n\ndef"}, {"abc", "def"}},
        StoreCase{"OnlyOneCharacterDropped", 20, {"abc\n  def"}, {"abc", " def"}},
        StoreCase{"ZeroEndsText", 20, {std::string("ab\n\0cd", 6)}, {"ab", ""}},
        StoreCase{"TextContinuesLine", 20, {"abc", "def\n", "g"}, {"abcdef", "g"}},
        // W = 12: a printed line holds 10 characters.
        StoreCase{"BreakAtBlankInRoom", 12, {"aaaaa bbbb ccc"}, {"aaaaa bbbb", "ccc"}},
        StoreCase{"BreakAtEarlierBlank", 12, {"aaaa bbbbbbb cc"}, {"aaaa", "bbbbbbb cc"}},
        // The wrapped piece's own newline becomes a blank, so the next text flows on.
        StoreCase{
            "WrappedNewlineBecomesBlank", 12, {"aaaa bbbb cccc\ndd"}, {"aaaa bbbb", "cccc dd"}},
        StoreCase{"UnwrappedNewlineKept", 12, {"aaaa\ndd"}, {"aaaa", "dd"}},
        // Ten characters fill the line: the newline, the break at index room, still becomes
        // a blank, which no longer fits and so begins the next line.
        StoreCase{"FullLineThenNewline", 12, {"aaaaaaaaaa\ndd"}, {"aaaaaaaaaa", " dd"}},
        StoreCase{"SecondBreakForThreeLines",
                  12,
                  {"aaaa bbbb cccc dddd ee"},
                  {"aaaa bbbb", "cccc dddd", "ee"}},
        // No place to break: a newline comes first, even on a line still empty.
        StoreCase{
            "LongWordAtLineStartHardBreak", 10, {"abcdefghijklmnop"}, {"", "abcdefgh", "ijklmnop"}},
        StoreCase{"LongWordAfterTextStartsFreshLine",
                  10,
                  {"ab", "cdefghijklmn"},
                  {"ab", "cdefghij", "klmn"}},
        StoreCase{"BreakBeforeLongWord", 10, {"ab", " cdefghijklmn"}, {"ab", "cdefghij", "klmn"}},
        StoreCase{"ControlCharacterStartsLine",
                  20,
                  {"ab\x01"
                   "cd"},
                  {"ab",
                   "\x01"
                   "cd"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Capacity moves in steps of 16 and stays at least one above used: 15 fits in 16, but 16 needs 32
// and 36 needs 48. used is one higher than the characters stored, because it counts the marker.
TEST(ScrollBufferTest, LineTextGrowsAndShrinksInSteps) {
  WindowRecord w(1, 5, 80);
  FakeCanvas canvas(5, 80);
  w.store_text(std::string(14, 'x'), true, canvas);  // used 15
  EXPECT_EQ(w.line(0).capacity, 16);
  w.store_text("x", true, canvas);  // used 16
  EXPECT_EQ(w.line(0).capacity, 32);
  w.store_text(std::string(20, 'y'), true, canvas);  // used 36
  EXPECT_EQ(w.line(0).capacity, 48);
  w.erase_back_to(0, 20, canvas);  // used 20: passes 32
  EXPECT_EQ(w.line(0).used, 20);
  EXPECT_EQ(w.line(0).capacity, 32);
  w.erase_back_to(0, 3, canvas);  // passes 16
  EXPECT_EQ(w.line(0).capacity, 16);
  EXPECT_EQ(w.line(0).text, "\x1bxx");
}

// With W = 10 a typed line takes 9 characters where a printed one takes 8. typed_count runs on
// across the wrap, so eleven keys count as 11 over two lines.
TEST(ScrollBufferTest, TypedLineHoldsOneMoreThanPrinted) {
  WindowRecord w(1, 5, 10);
  FakeCanvas canvas(5, 10);
  for (char c : std::string("abcdefghijk")) w.type_char(static_cast<unsigned char>(c), canvas);
  EXPECT_EQ(buffer_lines(w), (Lines{"abcdefghi", "jk"}));
  EXPECT_EQ(w.typed_count(), 11);
  EXPECT_EQ(canvas.rows()[0], "abcdefghi");
  EXPECT_EQ(canvas.rows()[1], "jk");
  w.store_text("z", true, canvas);
  EXPECT_EQ(w.typed_count(), 0) << "printed text cannot be taken back";
}

// ---- printing -----------------------------------------------------------------------------

TEST(ScrollBufferTest, PrintFollowsWithTheView) {
  WindowRecord w(0, 5, 20);
  FakeCanvas canvas(5, 20);
  w.print_to_window(numbered_lines(0, 3), canvas);
  EXPECT_EQ(canvas.rows(), expected_view(w));
  EXPECT_EQ(canvas.top_indicator(), 'T');
  // The first four lines left the fifth row free. Now line4 fills that row and line5 to line7 push
  // the view down one line each, hence three scrolls and a top of 7 - 5 + 1 = 3.
  w.print_to_window("\n" + numbered_lines(4, 7), canvas);
  EXPECT_EQ(w.top(), 3);
  EXPECT_EQ(w.bottom(), 7);
  EXPECT_EQ(canvas.rows(), expected_view(w));
  EXPECT_EQ(canvas.scrolled(), 3) << "appending scrolls instead of redrawing";
  EXPECT_EQ(canvas.clears(), 0);
  EXPECT_EQ(canvas.top_indicator(), '^');
  EXPECT_EQ(canvas.bottom_indicator(), 'B');
}

// Held printing lets the view advance until the old last line, here e, has reached the top row
// with four new lines under it. The hold counter then equals the five rows, and further text is
// stored without moving the view. The buffer's last line is 4 + 12 = 16.
TEST(ScrollBufferTest, HoldPrintShowsOneWindowThenAnnouncesTheRest) {
  WindowRecord w(1, 5, 20);
  FakeCanvas canvas(5, 20);
  w.print_to_window("a\nb\nc\nd\ne", canvas);  // a full window; hold counter reset
  w.hold_print("\n" + numbered_lines(1, 12), canvas);
  EXPECT_EQ(canvas.rows(), (Lines{"e", "line1", "line2", "line3", "line4"}));
  EXPECT_EQ(canvas.scrolled(), 4);
  EXPECT_EQ(canvas.bottom_indicator(), 'v');
  EXPECT_EQ(w.last(), 16);
  EXPECT_EQ(w.hold_counter(), 5);

  // More held text is only stored until the counter is reset.
  w.hold_print("\nmore", canvas);
  EXPECT_EQ(canvas.rows(), (Lines{"e", "line1", "line2", "line3", "line4"}));
  EXPECT_EQ(w.last(), 17);

  ASSERT_TRUE(w.scroll_window(false, true, canvas));
  EXPECT_EQ(canvas.rows(), expected_view(w));
  EXPECT_EQ(canvas.rows()[4], "line8");
  while (w.bottom() != w.last()) ASSERT_TRUE(w.scroll_window(false, false, canvas));
  EXPECT_EQ(canvas.rows()[4], "more");
  EXPECT_EQ(canvas.bottom_indicator(), 'B');

  // After a reset the next held text shows from the end again.
  w.reset_hold_counter();
  w.hold_print("\nx", canvas);
  EXPECT_EQ(canvas.rows(), expected_view(w));
  EXPECT_EQ(canvas.rows()[4], "x");
}

// ---- views --------------------------------------------------------------------------------

TEST(ScrollBufferTest, ViewOperationsMoveOrBeep) {
  WindowRecord w(0, 5, 20);
  FakeCanvas canvas(5, 20);
  w.print_to_window(numbered_lines(0, 11), canvas);  // view 7..11
  // The steps share one window and start from the top the previous step left, so reordering them
  // changes the expected tops. Page up from 6 gives 2; the next one stops at 0 instead of -2 yet
  // still counts as a move.
  struct Step {
    const char* what;
    bool limit;  // scroll_to_limit instead of scroll_window
    bool up;
    bool page;
    bool moves;
    int top;
  };
  const Step steps[] = {
      {"page down at the end", false, false, true, false, 7},
      {"End at the end", true, false, false, false, 7},
      {"line up", false, true, false, true, 6},
      {"page up", false, true, true, true, 2},
      {"page up stops at the first line", false, true, true, true, 0},
      {"line up at the top", false, true, false, false, 0},
      {"Home at the top", true, true, false, false, 0},
      {"line down", false, false, false, true, 1},
      {"Home", true, true, false, true, 0},
      {"End", true, false, false, true, 7},
  };
  for (const Step& s : steps) {
    const int beeps = canvas.beeps();
    const bool moved =
        s.limit ? w.scroll_to_limit(s.up, canvas) : w.scroll_window(s.up, s.page, canvas);
    EXPECT_EQ(moved, s.moves) << s.what;
    EXPECT_EQ(canvas.beeps() - beeps, s.moves ? 0 : 1) << s.what;
    EXPECT_EQ(w.top(), s.top) << s.what;
    EXPECT_EQ(w.bottom() - w.top(), 4) << s.what;
    EXPECT_EQ(canvas.rows(), expected_view(w)) << s.what;
    EXPECT_EQ(canvas.top_indicator(), w.top() == 0 ? 'T' : '^') << s.what;
    EXPECT_EQ(canvas.bottom_indicator(), w.bottom() == w.last() ? 'B' : 'v') << s.what;
  }
}

// After a change of rows, fit_view brings top and bottom in line. At the end of the text the
// bottom is kept: 8 rows give a top of 11 - 7 = 4, and 3 rows give 9. After Home the top is 0 and
// cannot go higher, so 6 rows extend the view downward to 5.
TEST(ScrollBufferTest, FitViewAfterRowsChange) {
  WindowRecord w(0, 5, 20);
  FakeCanvas canvas(5, 20);
  w.print_to_window(numbered_lines(0, 11), canvas);
  w.set_rows(8);
  w.fit_view();
  EXPECT_EQ(w.top(), 4);
  EXPECT_EQ(w.bottom(), 11);
  w.set_rows(3);
  w.fit_view();
  EXPECT_EQ(w.top(), 9);
  EXPECT_EQ(w.bottom(), 11);
  w.scroll_to_limit(true, canvas);
  w.set_rows(6);
  w.fit_view();
  EXPECT_EQ(w.top(), 0);
  EXPECT_EQ(w.bottom(), 5);
}

// ---- erasing and the student's backspace --------------------------------------------------

TEST(ScrollBufferTest, EraseBackToRemovesLinesAndReprints) {
  WindowRecord w(1, 3, 10);
  FakeCanvas canvas(3, 10);
  w.print_to_window("> ", canvas);
  for (char c : std::string("abcdefghijklmnopqrst")) {
    w.type_char(static_cast<unsigned char>(c), canvas);
  }
  // "> abcdefg", "hijklmnop", "qrst": the view ends on the last line.
  ASSERT_EQ(buffer_lines(w), (Lines{"> abcdefg", "hijklmnop", "qrst"}));
  EXPECT_EQ(w.erase_back_to(1, 4, canvas), 'j');
  EXPECT_EQ(buffer_lines(w), (Lines{"> abcdefg", "hij"}));
  EXPECT_EQ(canvas.rows(), expected_view(w));
  EXPECT_EQ(w.typed_count(), 10);
  EXPECT_EQ(w.last_position().line, 1);
  EXPECT_EQ(w.last_position().column, 3);

  // Erasing above the view scrolls back to it first.
  w.print_to_window("\n1\n2\n3", canvas);
  // The printing above reset the typed count to zero, yet the erased range still holds letters
  // that were typed; the count must not go down by them.
  EXPECT_EQ(w.erase_back_to(0, 3, canvas), ' ');
  EXPECT_EQ(buffer_lines(w), (Lines{"> "}));
  EXPECT_EQ(canvas.rows(), expected_view(w));
  EXPECT_EQ(w.typed_count(), 0) << "never negative";
  // The marker of an emptied line 0 is what comes back.
  EXPECT_EQ(w.erase_back_to(0, 1, canvas), 27);
}

// A code tells both what was removed and what now stands before the cursor. For "a  " the first
// backspace removes a blank behind a blank, the second a blank behind 'a', the third 'a' itself
// behind the prompt's blank; the fourth finds nothing typed and gives 0.
TEST(ScrollBufferTest, BackspaceCodes) {
  struct Case {
    const char* typed;
    std::vector<int> codes;  // one backspace each
  };
  const Case cases[] = {
      {"ab", {kBackspaceCharAfterChar, kBackspaceChar, 0}},
      {"a b", {kBackspaceChar, kBackspaceBlankAfterChar, kBackspaceChar}},
      {"a  ", {kBackspaceBlank, kBackspaceBlankAfterChar, kBackspaceChar, 0}},
      {"", {0}},
  };
  for (const Case& c : cases) {
    WindowRecord w(1, 5, 20);
    FakeCanvas canvas(5, 20);
    w.print_to_window("x> ", canvas);
    for (const char* p = c.typed; *p != '\0'; ++p) {
      w.type_char(static_cast<unsigned char>(*p), canvas);
    }
    std::vector<int> codes;
    for (std::size_t i = 0; i < c.codes.size(); ++i) codes.push_back(w.type_backspace(canvas));
    EXPECT_EQ(codes, c.codes) << c.typed;
    EXPECT_EQ(buffer_lines(w).back().substr(0, 3), "x> ") << "printed text stays";
    EXPECT_EQ(canvas.rows()[0], "x>") << c.typed;
    EXPECT_EQ(canvas.beeps(), codes.back() == 0 ? 1 : 0) << c.typed;
  }
}

TEST(ScrollBufferTest, BackspaceTakesAWrappedLineAlong) {
  WindowRecord w(1, 2, 6);
  FakeCanvas canvas(2, 6);
  for (char c : std::string("abcdefgh")) w.type_char(static_cast<unsigned char>(c), canvas);
  ASSERT_EQ(buffer_lines(w), (Lines{"abcde", "fgh"}));
  EXPECT_EQ(w.type_backspace(canvas), kBackspaceCharAfterChar);
  EXPECT_EQ(w.type_backspace(canvas), kBackspaceCharAfterChar);
  // The last character of the second line: the line goes, the cursor returns to line 0.
  EXPECT_EQ(w.type_backspace(canvas), kBackspaceCharAfterChar);
  EXPECT_EQ(buffer_lines(w), (Lines{"abcde"}));
  EXPECT_EQ(w.last(), 0);
  EXPECT_EQ(w.bottom(), 0);
  EXPECT_EQ(canvas.rows(), (Lines{"abcde", ""}));
  EXPECT_EQ(canvas.cursor_row(), 0);
  EXPECT_EQ(canvas.cursor_column(), 5);
  w.type_char('X', canvas);  // the line is full again
  EXPECT_EQ(canvas.rows(), (Lines{"abcde", "X"}));
}

TEST(ScrollBufferTest, BackspaceOverTheTopLineScrollsBack) {
  WindowRecord w(1, 2, 6);
  FakeCanvas canvas(2, 6);
  for (char c : std::string("abcdefghijklm")) w.type_char(static_cast<unsigned char>(c), canvas);
  ASSERT_EQ(buffer_lines(w), (Lines{"abcde", "fghij", "klm"}));
  ASSERT_EQ(w.top(), 1);
  w.erase_back_to(2, 1, canvas);  // the last line is left empty
  ASSERT_EQ(w.top(), 1);
  EXPECT_EQ(w.type_backspace(canvas), kBackspaceCharAfterChar);  // 'j'
  EXPECT_EQ(buffer_lines(w), (Lines{"abcde", "fghi"}));
  EXPECT_EQ(canvas.rows(), expected_view(w));
  for (int i = 0; i < 3; ++i) w.type_backspace(canvas);
  EXPECT_EQ(w.type_backspace(canvas), kBackspaceCharAfterChar);  // 'f' goes with its line
  EXPECT_EQ(buffer_lines(w), (Lines{"abcde"}));
  EXPECT_EQ(w.top(), 0);
  EXPECT_EQ(canvas.rows(), expected_view(w));
}

// store_text drops one blank or newline that follows a newline; store_direct takes the text as it
// is, so the second newline makes an empty line and all three blanks are kept.
TEST(ScrollBufferTest, StoreDirectKeepsBlanksAfterNewlines) {
  WindowRecord w(0, 5, 20);
  FakeCanvas canvas(5, 20);
  w.print_to_window("ab", canvas);
  w.store_direct("\n\n   ", canvas);
  EXPECT_EQ(buffer_lines(w), (Lines{"ab", "", "   "}));
  EXPECT_EQ(canvas.cursor_row(), 2);
  EXPECT_EQ(canvas.cursor_column(), 3);
}

}  // namespace
}  // namespace dorva::screen

namespace dorva::screen {
namespace {

// The user window's record in single mode has no rows; text reaching it must not break the
// view arithmetic.
TEST(ScrollBufferTest, RecordWithoutRowsKeepsAOneLineView) {
  WindowRecord w(1, 0, 20);
  // The record has zero rows but the canvas has one, for the single line that stays in view. A
  // page of rows - 1 lines would be -1 here, which the scrolling below has to cope with.
  FakeCanvas canvas(1, 20);
  w.print_to_window(numbered_lines(0, 3), canvas);
  w.reset_hold_counter();
  w.hold_print("\nmore", canvas);
  w.fit_view();
  w.scroll_window(true, true, canvas);
  w.scroll_window(true, false, canvas);
  EXPECT_EQ(w.top(), w.bottom()) << "one line in view";
  EXPECT_LE(w.bottom(), w.last());
}

}  // namespace
}  // namespace dorva::screen

namespace dorva::screen {
namespace {

// Random printing, held printing, typing, backspacing, scrolling and erasing: after every
// operation the window shows exactly its view and the buffer keeps its invariants.
TEST(ScrollBufferRandomTest, ScreenAlwaysShowsTheView) {
  const std::string words[] = {"a", "word ", "longerword ", "\n", " ", "x\ny", "tail\n "};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // A fixed seed repeats its operations from run to run, and the failure messages carry seed and
    // step, so a failure can be replayed.
    std::mt19937 random(seed);
    WindowRecord w(1, 4, 12);
    FakeCanvas canvas(4, 12);
    for (int step = 0; step < 400; ++step) {
      const int op = static_cast<int>(random() % 10);
      std::string text;
      for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n; ++k) {
        text += words[random() % std::size(words)];
      }
      switch (op) {
        case 0:
          w.print_to_window(text, canvas);
          break;
        case 1:
          w.hold_print(text, canvas);
          break;
        case 2:
          w.reset_hold_counter();
          break;
        case 3:
        case 4:
          w.type_char(static_cast<unsigned char>("ab c"[random() % 4]), canvas);
          break;
        case 5:
          w.type_backspace(canvas);
          break;
        case 6:
          w.scroll_window(random() % 2 == 0, random() % 2 == 0, canvas);
          break;
        case 7:
          w.scroll_to_limit(random() % 2 == 0, canvas);
          break;
        case 8: {
          const BufferPosition p = w.last_position();
          // The cut lies within the last three lines, held at 0 or above. The marker keeps used at
          // 1 or more, so the modulo is not by zero, and a column from 1 to used leaves the marker
          // in place.
          const int line = std::max(0, p.line - static_cast<int>(random() % 3));
          const int used = w.line(line).used;
          w.erase_back_to(line, 1 + static_cast<int>(random() % used), canvas);
          break;
        }
        default:
          w.store_direct("\n  ", canvas);
          break;
      }
      ASSERT_LE(0, w.top()) << seed << ":" << step;
      ASSERT_LE(w.top(), w.bottom()) << seed << ":" << step;
      ASSERT_LE(w.bottom(), w.last()) << seed << ":" << step;
      ASSERT_LE(w.bottom() - w.top(), w.rows() - 1) << seed << ":" << step;
      ASSERT_GE(w.typed_count(), 0);
      for (std::size_t n = 0; n < w.lines().size(); ++n) {
        const Line& l = w.lines()[n];
        ASSERT_EQ(l.number, static_cast<int>(n));
        ASSERT_EQ(static_cast<unsigned char>(l.text[0]), n == 0 ? kLineZeroMarker : kLineMarker);
        ASSERT_EQ(l.used, static_cast<int>(l.text.size()));
        ASSERT_EQ(l.capacity % 16, 0);
        ASSERT_GE(l.capacity, l.used + 1);
        ASSERT_LE(l.used, w.columns()) << "a typed line holds at most W - 1";
      }
      // Held printing may leave the view behind the text on purpose; the screen still shows
      // the view.
      ASSERT_EQ(canvas.rows(), expected_view(w))
          << "seed " << seed << " step " << step << " op " << op;
    }
  }
}

}  // namespace
}  // namespace dorva::screen

namespace dorva::screen {
namespace {

// Line numbers are 16-bit: a buffer that would pass 32767 lines gives up its oldest lines
// instead of overflowing the numbers, and keeps showing the newest text.
TEST(ScrollBufferTest, VeryLongBufferDropsItsOldestLines) {
  WindowRecord w(0, 5, 20);
  FakeCanvas canvas(5, 20);
  int drops = 0;
  for (int i = 0; i < 40000; ++i) {
    const int before = w.last();
    // Held printing after the first drop, so that both ways of printing meet one.
    if (drops == 0) {
      w.print_to_window("l" + std::to_string(i) + "\n", canvas);
    } else {
      // Without the reset the view would stop after one window of held lines, and the row check
      // below would see old text.
      w.reset_hold_counter();
      w.hold_print("l" + std::to_string(i) + "\n", canvas);
    }
    if (w.last() < before) {
      ++drops;
      // The trailing newline leaves an empty last line on row 4, so the newest text is on row 3.
      EXPECT_EQ(canvas.rows()[3], "l" + std::to_string(i)) << "the screen still shows the end";
    }
  }
  // Of 40000 added lines the numbering leaves room for 32767, so the two drops give up at least
  // 7233 between them: thousands go at once, not one per print.
  EXPECT_EQ(drops, 2);
  ASSERT_GT(w.last(), 30000);
  EXPECT_EQ(w.line(0).text[0], static_cast<char>(kLineZeroMarker));
  for (int n = 0; n <= w.last(); n += 997) EXPECT_EQ(w.line(n).number, n);
  EXPECT_EQ(w.line(w.last() - 1).text, "\nl39999");
  EXPECT_EQ(w.bottom(), w.last());
  EXPECT_EQ(w.bottom() - w.top(), 4);
  w.redraw_window(canvas);
  EXPECT_EQ(canvas.rows().back(), "") << "the last line is the empty one after the newline";
  EXPECT_EQ(canvas.rows()[3], "l39999");
  EXPECT_TRUE(w.scroll_to_limit(true, canvas));
  EXPECT_EQ(w.top(), 0);
  EXPECT_EQ(w.bottom(), 4);
}

}  // namespace
}  // namespace dorva::screen
