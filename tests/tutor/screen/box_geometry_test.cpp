/*
 * Checks the layout arithmetic of the tutor's screen as plain values, with no terminal opened. A
 * screen size gives the text area; a request divides that area into a system and a user window,
 * and the resulting WindowSplit drives the indicator rows, light bars and scroll bar clicks.
 * Menus, text entry boxes and message boxes are placed from the text area's size, and those that
 * cannot fit come back empty. Text entry is the part with state: a TextEntryField is fed one key
 * at a time and reports what to echo, erase or show as an error.
 */
#include "tutor/screen/box_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dorva::screen {
namespace {

constexpr int kLines = 21;    // text lines of a 25-line screen
constexpr int kColumns = 76;  // text columns of an 80-column screen

// ---- geometry -----------------------------------------------------------------------------

TEST(BoxGeometryTest, ScreenGeometry) {
  // In each row the text area is 4 lines smaller than the screen, and 4 columns narrower, or 5
  // with ansi. One text line goes to the divider, so 15 + 1 + 5 = 21, and the user window starts
  // at 3 + 15 + 1 = 19.
  struct Case {
    int lines, columns;
    bool ansi;
    int text_lines, text_columns, system_rows, user_rows, user_origin;
  };
  const Case cases[] = {
      {25, 80, false, 21, 76, 15, 5, 19},
      {43, 80, false, 39, 76, 25, 13, 29},
      {25, 80, true, 21, 75, 15, 5, 19},
      {50, 132, false, 46, 128, 30, 15, 34},
  };
  for (const Case& c : cases) {
    const ScreenGeometry g = compute_geometry(c.lines, c.columns, c.ansi);
    EXPECT_EQ(g.text_lines, c.text_lines) << c.lines;
    EXPECT_EQ(g.text_columns, c.text_columns) << c.lines;
    EXPECT_EQ(g.system_rows, c.system_rows) << c.lines;
    EXPECT_EQ(g.user_rows, c.user_rows) << c.lines;
    EXPECT_EQ(g.user_origin_row, c.user_origin) << c.lines;
    EXPECT_EQ(g.system_origin_row, 3);
  }
}

TEST(BoxGeometryTest, SplitScreenRequests) {
  struct Case {
    int request;
    ScreenMode mode;
    int system_rows, user_rows, user_origin;
  };
  // Too small a request is raised to 5 rows, but too large a one is not lowered: 16 would leave
  // the user window 21 - 1 - 16 = 4 rows, under its minimum of 5, so the screen becomes single. A
  // single screen has no user window, shown by 0 rows and origin -1.
  const Case cases[] = {
      {15, ScreenMode::kSplit, 15, 5, 19},  {3, ScreenMode::kSplit, 5, 15, 9},
      {16, ScreenMode::kSingle, 21, 0, -1}, {100, ScreenMode::kSingle, 21, 0, -1},
      {-4, ScreenMode::kSplit, 5, 15, 9},
  };
  for (const Case& c : cases) {
    const WindowSplit s = split_for_request(c.request, kLines);
    EXPECT_EQ(s.mode, c.mode) << c.request;
    EXPECT_EQ(s.system_rows, c.system_rows) << c.request;
    EXPECT_EQ(s.user_rows, c.user_rows) << c.request;
    EXPECT_EQ(s.user_origin_row, c.user_origin) << c.request;
  }
}

TEST(BoxGeometryTest, ModeSwitchKeepsTheProportion) {
  // The share is scaled and cut to a whole row: 15 * 39 / 21 = 27.8 gives 27, and 39 - 1 - 27
  // leaves 11 for the user window.
  WindowSplit s = split_for_mode_switch(15, 21, 39, ScreenMode::kSplit);
  EXPECT_EQ(s.system_rows, 27);
  EXPECT_EQ(s.user_rows, 11);
  EXPECT_EQ(s.user_origin_row, 31);
  // Going back does not restore the 15 rows: 27 * 21 / 39 = 14.5 is cut to 14.
  s = split_for_mode_switch(27, 39, 21, ScreenMode::kSplit);
  EXPECT_EQ(s.system_rows, 14);
  // 33 * 21 / 39 is cut to 17, above the limit of 21 - 1 - 5 = 15.
  s = split_for_mode_switch(33, 39, 21, ScreenMode::kSplit);
  EXPECT_EQ(s.system_rows, 15) << "clamped so the user window keeps 5 rows";
  s = split_for_mode_switch(21, 21, 39, ScreenMode::kSingle);
  EXPECT_EQ(s.mode, ScreenMode::kSingle);
  EXPECT_EQ(s.system_rows, 39);
  EXPECT_EQ(s.user_origin_row, -1);
}

TEST(BoxGeometryTest, IndicatorAndLightBarRows) {
  const WindowSplit split = split_for_request(15, kLines);
  // These rows count from the top of the text area, not of the screen: the user window's screen
  // row 19 is row 16 here, since the text area starts at screen row 3.
  const IndicatorRows r = indicator_rows(split);
  EXPECT_EQ(r.system_top, 0);
  EXPECT_EQ(r.system_bottom, 14);
  EXPECT_EQ(r.user_top, 16);
  EXPECT_EQ(r.user_bottom, 20);
  // A light bar runs from two rows below its top indicator to two rows above its bottom one. The
  // 5-row user window therefore has a bar of a single row, 18.
  EXPECT_EQ(light_bar_rows(0, split).first, 2);
  EXPECT_EQ(light_bar_rows(0, split).last, 12);
  EXPECT_EQ(light_bar_rows(1, split).first, 18);
  EXPECT_EQ(light_bar_rows(1, split).last, 18);
  const WindowSplit single = split_for_request(16, kLines);
  EXPECT_EQ(light_bar_rows(0, single).last, 18);
  // A window that is not there gives an empty range, last before first, so a loop from first to
  // last does nothing.
  EXPECT_LT(light_bar_rows(1, single).last, light_bar_rows(1, single).first);
}

// ---- frame and banner ---------------------------------------------------------------------

TEST(BoxGeometryTest, BannerCells) {
  const std::vector<FrameCell> cells = banner_cells(kColumns);
  ASSERT_EQ(cells.size(), 3u * 80u);
  // Searches by position, so the test does not depend on the order of the cells. A fatal ASSERT
  // cannot be used in a lambda that returns a value, so a missing cell is recorded as a failure
  // and a default cell is returned.
  auto at = [&cells](int row, int column) {
    for (const FrameCell& c : cells) {
      if (c.row == row && c.column == column) return c;
    }
    ADD_FAILURE() << "no cell " << row << "," << column;
    return FrameCell{};
  };
  struct Case {
    int row, column, glyph, item;
  };
  // The samples sit on both sides of each change: the dividers at columns 10 and 72 part three
  // banner areas with colour items 4, 3 and 5. On row 2 the extra joint at column 77 is where the
  // three-column strip begins below.
  const Case cases[] = {
      {0, 0, 201, 2},  {0, 5, 205, 2},  {0, 10, 209, 2}, {0, 40, 205, 2}, {0, 72, 209, 2},
      {0, 78, 205, 2}, {0, 79, 187, 2}, {1, 0, 186, 2},  {1, 1, ' ', 4},  {1, 9, ' ', 4},
      {1, 10, 179, 2}, {1, 11, ' ', 3}, {1, 71, ' ', 3}, {1, 72, 179, 2}, {1, 73, ' ', 5},
      {1, 78, ' ', 5}, {1, 79, 186, 2}, {2, 0, 199, 2},  {2, 5, 196, 2},  {2, 10, 193, 2},
      {2, 72, 193, 2}, {2, 76, 196, 2}, {2, 77, 194, 2}, {2, 78, 196, 2}, {2, 79, 182, 2},
  };
  for (const Case& c : cases) {
    const FrameCell cell = at(c.row, c.column);
    EXPECT_EQ(cell.glyph, c.glyph) << c.row << "," << c.column;
    EXPECT_EQ(cell.colour_item, c.item) << c.row << "," << c.column;
  }
  // Each text has the colour item of the blank cells it lies over, for example HELP at columns 74
  // to 77 inside the item 5 area of columns 73 to 78.
  const std::vector<FrameText> texts = banner_texts(kColumns);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "RANE-AI");
  EXPECT_EQ(texts[0].column, 2);
  EXPECT_EQ(texts[0].colour_item, 4);
  EXPECT_EQ(texts[1].text, "DORVA INTELLIGENT TUTOR - Version 1.0");
  EXPECT_EQ(texts[1].column, 22);
  EXPECT_EQ(texts[1].colour_item, 3);
  EXPECT_EQ(texts[2].text, "HELP");
  EXPECT_EQ(texts[2].column, 74);
  EXPECT_EQ(texts[2].colour_item, 5);

