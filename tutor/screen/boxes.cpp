#include "tutor/screen/boxes.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>

#include "engine/core/configuration.h"
#include "tutor/screen/input_loop.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/view_stack.h"

namespace dorva::screen {

namespace {

// Puts a box's windows back on the screen, bottom first (no update).
void show_windows(std::initializer_list<Window*> windows) {
  // List order is stacking order: a window staged later covers the earlier ones, so the frame
  // comes first and its contents last.
  for (Window* w : windows) {
    // Marks the whole window as changed, so that cells overwritten by something else are sent
    // again even though this window's own text is the same.
    w->touch();
    w->stage();
  }
}

// The colours of a framed box: its outer window's ground and double frame, and the inside.
struct FrameColours {
  int ground;
  int frame;
  int inside;
};

struct HintAt {
  int row;
  int column;
  std::string_view text;
};

// A menu's or message box's two windows: the outer one framed, with its hint lines, and the
// inner one, inside the frame, cleared for the box's own text. Layout: a MenuLayout or a
// MessageBoxLayout.
template <typename Layout>
void build_framed(const Layout& m, FrameColours colours, std::initializer_list<HintAt> hints,
                  Window& outer, Window& inner) {
  outer = Window(m.outer_rows, m.outer_columns, m.row, m.column);
  inner = Window(m.inner_rows, m.inner_columns, m.row + 1, m.column + 1);
  ScreenEnvironment& e = env();
  outer.set_scrolling(false);
  outer.clear_to(e.colour(colours.ground));
  outer.double_box(e.colour(colours.frame));
  for (const HintAt& hint : hints) {
    outer.put_text(hint.row, hint.column, hint.text, e.colour(kHintColour));
  }
  inner.set_keypad(true);
  inner.set_scrolling(false);
  inner.clear_to(e.colour(colours.inside));
}

// A box opens only over a screen that is up, and not once the quit key has been pressed.
bool may_open() { return env().open && !quit_requested(); }

// Shows a box and runs it on the input loop until it is answered (or abandoned).
Ending run_box(View& view, Modal& modal) {
  // Declared as a local so that the box stays registered as a view for the whole of run_modal and
  // is dropped on return, while the caller's box object still exists.
  OnScreen on_screen(view);
  view.show();
  update_screen();
  return run_modal(modal);
}

// After a box's windows are gone: everything beneath it is shown again.
void box_closed() {
  // Presses queued while the box was up belong to the box; dropping them keeps them from acting on
  // whatever lies beneath.
  discard_mouse_presses();
  // Undoes the set_cursor(0) that most of the boxes make on opening.
  set_cursor(1);
  show_views();
}

// The message with its one %s replaced by the file name.
std::string with_name(std::string_view format, const std::string& name) {
  std::string out(format);
  // Replaces the first "%s" only and does not scan the result again, so a file name that itself
  // contains "%s" is kept as typed. A format without "%s" comes back unchanged.
  if (std::size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// Returns "ERROR" when the entry is left empty, abandoned or cannot open, so callers can't tell
// these cases apart by the name and test quit_requested() afterwards.
std::string file_name_entry() {
  ScreenEnvironment& e = env();
  // Adding back the 4 that the geometry took off gives the screen size, and half of that its
  // middle. With 20 text lines and 76 text columns the box is asked for at row 12 - 3 = 9, column
  // 40 - 38 = 2.
  return text_entry((e.text_lines() + 4) / 2 - 3, (e.text_columns() + 4) / 2 - 38, 77, "ERROR",
                    "Enter File Name :");
}

// ---------------------------------------------------------------------------------------------
// Pop-up menu

class PopUpMenu final : public View, public Modal {
 public:
  PopUpMenu(const MenuPlacer& place, MenuRequest request, const MenuLayout& m)
      : place_(place), request_(std::move(request)), m_(m), current_(m.default_item) {
    build();
  }

  void show() override { show_windows({&outer_, &inner_}); }
  // Placed again for the new size (and, for a menu whose items depend on the size, with its
  // new items), the highlight kept where it can be; where it no longer fits it keeps its place.
  bool resize() override {
    MenuRequest request = place_(env().text_lines(), env().text_columns());
    request.default_item = std::clamp(current_, 1, std::max(1, static_cast<int>(request.items.size())));
    ScreenEnvironment& e = env();
    std::optional<MenuLayout> m =
        layout_pop_up_menu(request.row, request.column, request.width, request.title,
                           request.items, request.default_item, e.hints, e.text_lines(),
                           e.text_columns());
    if (m) {
      request_ = std::move(request);
      m_ = *m;
      current_ = m_.default_item;
      build();
    }
    show();
    return true;
  }
  Window* input_window() override { return &inner_; }

  Next on_key(KeyPress key) override {
    switch (key.code) {
      case kKeyEnter:
        return answer(current_);
      case kKeyEscape:
        return answer(0);
      case kKeyLineUp:
        move_to(menu_step(current_, count(), true));
        break;
      case kKeyLineDown:
        move_to(menu_step(current_, count(), false));
        break;
      default:
        break;
    }
    return Next::kStay;
  }
  Next on_press(const InputEvent& press) override {
    if (press.button == 1) return answer(0);
    const int item = item_at(press.row, press.column);
    if (item == 0) return Next::kStay;
    // The press may come without the motion that would have moved the highlight.
    move_to(item);
    return answer(current_);
  }
  Next on_motion(const InputEvent& motion) override {
    move_to(item_at(motion.row, motion.column));
    return Next::kStay;
  }

  int result() const { return result_; }

 private:
  int count() const { return static_cast<int>(request_.items.size()); }

  void build() {
    const MenuLayout& m = m_;
    const std::vector<std::string>& items = request_.items;
    ScreenEnvironment& e = env();
    build_framed(m, {kMenuColour, kMenuBorderColour, kMenuColour},
                 {{m.select_hint_row, m.select_hint_column, e.hints.select},
                  {m.cancel_hint_row, m.cancel_hint_column, e.hints.cancel}},
                 outer_, inner_);
    inner_.put_text(0, m.title_column, request_.title, e.colour(kMenuColour));
    for (int k = 1; k <= count(); ++k) {
      inner_.put_text(k + 1, m.item_columns[static_cast<std::size_t>(k - 1)],
                      items[static_cast<std::size_t>(k - 1)], e.colour(kMenuColour));
    }
    highlight(current_, kMenuSelectionColour);
  }

  // Rewrites the item's whole inner row, characters kept.
  void highlight(int item, int colour) {
    inner_.recolour(item + 1, 0, m_.inner_columns, env().colour(colour));
  }
  void move_to(int item) {
    if (item == current_ || item == 0) return;
    highlight(current_, kMenuColour);
    current_ = item;
    highlight(current_, kMenuSelectionColour);
    inner_.refresh();
  }
  // The item under a screen cell: item k fills inner row k + 1; 0 off the items. Pointer
  // confinement does not exist on a terminal, so a press elsewhere must not count.
  int item_at(int screen_row, int screen_column) const {
    const int k = screen_row - m_.row - 2;
    const int x = screen_column - m_.column - 1;
    return k >= 1 && k <= count() && x >= 0 && x < m_.inner_columns ? k : 0;
  }
  Next answer(int item) {
    result_ = item;
    return Next::kDone;
  }

  const MenuPlacer& place_;
  MenuRequest request_;
  MenuLayout m_;
  int current_;
  int result_ = 0;
  Window outer_;
  Window inner_;
};

// ---------------------------------------------------------------------------------------------
// Text entry

class TextEntryBox final : public View, public Modal {
 public:
  TextEntryBox(const TextEntryLayout& t, std::string_view default_text, bool takes_help)
      : takes_help_(takes_help),
        t_(t),
        prompt_colour_(env().colour(kTextPromptColour)),
        // The error texts: red on the prompt's background.
        error_colour_(static_cast<AttrWord>((prompt_colour_ & 0x7000) | attr_word(4, 0))),
        entry_(t.field_length, std::string(default_text)),
        box_(t.box_rows, t.box_columns, t.row, t.column),
        field_(1, t.field_length, t.row + t.field_row, t.column + t.field_column) {
    box_.set_scrolling(false);
    box_.clear_to(prompt_colour_);
    box_.double_box(env().colour(kTextBorderColour));
    for (std::size_t i = 0; i < t.prompt_lines.size(); ++i) {
      box_.put_text(1 + static_cast<int>(i), 1, t.prompt_lines[i], prompt_colour_);
    }
    field_.set_keypad(true);
    field_.set_scrolling(false);
    field_.clear_to(env().colour(kTextFieldColour));
  }

  void show() override { show_windows({&box_, &field_}); }
  Window* input_window() override { return &field_; }

  // The field takes raw keys: a key binding file does not change what can be typed here. Only
  // the help key is read through the key table, as everywhere else a student may be stuck.
  Next on_key(KeyPress key) override {
    if (takes_help_ && key.character == 0 && key.code == kKeyHelp) {
      help_ = true;
      return Next::kDone;
    }
    const TextEntryStep step = key.character != 0
                                   ? entry_.feed_character(key.character, key.width)
                                   : entry_.feed(key.raw);
    if (step.clear_error) {
      box_.put_text(t_.error_row, 1, std::string(static_cast<std::size_t>(t_.inner_width), ' '),
                    prompt_colour_);
      box_.stage();
    }
    switch (step.action) {
      case TextEntryStep::Action::kEcho:
        if (step.replaces_previous && field_.cursor_x() > 0) {
          field_.move(0, field_.cursor_x() - 1);
        }
        field_.put_character(step.echoed);
        break;
      case TextEntryStep::Action::kErase:
        if (const int x = field_.cursor_x(); x > 0) {
          field_.move(0, x - 1);
          field_.put(' ');
          field_.move(0, x - 1);
        }
        break;
      case TextEntryStep::Action::kError:
        beep_terminal();
        box_.put_text(t_.error_row, 1, step.error, error_colour_);
        box_.stage();
        break;
      case TextEntryStep::Action::kDone:
        return Next::kDone;
    }
    field_.stage();
    update_screen();
    return Next::kStay;
  }

  std::string result() const { return entry_.result(); }
  bool help() const { return help_; }

 private:
  const bool takes_help_;
  bool help_ = false;
  const TextEntryLayout& t_;
  // Must stay declared before error_colour_, whose initializer reads it; members are initialized
  // in declaration order.
  const AttrWord prompt_colour_;
  const AttrWord error_colour_;
  TextEntryField entry_;
  Window box_;
  Window field_;
};

// ---------------------------------------------------------------------------------------------
// Message box

class MessageBox final : public View, public Modal {
 public:
  MessageBox(std::string_view text, int justification, const MessageBoxLayout& m)
      : text_(text), justification_(justification) {
    build(m);
  }

  void show() override { show_windows({&outer_, &inner_}); }
  // Centred again on the new size; where it no longer fits it keeps its place.
  bool resize() override {
    ScreenEnvironment& e = env();
    if (std::optional<MessageBoxLayout> m = layout_message_box(
            text_, justification_, e.hints, e.text_lines(), e.text_columns())) {
      build(*m);
    }
    show();
    return true;
  }
  Window* input_window() override { return &inner_; }
  Next on_key(KeyPress key) override { return key.code == kKeyEscape ? Next::kDone : Next::kStay; }
  Next on_press(const InputEvent&) override { return Next::kDone; }

 private:
  void build(const MessageBoxLayout& m) {
    ScreenEnvironment& e = env();
    build_framed(m, {kMessageBorderColour, kMessageBorderColour, kMessageColour},
                 {{m.hint_row, m.hint_column, e.hints.cancel}}, outer_, inner_);
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
      inner_.put_text(static_cast<int>(i), m.lines[i].column, m.lines[i].text,
                      e.colour(kMessageColour));
    }
  }

  const std::string text_;
  const int justification_;
  Window outer_;
  Window inner_;
};

}  // namespace

int pop_up_menu(int row, int column, int width, std::string_view title,
                const std::vector<std::string>& items, int default_item) {
  const MenuRequest request{row, column, width, std::string(title), items, default_item};
  return pop_up_menu([&request](int, int) { return request; });
}

int pop_up_menu(const MenuPlacer& place) {
  ScreenEnvironment& e = env();
  if (!may_open()) return 0;
  discard_mouse_presses();
  MenuRequest request = place(e.text_lines(), e.text_columns());
  std::optional<MenuLayout> layout =
      layout_pop_up_menu(request.row, request.column, request.width, request.title, request.items,
                         request.default_item, e.hints, e.text_lines(), e.text_columns());
  if (!layout) return 0;
  int result = 0;
  {
    PopUpMenu menu(place, std::move(request), *layout);
    set_cursor(0);
    report_motion(e.mouse_present);
    if (run_box(menu, menu) == Ending::kDone) result = menu.result();
    report_motion(false);
  }
  box_closed();
  return result;
}

std::string text_entry(int row, int column, int max_length, std::string_view default_text,
                       std::string_view prompt, bool* help_asked) {
  ScreenEnvironment& e = env();
  if (!may_open()) return std::string(default_text);
  std::optional<TextEntryLayout> layout =
      layout_text_entry(row, column, max_length, prompt, e.text_lines(), e.text_columns());
  if (!layout) return std::string(default_text);
  std::string result(default_text);
  {
    TextEntryBox box(*layout, default_text, help_asked != nullptr);
    if (run_box(box, box) == Ending::kDone) {
      if (box.help()) {
        *help_asked = true;
        result.clear();
      } else {
        result = box.result();
      }
    }
  }
  box_closed();
  return result;
}

void message_box(std::string_view text, int justification, bool beep) {
  ScreenEnvironment& e = env();
  if (!may_open()) return;
  discard_mouse_presses();
  std::optional<MessageBoxLayout> layout =
      layout_message_box(text, justification, e.hints, e.text_lines(), e.text_columns());
  if (!layout) return;
  {
    MessageBox box(text, justification, *layout);
    set_cursor(0);
    OnScreen on_screen(box);
    box.show();
    update_screen();
    if (beep) beep_terminal();
    run_modal(box);
  }
  box_closed();
}

// ---------------------------------------------------------------------------------------------
// Colour set-up

namespace {

// attr_word takes the foreground first and the background second, so these are black on grey here
// and, for kWhiteOnRed, 15 on 4.
constexpr AttrWord kMenuGrey = attr_word(0, 7);
constexpr AttrWord kWhiteOnGrey = attr_word(15, 7);
constexpr AttrWord kBlueOnGrey = attr_word(1, 7);
constexpr AttrWord kWhiteOnRed = attr_word(15, 4);
constexpr AttrWord kBrown = attr_word(0, 6);
constexpr AttrWord kWhiteOnBrown = attr_word(15, 6);
constexpr AttrWord kYellowOnBrown = attr_word(14, 6);
constexpr AttrWord kYellowOnGrey = attr_word(14, 7);

// Builds the small key help used by both colour boxes. Its inside is 26 columns by 3 rows, so
// callers pass at most three lines, padded to 26 characters to fill the row.
Window key_help_window(int row, int column, std::initializer_list<std::string_view> lines) {
  Window w(5, 28, row, column);
  w.set_scrolling(false);
  w.clear_to(kBrown);
  w.single_box(kWhiteOnBrown);
  // Codes 195 and 180 are side junctions in code page 437. The help's top row a + 8 is also the
  // menu's bottom row, a - 12 + 20, so they join the two frames into one.
  w.put(0, 0, 195, kWhiteOnBrown);
  w.put(0, 27, 180, kWhiteOnBrown);
  int r = 1;
  for (std::string_view l : lines) w.put_text(r++, 1, l, kYellowOnBrown);
  return w;
}

// The grid of the 128 colours, over the colour menu, for colour item t: the blinking X marks
// the colour chosen so far.
class ColourGrid final : public View, public Modal {
 public:
  ColourGrid(int t, int a, int b) : word_(env().colours.words[static_cast<std::size_t>(t)]) {
    const CgaColour c = decode_attribute(word_);
    f_ = c.foreground;
    g_ = c.background;
    build(a, b);
  }

