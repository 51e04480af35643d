/*
 * Checks that the answers of a course use only what its texts have shown by then, and that the
 * kinds of problem keep their form. tokens_of is the one scanner: constructs_at names the language
 * features among its tokens, shapes_in reduces rules to their form, and the checks of printed
 * lines and predicted facts read the same tokens. check_teaching walks the lessons in the order
 * given and carries the features shown and the recordable weaknesses from one to the next, so that
 * order decides the result. A program is run only for a predict problem.
 */
#include "tools/lesson/lesson_teaching.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "tools/lesson/lesson_course.h"
#include "tools/lesson/lesson_program.h"

namespace dorva::tools {

namespace {

// A string's `text` keeps its quotes, so the word crlf and the string "crlf" differ. `offset`
// counts from the start of the scanned text, which is what line_at needs.
struct Tok {
  std::string text;
  bool string = false;
  std::size_t offset = 0;
};

// Parentheses, strings and the runs of other characters between blanks. A string ends at its
// closing quote or at the end of its line (prose may hold a lone quote).
std::vector<Tok> tokens_of(std::string_view text) {
  std::vector<Tok> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(' || c == ')') {
      out.push_back({std::string(1, c), false, i});
      ++i;
    } else if (c == '"') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"' && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j, text.size());
      out.push_back({std::string(text.substr(i, j + 1 - i)), true, i});
      i = j + 1;
    } else {
      std::size_t j = i;
      // A word also ends at a parenthesis or quote with no blank before it: ?x&:(> ?x 3) starts
      // with the token ?x&: and then (, so constructs_at finds &: inside one token.
      while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) &&
             text[j] != '(' && text[j] != ')' && text[j] != '"') {
        ++j;
      }
      out.push_back({std::string(text.substr(i, j - i)), false, i});
      i = j;
    }
  }
  return out;
}

// What an open parenthesis is, which decides what one inside it means: (dog ?x) is a pattern left
// of the arrow and a fact inside assert. kOther covers the rest, such as a piece of code standing
// alone in a text.
enum class Frame { kOther, kRuleLeft, kRuleRight, kDeffacts, kPattern, kNotPattern, kFact, kCall };

struct Open {
  Frame frame;
  std::string name;
};

// Calls whose arguments are actions, tests or printed items rather than a calculation.
bool holds_actions(std::string_view name) {
  // A call directly inside one of these is not noted as part of a calculation: the test in (if (>
  // ?x 3) ...) is not, while the sum in (* 2 (+ ?x 1)) is.
  return name == "printout" || name == "fprintout" || name == "assert" || name == "bind" ||
         name == "if" || name == "while" || name == "and" || name == "or" || name == "not" ||
         name == "retract";
}

