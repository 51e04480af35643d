/*
 * Turns the bytes of a lesson source into a LessonSource tree and gathers what is wrong in a
 * Diagnostics, which sorts and removes repeats only when its lines are asked for. SourceParser
 * first cuts the bytes into numbered lines and replaces the bytes it refuses by blanks, so the
 * code after it needs to know no blank but ' '. It then finds the header and passes the index of
 * the following line to the reader for an introduction or for a lesson. Apart from a missing or
 * unusable header, an error does not stop the reading, so one pass can report many.
 */
#include "tools/lesson/lesson_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace dorva::tools {

// ---------------------------------------------------------------- diagnostics

void Diagnostics::add(const std::string& file, int line, std::string message) {
  // Files are ranked by their first finding, not by name; lines() relies on every file in list_
  // having its place here.
  if (std::find(file_order_.begin(), file_order_.end(), file) == file_order_.end()) {
    file_order_.push_back(file);
  }
  list_.push_back({file, line, std::move(message)});
}

std::vector<std::string> Diagnostics::lines() const {
  // Sorting a copy leaves the findings in the order they came, so more can be added afterwards.
  std::vector<Diagnostic> sorted = list_;
  auto file_rank = [&](const std::string& f) {
    return std::find(file_order_.begin(), file_order_.end(), f) - file_order_.begin();
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Diagnostic& a, const Diagnostic& b) {
    if (a.file != b.file) return file_rank(a.file) < file_rank(b.file);
    return a.line < b.line;
  });
  std::vector<std::string> out;
  for (const Diagnostic& d : sorted) {
    std::string line = d.file;
    if (d.line > 0) line.append(":").append(std::to_string(d.line));
    line.append(": ").append(d.message);
    // Repeats are judged on the finished text, so the same message on two lines of a file stays
    // twice.
    if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
  }
  return out;
}

// ---------------------------------------------------------------- text helpers

std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// The result is a view into what `text` points to and must not outlive it. Text of blanks alone
// gives an empty view, because the second loop stops at b.
std::string_view trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return text.substr(b, e - b);
}

namespace {

bool is_blank_line(std::string_view line) { return trim(line).empty(); }

// The first blank-separated word of `text` and the rest after it, trimmed.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  // "problem  p1 extra" gives "problem" and "p1 extra"; a single word gives an empty rest, which
  // the header readers take as the end of the line.
  text = trim(text);
  std::size_t end = text.find(' ');
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), trim(text.substr(end))};
}

std::string upper_words(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : trim(text)) {
    if (c == ' ') {
      blank = true;
      continue;
    }
    // A run of blanks is only remembered, then written as one before the next word: "adding
    // details" becomes "ADDING DETAILS" and can be compared with a menu title.
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

// Index 0 is lesson 1. The titles need capitals and single blanks because read_lesson_header
// compares them with the result of upper_words; a title written otherwise would not match.
constexpr std::array<std::string_view, 10> kMenuTitles = {
    "JUST THE FACTS",   "FOLLOWING THE RULES",    "ADDING DETAILS",   "VARIABLE INTERESTS",
    "BEING FUNCTIONAL", "HOW TO BE IN CONTROL",   "LET'S BE LOGICAL", "POWERFUL PATTERNS",
    "ADDING STRUCTURE", "BACKWARDS AND FORWARDS",
};

}  // namespace

std::size_t common_indentation(const Body& body) {
  // npos is the largest value, so the first non-blank line replaces it. Lines indented by 4, 6 and
  // 4 give 4; an empty line must be passed over, or it would pull the result to 0.
  std::size_t common = std::string::npos;
  for (const SourceLine& l : body.lines) {
    if (!is_blank_line(l.text)) common = std::min(common, indentation(l.text));
  }
  return common;
}

std::vector<SourceLine> dedent(const Body& body) { return dedent(body, common_indentation(body)); }

std::vector<SourceLine> dedent(const Body& body, std::size_t margin) {
  std::vector<SourceLine> out;
  for (const SourceLine& l : body.lines) {
    // min keeps the cut within the line's own indentation: with a margin of 4, a line indented by
    // 2 loses 2 columns and no text. Blank lines become empty but keep their place and number.
    std::string text = is_blank_line(l.text) ? std::string()
                                             : l.text.substr(std::min(margin, indentation(l.text)));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out.push_back({l.number, std::move(text)});
  }
  return out;
}