  void show() override { show_windows({&frame_, &cells_, &help_}); }
  // In the middle of the new screen, the colour marked so far kept.
  bool resize() override {
    const ScreenEnvironment& e = env();
    build((e.text_lines() + 4) / 2, (e.text_columns() + 4) / 2);
    show();
    return true;
  }
  Window* input_window() override { return &cells_; }

  Next on_key(KeyPress key) override {
    struct Step {
      LogicalKey key;
      int df, dg;
    };
    // Home, End, PgUp and PgDn move diagonally: left or right, and up or down.
    static constexpr Step kSteps[] = {
        {kKeyLeft, 0, -1},   {kKeyRight, 0, 1},    {kKeyLineUp, -1, 0}, {kKeyLineDown, 1, 0},
        {kKeyPageUp, -1, 1}, {kKeyPageDown, 1, 1}, {kKeyTop, -1, -1},   {kKeyBottom, 1, -1},
    };
    if (key.code == kKeyEnter) {
      const uint16_t chosen = make_attribute(f_, g_);
      // Compared before word_ is overwritten, since word_ is the table entry itself. Escape leaves
      // both the entry and changed_ untouched.
      changed_ = chosen != word_;
      word_ = chosen;
      return Next::kDone;
    }
    if (key.code == kKeyEscape) return Next::kDone;
    for (const Step& s : kSteps) {
      if (key.code != s.key) continue;
      // The blinking mark must be taken off while f_ and g_ still name the old cell.
      mark(false);
      // Adding the size first keeps the remainder from being negative: up from row 0 gives (0 - 1
      // + 16) % 16 = 15. Both axes wrap independently, so PgUp from foreground 0, background 7
      // goes to 15, 0.
      f_ = (f_ + s.df + 16) % 16;
      g_ = (g_ + s.dg + 8) % 8;
      mark(true);
      cells_.refresh();
    }
    return Next::kStay;
  }