// Features with the offset of their first use.
std::map<std::string, std::size_t> constructs_at(std::string_view text) {
  std::map<std::string, std::size_t> found;
  // emplace leaves an existing entry alone, which is what keeps the offset at the first use.
  auto note = [&](std::string name, std::size_t at) { found.emplace(std::move(name), at); };
  const std::vector<Tok> toks = tokens_of(text);
  std::vector<Open> stack;
  for (std::size_t k = 0; k < toks.size(); ++k) {
    const Tok& t = toks[k];
    // The inside of a string is printed text, not code, so an arrow or a parenthesis in it must
    // not count.
    if (t.string) continue;
    const Frame parent = stack.empty() ? Frame::kOther : stack.back().frame;
    if (t.text == ")") {
      // Prose may close a parenthesis it never opened, so an empty stack is left as it is.
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (t.text == "(") {
      const std::string name = k + 1 < toks.size() && !toks[k + 1].string ? toks[k + 1].text : "";
      Open open{Frame::kOther, name};
      // Tested before the function names, so a relation that shares its name with a function is
      // still a fact here. In (assert (total (+ ?a ?b))), total opens a fact and + a call inside
      // it. assert itself becomes a kCall only if is_function_name accepts it.
      if (parent == Frame::kDeffacts ||
          (parent == Frame::kCall && !stack.empty() && stack.back().name == "assert")) {
        open.frame = Frame::kFact;
      } else if (parent == Frame::kRuleLeft || parent == Frame::kNotPattern) {
        if (name == "not" && parent == Frame::kRuleLeft) {
          open.frame = Frame::kNotPattern;
          note("a not pattern", t.offset);
        } else if (name == "declare") {
          note("a salience declaration", t.offset);
        } else {
          open.frame = Frame::kPattern;
        }
      } else if (name == "defrule") {
        open.frame = Frame::kRuleLeft;
        note("a rule (defrule)", t.offset);
        // The tokens from k on are the parenthesis, defrule, the rule's name and then the comment
        // if there is one, hence k + 3.
        if (k + 3 < toks.size() && toks[k + 3].string) note("a rule comment", toks[k + 3].offset);
      } else if (name == "deffacts") {
        open.frame = Frame::kDeffacts;
        note("a deffacts", t.offset);
      } else if (name == "declare") {
        note("a salience declaration", t.offset);
      } else if (name == "not" && parent == Frame::kOther && k + 3 < toks.size() &&
                 toks[k + 2].text == "(" && !toks[k + 3].string &&
                 !is_function_name(toks[k + 3].text)) {
        // (not (paid ann)) standing alone, as a text writes it: a not pattern.
        open.frame = Frame::kNotPattern;
        note("a not pattern", t.offset);
      } else if (!name.empty() && is_function_name(name)) {
        open.frame = Frame::kCall;
        note("the function " + name, t.offset);
        bool in_fact = false;
        // The whole stack is searched, not just the parent, because calls nest: in (assert (n (* 2
        // (+ 1 ?x)))) both * and + are inside the fact.
        for (const Open& o : stack) in_fact = in_fact || o.frame == Frame::kFact;
        if (in_fact) note("a call inside an asserted fact", t.offset);
        if (parent == Frame::kCall) {
          const std::string& outer = stack.back().name;
          if (outer == "printout" || outer == "fprintout") {
            note("a call as an item of printout", t.offset);
          } else if (!holds_actions(outer)) {
            note("a call inside a calculation", t.offset);
          }
        }
      }
      stack.push_back(open);
      continue;
    }
    const std::string& s = t.text;
    if (s == "=>") {
      note("the arrow =>", t.offset);
      // From the arrow on, what the rule holds are actions, not patterns. The search starts at the
      // innermost parenthesis and turns the nearest open rule; with no rule open, as in prose, the
      // arrow is just noted.
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->frame == Frame::kRuleLeft) {
          it->frame = Frame::kRuleRight;
          break;
        }
      }
    } else if (s == "<-") {
      note("a fact address (<-)", t.offset);
    } else if (s == "crlf") {
      note("crlf", t.offset);
    } else if (s == "?") {
      note("the wildcard ?", t.offset);
    } else if (s.rfind("$?", 0) == 0) {
      note(s == "$?" ? "the wildcard $?" : "a multi-field variable", t.offset);
      const bool in_list =
          parent == Frame::kPattern || parent == Frame::kFact || parent == Frame::kOther;
      // (list ?first $?rest) is not noted, since the closing parenthesis follows at once; (list $?
      // ?last) is. in_list leaves out the arguments of calls, and an empty stack means the word
      // stands outside any parenthesis.
      if (in_list && !stack.empty() && k + 1 < toks.size() && toks[k + 1].text != ")") {
        note("$? or a multi-field variable before the end of a pattern", t.offset);
      }
    }
    // The size test passes over a lone sign standing between blanks. One token can count more than
    // once: ?x&~red gives both ~ and &, and ?x&: gives & as well as &:.
    if (s.size() > 1 && s.find('~') != std::string::npos) note("the constraint ~", t.offset);
    if (s.size() > 1 && s.find('|') != std::string::npos) note("the constraint |", t.offset);
    if (s.size() > 1 && s.find('&') != std::string::npos) note("the constraint &", t.offset);
    if (s.find("&:") != std::string::npos) note("a test on a field (&:)", t.offset);
  }
  return found;
}