  const std::vector<FrameCell> bottom = bottom_border_cells(kColumns);
  ASSERT_EQ(bottom.size(), 80u);
  EXPECT_EQ(bottom[0].glyph, 200);
  EXPECT_EQ(bottom[76].glyph, 205);
  // Column 77 again, where the strip's left edge meets the bottom border.
  EXPECT_EQ(bottom[77].glyph, 207);
  EXPECT_EQ(bottom[78].glyph, 205);
  EXPECT_EQ(bottom[79].glyph, 188);
}

TEST(BoxGeometryTest, StripRows) {
  using K = StripRowKind;
  const K P = K::kPlain, S = K::kSeparator, J = K::kJunction;
  std::vector<K> split(21, P);
  // With 15 system rows the indicators are on rows 0, 14, 16 and 20. The separators lie next to
  // them on the inner side, which leaves rows 2 to 12 and row 18 for the light bars; the junction
  // on row 15 continues the divider between the windows.
  split[1] = split[13] = split[17] = split[19] = S;
  split[15] = J;
  EXPECT_EQ(split_strip_rows(15, kLines), split);
  std::vector<K> single(21, P);
  single[1] = single[19] = S;
  EXPECT_EQ(single_strip_rows(kLines), single);

  EXPECT_EQ(left_border_glyph(P), 186);
  EXPECT_EQ(left_border_glyph(J), 204);
  // Indexed by the strip's own column, 0 to 2: left edge, middle, and the frame's right border.
  const uint8_t plain[] = {179, ' ', 186}, separator[] = {195, 196, 182},
                junction[] = {216, 205, 185};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(strip_glyph(P, c), plain[c]);
    EXPECT_EQ(strip_glyph(S, c), separator[c]);
    EXPECT_EQ(strip_glyph(J, c), junction[c]);
  }
}