  bool changed() const { return changed_; }

 private:
  void build(int a, int b) {
    frame_ = Window(18, 26, a - 11, b - 13);
    cells_ = Window(16, 24, a - 10, b - 12);
    help_ = key_help_window(a + 8, b - 14,
                            {"<CRT> Set Color for Item  ", "<ESC> Select Another Item "});
    frame_.set_scrolling(false);
    frame_.clear_to(kMenuGrey);
    frame_.single_box(kYellowOnGrey);
    cells_.set_keypad(true);
    cells_.set_scrolling(false);
    for (int f = 0; f < 16; ++f) {
      for (int g = 0; g < 8; ++g) cells_.put_text(f, 3 * g, " X ", attr_word(f, g));
    }
    mark(true);
  }
  void mark(bool on) {
    cells_.put(f_, 3 * g_ + 1, 'X', attr_word(f_, g_, on));
    cells_.move(f_, 3 * g_ + 1);
  }

  // A reference into the environment's colour table, so a choice takes hold without being passed
  // back through the menu.
  uint16_t& word_;
  int f_ = 0;
  int g_ = 0;
  bool changed_ = false;
  Window frame_;
  Window cells_;
  Window help_;
};

// The list of the 19 colour items with its key help.
class ColourMenu final : public View, public Modal {
 public:
  ColourMenu(int a, int b) { build(a, b); }

