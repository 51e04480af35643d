/*
 * Answers the rules' request for help on the language: it reads the cards file, parses it into
 * cards, drops those of lessons beyond the highest one found in the facts, and loops between a
 * menu of the rest and a scrolling box for the card chosen. The cards are read afresh at each call
 * and live in dv_language_help until the menu is left; the menu list and the box only point at
 * them. The screen must be open before the call, and a quit request ends the loop at its next
 * check.
 */
#include "tutor/screen/language_help.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/core/configuration.h"
#include "engine/core/fact.h"
#include "engine/core/regular_file.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"
#include "tutor/screen/boxes.h"
#include "tutor/screen/colour_table.h"
#include "tutor/screen/input_loop.h"
#include "tutor/screen/key_table.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/terminal.h"
#include "tutor/screen/view_stack.h"

namespace dorva::screen {

namespace {

// At 45 characters and two margins it makes the box at least 47 columns wide inside its frame,
// screen permitting, however short the card's lines are.
constexpr std::string_view kCardHint = "<UP>/<DOWN>/<PGUP>/<PGDN> SCROLL  <ESC> CLOSE";

// One card in a box over the screen: as many lines as fit, the rest reached by scrolling.
class CardBox final : public View, public Modal {
 public:
  CardBox(const ReferenceCard& card) : card_(card) { place(); }

  // The frame is staged before the text window that lies over it; the other way round the frame's
  // blank middle would cover the card.
  void show() override {
    draw();
    for (Window* w : {&outer_, &inner_}) {
      w->touch();
      w->stage();
    }
  }
  Window* input_window() override { return &inner_; }
  Next on_key(KeyPress key) override {
    // A page is one row less than the window, so one line stays in view across a jump. With 30
    // lines in 17 rows, page is 16 and last is 13: page down from the top asks for 16 and is held
    // to 13.
    const int page = std::max(1, inner_.rows() - 1);
    const int last = std::max(0, static_cast<int>(card_.lines.size()) - inner_.rows());
    int top = top_;
    switch (key.code) {
      case kKeyEscape:
      case kKeyEnter:
        return Next::kDone;
      case kKeyLineUp:
        --top;
        break;
      case kKeyLineDown:
        ++top;
        break;
      case kKeyPageUp:
        top -= page;
        break;
      case kKeyPageDown:
        top += page;
        break;
      case kKeyTop:
        top = 0;
        break;
      case kKeyBottom:
        top = last;
        break;
      default:
        return Next::kStay;
    }
    top = std::clamp(top, 0, last);
    // A key that moves nothing beeps, so on a card that fits whole (last is 0) each scrolling key
    // beeps.
    if (top == top_) {
      beep_terminal();
    } else {
      top_ = top;
      show();
      update_screen();
    }
    return Next::kStay;
  }
  Next on_press(const InputEvent&) override { return Next::kDone; }

 private:
  // Centred on the screen; a line of the card and its margins fit the text area's width (74
  // characters at 80 columns), its lines as many as the text area leaves.
  void place() {
    ScreenEnvironment& e = env();
    std::size_t widest = kCardHint.size() + 2;
    for (const std::string& l : card_.lines) widest = std::max(widest, l.size() + 2);
    const int columns = std::min(static_cast<int>(widest), e.text_columns());
    const int rows =
        std::max(1, std::min(static_cast<int>(card_.lines.size()), e.text_lines() - 4));
    // The 4 added to the text area is the frame's share of the screen, the 4 taken off is the
    // box's own extra rows. With 21 text lines and a card of 10, the box is 14 rows high and
    // starts at row (25 - 14) / 2 = 5.
    const int row = std::max(0, (e.text_lines() + 4 - rows - 4) / 2);
    const int column = std::max(0, (e.text_columns() + 4 - columns - 2) / 2);
    outer_ = Window(rows + 4, columns + 2, row, column);
    inner_ = Window(rows, columns, row + 1, column + 1);
    outer_.set_scrolling(false);
    inner_.set_scrolling(false);
    inner_.set_keypad(true);
  }
  void draw() {
    ScreenEnvironment& e = env();
    outer_.clear_to(e.colour(kMessageBorderColour));
    outer_.double_box(e.colour(kMessageBorderColour));
    const std::string title = " LESSON " + std::to_string(card_.lesson) + " : " + card_.title + " ";
    outer_.put_text(0, std::max(1, (outer_.cols() - static_cast<int>(title.size())) / 2), title,
                    e.colour(kMessageBorderColour));
    const int hint_column = std::max(1, (outer_.cols() - static_cast<int>(kCardHint.size())) / 2);
    outer_.put_text(outer_.rows() - 2, hint_column, kCardHint, e.colour(kHintColour));
    inner_.clear_to(e.colour(kMessageColour));
    for (int r = 0; r < inner_.rows(); ++r) {
      const std::size_t at = static_cast<std::size_t>(top_ + r);
      if (at >= card_.lines.size()) break;
      // Column 0 stays blank as the margin, which leaves cols - 1 characters; a longer line is cut
      // there and does not wrap.
      inner_.put_text(r, 1, std::string_view(card_.lines[at]).substr(0, inner_.cols() - 1),
                      e.colour(kMessageColour));
    }
    // Where the card goes on: an arrow on the frame when there is more above or below.
    if (top_ > 0) outer_.put(1, outer_.cols() - 1, 24, e.colour(kMessageBorderColour));
    if (top_ + inner_.rows() < static_cast<int>(card_.lines.size())) {
      outer_.put(outer_.rows() - 3, outer_.cols() - 1, 25, e.colour(kMessageBorderColour));
    }
  }