std::string_view lesson_menu_title(int number) {
  // read_lesson_header also uses this as its range check, taking an empty title to mean that there
  // is no such lesson.
  if (number < 1 || number > 10) return {};
  return kMenuTitles[static_cast<std::size_t>(number - 1)];
}

bool is_name_word(std::string_view word) {
  // The cast is needed because isalpha and isalnum are undefined for negative char values.
  // "loop-2" passes; "2-loop" and "-loop" fail on their first character.
  if (word.empty() || word.size() > 60 || !std::isalpha(static_cast<unsigned char>(word[0]))) {
    return false;
  }
  return std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

bool parse_integer(std::string_view text, int& value) {
  text = trim(text);
  // At most six characters, the sign included, keep v far below the limit of int: results run from
  // -99999 to 999999. `value` is written only on success.
  if (text.empty() || text.size() > 6) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits; without this test the loop below would let it through as 0.
  if (i == text.size()) return false;
  int v = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -v : v;
  return true;
}

// ---------------------------------------------------------------- the reader

namespace {

// Reads one source only: read() appends to lines_ and does not clear it, so each source needs its
// own parser. The lines do not change after split_lines, which lets the readers hold references
// and views into them.
class SourceParser {
 public:
  SourceParser(const std::string& file, Diagnostics& d) : file_(file), d_(d) {}

  LessonSource read(std::string_view bytes) {
    split_lines(bytes);
    LessonSource lesson;
    lesson.file = file_;
    std::size_t i = 0;
    for (; i < lines_.size(); ++i) {
      if (!is_blank_line(lines_[i].text) && !is_comment(lines_[i].text)) break;
    }
    if (i == lines_.size()) {
      d_.add(file_, 0, "the file holds neither an introduction nor a lesson");
      return lesson;
    }
    const SourceLine& header = lines_[i];
    // Set before the header is judged, so a lesson whose header is refused still knows where it
    // stood; has_header stays false in that case.
    lesson.line = header.number;
    if (indentation(header.text) != 0) {
      error(header, "expected \"introduction\" or \"lesson N: TITLE\" at the left margin");
      return lesson;
    }
    if (trim(header.text) == "introduction") {
      lesson.introduction = true;
      lesson.has_header = true;
      read_introduction(i + 1, lesson);
      return lesson;
    }
    if (!read_lesson_header(header, lesson)) return lesson;
    lesson.has_header = true;
    read_lesson_body(i + 1, lesson);
    return lesson;
  }

 private:
  void error(const SourceLine& line, std::string message) {
    d_.add(file_, line.number, std::move(message));
  }
  static bool is_comment(std::string_view line) {
    std::string_view t = trim(line);
    return !t.empty() && t[0] == ';';
  }

  void split_lines(std::string_view bytes) {
    int number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\n', start);
      // The last line may lack its '\n'. A '\n' at the very end starts no further line, because
      // start then equals the size and the loop ends.
      if (end == std::string_view::npos) end = bytes.size();
      std::string_view raw = bytes.substr(start, end - start);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      SourceLine line{++number, std::string(raw)};
      bool reported = false;
      for (char& c : line.text) {
        const auto u = static_cast<unsigned char>(c);
        // Each refused byte becomes exactly one blank, so the columns stay as they were and a tab
        // counts as one column of indentation. Only the first on a line is reported.
        if (u >= 32 && u <= 126) continue;
        if (!reported) {
          char code[8];
          std::snprintf(code, sizeof code, "0x%02X", u);
          error(line, u == '\t' ? "a tab: indent with blanks"
                                : std::string("a byte that is not printable ASCII (") + code +
                                      "); lesson files hold plain ASCII text");
          reported = true;
        }
        c = ' ';
      }
      lines_.push_back(std::move(line));
      start = end + 1;
    }
  }

  bool read_lesson_header(const SourceLine& header, LessonSource& lesson) {
    auto [keyword, rest] = split_word(header.text);
    std::size_t colon = rest.find(':');
    int number = 0;
    if (keyword != "lesson" || colon == std::string_view::npos ||
        !parse_integer(rest.substr(0, colon), number)) {
      error(header, "expected \"introduction\" or \"lesson N: TITLE\"");
      return false;
    }
    if (lesson_menu_title(number).empty()) {
      error(header, "the tutor has lessons 1 to 10, not " + std::to_string(number));
      return false;
    }
    lesson.number = number;
    const std::string title = upper_words(rest.substr(colon + 1));
    // A wrong title is reported, but the number is good by now, so the result is still true and
    // the body gets read and checked as well.
    if (title != lesson_menu_title(number)) {
      error(header, "the lesson menu calls lesson " + std::to_string(number) + " \"" +
                        std::string(lesson_menu_title(number)) + "\", not \"" + title + "\"");
    }
    return true;
  }

  void read_introduction(std::size_t i, LessonSource& lesson) {
    // Blank lines wait here until more text follows. A line at the margin drops those waiting, and
    // those left at the end of the file are never added.
    std::vector<SourceLine> blanks;
    for (; i < lines_.size(); ++i) {
      const SourceLine& l = lines_[i];
      if (is_blank_line(l.text)) {
        blanks.push_back(l);
        continue;
      }
      if (indentation(l.text) == 0) {
        if (!is_comment(l.text)) error(l, "the introduction's text is indented under it");
        blanks.clear();
        continue;
      }
      lesson.text.lines.insert(lesson.text.lines.end(), blanks.begin(), blanks.end());
      blanks.clear();
      lesson.text.lines.push_back(l);
    }
  }

  void read_lesson_body(std::size_t i, LessonSource& lesson) {
    // Points into lesson.problems and is set anew after each push_back, which may move the
    // elements. `item` points into the current problem's items in the same way, and close_item
    // clears it before another is added.
    ProblemSource* problem = nullptr;
    bool in_summary = false;  // the indented lines are the summary's
    Item* item = nullptr;
    // 0 means not known yet. Lines that get as far as the items have an indent of at least 1, and
    // the first of them in a problem, even a comment, sets the column for all its items.
    std::size_t item_indent = 0;
    std::vector<SourceLine> blanks;  // blank lines belong to a body only when more follows
    auto close_item = [&] {
      item = nullptr;
      blanks.clear();
    };
    for (; i < lines_.size(); ++i) {
      const SourceLine& l = lines_[i];
      if (is_blank_line(l.text)) {
        blanks.push_back(l);
        continue;
      }
      const std::size_t indent = indentation(l.text);
      if (indent == 0) {
        close_item();
        // A comment at the margin ends the open item but leaves in_summary and `problem` as they
        // are, so a summary card or a list of items can go on after it.
        if (is_comment(l.text)) continue;
        in_summary = false;
        auto [keyword, rest] = split_word(l.text);
        if (keyword == "summary") {
          if (lesson.summary_line) {
            error(l, "a second summary for the lesson");
          } else if (!rest.empty()) {
            error(l, "expected \"summary\" alone on its line, its card indented under it");
          } else {
            lesson.summary_line = l.number;
            in_summary = true;
            problem = nullptr;
          }
        } else if (keyword == "problem") {
          lesson.problems.push_back(read_problem_header(l, rest));
          problem = &lesson.problems.back();
          item_indent = 0;
        } else if (keyword == "window") {
          if (problem) {
            error(l,
                  "the lesson's window size comes before its first problem; a problem's own "
                  "is indented under it");
          } else if (lesson.window_line) {
            error(l, "a second window size for the lesson");
          } else {
            lesson.window_line = l.number;
            if (!parse_integer(rest, lesson.window)) {
              error(l, "expected \"window N\" with a whole number");
              lesson.window = 0;
            }
          }
        } else {
          error(l, "expected \"problem NAME\", \"window N\" or \"summary\", found \"" +
                       std::string(keyword) + "\"");
        }
        continue;
      }
      if (in_summary) {
        lesson.summary.lines.insert(lesson.summary.lines.end(), blanks.begin(), blanks.end());
        blanks.clear();
        lesson.summary.lines.push_back(l);
        continue;
      }
      if (!problem) {
        error(l, "this line is indented, but no problem begins above it");
        continue;
      }
      if (item_indent == 0) item_indent = indent;
      if (indent < item_indent) {
        error(l, "this line is indented less than the items of its problem");
        continue;
      }
      // Deeper lines are taken before comments are looked for, so a line that starts with ';'
      // inside a body is kept as part of it.
      if (indent > item_indent) {
        if (!item) {
          error(l, "this line is indented under nothing that takes a body");
          continue;
        }
        item->body.lines.insert(item->body.lines.end(), blanks.begin(), blanks.end());
        blanks.clear();
        item->body.lines.push_back(l);
        continue;
      }
      blanks.clear();
      // This comes before close_item, so a comment in the items' column leaves the item above
      // open, and deeper lines after it still join that item's body.
      if (is_comment(l.text)) continue;
      close_item();
      auto [keyword, rest] = split_word(l.text);
      Item next;
      next.line = l.number;
      next.head = std::string(rest);
      if (keyword == "text") {
        next.kind = ItemKind::kText;
      } else if (keyword == "answer") {
        next.kind = ItemKind::kAnswer;
      } else if (keyword == "error") {
        next.kind = ItemKind::kError;
      } else if (keyword == "window") {
        next.kind = ItemKind::kWindow;
      } else if (keyword == "keep") {
        next.kind = ItemKind::kKeep;
      } else if (keyword == "run") {
        next.kind = ItemKind::kRun;
      } else {
        error(l, "expected text, answer, error, window, keep or run, found \"" +
                     std::string(keyword) + "\"");
        continue;
      }
      problem->items.push_back(std::move(next));
      Item& added = problem->items.back();
      // For `window` and `keep` the head is the whole content; leaving `item` null makes a deeper
      // line under them an error.
      const bool takes_body = added.kind == ItemKind::kText || added.kind == ItemKind::kAnswer ||
                              added.kind == ItemKind::kError || added.kind == ItemKind::kRun;
      item = takes_body ? &added : nullptr;
    }
    close_item();
  }

  ProblemSource read_problem_header(const SourceLine& l, std::string_view rest) {
    ProblemSource p;
    p.line = l.number;
    auto [name, kind] = split_word(rest);
    p.name = std::string(name);
    if (!is_name_word(name)) {
      error(l, "expected \"problem NAME\", NAME a word of letters, digits and hyphens, found \"" +
                   std::string(name) + "\"");
    }
    // After the name: a kind (predict, debug, compose), "extra WEAKNESS" or "required", in
    // either order.
    std::string_view rest_of_line = kind;
    // Each turn takes at least one word off the front or leaves the loop, so it ends. "problem p1
    // extra loops predict" gives the weakness "loops", then the kind "predict". "required" stores
    // nothing, as a problem counts as required unless `extra` is set.
    while (!rest_of_line.empty()) {
      auto [word, after] = split_word(rest_of_line);
      if (word == "predict" || word == "debug" || word == "compose") {
        if (!p.kind.empty())
          error(l, "a problem has one kind, not both " + p.kind + " and " + std::string(word));
        p.kind = std::string(word);
        rest_of_line = after;
        continue;
      }
      if (word == "required") {
        rest_of_line = after;
        continue;
      }
      if (word == "extra") {
        auto [weakness, more] = split_word(after);
        p.extra = true;
        p.weakness = std::string(weakness);
        if (!is_name_word(weakness) || weakness == "predict" || weakness == "debug" ||
            weakness == "compose") {
          error(l,
                "an extra problem names the weakness it trains: \"problem NAME extra WEAKNESS\"");
        }
        rest_of_line = more;
        continue;
      }
      error(l,
            "expected predict, debug, compose, \"required\" or \"extra WEAKNESS\" after the "
            "problem's name, found \"" +
                std::string(rest_of_line) + "\"");
      // One unknown word ends the reading of the line, since the message already quotes all that
      // is left. The problem is still returned, so its items get read.
      break;
    }
    return p;
  }

  const std::string& file_;
  Diagnostics& d_;
  std::vector<SourceLine> lines_;
};

}  // namespace

LessonSource read_lesson_source(const std::string& file, std::string_view bytes,
                                Diagnostics& diagnostics) {
  // The parser keeps references to both arguments but lives only within this statement; the
  // returned structure owns copies of its text.
  return SourceParser(file, diagnostics).read(bytes);
}

}  // namespace dorva::tools