TEST(BoxGeometryTest, GlyphCodePoints) {
  EXPECT_EQ(cp437_code_point('A'), U'A');
  EXPECT_EQ(cp437_code_point(201), U'\u2554');
  EXPECT_EQ(cp437_code_point(199), U'\u255F');
  EXPECT_EQ(cp437_code_point(216), U'\u256A');
  EXPECT_EQ(cp437_code_point(24), U'\u2191');
  EXPECT_EQ(cp437_code_point(17), U'\u25C4');
  // 0 means that the glyph has no code point in the table; the loop below makes sure that no
  // banner cell uses such a glyph.
  EXPECT_EQ(cp437_code_point(3), 0u);
  for (const FrameCell& c : banner_cells(kColumns)) EXPECT_NE(cp437_code_point(c.glyph), 0u);
}

TEST(BoxGeometryTest, ScrollBarClicks) {
  const WindowSplit split = split_for_request(15, kLines);
  const WindowSplit single = split_for_request(16, kLines);
  struct Case {
    const WindowSplit* split;
    int row, active, left, right;
  };
  // Rows here are screen rows, 3 more than the strip's rows: 17 is the system window's bottom
  // indicator, 14 + 3. On the inactive window's bar only the left button gives a code, on the
  // active one both do. The junction at row 18 and rows outside the strip give -1. On a single
  // screen row 23 gives the system window's bottom codes, and a click on the bar gives -1.
  const Case cases[] = {
      {&split, 1, 0, 137, 137},  {&split, 3, 0, 363, 367},   {&split, 17, 0, 364, 368},
      {&split, 19, 0, 365, 369}, {&split, 23, 0, 366, 370},  {&split, 10, 0, 136, 138},
      {&split, 10, 1, 136, -1},  {&split, 21, 1, 136, 138},  {&split, 21, 0, 136, -1},
      {&split, 18, 0, -1, -1},   {&split, 0, 0, -1, -1},     {&split, 2, 0, -1, -1},
      {&split, 24, 0, -1, -1},   {&single, 23, 0, 364, 368}, {&single, 3, 0, 363, 367},
      {&single, 10, 0, -1, -1},  {&single, 19, 0, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_scroll_bar_click(0, c.row, *c.split, kLines, c.active), c.left) << c.row;
    EXPECT_EQ(decode_scroll_bar_click(1, c.row, *c.split, kLines, c.active), c.right) << c.row;
  }
}