  void show() override { show_windows({&menu_, &list_, &help_}); }
  // In the middle of the new screen, the item chosen kept.
  bool resize() override {
    const ScreenEnvironment& e = env();
    build((e.text_lines() + 4) / 2, (e.text_columns() + 4) / 2);
    show();
    return true;
  }
  Window* input_window() override { return &list_; }

  Next on_key(KeyPress key) override {
    switch (key.code) {
      case kKeyLineUp:
      case kKeyLineDown:
        draw_item_row(selected_, false);
        // Adding count - 1 steps back without going negative, so Up on item 0 gives 18 % 19 = 18,
        // the last item.
        selected_ = key.code == kKeyLineUp ? (selected_ + kColourItemCount - 1) % kColourItemCount
                                           : (selected_ + 1) % kColourItemCount;
        draw_item_row(selected_, true);
        list_.refresh();
        return Next::kStay;
      case kKeyEnter: {
        bool changed = false;
        {
          // Placed on the screen as it is now: the terminal may have changed size since the
          // menu opened.
          const ScreenEnvironment& e = env();
          // The inner block ends the grid's windows before show_views() below repaints the menu
          // that they covered.
          ColourGrid grid(selected_, (e.text_lines() + 4) / 2, (e.text_columns() + 4) / 2);
          set_cursor(2);
          if (run_box(grid, grid) == Ending::kDone) changed = grid.changed();
        }
        // Items 10-18 take effect the next time a box opens; the others at once.
        if (changed && selected_ <= 9) redraw_ = true;
        // The menu goes on running, so the cursor is hidden again here and not restored as in
        // box_closed().
        set_cursor(0);
        show_views();
        return Next::kStay;
      }
      case 'D':
      case 'd':
        // When the defaults can't be restored the menu stays open and asks for no redraw.
        if (!env().colours.restore_defaults()) return Next::kStay;
        redraw_ = true;
        return Next::kDone;
      case kKeyEscape:
        return Next::kDone;
      default:
        return Next::kStay;
    }
  }

