// F1's topic on the rule language, end to end at 80 x 25: a student who has reached lesson 10
// finds a card for every lesson in the menu, and every line of every card comes into view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using ReferenceCards = e2e::TutorSession;
using harness::Key;

struct Card {
  std::string header;  // "CARD N TITLE"
  std::vector<std::string> lines;
};

// The course's cards as dorva-lesson built them.
std::vector<Card> course_cards() {
  std::ifstream in(std::string(DORVA_BINARY_DIR) + "/lessons/cards.txt");
  std::vector<Card> cards;
  bool open = false;
  for (std::string line; std::getline(in, line);) {
    if (!open && line.rfind("CARD ", 0) == 0) {
      cards.push_back({line, {}});
      open = true;
    } else if (line == "END-CARD") {
      open = false;
    } else if (open) {
      cards.back().lines.push_back(line);
    }
  }
  return cards;
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  const std::size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

TEST_F(ReferenceCards, EveryCardIsReachableAndReadable) {
  const std::vector<Card> cards = course_cards();
  ASSERT_EQ(cards.size(), 10u) << "one card per lesson of the course";
  fs::copy_file(fs::path(DORVA_BINARY_DIR) / "lessons" / "cards.txt", dir_ / "cards.txt");
  // Lesson 10 reached, the sample's lesson 2 problem to work under it.
  write_model("reader.dat", {"(current-lesson 10)", "(current-problem 1)",
                             "(problem-description required 3 none)", "(problems-required 1)",
                             "(problems-required 2)", "(problems-required 10 3)"});
  harness::Terminal term(launch());
  ASSERT_TRUE(term.started()) << term.error();
  ASSERT_NO_FATAL_FAILURE(restart(term, "reader"));
  ASSERT_TRUE(term.wait_for_text("LESSON 2 : FOLLOWING THE RULES")) << term.screen_text();
  term.function_key(1);
  // A menu's title is drawn before its entries: wait for the entry too.
  ASSERT_TRUE(term.wait_for_text(" HELP TOPICS ")) << term.screen_text();
  ASSERT_TRUE(term.wait_for_text("The Rule Language")) << term.screen_text();
  term.key(Key::kUp);  // the last topic
  term.enter();
  ASSERT_TRUE(term.wait_for_text(" THE RULE LANGUAGE ")) << term.screen_text();
  ASSERT_TRUE(term.wait_for_text("LESSON 10 : BACKWARDS AND FORWARDS")) << term.screen_text();

  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(cards[i].header);
    term.enter();  // the menu opens on the card shown last; the first at first
    const std::string title = " LESSON " + std::to_string(i + 1) + " : ";
    ASSERT_TRUE(term.wait_for_text(title)) << term.screen_text();
    // Line by line to the end: every line of the card is on the screen at some point.
    std::vector<bool> seen(cards[i].lines.size(), false);
    for (std::size_t step = 0; step <= cards[i].lines.size(); ++step) {
      ASSERT_TRUE(term.wait_idle());
      for (std::size_t l = 0; l < cards[i].lines.size(); ++l) {
        const std::string text = trimmed(cards[i].lines[l]);
        if (text.empty() || term.find_text(text)) seen[l] = true;
      }
      term.key(Key::kDown);
    }
    for (std::size_t l = 0; l < seen.size(); ++l) {
      EXPECT_TRUE(seen[l]) << "never shown whole: " << cards[i].lines[l] << "\n"
                           << term.screen_text();
    }
    term.escape();
    ASSERT_TRUE(term.wait_for_text(" THE RULE LANGUAGE ")) << term.screen_text();
    term.key(Key::kDown);
  }
  term.escape();
  term.wait_idle();
  EXPECT_FALSE(term.find_text(" THE RULE LANGUAGE ")) << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
}

}  // namespace
}  // namespace dorva