  // Held by reference: the card must outlive the box.
  const ReferenceCard& card_;
  Window outer_;
  Window inner_;
  // Index of the first card line shown; on_key keeps it between 0 and the last position that still
  // fills the window.
  int top_ = 0;
};

// Gives an empty text when the file cannot be opened, which parses to no cards. The unique_ptr
// calls fclose only for a file that was opened.
std::string read_cards() {
  const std::string path = core::tutor_file_path(core::lesson_folder(), "cards.txt");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(core::open_regular_file(path.c_str(), "r"),
                                                       std::fclose);
  std::string text;
  if (file) core::read_rest(file.get(), text);
  return text;
}

void show_card(const ReferenceCard& card) {
  discard_mouse_presses();
  {
    CardBox box(card);
    set_cursor(0);
    OnScreen on_screen(box);
    box.show();
    update_screen();
    // The inner block ends before show_views, so on_screen and then box are gone by the time the
    // views beneath are shown again.
    run_modal(box);
  }
  discard_mouse_presses();
  set_cursor(1);
  show_views();
}

}  // namespace

std::vector<ReferenceCard> parse_cards(std::string_view text) {
  std::vector<ReferenceCard> cards;
  bool open = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Without this a file with CR LF line ends would never match END-CARD, and its first card
    // would swallow the rest.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!open && line.rfind("CARD ", 0) == 0) {
      ReferenceCard card;
      std::size_t at = 5;
      while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        card.lesson = card.lesson * 10 + (line[at++] - '0');
      }
      // A heading without a number, or with 0, opens no card, so the lines under it are ignored up
      // to the next good heading.
      if (card.lesson == 0) continue;
      // For "CARD 12 LISTS" at stops at 7, on the blank, and the title starts at 8. For "CARD 12"
      // the min holds the start at the line's end, where substr gives an empty title and does not
      // throw.
      card.title = std::string(line.substr(std::min(line.size(), at + 1)));
      cards.push_back(std::move(card));
      open = true;
    } else if (open && line == "END-CARD") {
      open = false;
    } else if (open) {
      // While a card is open, blank lines and lines that start with "CARD " belong to its text; a
      // card without END-CARD keeps what it has at the end.
      cards.back().lines.emplace_back(line);
    }
  }
  return cards;
}

int lessons_reached() {
  int reached = 1;
  core::HashNode* relation = core::add_symbol("current-lesson");
  for (core::Fact* f = inference::next_fact(nullptr); f != nullptr; f = inference::next_fact(f)) {
    // The relation is compared by symbol pointer, not by text. Facts of another length or field
    // type are passed over, and of several matching facts the highest number wins.
    if (f->field_count == 2 && f->fields[0].type == core::kWord &&
        f->fields[0].value.symbol == relation && f->fields[1].type == core::kNumber) {
      reached = std::max(reached, static_cast<int>(f->fields[1].value.number));
    }
  }
  return reached;
}

std::string card_menu_entry(const ReferenceCard& card) {
  std::string number = std::to_string(card.lesson);
  number.resize(3, ' ');
  return "LESSON " + number + ": " + card.title;
}

double dv_language_help() {
  ScreenEnvironment& e = env();
  if (!e.open || quit_requested()) return 0.0;
  const std::vector<ReferenceCard> all = parse_cards(read_cards());
  const int reached = lessons_reached();
  // Pointers into all, which must stay unchanged while the menu runs. cards and items are filled
  // together, so entry n of the menu is cards[n - 1].
  std::vector<const ReferenceCard*> cards;
  std::vector<std::string> items;
  for (const ReferenceCard& card : all) {
    if (card.lesson > reached) continue;
    cards.push_back(&card);
    items.push_back(card_menu_entry(card));
  }
  if (cards.empty()) {
    message_box("The reference cards of the lessons (cards.txt) are not installed.", 1, true);
    return 0.0;
  }
  constexpr std::string_view kMenuTitle = " THE RULE LANGUAGE ";
  int width = static_cast<int>(kMenuTitle.size());
  for (const std::string& item : items) width = std::max(width, static_cast<int>(item.size()));
  int choice = 1;
  for (;;) {
    // The last choice goes back in as the default, so the menu reopens on the card just read.
    choice = pop_up_menu(3, 10, width, kMenuTitle, items, choice);
    if (choice <= 0 || quit_requested()) break;
    show_card(*cards[static_cast<std::size_t>(choice - 1)]);
    if (quit_requested()) break;
  }
  return 1.0;
}

}  // namespace dorva::screen