// ---- menus --------------------------------------------------------------------------------

TEST(BoxGeometryTest, PopUpMenuLayout) {
  const HintLines keys = hint_lines(false);
  const std::vector<std::string> yes_no = {"YES", "NO"};
  // The asked width of 12 is too narrow for the 15-character cancel hint. The outer box adds 4
  // columns to the width, and its 9 rows are the 2 items plus 7.
  const auto m = layout_pop_up_menu(8, 34, 12, "SAVE COLORS?", yes_no, 1, keys, kLines, kColumns);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->width, 15) << "widened to the cancel hint";
  EXPECT_EQ(m->row, 8);
  EXPECT_EQ(m->column, 34);
  EXPECT_EQ(m->outer_rows, 9);
  EXPECT_EQ(m->outer_columns, 19);
  EXPECT_EQ(m->inner_rows, 4);
  EXPECT_EQ(m->inner_columns, 17);
  EXPECT_EQ(m->title_column, 2);
  EXPECT_EQ(m->item_columns, (std::vector<int16_t>{7, 7}));
  EXPECT_EQ(m->select_hint_row, 6);
  EXPECT_EQ(m->select_hint_column, 2);
  EXPECT_EQ(m->cancel_hint_row, 7);
  EXPECT_EQ(m->cancel_hint_column, 2);
  EXPECT_EQ(hint_lines(true).select, "<CR> or <LEFT-CLICK> TO SELECT");
  EXPECT_EQ(hint_lines(true).cancel, "<ESC> or <RIGHT-CLICK> TO CANCEL");
  // With the mouse hints the cancel line is 32 characters long, and it sets the width.
  EXPECT_EQ(
      layout_pop_up_menu(8, 34, 12, "T", yes_no, 1, hint_lines(true), kLines, kColumns)->width, 32);
}

