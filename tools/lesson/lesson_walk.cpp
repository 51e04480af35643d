/*
 * Turns a problem into a walk: the steps of typing its answer and waiting for the tutor's texts,
 * with each statement as typed kept beside them. One walk follows the author's answer, with or
 * without the foreseen errors; another varies whatever the problem lets the student vary. Both
 * open with the problem's texts, then type statement by statement, and end by waiting for the
 * finish. walk_program puts the typed statements back into the answer program, pairing them by
 * place, so a walk must hold one text per level, in typing order.
 */
#include "tools/lesson/lesson_walk.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/lesson/lesson_tokens.h"

namespace dorva::tools {

namespace {

// Empty when the entry is absent or has only blank lines; opening then adds no wait for it.
std::string first_line(const Problem& p, const std::string& entry) {
  for (const LessonText& t : p.texts) {
    if (t.entry != entry) continue;
    for (const std::string& line : t.lines) {
      if (!trim(line).empty()) return std::string(trim(line));
    }
  }
  return {};
}

// The tutor holds a text at one window of lines: on the smallest screen (80x25) 20 lines for the
// first text of a problem, 19 for a second one below it (a blank line parts them). The ENTER
// after a longer one first shows the rest, and a second ENTER goes on.
constexpr std::size_t kFirstHeldLines = 20;
constexpr std::size_t kSecondHeldLines = 19;

const LessonText* text_of(const Problem& p, const std::string& entry) {
  for (const LessonText& t : p.texts) {
    if (t.entry == entry) return &t;
  }
  return nullptr;
}

std::string last_line(const LessonText& t) {
  for (auto line = t.lines.rbegin(); line != t.lines.rend(); ++line) {
    if (!trim(*line).empty()) return std::string(trim(*line));
  }
  return {};
}

// A negative order matches any order, and the first match in the list wins. The pointer leads into
// the problem, which must outlive it.
const TextUse* use_of(const Problem& p, int level, TextMode mode, int order = -1) {
  for (const TextUse& u : p.text_uses) {
    if (u.level == level && u.mode == mode && (order < 0 || u.order == order)) return &u;
  }
  return nullptr;
}

// The texts before the first statement, then the Enter that begins the answer.
void opening(const Problem& p, Walk& walk) {
  auto wait_for = [&](const TextUse* u) {
    if (!u) return;
    std::string line = first_line(p, u->entry);
    if (!line.empty()) walk.steps.push_back({WalkStep::kWaitForText, line, {}});
  };
  // The ENTER after a held text; for one longer than the window, the ENTER that shows its
  // rest first, and the wait for its last line.
  auto enter_after = [&](const TextUse* u, std::size_t fits) {
    // With a window of 20 lines, a text of 20 takes one ENTER; one of 21 takes an ENTER, a wait
    // for its last line and a second ENTER. Without a text there is still one ENTER.
    const LessonText* t = u ? text_of(p, u->entry) : nullptr;
    walk.steps.push_back({WalkStep::kEnter, {}, {}});
    if (t && t->lines.size() > fits) {
      walk.steps.push_back({WalkStep::kWaitForText, last_line(*t), {}});
      walk.steps.push_back({WalkStep::kEnter, {}, {}});
    }
  };
  // Needs at least one level; both callers return before this when there is none.
  const int first = p.levels.front().id;
  const TextUse* last_held = nullptr;
  std::size_t last_fits = kFirstHeldLines;
  // Order 1 marks the first of a pair of held texts, which is passed before the one of order 2 is
  // awaited. A single held text has order 0.
  if (const TextUse* one = use_of(p, first, TextMode::kHold, 1)) {
    wait_for(one);
    enter_after(one, kFirstHeldLines);
    last_held = use_of(p, first, TextMode::kHold, 2);
    last_fits = kSecondHeldLines;
    wait_for(last_held);
  } else {
    last_held = use_of(p, first, TextMode::kHold, 0);
    wait_for(last_held);
  }
  const TextUse* scrolled = use_of(p, first, TextMode::kScroll);
  wait_for(scrolled);
  // After a scrolled text just one ENTER is walked, however long the held text was.
  if (scrolled) last_held = nullptr;
  enter_after(last_held, last_fits);
  walk.steps.push_back({WalkStep::kWaitForAnswer, {}, {}});
}

// A level's text with its tokens replaced by `texts`, and where each token then begins.
std::string typed_text(const Level& level, const std::vector<std::string>& texts,
                       std::vector<std::size_t>* starts = nullptr) {
  std::string out;
  std::size_t at = 0;
  // Characters between tokens are copied unchanged, so the tokens must be in text order, with one
  // replacement each. If ?x becomes ?x2 in "(read ?x)", the closing parenthesis begins at 9, not
  // 8, which is why the starts are measured in the new text.
  for (std::size_t i = 0; i < level.tokens.size(); ++i) {
    const Token& t = level.tokens[i];
    out += level.text.substr(at, t.start - at);
    if (starts) starts->push_back(out.size());
    out += texts[i];
    at = t.end;
  }
  return out + level.text.substr(at);
}

// The wildcard tokens stand for whatever the student types, so a sample takes their place; other
// tokens stay as written. The result has one entry per token, as typed_text needs.
std::vector<std::string> sample_tokens(const Level& level) {
  std::vector<std::string> texts;
  for (const Token& t : level.tokens) {
    if (t.text == "*literal*") {
      texts.emplace_back(kSampleLiteral);
    } else if (t.text == "*string*") {
      texts.emplace_back(kSampleString);
    } else if (t.text == "*number*") {
      texts.emplace_back(kSampleNumber);
    } else {
      texts.push_back(t.text);
    }
  }
  return texts;
}

// The first line the answer's run prints, as the tutor's report shows it; empty for none.
std::string first_printed(const Problem& p) {
  if (!p.run) return {};
  for (const std::string& line : p.run->prints) {
    if (!trim(line).empty()) return std::string(trim(line));
  }
  return {};
}

void type(Walk& walk, std::string text) {
  // Empty text adds no step, so callers may pass a stretch with nothing left to type.
  if (!text.empty()) walk.steps.push_back({WalkStep::kType, std::move(text), {}});
}

// A level without a prompt text adds nothing, and the next statement follows at once.
void level_end(const Problem& p, const Level& level, Walk& walk) {
  if (const TextUse* prompt = use_of(p, level.id, TextMode::kPrompt)) {
    walk.steps.push_back({WalkStep::kWaitForText, first_line(p, prompt->entry), {}});
    walk.steps.push_back({WalkStep::kEnter, {}, {}});
  }
}

}  // namespace

Walk author_walk(const Problem& p, ForeseenErrors foreseen) {
  Walk walk;
  walk.description = foreseen == ForeseenErrors::kTyped
                         ? "the author's answer, with every foreseen error"
                         : "the author's answer";
  // A problem without levels gives a walk with a description and no steps at all.
  if (p.levels.empty()) return walk;
  opening(p, walk);
  std::map<std::pair<int, int>, int> errors_at;
  for (const Level& level : p.levels) {
    std::vector<std::size_t> starts;
    const std::string text = typed_text(level, sample_tokens(level), &starts);
    std::vector<const Foreseen*> errors;
    for (const Foreseen& e : p.errors) {
      if (e.level == level.id && foreseen == ForeseenErrors::kTyped) errors.push_back(&e);
    }
    // The text is typed from left to right, so errors must come by position; a negative position
    // counts as 0. The stable sort keeps errors at the same token in their source order.
    std::stable_sort(errors.begin(), errors.end(), [](const Foreseen* a, const Foreseen* b) {
      return std::max(a->position, 0) < std::max(b->position, 0);
    });
    // How much of the right text has been typed so far; wrong entries do not count.
    std::size_t typed = 0;
    for (const Foreseen* e : errors) {
      const std::size_t position = static_cast<std::size_t>(std::max(e->position, 0));
      // Types the right text up to the token about to be got wrong: for ?x in "(read ?x)" that is
      // "(read ". A second error at the same token has nothing to type first. The position must be
      // that of a token of this level.
      type(walk, text.substr(typed, starts[position] - typed));
      typed = starts[position];
      std::string wrong = e->wrong;
      // This kind of error has no fixed spelling, so a sample variable is typed for it.
      if (e->kind == WrongKind::kAnyVariable) wrong = "?oops";
      // A blank first, so that the wrong token does not join a token right before it: read?oops.
      const bool joins =
          typed > 0 && std::string_view(" ()").find(text[typed - 1]) == std::string_view::npos;
      // The trailing blank completes a wrong word so that the tutor can judge it; an entry like
      // "(" is complete without one.
      type(walk, (joins ? " " : "") + wrong + (completes_itself(wrong) ? "" : " "));
      std::string advice;
      for (const std::string& line : e->advice) {
        if (!trim(line).empty()) {
          advice = std::string(trim(line));
          break;
        }
      }
      walk.steps.push_back(
          {WalkStep::kMessage, "The entry " + wrong + " should be replaced.", advice});
      // The third wrong entry at one token also brings the suggested response. The count then
      // starts again, so the fourth and fifth bring only their own message and the sixth brings
      // the suggestion once more.
      if (++errors_at[{level.id, static_cast<int>(position)}] == 3) {
        errors_at[{level.id, static_cast<int>(position)}] = 0;
        walk.steps.push_back({WalkStep::kMessage, "The suggested response for this field is", {}});
      }
    }
    type(walk, text.substr(typed) + (level.needs_blank ? " " : ""));
    // Recorded without the wrong entries and the final blank, because walk_program puts this text
    // into the program.
    walk.levels.push_back(text);
    level_end(p, level, walk);
  }
  walk.steps.push_back({WalkStep::kFinished, first_printed(p), {}});
  return walk;
}

std::optional<Walk> other_walk(const Problem& p) {
  if (p.levels.empty()) return std::nullopt;
  std::vector<std::string> changes;

  // The statements that may change places, each set the other way round.
  std::vector<int> order;
  for (const Level& level : p.levels) order.push_back(level.id);
  std::set<int> switching;  // levels whose first two tokens tell the tutor of a switch
  for (const std::vector<int>& set : p.interchangeable) {
    // The set must name statements that stand next to each other, beginning with its first id:
    // with order 1 2 3 4, the set 2 3 gives 1 3 2 4.
    auto begin = std::find(order.begin(), order.end(), set.front());
    std::reverse(begin, begin + static_cast<std::ptrdiff_t>(set.size()));
    switching.insert(set.begin(), set.end());
    changes.push_back("statements in the other order");
  }

  // A name of the student's own for every variable he may name.
  std::map<int, std::string> renamed;  // variable index → name
  for (std::size_t v = 0; v < p.variables.size(); ++v) {
    const Variable& var = p.variables[v];
    if (var.kept) continue;
    bool tells_switch = false;
    for (const Level& level : p.levels) {
      if (!switching.count(level.id)) continue;
      for (std::size_t pos = 0; pos < 2 && pos < level.tokens.size(); ++pos) {
        if (level.tokens[pos].variable == static_cast<int>(v)) tells_switch = true;
      }
    }
    // The tutor knows a switch by a statement's first two tokens, so a variable among them keeps
    // its name.
    if (tells_switch) continue;
    std::string name;
    // Starts at 2 and goes on until no variable of the same group has the name: ?x becomes ?x2, or
    // ?x3 if ?x2 is in use.
    for (int suffix = 2;; ++suffix) {
      name = var.name + std::to_string(suffix);
      bool taken = false;
      for (const Variable& other : p.variables) {
        if (other.group == var.group && other.name == name) taken = true;
      }
      if (!taken) break;
    }
    renamed[static_cast<int>(v)] = name;
    changes.push_back(var.name + " as " + name);
  }

  // Each combination the other way round; the tokens that follow it go with it.
  std::map<int, std::vector<std::size_t>> reversed;  // level id → positions to reverse
  for (const Level& level : p.levels) {
    std::vector<std::size_t> positions;
    for (std::size_t pos = 0; pos < level.tokens.size(); ++pos) {
      if (level.tokens[pos].combination) positions.push_back(pos);
    }
    if (!positions.empty()) {
      reversed[level.id] = positions;
      changes.push_back("a combination in the other order");
    }
  }
  // Related tokens join the reversal of their level but are not listed as a change, so they alone
  // do not produce a walk.
  for (const Related& r : p.related) {
    const Level& level = p.levels[static_cast<std::size_t>(r.level - 1)];
    for (std::size_t pos = 0; pos < level.tokens.size(); ++pos) {
      std::vector<std::size_t>& positions = reversed[r.level];
      // A position listed twice would be swapped with itself in the wrong place, so one already
      // there is passed over. Sorting afterwards keeps the reversal in text order.
      if (level.tokens[pos].ids[0] == r.id &&
          std::find(positions.begin(), positions.end(), pos) == positions.end()) {
        positions.push_back(pos);
        std::sort(positions.begin(), positions.end());
      }
    }
  }
  if (changes.empty()) return std::nullopt;

  Walk walk;
  for (const std::string& c : changes) {
    // Names a change once, even when several levels have a combination to turn round.
    if (walk.description.find(c) == std::string::npos) {
      walk.description += (walk.description.empty() ? "" : ", ") + c;
    }
  }
  opening(p, walk);
  for (int id : order) {
    // Level ids are used as places counted from 1, so they must run 1, 2, 3 in the order of
    // p.levels.
    const Level& level = p.levels[static_cast<std::size_t>(id - 1)];
    std::vector<std::string> texts = sample_tokens(level);
    // Renaming comes before reversing: it finds each text by its token's own variable, and after
    // the swap text and token no longer match.
    for (std::size_t pos = 0; pos < level.tokens.size(); ++pos) {
      auto found = renamed.find(level.tokens[pos].variable);
      if (found != renamed.end()) texts[pos] = found->second;
    }
    if (auto r = reversed.find(id); r != reversed.end()) {
      std::vector<std::string> swapped;
      // The texts are copied out first, because writing in place would overwrite ones still to be
      // moved. Positions 2, 4 and 5 holding a, b, c end up holding c, b, a.
      for (std::size_t pos : r->second) swapped.push_back(texts[pos]);
      std::reverse(swapped.begin(), swapped.end());
      for (std::size_t k = 0; k < r->second.size(); ++k) texts[r->second[k]] = swapped[k];
    }
    walk.levels.push_back(typed_text(level, texts));
    type(walk, walk.levels.back() + (level.needs_blank ? " " : ""));
    level_end(p, level, walk);
  }
  walk.steps.push_back({WalkStep::kFinished, first_printed(p), {}});
  return walk;
}

// The k-th typed statement replaces the k-th level's text in the program, so statements typed in
// another order also change places there. An empty result means the walk and the program do not
// fit together.
std::string walk_program(const Problem& p, const Walk& walk) {
  constexpr std::string_view kAnyString = "*string*";
  if (walk.levels.size() != p.levels.size()) return {};
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < p.program.size();) {
    std::size_t end = p.program.find('\n', start);
    if (end == std::string::npos) end = p.program.size();
    lines.push_back(p.program.substr(start, end - start));
    start = end + 1;
  }
  // Where the search on each line resumes, so equal statements on one line are replaced in turn.
  // If the first (a) of "(a) (a)" becomes (b c), the search goes on at 5 and finds the second at
  // 6.
  std::vector<std::size_t> from(lines.size(), 0);
  for (std::size_t k = 0; k < p.levels.size(); ++k) {
    const Level& at = p.levels[k];
    const std::size_t row = static_cast<std::size_t>(at.line - 1);
    if (at.line < 1 || row >= lines.size()) return {};
    // The program holds *string* as the string the parser reads.
    std::string text = at.text;
    // The search resumes 10 characters on, past the 8 of the wildcard and its two new quotes.
    for (std::size_t s = text.find(kAnyString); s != std::string::npos;
         s = text.find(kAnyString, s + kAnyString.size() + 2)) {
      text.replace(s, kAnyString.size(), "\"" + std::string(kAnyString) + "\"");
    }
    const std::size_t pos = lines[row].find(text, from[row]);
    if (pos == std::string::npos) return {};
    lines[row].replace(pos, text.size(), walk.levels[k]);
    from[row] = pos + walk.levels[k].size();
  }
  std::string program;
  for (const std::string& l : lines) program += l + "\n";
  return program;
}

}  // namespace dorva::tools