  bool redraw_wanted() const { return redraw_; }

 private:
  void build(int a, int b) {
    menu_ = Window(21, 28, a - 12, b - 14);
    list_ = Window(19, 26, a - 11, b - 13);
    help_ = key_help_window(a + 8, b - 14,
                            {"<CRT> Pick Color for Item ", "<ESC> Quit and Display    ",
                             " <D>  Display Defaults    "});
    menu_.set_scrolling(false);
    menu_.clear_to(kMenuGrey);
    menu_.single_box(kWhiteOnGrey);
    // The title's n-th letter in the n-th foreground colour, bright, on black.
    constexpr std::string_view kColourTitle = "Color SetUp Menu";
    int col = 14 - static_cast<int>(kColourTitle.size()) / 2;
    int letter = 0;
    for (char ch : kColourTitle) {
      if (ch == ' ') {
        menu_.put(0, col++, ' ', attr_word(0, 0));
        continue;
      }
      ++letter;
      menu_.put(0, col++, static_cast<unsigned char>(ch), attr_word((letter | 8) & 15, 0));
    }
    list_.set_keypad(true);
    list_.set_scrolling(false);
    list_.clear_to(kBlueOnGrey);
    for (int i = 0; i < kColourItemCount; ++i) draw_item_row(i, i == selected_);
  }
  void draw_item_row(int i, bool selected) {
    std::string_view name = kColourItemNames[static_cast<std::size_t>(i)];
    AttrWord a = selected ? kWhiteOnRed : kBlueOnGrey;
    list_.put_text(i, 0, std::string(26, ' '), a);
    list_.put_text(i, 13 - static_cast<int>(name.size()) / 2, name, a);
  }