TEST(BoxGeometryTest, PopUpMenuClampsAndLimits) {
  const HintLines keys = hint_lines(false);
  const std::vector<std::string> two = {"a", "b"};
  struct Case {
    const char* name;
    int row, column, width, count, default_item;
    bool fits;
    int placed_row, placed_column, placed_default;
  };
  // The limits follow from the outer size on a 25x80 screen. Two items need 9 rows, so the lowest
  // origin is 25 - 9 = 16; a width of 10 becomes 15, 19 with the borders, so the rightmost is 80 -
  // 19 = 61. 18 items need 25 rows and 19 need 26; a width of 76 needs 80 columns and 77 needs 81.
  // A default outside 1 to the item count becomes 1.
  const Case cases[] = {
      {"negative origin", -3, -7, 10, 2, 1, true, 0, 0, 1},
      {"too low", 20, 5, 10, 2, 2, true, 16, 5, 2},
      {"too far right", 3, 70, 10, 2, 1, true, 3, 61, 1},
      {"default out of range", 3, 3, 10, 2, 3, true, 3, 3, 1},
      {"default zero", 3, 3, 10, 2, 0, true, 3, 3, 1},
      {"18 items fit", 0, 0, 10, 18, 1, true, 0, 0, 1},
      {"19 items do not", 0, 0, 10, 19, 1, false, 0, 0, 0},
      {"76 wide fits", 0, 0, 76, 2, 1, true, 0, 0, 1},
      {"77 wide does not", 0, 0, 77, 2, 1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> items(static_cast<std::size_t>(c.count), "x");
    const auto m = layout_pop_up_menu(c.row, c.column, c.width, "T", items, c.default_item, keys,
                                      kLines, kColumns);
    ASSERT_EQ(m.has_value(), c.fits) << c.name;
    if (!m) continue;
    EXPECT_EQ(m->row, c.placed_row) << c.name;
    EXPECT_EQ(m->column, c.placed_column) << c.name;
    EXPECT_EQ(m->default_item, c.placed_default) << c.name;
    // The bound is the whole screen, so a menu may cover the frame.
    EXPECT_LE(m->row + m->outer_rows, kLines + 4) << c.name;
    EXPECT_LE(m->column + m->outer_columns, kColumns + 4) << c.name;
  }
  // Items count from 1 and the step wraps at both ends; true moves towards the first item.
  EXPECT_EQ(menu_step(1, 3, true), 3);
  EXPECT_EQ(menu_step(3, 3, false), 1);
  EXPECT_EQ(menu_step(2, 3, true), 1);
  EXPECT_EQ(menu_step(2, 3, false), 3);
}

TEST(BoxGeometryTest, ResizeMenu) {
  const std::vector<std::string> items = resize_menu_items(kLines);
  // One item for each system window size a split allows, 5 to 15 rows, the same limits that
  // split_for_request keeps.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items.front(), "5 rows");
  EXPECT_EQ(items.back(), "15 rows");
  const MenuPlacement p = resize_menu_placement(kLines, kColumns, 11);
  EXPECT_EQ(p.row, 4);
  EXPECT_EQ(p.column, 28);
  EXPECT_EQ(p.width, 22);
}

// ---- text entry ---------------------------------------------------------------------------

TEST(BoxGeometryTest, TextEntryLayout) {
  struct Case {
    const char* name;
    int row, column, max_length;
    std::string prompt;
    bool fits;
    int placed_row, placed_column, field_length, box_rows, box_columns, field_column;
  };
  // The field is one longer than the maximum, as TextEntryField holds one character less than its
  // length: 10 gives 11 and 77 gives 78. A maximum of 0 or one too wide for the screen gives 40.
  // The box is 2 wider than the field but at least 20, and its height is 5 plus the prompt lines.
  // Clamping puts the 6x42 box at 25 - 6 = 19 and 80 - 42 = 38 at most. A prompt of 79 columns
  // would need 81, and 22 line breaks make 23 lines, which need 28 rows.
  const Case cases[] = {
      {"maximum 0 gives 40", 5, 5, 0, "Enter File Name :", true, 5, 5, 40, 6, 42, 1},
      {"maximum above the width gives 40", 5, 5, 80, "p", true, 5, 5, 40, 6, 42, 1},
      {"DOS command", 9, 0, 77, "Enter DOS command :", true, 9, 0, 78, 6, 80, 1},
      {"short field, minimum width", 5, 5, 10, "p", true, 5, 5, 11, 6, 20, 5},
      {"two prompt lines", 5, 5, 10, "first\nsecond", true, 5, 5, 11, 7, 20, 5},
      {"carriage return breaks too", 5, 5, 10, "first\rsecond", true, 5, 5, 11, 7, 20, 5},
      {"clamped up and left", 30, 50, 0, "p", true, 19, 38, 40, 6, 42, 1},
      {"negative origin", -2, -2, 0, "p", true, 0, 0, 40, 6, 42, 1},
      {"prompt too wide", 0, 0, 10, std::string(79, 'x'), false, 0, 0, 0, 0, 0, 0},
      {"prompt too tall", 0, 0, 10, std::string(22, '\n'), false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto t = layout_text_entry(c.row, c.column, c.max_length, c.prompt, kLines, kColumns);
    ASSERT_EQ(t.has_value(), c.fits) << c.name;
    if (!t) continue;
    EXPECT_EQ(t->row, c.placed_row) << c.name;
    EXPECT_EQ(t->column, c.placed_column) << c.name;
    EXPECT_EQ(t->field_length, c.field_length) << c.name;
    EXPECT_EQ(t->box_rows, c.box_rows) << c.name;
    EXPECT_EQ(t->box_columns, c.box_columns) << c.name;
    EXPECT_EQ(t->field_column, c.field_column) << c.name;
    // Counted from the bottom, so that longer prompts push both rows down together.
    EXPECT_EQ(t->field_row, c.box_rows - 3) << c.name;
    EXPECT_EQ(t->error_row, c.box_rows - 2) << c.name;
  }
  const auto two = layout_text_entry(0, 0, 10, "first\nsecond", kLines, kColumns);
  EXPECT_EQ(two->prompt_lines, (std::vector<std::string>{"first", "second"}));
}

TEST(BoxGeometryTest, TextEntryField) {
  using A = TextEntryStep::Action;
  TextEntryField field(40, "ERROR");  // holds 39
  for (int i = 0; i < 39; ++i) ASSERT_EQ(field.feed('a').action, A::kEcho);
  TextEntryStep s = field.feed('b');
  EXPECT_EQ(s.action, A::kError);
  EXPECT_EQ(s.error, "Buffer is full!");
  // Key 8 is backspace. It makes room again, so the 'c' below is accepted as the 39th character.
  s = field.feed(8);
  EXPECT_EQ(s.action, A::kErase);
  EXPECT_TRUE(s.clear_error) << "a shown error is blanked at the next key";
  EXPECT_FALSE(field.feed('c').clear_error);
  EXPECT_EQ(field.feed(9).error, "Invalid character!");
  EXPECT_EQ(field.feed(10).action, A::kDone);
  // The refused 'b' and tab left no trace in the text.
  EXPECT_EQ(field.result(), std::string(38, 'a') + "c");

  TextEntryField empty(40, "ERROR");
  EXPECT_EQ(empty.feed(8).error, "Buffer is empty!");
  // Both 10 and 13 finish the entry; finishing with nothing typed yields the default text.
  EXPECT_EQ(empty.feed(13).action, A::kDone);
  EXPECT_EQ(empty.result(), "ERROR");
  TextEntryField narrow(4, "ERROR");
  EXPECT_EQ(narrow.result(), "ERR") << "the default is cut to the field";
}

// What a UTF-8 terminal delivers beyond ASCII is held as UTF-8, counted and erased by character.
TEST(BoxGeometryTest, TextEntryFieldHoldsCharactersBeyondAscii) {
  using A = TextEntryStep::Action;
  TextEntryField field(5, "ERROR");  // holds 4 characters
  EXPECT_EQ(field.feed('M').action, A::kEcho);
  // The second argument is the number of screen columns the character takes.
  TextEntryStep s = field.feed_character(U'ü', 1);
  EXPECT_EQ(s.action, A::kEcho);
  EXPECT_EQ(s.echoed, U'ü');
  field.feed_character(U'€', 1);           // three bytes
  field.feed_character(U'\U0001D538', 1);  // four bytes
  EXPECT_EQ(field.text(), "Mü€\U0001D538");
  EXPECT_EQ(field.feed('x').error, "Buffer is full!") << "full at 4 characters, not 4 bytes";
  for (const char* left : {"Mü€", "Mü", "M"}) {
    EXPECT_EQ(field.feed(8).action, A::kErase);
    EXPECT_EQ(field.text(), left) << "a backspace removes one whole character";
  }
  // Characters the one-column field cannot show as one: double width, a combining mark with no
  // letter for it (M and a tilde), control.
  const std::pair<char32_t, int> kRefused[] = {{U'漢', 2}, {U'\u0303', 0}, {U'\u0085', 1}};
  // Each refusal leaves the "M" as it was, which the final result "Mé" confirms.
  for (const auto& [c, columns] : kRefused) {
    s = field.feed_character(c, columns);
    EXPECT_EQ(s.action, A::kError) << static_cast<uint32_t>(c);
    EXPECT_EQ(s.error, "Invalid character!");
  }
  EXPECT_TRUE(field.feed_character(U'é', 1).clear_error);
  EXPECT_EQ(field.feed(13).action, A::kDone);
  EXPECT_EQ(field.result(), "Mé");

  // A letter and the mark typed after it are one letter, as if typed composed: never the name
  // without the mark.
  TextEntryField mark(8, "ERROR");
  for (char c : std::string("Mu")) mark.feed(c);
  s = mark.feed_character(U'\u0308', 0);
  EXPECT_EQ(s.action, A::kEcho);
  // The caller has to redraw the previous cell instead of moving on, since the u already shown
  // there turns into ü.
  EXPECT_TRUE(s.replaces_previous);
  EXPECT_EQ(s.echoed, U'ü');
  EXPECT_EQ(mark.text(), "Mü");
  EXPECT_EQ(mark.feed(8).action, A::kErase);
  EXPECT_EQ(mark.text(), "M") << "erased as the one letter it is";
  // Only the letter directly before the mark counts, and that is now M.
  EXPECT_EQ(mark.feed_character(U'\u0308', 0).action, A::kError) << "no M with a diaeresis";

  TextEntryField narrow(3, "Ärger");
  // Length 3 leaves room for two characters, which are three bytes here; a cut by bytes would lose
  // the r.
  EXPECT_EQ(narrow.result(), "Är") << "the default is cut to the field's characters";
}

// ---- message boxes ------------------------------------------------------------------------

TEST(BoxGeometryTest, MessageBoxLayout) {
  const HintLines keys = hint_lines(false);
  // The blanks around the text count towards the width: 2 + 27 + 2 = 31. The outer height is the 3
  // lines plus 4, and row 9 centres it: (25 - 7) / 2.
  const auto b =
      layout_message_box("\n  Colors saved in zunclr.dat.  \n", 1, keys, kLines, kColumns);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->inner_rows, 3) << "a final line break counts a last, empty line";
  EXPECT_EQ(b->inner_columns, 31);
  EXPECT_EQ(b->outer_rows, 7);
  EXPECT_EQ(b->outer_columns, 33);
  EXPECT_EQ(b->row, 9);
  EXPECT_EQ(b->column, 24);
  EXPECT_EQ(b->hint_row, 5);
  EXPECT_EQ(b->hint_column, 9);
  EXPECT_EQ(b->lines[1].column, 0);
  // An empty line is centred like the others, at 31 / 2 = 15.
  EXPECT_EQ(b->lines[0].column, 15);

  struct Case {
    int justification;
    int short_column;
  };
  // 0 is left, 1 centred, 2 right: in 15 columns "ab" starts at 0, at 13 / 2 = 6, or at 13.
  for (const Case& c : {Case{0, 0}, Case{1, 6}, Case{2, 13}}) {
    const auto m = layout_message_box("ab\rabcdef", c.justification, keys, kLines, kColumns);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inner_columns, 15) << "at least the cancel hint";
    EXPECT_EQ(m->lines[0].text, "ab");
    EXPECT_EQ(m->lines[0].column, c.short_column) << c.justification;
  }
  // 20 breaks make 21 lines, and with the 4 extra rows exactly fill the 25-line screen; one more
  // does not fit.
  EXPECT_TRUE(layout_message_box(std::string(20, '\n'), 0, keys, kLines, kColumns));
  EXPECT_FALSE(layout_message_box(std::string(21, '\n'), 0, keys, kLines, kColumns));
}

