#include "tutor/screen/menus.h"

#include <cstdio>
#include <functional>
#include <initializer_list>

#include "engine/core/configuration.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/tutor_windows.h"

namespace dorva::screen {

namespace {

// Puts the windows of an open box back on the screen, bottom first.
void show_again(std::initializer_list<Window*> windows) {
  for (Window* w : windows) {
    w->touch();
    w->stage();
  }
  update_screen();
}

// Waits for the next event of a modal box; quit signals are obeyed. A resize repaints the
// whole screen, so the box is then shown again with `redraw`. While the terminal is too small
// to show anything, keys and presses are refused (a beep) rather than acted on unseen.
InputEvent next_event(Window& w, const std::function<void()>& redraw) {
  for (;;) {
    InputEvent ev = read_input(w, -1);
    if (ev.kind == InputKind::kQuitSignal) act_on_quit_signal();
    if (ev.kind == InputKind::kResize) {
      handle_resize();
      if (!env().too_small) redraw();
      continue;
    }
    if (env().too_small && (ev.kind == InputKind::kKey || ev.kind == InputKind::kMouse)) {
      beep_terminal();
      continue;
    }
    if (ev.kind != InputKind::kNone) return ev;
  }
}

void close_box() {
  discard_mouse_presses();
  set_cursor(1);
  refresh_all_windows();
}

// The message with its one %s replaced by the file name.
std::string with_name(std::string_view format, const std::string& name) {
  std::string out(format);
  if (std::size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

std::string file_name_entry() {
  ScreenEnvironment& e = env();
  return text_entry((e.text_lines() + 4) / 2 - 3, (e.text_columns() + 4) / 2 - 38, 77, "ERROR",
                    "Enter File Name :");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pop-up menu

int pop_up_menu(int row, int column, int width, std::string_view title,
                const std::vector<std::string>& items, int default_item) {
  ScreenEnvironment& e = env();
  if (!e.open) return 0;
  discard_mouse_presses();
  std::optional<MenuLayout> layout = layout_pop_up_menu(
      row, column, width, title, items, default_item, e.hints, e.text_lines(), e.text_columns());
  if (!layout) return 0;
  const MenuLayout& m = *layout;
  const int count = static_cast<int>(items.size());
  Window outer(m.outer_rows, m.outer_columns, m.row, m.column);
  outer.set_scrolling(false);
  outer.clear_to(e.colour(kMenuColour));
  outer.double_box(e.colour(kMenuBorderColour));
  outer.put_text(m.select_hint_row, m.select_hint_column, e.hints.select, e.colour(kHintColour));
  outer.put_text(m.cancel_hint_row, m.cancel_hint_column, e.hints.cancel, e.colour(kHintColour));
  Window inner(m.inner_rows, m.inner_columns, m.row + 1, m.column + 1);
  inner.set_keypad(true);
  inner.set_scrolling(false);
  inner.clear_to(e.colour(kMenuColour));
  inner.put_text(0, m.title_column, title, e.colour(kMenuColour));
  for (int k = 1; k <= count; ++k) {
    inner.put_text(k + 1, m.item_columns[static_cast<std::size_t>(k - 1)],
                   items[static_cast<std::size_t>(k - 1)], e.colour(kMenuColour));
  }
  int current = m.default_item;
  auto highlight = [&](int item, int colour) {
    inner.recolour(item + 1, 0, m.inner_columns, e.colour(colour));
  };
  highlight(current, kMenuSelectionColour);
  set_cursor(0);
  outer.stage();
  inner.stage();
  update_screen();
  report_motion(e.mouse_present);
  // The item under a screen cell: item k fills inner row k + 1; 0 off the items. Pointer
  // confinement does not exist on a terminal, so a press elsewhere must not count.
  auto item_at = [&](int screen_row, int screen_column) {
    const int k = screen_row - m.row - 2;
    const int x = screen_column - m.column - 1;
    return k >= 1 && k <= count && x >= 0 && x < m.inner_columns ? k : 0;
  };
  auto move_to = [&](int item) {
    if (item == current || item == 0) return;
    highlight(current, kMenuColour);
    current = item;
    highlight(current, kMenuSelectionColour);
    inner.refresh();
  };
  const auto redraw = [&] { show_again({&outer, &inner}); };
  int result = -1;
  while (result < 0) {
    InputEvent ev = next_event(inner, redraw);
    switch (ev.kind) {
      case InputKind::kKey: {
        int code = translate(ev.code);
        if (code == kKeyEnter)
          result = current;
        else if (code == kKeyEscape)
          result = 0;
        else if (code == kKeyLineUp)
          move_to(menu_step(current, count, true));
        else if (code == kKeyLineDown)
          move_to(menu_step(current, count, false));
        break;
      }
      case InputKind::kMouse:
        if (ev.button == 1) {
          result = 0;
        } else if (int item = item_at(ev.row, ev.column); item != 0) {
          // The press may come without the motion that would have moved the highlight.
          move_to(item);
          result = current;
        }
        break;
      case InputKind::kMotion:
        move_to(item_at(ev.row, ev.column));
        break;
      default:
        break;
    }
  }
  report_motion(false);
  inner.reset();
  outer.reset();
  close_box();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Text entry

std::string text_entry(int row, int column, int max_length, std::string_view default_text,
                       std::string_view prompt) {
  ScreenEnvironment& e = env();
  if (!e.open) return std::string(default_text);
  std::optional<TextEntryLayout> layout =
      layout_text_entry(row, column, max_length, prompt, e.text_lines(), e.text_columns());
  if (!layout) return std::string(default_text);
  const TextEntryLayout& t = *layout;
  AttrWord prompt_colour = e.colour(kTextPromptColour);
  Window box(t.box_rows, t.box_columns, t.row, t.column);
  box.set_scrolling(false);
  box.clear_to(prompt_colour);
  box.double_box(e.colour(kTextBorderColour));
  for (std::size_t i = 0; i < t.prompt_lines.size(); ++i) {
    box.put_text(1 + static_cast<int>(i), 1, t.prompt_lines[i], prompt_colour);
  }
  Window field(1, t.field_length, t.row + t.field_row, t.column + t.field_column);
  field.set_keypad(true);
  field.set_scrolling(false);
  field.clear_to(e.colour(kTextFieldColour));
  box.stage();
  field.stage();
  update_screen();
  const AttrWord error_colour = static_cast<AttrWord>((prompt_colour & 0x7000) | attr_word(4, 0));
  TextEntryField entry(t.field_length, std::string(default_text));
  const auto redraw = [&] { show_again({&box, &field}); };
  for (bool done = false; !done;) {
    InputEvent ev = next_event(field, redraw);
    if (ev.kind != InputKind::kKey) continue;
    TextEntryStep step = entry.feed(ev.code);
    if (step.clear_error) {
      box.put_text(t.error_row, 1, std::string(static_cast<std::size_t>(t.inner_width), ' '),
                   prompt_colour);
      box.stage();
    }
    switch (step.action) {
      case TextEntryStep::Action::kEcho:
        field.put(static_cast<unsigned char>(step.echoed));
        break;
      case TextEntryStep::Action::kErase: {
        int x = field.cursor_x();
        if (x > 0) {
          field.move(0, x - 1);
          field.put(' ');
          field.move(0, x - 1);
        }
        break;
      }
      case TextEntryStep::Action::kError:
        beep_terminal();
        box.put_text(t.error_row, 1, step.error, error_colour);
        box.stage();
        break;
      case TextEntryStep::Action::kDone:
        done = true;
        break;
    }
    field.stage();
    update_screen();
  }
  field.reset();
  box.reset();
  close_box();
  return entry.result();
}

// ---------------------------------------------------------------------------------------------
// Message box

void message_box(std::string_view text, int justification, bool beep) {
  ScreenEnvironment& e = env();
  if (!e.open) return;
  discard_mouse_presses();
  std::optional<MessageBoxLayout> layout =
      layout_message_box(text, justification, e.hints, e.text_lines(), e.text_columns());
  if (!layout) return;
  const MessageBoxLayout& m = *layout;
  Window outer(m.outer_rows, m.outer_columns, m.row, m.column);
  outer.set_scrolling(false);
  outer.clear_to(e.colour(kMessageBorderColour));
  outer.double_box(e.colour(kMessageBorderColour));
  outer.put_text(m.hint_row, m.hint_column, e.hints.cancel, e.colour(kHintColour));
  Window inner(m.inner_rows, m.inner_columns, m.row + 1, m.column + 1);
  inner.set_scrolling(false);
  inner.set_keypad(true);
  inner.clear_to(e.colour(kMessageColour));
  for (std::size_t i = 0; i < m.lines.size(); ++i) {
    inner.put_text(static_cast<int>(i), m.lines[i].column, m.lines[i].text,
                   e.colour(kMessageColour));
  }
  set_cursor(0);
  outer.stage();
  inner.stage();
  update_screen();
  if (beep) beep_terminal();
  const auto redraw = [&] { show_again({&outer, &inner}); };
  for (;;) {
    InputEvent ev = next_event(inner, redraw);
    if (ev.kind == InputKind::kMouse) break;
    if (ev.kind == InputKind::kKey && translate(ev.code) == kKeyEscape) break;
  }
  inner.reset();
  outer.reset();
  close_box();
}

// ---------------------------------------------------------------------------------------------
// Colour set-up

namespace {

constexpr AttrWord kMenuGrey = attr_word(0, 7);
constexpr AttrWord kWhiteOnGrey = attr_word(15, 7);
constexpr AttrWord kBlueOnGrey = attr_word(1, 7);
constexpr AttrWord kWhiteOnRed = attr_word(15, 4);
constexpr AttrWord kBrown = attr_word(0, 6);
constexpr AttrWord kWhiteOnBrown = attr_word(15, 6);
constexpr AttrWord kYellowOnBrown = attr_word(14, 6);
constexpr AttrWord kYellowOnGrey = attr_word(14, 7);

Window key_help_window(int row, int column, std::initializer_list<std::string_view> lines) {
  Window w(5, 28, row, column);
  w.set_scrolling(false);
  w.clear_to(kBrown);
  w.single_box(kWhiteOnBrown);
  w.put(0, 0, 195, kWhiteOnBrown);
  w.put(0, 27, 180, kWhiteOnBrown);
  int r = 1;
  for (std::string_view l : lines) w.put_text(r++, 1, l, kYellowOnBrown);
  return w;
}

void draw_item_row(Window& list, int i, bool selected) {
  std::string_view name = kColourItemNames[static_cast<std::size_t>(i)];
  AttrWord a = selected ? kWhiteOnRed : kBlueOnGrey;
  list.put_text(i, 0, std::string(26, ' '), a);
  list.put_text(i, 13 - static_cast<int>(name.size()) / 2, name, a);
}

// The grid for item t, over the menu that `show_menu` puts back; true when the item's word
// changed.
bool colour_grid(int t, int a, int b, const std::function<void()>& show_menu) {
  ScreenEnvironment& e = env();
  Window frame(18, 26, a - 11, b - 13);
  frame.set_scrolling(false);
  frame.clear_to(kMenuGrey);
  frame.single_box(kYellowOnGrey);
  Window cells(16, 24, a - 10, b - 12);
  cells.set_keypad(true);
  cells.set_scrolling(false);
  for (int f = 0; f < 16; ++f) {
    for (int g = 0; g < 8; ++g) cells.put_text(f, 3 * g, " X ", attr_word(f, g));
  }
  Window help =
      key_help_window(a + 8, b - 14, {"<CRT> Set Color for Item  ", "<ESC> Select Another Item "});
  uint16_t& word = e.colours.words[static_cast<std::size_t>(t)];
  CgaColour c = decode_attribute(word);
  int f = c.foreground, g = c.background;
  auto mark = [&](bool on) {
    cells.put(f, 3 * g + 1, 'X', attr_word(f, g, on));
    cells.move(f, 3 * g + 1);
  };
  set_cursor(2);
  mark(true);
  frame.stage();
  cells.stage();
  help.stage();
  update_screen();
  const auto redraw = [&] {
    show_menu();
    show_again({&frame, &cells, &help});
  };
  bool changed = false;
  for (bool done = false; !done;) {
    InputEvent ev = next_event(cells, redraw);
    if (ev.kind != InputKind::kKey) continue;
    int code = translate(ev.code);
    int df = 0, dg = 0;
    switch (code) {
      case kKeyLeft:
        dg = -1;
        break;
      case kKeyRight:
        dg = 1;
        break;
      case kKeyLineUp:
        df = -1;
        break;
      case kKeyLineDown:
        df = 1;
        break;
      case kKeyPageUp:
        dg = 1;
        df = -1;
        break;
      case kKeyPageDown:
        dg = 1;
        df = 1;
        break;
      case kKeyTop:
        dg = -1;
        df = -1;
        break;
      case kKeyBottom:
        dg = -1;
        df = 1;
        break;
      case kKeyEnter: {
        uint16_t chosen = make_attribute(f, g);
        changed = chosen != word;
        word = chosen;
        done = true;
        break;
      }
      case kKeyEscape:
        done = true;
        break;
      default:
        break;
    }
    if (df || dg) {
      mark(false);
      f = (f + df + 16) % 16;
      g = (g + dg + 8) % 8;
      mark(true);
      cells.refresh();
    }
  }
  set_cursor(1);
  return changed;
}

}  // namespace

void colour_set_up() {
  ScreenEnvironment& e = env();
  if (!e.open) return;
  const int a = (e.text_lines() + 4) / 2;
  const int b = (e.text_columns() + 4) / 2;
  Window menu(21, 28, a - 12, b - 14);
  menu.set_scrolling(false);
  menu.clear_to(kMenuGrey);
  menu.single_box(kWhiteOnGrey);
  constexpr std::string_view kColourTitle = "Color SetUp Menu";
  int col = 14 - static_cast<int>(kColourTitle.size()) / 2;
  int letter = 0;
  for (char ch : kColourTitle) {
    if (ch == ' ') {
      menu.put(0, col++, ' ', attr_word(0, 0));
      continue;
    }
    ++letter;
    menu.put(0, col++, static_cast<unsigned char>(ch), attr_word((letter | 8) & 15, 0));
  }
  Window list(19, 26, a - 11, b - 13);
  list.set_keypad(true);
  list.set_scrolling(false);
  list.clear_to(kBlueOnGrey);
  int selected = 0;
  for (int i = 0; i < kColourItemCount; ++i) draw_item_row(list, i, i == selected);
  Window help = key_help_window(
      a + 8, b - 14,
      {"<CRT> Pick Color for Item ", "<ESC> Quit and Display    ", " <D>  Display Defaults    "});
  const std::function<void()> show = [&] { show_again({&menu, &list, &help}); };
  set_cursor(0);
  show();
  bool redraw = false;
  for (bool done = false; !done;) {
    InputEvent ev = next_event(list, show);
    if (ev.kind != InputKind::kKey) continue;
    int code = translate(ev.code);
    if (code == kKeyLineUp || code == kKeyLineDown) {
      draw_item_row(list, selected, false);
      selected = code == kKeyLineUp ? (selected + kColourItemCount - 1) % kColourItemCount
                                    : (selected + 1) % kColourItemCount;
      draw_item_row(list, selected, true);
      list.refresh();
    } else if (code == kKeyEnter) {
      if (colour_grid(selected, a, b, show) && selected <= 9) redraw = true;
      set_cursor(0);
      show();
    } else if (code == 'D' || code == 'd') {
      if (e.colours.restore_defaults()) {
        redraw = true;
        done = true;
      }
    } else if (code == kKeyEscape) {
      done = true;
    }
  }
  help.reset();
  list.reset();
  menu.reset();
  close_box();
  if (redraw) redraw_whole_screen();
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
  } else if (choice == 2) {
    std::string name = file_name_entry();
    if (save_colour_file(e.colours, name, false) == -1) {
      message_box(with_name("\n   Could not save %s!  \n", name), 1, true);
    } else {
      config.colour_file = name;
      message_box(with_name("\n  Colors saved in %s.  \n", name), 1, false);
    }
  } else if (choice == 3) {
    std::string name = file_name_entry();
    if (save_key_file(e.keys, name) == -1) {
      message_box(with_name("\n  Could not save %s!  \n", name), 1, true);
    } else {
      config.key_file = name;
      message_box(with_name("\n  Key-bindings saved in %s.  \n", name), 1, false);
    }
  }
}

void environment_load() {
  ScreenEnvironment& e = env();
  core::Configuration& config = core::configuration();
  int choice =
      pop_up_menu((e.text_lines() + 4) / 2 - 5, (e.text_columns() + 4) / 2 - 12, 25,
                  "ENVIRONMENT LOAD", {"LOAD COLORS FROM...", "LOAD KEY-BINDINGS FROM..."}, 1);
  if (choice == 0) return;
  std::string name = file_name_entry();
  if (choice == 1) {
    if (load_colour_file(e.colours, name) == 1) {
      config.colour_file = name;
      redraw_whole_screen();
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