int line_at(const std::string& program, std::size_t offset) {
  // Lines count from 1: offset 0 gives 1, and an offset just after the second line end gives 3.
  // `offset` must not exceed the program's length.
  return 1 + static_cast<int>(std::count(program.begin(), program.begin() + offset, '\n'));
}

// Lower case, every run of blanks and line ends one blank.
std::string flattened(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Leading blanks are dropped, but one blank can stay at the end, which check_printing trims
    // before it searches.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// A text's lines, one string.
std::string lines_of(const LessonText& t) {
  std::string all;
  // The line end keeps the last word of a line apart from the first of the next, and stops a lone
  // quote from taking in the lines after it.
  for (const std::string& l : t.lines) all += l + "\n";
  return all;
}

// The shapes of the rules and deffacts in `text`: their tokens with every word, string and
// number that is not a keyword of the language or a function replaced by its kind, and the
// variables renamed in order of appearance. Two rules of one shape differ only in their words.
std::vector<std::string> shapes_in(std::string_view text) {
  static const std::set<std::string> kKept = {"defrule", "deffacts", "declare", "salience", "=>",
                                              "<-",      "crlf",     "then",    "else",     "do",
                                              "t",       "?",        "$?",      "not"};
  const std::vector<Tok> toks = tokens_of(text);
  std::vector<std::string> out;
  // (deffacts pets (legs rex 4)) gives "( deffacts W ( W W N ) )", and so does (deffacts ages (age
  // ann 30)), so the two count as one shape.
  for (std::size_t k = 0; k + 1 < toks.size(); ++k) {
    if (toks[k].text != "(" || (toks[k + 1].text != "defrule" && toks[k + 1].text != "deffacts"))
      continue;
    std::map<std::string, std::string> names;
    std::string shape;
    int depth = 0;
    for (std::size_t j = k; j < toks.size(); ++j) {
      const Tok& t = toks[j];
      std::string piece;
      if (t.string) {
        piece = "S";
      } else if (t.text == "(" || t.text == ")") {
        piece = t.text;
        // The parenthesis at k brings depth to 1, so 0 marks the end of this rule; one that is
        // never closed runs to the end of the text.
        depth += t.text == "(" ? 1 : -1;
      } else if (kKept.count(t.text) || is_function_name(t.text)) {
        // Kept words are looked up before variables, so the wildcards ? and $? stay themselves and
        // get no number.
        piece = t.text;
      } else if (t.text[0] == '?' || t.text.rfind("$?", 0) == 0) {
        auto [at, added] = names.emplace(t.text, "");
        // names.size() already counts the new entry, so numbering starts at 1: ?a ?b ?a becomes
        // ?v1 ?v2 ?v1. The whole token is the name, so ?a&~red gets a number of its own beside ?a.
        if (added) at->second = (t.text[0] == '$' ? "$?v" : "?v") + std::to_string(names.size());
        piece = at->second;
      } else if (std::isdigit(static_cast<unsigned char>(t.text[0])) ||
                 (t.text.size() > 1 && t.text[0] == '-' &&
                  std::isdigit(static_cast<unsigned char>(t.text[1])))) {
        piece = "N";
      } else {
        piece = "W";
      }
      shape += piece + " ";
      if (depth == 0) break;
    }
    out.push_back(shape);
  }
  return out;
}

std::string texts_of(const Problem& p) {
  std::string all;
  for (const LessonText& t : p.texts) all += lines_of(t);
  return all;
}

// What a text must say about a printed line's end: the phrases that say the line goes on are
// looked for first, and taken out, because "does not end the line" holds "end the line".
constexpr std::string_view kGoesOn[] = {"without ending the line", "does not end the line",
                                        "not ending the line", "on the same line", "without crlf"};
constexpr std::string_view kEnds[] = {"ends the line",  "end the line",       "ending the line",
                                      "with crlf",      "line of its own",    "lines of their own",
                                      "one per line",   "one line per",       "on its own line",
                                      "ends each line", "on a line by itself"};

struct StatedEnds {
  bool goes_on = false;
  bool ends = false;
};

// Expects flattened text, since the phrases are in lower case with single blanks, and takes a copy
// because matches are cut out of it. Both flags can be set, when one phrase of each sort is found.
StatedEnds stated_ends(std::string text) {
  StatedEnds s;
  for (std::string_view phrase : kGoesOn) {
    for (std::size_t at; (at = text.find(phrase)) != std::string::npos;) {
      s.goes_on = true;
      text.erase(at, phrase.size());
    }
  }
  for (std::string_view phrase : kEnds) s.ends = s.ends || text.find(phrase) != std::string::npos;
  return s;
}

void check_printing(const Problem& p, Diagnostics& d) {
  // The texts are judged as one and serve every printout of the answer: an answer with one line
  // that ends and one that goes on needs a phrase for each.
  const std::string texts = flattened(texts_of(p));
  const StatedEnds stated = stated_ends(texts);
  for (const Level& level : p.levels) {
    const std::vector<Tok> toks = tokens_of(level.text);
    for (std::size_t k = 0; k + 2 < toks.size(); ++k) {
      if (toks[k].text != "(" ||
          (toks[k + 1].text != "printout" && toks[k + 1].text != "fprintout"))
        continue;
      int depth = 1;
      std::string last;
      // The token at k + 2 says where the output goes, such as t, and is no printed item, so the
      // items start at k + 3.
      for (std::size_t j = k + 3; j < toks.size() && depth > 0; ++j) {
        const Tok& t = toks[j];
        if (t.text == "(" && !t.string) ++depth;
        // The decrement is part of the condition and must happen for each closing parenthesis of
        // the call, so it stands after the tests of the token.
        if (t.text == ")" && !t.string && --depth == 0) break;
        if (depth != 1) continue;
        // Items of nested calls are passed over, but the parenthesis that closes one is recorded:
        // (printout t (+ 1 2)) has ")" as its last item and so counts as a line that goes on.
        last = t.text;
        if (!t.string) continue;
        // Takes off the quotes and brings the string to the form of `texts`: "Hello,  Ann " is
        // looked for as hello, ann. A string of blanks alone is not looked for.
        const std::string shown = flattened(t.text.substr(1, t.text.size() - 2));
        std::string_view inner = shown;
        while (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
        while (!inner.empty() && inner.back() == ' ') inner.remove_suffix(1);
        if (!inner.empty() && texts.find(inner) == std::string::npos) {
          d.add(p.file, level.line,
                "the texts of the problem never say that it prints " + t.text +
                    ": a printing task states the whole line");
        }
      }
      const bool ends = last == "crlf";
      if (ends && !stated.ends) {
        d.add(p.file, level.line,
              "the printed line ends (crlf), but no text of the problem says so (\"ends the "
              "line\", \"on a line of its own\", \"with crlf\" ...)");
      }
      if (!ends && !stated.goes_on) {
        d.add(p.file, level.line,
              "the printed line goes on (no crlf), but no text of the problem says so "
              "(\"without ending the line\", \"on the same line\" ...)");
      }
    }
  }
}

// A fact as compared: its tokens, one blank between them and none inside the parentheses.
std::string fact_form(std::string_view text) {
  std::string out;
  for (const Tok& t : tokens_of(text)) {
    if (!out.empty() && out.back() != '(' && t.text != ")") out += ' ';
    out += t.text;
  }
  return out;
}

std::string relation_of(const std::string& fact) {
  // The first token is the parenthesis and the second the relation: (dog rex) gives dog, and a
  // text of fewer than two tokens gives an empty name.
  std::vector<Tok> toks = tokens_of(fact);
  return toks.size() > 1 ? toks[1].text : "";
}

std::string listed(const std::vector<std::string>& facts) {
  if (facts.empty()) return "nothing";
  std::string out;
  for (const std::string& f : facts) out += (out.empty() ? "" : " ") + f;
  return out;
}

void check_predict(const Problem& p, const TeachingOptions& options, Diagnostics& d) {
  // Each example overwrites the one before, so the last one in the texts is the program to
  // predict. The pointer leads into p.
  const Example* shown = nullptr;
  for (const LessonText& t : p.texts) {
    for (const Example& e : t.examples) shown = &e;
  }
  if (shown == nullptr) {
    d.add(p.file, p.line, "a predict problem shows its program in an @example of its texts");
    return;
  }
  std::vector<std::string> answer;
  std::set<std::string> relations;
  for (const Level& level : p.levels) {
    const std::string fact = fact_form(level.text);
    // The answer is compared as text with the facts a run leaves, so a rule, a call or a variable
    // is refused before anything is run.
    if (fact.empty() || fact[0] != '(' || is_function_name(relation_of(fact)) ||
        relation_of(fact) == "defrule" || relation_of(fact) == "deffacts" ||
        fact.find('?') != std::string::npos || fact.find('*') != std::string::npos) {
      d.add(p.file, level.line,
            "a predict problem's answer is facts, each a fact the program asserts");
      return;
    }
    answer.push_back(fact);
    relations.insert(relation_of(fact));
  }
  if (!options.run_programs) return;
  RunRequest request;
  request.input = shown->input;
  request.timeout_ms = options.timeout_ms;
  const ProgramRun run = run_program_isolated(shown->program, request);
  // Facts are compared only after a run that finished with status 0, as one cut short may not have
  // asserted them all.
  if (!run.finished || run.status != 0) {
    d.add(p.file, shown->line,
          "the predict problem's program did not run to its end: " + run.ending);
    return;
  }
  std::vector<std::string> asserted;
  for (const std::string& f : run.final_facts) {
    // "f-N (fields)", oldest first.
    const std::size_t open = f.find('(');
    const std::string fact = fact_form(open == std::string::npos ? f : f.substr(open));
    // Facts of relations the answer does not name are left out. For the answer (sum 5), a program
    // holding (num 2), (num 3) and (sum 5) agrees; with a further (sum 6) it would not.
    if (relations.count(relation_of(fact))) asserted.push_back(fact);
  }
  if (asserted != answer) {
    d.add(p.file, p.levels.empty() ? p.line : p.levels.front().line,
          "when it stops, the shown program holds " + listed(asserted) +
              ", in this order of assertion, where the answer says " + listed(answer));
  }
}

}  // namespace

std::set<std::string> constructs_in(const std::string& text) {
  std::set<std::string> out;
  for (const auto& [name, at] : constructs_at(text)) out.insert(name);
  return out;
}

void check_teaching(const std::vector<std::vector<const Problem*>>& lessons,
                    const TeachingOptions& options, Diagnostics& d) {
  // Kept up through all the lessons, even those without kinds of problem, so that later lessons
  // can build on their texts.
  std::set<std::string> shown;  // by the texts of the required problems met so far
  // The weaknesses that problems of the earlier lessons can record.
  std::set<std::string> recorded_before(rule_weaknesses().begin(), rule_weaknesses().end());
  for (const std::vector<const Problem*>& lesson : lessons) {
    // An extra problem comes as soon as its weakness has been counted three times: at the start
    // of the lesson if an earlier lesson can record it, otherwise after the first required
    // problem of the lesson that can. What it may use is what the texts showed up to there.
    std::map<std::string, std::set<std::string>> shown_for_extra;
    {
      // This pass comes before the checks because an extra problem may stand anywhere in the
      // lesson, while what it may use depends on the required problems.
      std::set<std::string> so_far = shown;
      bool first = true;
      for (const Problem* p : lesson) {
        if (p->extra) continue;
        for (const std::string& c : constructs_in(texts_of(*p))) so_far.insert(c);
        auto mark = [&](const std::string& w) {
          // emplace keeps the earliest set. If required problems A, B and C show x, y and z, and B
          // is the first to foresee a weakness, the extra problem for it may use x and y but not
          // z.
          if (!recorded_before.count(w)) shown_for_extra.emplace(w, so_far);
        };
        for (const Foreseen& e : p->errors) mark(e.weakness);
        if (first) {
          for (const std::string& w : rule_weaknesses()) mark(w);
        }
        first = false;
      }
      // Gives each extra problem still without an entry all that the lesson shows, so the lookup
      // in shown_for_extra below always finds one.
      for (const Problem* p : lesson) {
        if (p->extra && !recorded_before.count(p->weakness)) {
          shown_for_extra.emplace(p->weakness, so_far);  // recorded only later: any time
        }
      }
    }
    // A copy, because `shown` grows while the lesson is walked.
    const std::set<std::string> before_lesson = shown;
    const Problem* last_required = nullptr;
    // A lesson that uses the kinds of problem is held to what its texts say; the small lessons
    // of the tool's own tests, which show nothing, are not.
    const bool kinds = std::any_of(lesson.begin(), lesson.end(),
                                   [](const Problem* p) { return !p->kind.empty(); });
    std::vector<const LessonText*> lesson_texts;  // of the required problems met so far
    for (const Problem* p : lesson) {
      std::set<std::string> known = !p->extra ? shown
                                    : recorded_before.count(p->weakness) != 0
                                        ? before_lesson
                                        : shown_for_extra[p->weakness];
      for (const std::string& c : constructs_in(texts_of(*p))) known.insert(c);
      const bool stated = kinds;
      // The map holds one entry per feature, so a feature is reported once in a problem, at its
      // first use.
      for (const auto& [name, at] : constructs_at(p->program)) {
        if (!stated || known.count(name)) continue;
        d.add(p->file, line_at(p->program, at),
              "the answer uses " + name +
                  ", which no text shows before (in this problem, an earlier problem of the "
                  "lesson or an earlier lesson)");
      }
      if (stated && p->kind == "compose") {
        // A shape no text of the lesson showed: no rule or deffacts of a text met so far in the
        // lesson (nor of the problem's own) has the shape of one in the answer.
        std::set<std::string> seen;
        for (const LessonText* t : lesson_texts) {
          for (std::string& shape : shapes_in(lines_of(*t))) seen.insert(std::move(shape));
        }
        for (const LessonText& t : p->texts) {
          for (std::string& shape : shapes_in(lines_of(t))) seen.insert(std::move(shape));
        }
        for (const std::string& shape : shapes_in(p->program)) {
          // One shape already shown is enough, and gives a single finding for the problem.
          if (seen.count(shape)) {
            d.add(p->file, p->line,
                  "a compose problem asks for a rule or deffacts whose shape a text of the "
                  "lesson shows, with only its words changed");
            break;
          }
        }
      }
      // An extra problem adds nothing to `shown` or lesson_texts, since a learner may not meet it
      // and later problems cannot count on it. `known` is moved from here, so checks that read it
      // must come before.
      if (!p->extra) {
        shown = std::move(known);
        last_required = p;
        for (const LessonText& t : p->texts) lesson_texts.push_back(&t);
      }
      if (stated) check_printing(*p, d);
      if (p->kind == "predict") check_predict(*p, options, d);
      if (p->kind == "debug") {
        if (p->lesson < 2) {
          d.add(p->file, p->line, "debug problems begin in lesson 2, once there are rules to mend");
        }
        if (!constructs_in(texts_of(*p)).count("a rule (defrule)")) {
          d.add(p->file, p->line, "a debug problem shows the program to mend in its texts");
        }
        if (p->errors.empty()) {
          d.add(p->file, p->line, "a debug problem foresees the tempting wrong mends as errors");
        }
      }
    }
    // Done after the lesson, so that the first pass judges the lesson's own extra problems and
    // later lessons find these weaknesses already recorded. Errors foreseen by extra problems
    // count here too.
    for (const Problem* p : lesson) {
      for (const Foreseen& e : p->errors) recorded_before.insert(e.weakness);
    }
    // last_required is null in a lesson of extra problems alone, which then has no last problem to
    // judge.
    if (kinds && last_required && last_required->kind != "compose") {
      d.add(last_required->file, last_required->line,
            "the last required problem of a lesson that has kinds of problem is a compose problem");
    }
  }
}

}  // namespace dorva::tools