  int selected_ = 0;
  bool redraw_ = false;
  Window menu_;
  Window list_;
  Window help_;
};

}  // namespace

void colour_set_up() {
  ScreenEnvironment& e = env();
  if (!may_open()) return;
  bool redraw = false;
  {
    ColourMenu menu((e.text_lines() + 4) / 2, (e.text_columns() + 4) / 2);
    set_cursor(0);
    run_box(menu, menu);
    // Read however the menu ended: colours confirmed in the grid are already in the table, so even
    // an abandoned menu can need a redraw.
    redraw = menu.redraw_wanted();
  }
  box_closed();
  if (redraw) redraw_views();
}

// ---------------------------------------------------------------------------------------------
// Environment menus

void environment_save() {
  ScreenEnvironment& e = env();
  core::Configuration& config = core::configuration();
  int choice = pop_up_menu((e.text_lines() + 4) / 2 - 5, (e.text_columns() + 4) / 2 - 11, 23,
                           "ENVIRONMENT SAVE",
                           {"SAVE COLORS", "SAVE COLORS AS...", "SAVE KEY-BINDINGS AS..."}, 1);
  if (choice == 1) {
    int r = save_colour_file(e.colours, config.colour_file, true);
    if (r == -1) {
      message_box(with_name("\n  Could not save %s!  \n", config.colour_file), 1, true);
    } else if (r == 1) {
      message_box(with_name("\n  Colors saved in %s.  \n", config.colour_file), 1, false);
    }
    return;
  }
  if (choice != 2 && choice != 3) return;
  std::string name = file_name_entry();
  // The quit key in the entry saves nothing (not even under the default name).
  if (quit_requested()) return;
  // Saved where the tutor was started, which may be the class's directory: a student must not
  // replace the lessons or the configuration everybody reads.
  if (core::names_a_tutor_file_path(name)) {
    message_box(with_name("\n  %s is one of the tutor's own files: choose another name.  \n", name),
                1, true);
    return;
  }
  if (choice == 2) {
    if (save_colour_file(e.colours, name, false) == -1) {
      message_box(with_name("\n   Could not save %s!  \n", name), 1, true);
    } else {
      config.colour_file = name;
      message_box(with_name("\n  Colors saved in %s.  \n", name), 1, false);
    }
  } else {
    if (save_key_file(e.keys, name) == -1) {
      message_box(with_name("\n  Could not save %s!  \n", name), 1, true);
    } else {
      config.key_file = name;
      message_box(with_name("\n  Key-bindings saved in %s.  \n", name), 1, false);
    }
  }
}

// Loads colours or key bindings from a named file. Only a result of 1 counts as loaded; then the
// name is taken into the configuration, otherwise the old one stays.
void environment_load() {
  ScreenEnvironment& e = env();
  core::Configuration& config = core::configuration();
  int choice =
      pop_up_menu((e.text_lines() + 4) / 2 - 5, (e.text_columns() + 4) / 2 - 12, 25,
                  "ENVIRONMENT LOAD", {"LOAD COLORS FROM...", "LOAD KEY-BINDINGS FROM..."}, 1);
  if (choice == 0) return;
  std::string name = file_name_entry();
  if (quit_requested()) return;
  if (choice == 1) {
    if (load_colour_file(e.colours, name) == 1) {
      config.colour_file = name;
      // Repaints the screen in the new colours before the message opens, so the box appears over
      // an up-to-date picture. Key bindings change nothing visible and need no such step.
      redraw_views();
      message_box(with_name("\n  Colors loaded from %s.  \n", config.colour_file), 1, false);
    } else {
      message_box(with_name("\n  Could not load colors from %s!  \n", name), 1, true);
    }
  } else {
    if (load_key_file(e.keys, name) == 1) {
      config.key_file = name;
      message_box(with_name("\n  Key-bindings loaded from %s.  \n", name), 1, false);
    } else {
      message_box(with_name("\n  Could not load key-bindings from %s!  \n", name), 1, true);
    }
  }
}

}  // namespace dorva::screen
