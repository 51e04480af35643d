// F1's topic on the rule language: a menu with one entry per lesson the student has reached,
// each opening the reference card of what that lesson taught in a scrolling box.
//
// The cards are written in the lesson sources (a `summary` per lesson) and built by
// dorva-lesson into cards.txt beside the other lesson files:
//
//   CARD N TITLE        the card of lesson N, TITLE as the lesson menu names it
//   ...                 its lines, as shown
//   END-CARD
//
// A lesson is reached when the student's current lesson is that one or a later one; before any
// lesson (a new student) the first is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorva::screen {

struct ReferenceCard {
  int lesson = 0;
  std::string title;
  std::vector<std::string> lines;
};

// The cards of a cards.txt text, in file order; lines outside a card are ignored.
std::vector<ReferenceCard> parse_cards(std::string_view text);

// The highest lesson of a (current-lesson N) fact in working memory, or 1.
int lessons_reached();

// The menu entry of a card: "LESSON 4  : VARIABLE INTERESTS", as the lesson menu writes it.
std::string card_menu_entry(const ReferenceCard& card);

// "language-help" (letter f): the menu of the cards reached, and the card chosen, until the
// menu is left; 1, or 0 when there is no screen or no card to show (said in a message box).
double dv_language_help();

}  // namespace dorva::screen