// A box stays inside the frame: its widest line is two columns narrower than the text area (the
// box's borders), and longer lines are wrapped at a blank, their continuation indented alike.
TEST(BoxGeometryTest, MessageBoxesStayInsideTheFrame) {
  const HintLines keys = hint_lines(false);
  const std::string help_line =
      "(The active window is defined as the window with the light bar on the right)";
  // Guards the sample itself: it has to be longer than the widest line, 76 - 2 = 74, or nothing
  // would be wrapped.
  ASSERT_EQ(help_line.size(), 76u);
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // The blank at the wrap is dropped. A line of exactly 74 characters stays whole.
  const Case cases[] = {
      {help_line,
       {"(The active window is defined as the window with the light bar on the",
        "right)"}},
      {"  " + std::string(40, 'a') + " " + std::string(40, 'b'),
       {"  " + std::string(40, 'a'), "  " + std::string(40, 'b')}},
      // No blank to wrap at: cut at the widest.
      {std::string(79, 'x'), {std::string(74, 'x'), std::string(5, 'x')}},
      {std::string(74, 'x') + "\nend", {std::string(74, 'x'), "end"}},
  };
  for (const Case& c : cases) {
    const auto b = layout_message_box(c.text, 0, keys, kLines, kColumns);
    ASSERT_TRUE(b) << c.text;
    std::vector<std::string> got;
    for (const MessageBoxLine& l : b->lines) got.push_back(l.text);
    EXPECT_EQ(got, c.lines);
    EXPECT_GE(b->column, 1) << c.text;
    // The last column a box may use is 76, as the strip begins at 77.
    EXPECT_LE(b->column + b->outer_columns, 1 + kColumns) << c.text;
  }
}

}  // namespace
}  // namespace dorva::screen
