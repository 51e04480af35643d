/*
 * Reads lesson sources into a course, checks it and turns it into the files the tutor loads. Each
 * source is parsed and built on its own; then the lessons are sorted, their problems numbered
 * through the whole course, and the checks that need all lessons are made. Findings are collected
 * in the caller's diagnostics and do not stop the work, so one pass can report many. Examples and
 * answers are run only if the options ask for it. Writing the output relies on the order and
 * numbers that loading has set.
 */
#include "tools/lesson/lesson_course.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "engine/core/regular_file.h"
#include "tools/lesson/lesson_program.h"
#include "tools/lesson/lesson_teaching.h"
#include "tools/lesson/lesson_walk.h"

namespace dorva::tools {

namespace {

// The introduction is the first text of a cleared window, which keeps its first row empty: on
// the smallest screen (80x25) the tutor's window then shows 20 of its lines at once, and a
// longer one hides its end, what to press included.
constexpr std::size_t kIntroductionLines = 20;

// A line break at the end yields one more, empty line: "a\n" gives "a" and "", and an empty text
// gives one empty line. The comparison drops such empty lines at the end.
std::vector<std::string> split_output(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Lines as compared: blanks at the ends and empty lines at the end dropped, the indentation
// common to the lines removed.
std::vector<std::string> normalised(std::vector<std::string> lines) {
  for (std::string& l : lines) {
    while (!l.empty() && (l.back() == ' ' || l.back() == '\r' || l.back() == '\t')) l.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  Body body;
  // The line number is 0 because only the text is used after the indentation is removed.
  for (std::string& l : lines) body.lines.push_back({0, std::move(l)});
  std::vector<std::string> out;
  for (SourceLine& l : dedent(body)) out.push_back(std::move(l.text));
  return out;
}

// How a run ended, within a finding's sentence.
std::string lowered(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
  return text;
}

// Where a program's output first differs from the lines `said` that a text or a run gives, as
// "at its line N it prints ... WHERE ..." (WHERE: "where the text says"); nothing when they agree.
std::optional<std::string> other_output(const std::vector<std::string>& said,
                                        const std::string& output, const std::string& where) {
  // Both sides are normalised alike, so the indentation of the lesson source does not count as a
  // difference.
  const std::vector<std::string> expected = normalised(said);
  const std::vector<std::string> actual = normalised(split_output(output));
  if (expected == actual) return std::nullopt;
  std::size_t k = 0;
  while (k < expected.size() && k < actual.size() && expected[k] == actual[k]) ++k;
  auto line_or_end = [](const std::vector<std::string>& v, std::size_t i) {
    return i < v.size() ? "\"" + v[i] + "\"" : std::string("nothing more");
  };
  return "at its line " + std::to_string(k + 1) + " it prints " + line_or_end(actual, k) + " " +
         where + " " + line_or_end(expected, k);
}

void run_examples(const LessonText& text, const std::string& file, const CourseOptions& options,
                  Diagnostics& d) {
  for (const Example& example : text.examples) {
    // A program that fails the check is reported and not run; the loop goes on with the next
    // example.
    if (std::optional<Diagnostic> bad = check_program(file, example.program)) {
      d.add(file, bad->line, "the example is not valid rule language: " + bad->message);
      continue;
    }
    RunRequest request;
    request.input = example.input;
    request.timeout_ms = options.example_timeout_ms;
    ProgramRun run = run_program_isolated(example.program, request);
    // The output of a run that was cut short or failed is not compared, as that would add a second
    // finding for the same cause.
    if (!run.finished || run.status != 0) {
      d.add(file, example.line, "the example did not run to its end: " + lowered(run.ending));
      continue;
    }
    if (std::optional<std::string> other =
            other_output(example.prints, run.output, "where the text says")) {
      d.add(file, example.prints_line, "the example prints something else: " + *other);
    }
  }
}

// The facts of a run's working memory at its end, without their numbers, blanks as one.
std::set<std::string> facts_left(const std::vector<std::string>& final_facts) {
  std::set<std::string> facts;
  for (const std::string& f : final_facts) {
    // Cuts off what stands before the first parenthesis, so "f-3 (a b)" is kept as "(a b)"; an
    // entry without one is dropped. In a set, order and repeats do not matter.
    const std::size_t open = f.find('(');
    if (open != std::string::npos) facts.insert(f.substr(open));
  }
  return facts;
}

// Brings a fact written by hand to one spacing: "( a   b )" becomes "(a b)". Blanks at the start,
// after "(" and before ")" go, and a row of them shrinks to one; tabs are kept.
std::string single_blanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '(')) continue;
    if (c == ')' && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  return out;
}

// One form of the answer run with the run's facts in the sandbox the tutor uses: what it prints
// and leaves. `form` names it in the findings ("the answer", "the answer in another form (...)").
void check_form_run(const Problem& p, const std::string& program, const std::string& form,
                    const CourseOptions& options, Diagnostics& d) {
  // The caller must have made sure that the problem has a run.
  const RunSection& run = *p.run;
  RunRequest request;
  request.answer = true;
  request.facts = run.facts;
  request.files = run.files;
  request.timeout_ms = options.example_timeout_ms;
  const ProgramRun result = run_program_isolated(program, request);
  // After a failed run neither the output nor the facts mean anything, so the other checks are
  // skipped.
  if (!result.finished || result.status != 0) {
    d.add(p.file, run.line, form + " did not run to its end: " + lowered(result.ending));
    return;
  }
  if (std::optional<std::string> other =
          other_output(run.prints, result.output, "where the run says")) {
    // A line of 0 means that the run gives no place for its prints; the finding then points at the
    // run itself.
    d.add(p.file, run.prints_line != 0 ? run.prints_line : run.line,
          form + " prints something else: " + *other);
  }
  // Without this, a rule that never fires could go unnoticed where the run expects no output and
  // no facts.
  if (p.holds_rule && result.firings == 0) {
    d.add(p.file, run.line, form + " fires no rule with the run's facts");
  }
  const std::set<std::string> left = facts_left(result.final_facts);
  // Only missing facts are reported; others that the run leaves behind are accepted.
  for (const std::string& fact : run.leaves) {
    if (left.count(single_blanks(fact)) == 0) {
      d.add(p.file, run.leaves_line, form + " does not leave the fact " + fact);
    }
  }
}

// The author's answer, and the other legal form the solvability test types, as a student would
// leave them in the user window (sample words and strings where any will do).
void check_run(const Problem& p, const CourseOptions& options, Diagnostics& d) {
  // A missing run is a finding only for an answer that holds a rule, and only when the options
  // require runs.
  if (!p.run) {
    if (p.holds_rule && options.require_runs) {
      d.add(p.file, p.line,
            "the answer holds a rule, so the problem needs a run: facts that make it fire, and "
            "what it prints (@prints) or leaves (@leaves)");
    }
    return;
  }
  std::string author = walk_program(p, author_walk(p, ForeseenErrors::kLeftOut));
  // When the walk yields no program, the problem's own program is run in its place.
  if (author.empty()) author = p.program;
  check_form_run(p, author, "the answer", options, d);
  // The second form is run only if the problem has one and it yields a program; otherwise it is
  // passed over without a finding.
  if (std::optional<Walk> other = other_walk(p)) {
    const std::string program = walk_program(p, *other);
    if (!program.empty()) {
      check_form_run(p, program, "the answer in another form (" + other->description + ")", options,
                     d);
    }
  }
}

// A lesson's summary as its reference card: its lines, each within the box, each example valid.
void build_card(const LessonSource& source, Lesson& lesson, Diagnostics& d) {
  // Leaves the lesson's card_line unset, which the later checks and the output take as "no card".
  if (!source.summary_line) return;
  lesson.card_line = source.summary_line;
  const std::vector<SourceLine> lines = dedent(source.summary);
  if (lines.empty()) d.add(source.file, source.summary_line, "the summary is empty");
  for (const SourceLine& l : lines) {
    if (l.text.size() > kCardColumns) {
      d.add(source.file, l.number,
            "this line of the card is " + std::to_string(l.text.size()) +
                " characters wide; its box shows " + std::to_string(kCardColumns));
    }
    const std::string_view text = trim(l.text);
    if (text.rfind("example:", 0) == 0) {
      // 8 is the length of "example:".
      const std::string code(trim(text.substr(8)));
      if (code.empty()) {
        d.add(source.file, l.number, "an example with no code after \"example:\"");
      } else if (std::optional<Diagnostic> bad =
                     check_program(source.file, language::program_of_answer(code).text)) {
        // The code is checked as part of a program made from it, so the finding is placed at the
        // card's line and not at a line of that program.
        d.add(source.file, l.number,
              "the card's example is not valid rule language: " + bad->message);
      }
    }
    // A line with a finding is added too, so the card stays whole.
    lesson.card.push_back(l.text);
  }
}

// The whole file, or why it cannot be read (empty: read).
std::string read_file(const std::string& path, std::string& bytes) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return core::file_failure_reason(errno);
  // The error comes back as a value, so closing the file cannot overwrite it.
  const int error = core::read_rest(in, bytes);
  std::fclose(in);
  return error != 0 ? core::file_failure_reason(error) : "";
}

}  // namespace

// Weaknesses that count as recorded even when no foreseen error in the course names them; the
// check of the extra problems starts from this list.
const std::vector<std::string>& rule_weaknesses() {
  static const std::vector<std::string> words = {"wildcards", "variables-in-rules",
                                                 "template-develop-relation"};
  return words;
}

// The pointers lead into the lessons' own vectors, so sorting, adding or removing lessons or
// problems makes them useless.
std::vector<const Problem*> Course::problems() const {
  std::vector<const Problem*> out;
  for (const Lesson& lesson : lessons) {
    for (const Problem& p : lesson.problems) out.push_back(&p);
  }
  return out;
}

Course load_course(const std::vector<std::string>& sources, const CourseOptions& options,
                   Diagnostics& d) {
  Course course;
  // The file that first claimed each lesson number, used to refuse a second one and to name the
  // first in the finding.
  std::map<int, std::string> lesson_files;
  for (const std::string& file : sources) {
    std::string bytes;
    if (const std::string why = read_file(file, bytes); !why.empty()) {
      d.add(file, 0, "cannot read the file (" + why + ")");
      continue;
    }
    LessonSource source = read_lesson_source(file, bytes, d);
    if (!source.has_header) continue;
    if (source.introduction) {
      // The first introduction in source order stays; a later one is reported and skipped.
      if (course.introduction) {
        d.add(file, source.line,
              "a second introduction; the first is in " + course.introduction_source);
        continue;
      }
      course.introduction = build_text(file, source.line, "MESG0", source.text, d);
      // The introduction waits for ENTER, which leads to the first lesson.
      if (auto wrong = close_text(*course.introduction, TextClosing::kGoOn)) {
        d.add(file, source.line, *wrong);
      }
      // Counted after the text has been closed, since the closing line takes a row too: 20 lines
      // pass, 21 are reported.
      if (const std::size_t n = course.introduction->lines.size(); n > kIntroductionLines) {
        d.add(file, source.line,
              "the introduction is " + std::to_string(n) + " lines long, its closing line "
              "included: the tutor's window shows " + std::to_string(kIntroductionLines) +
              " of them on an 80x25 screen, so its end would be hidden");
      }
      course.introduction_source = file;
      if (source.text.empty()) d.add(file, source.line, "the introduction has no text");
      continue;
    }
    // emplace leaves an existing entry alone and returns it, so the finding can name the earlier
    // file. The later file is dropped as a whole, which keeps lesson numbers unique.
    if (auto [at, added] = lesson_files.emplace(source.number, file); !added) {
      d.add(file, source.line,
            "lesson " + std::to_string(source.number) + " is also in " + at->second);
      continue;
    }
    if (source.window_line && (source.window < kSmallestWindow || source.window > kLargestWindow)) {
      d.add(file, source.window_line,
            "the system window takes " + std::to_string(kSmallestWindow) + " to " +
                std::to_string(kLargestWindow) + " lines while the student types");
      // Reset before the problems are built, so that none of them takes over a size out of range.
      source.window = 0;
    }
    Lesson lesson;
    lesson.file = file;
    lesson.number = source.number;
    lesson.line = source.line;
    std::set<std::string> names;
    for (const ProblemSource& p : source.problems) {
      // A repeated name is reported but the problem is still built; a search by name then finds
      // the first one.
      if (!names.insert(p.name).second) {
        d.add(file, p.line, "a second problem named " + p.name + " in this lesson");
      }
      lesson.problems.push_back(build_problem(file, source.number, source.window, p, d));
    }
    build_card(source, lesson, d);
    // Also false for a lesson with no problems at all, so an empty lesson gets this finding too.
    const bool required = std::any_of(lesson.problems.begin(), lesson.problems.end(),
                                      [](const Problem& p) { return !p.extra; });
    if (!required) d.add(file, source.line, "the lesson has no required problem");
    course.lessons.push_back(std::move(lesson));
  }
  // Sources may come in any order. No two lessons share a number here, so the result does not
  // depend on how the sort treats equals.
  std::sort(course.lessons.begin(), course.lessons.end(),
            [](const Lesson& a, const Lesson& b) { return a.number < b.number; });
  // Counts on from lesson to lesson, and so must follow the sort: lessons with 3 and 2 problems
  // get 1 to 3 and 4 to 5. The numbers end up in the output file names.
  int number = 0;
  for (Lesson& lesson : course.lessons) {
    for (Problem& p : lesson.problems) p.number = ++number;
  }
  // The help's cards: for every lesson of the course or for none.
  if (std::any_of(course.lessons.begin(), course.lessons.end(),
                  [](const Lesson& l) { return l.card_line != 0; })) {
    for (const Lesson& lesson : course.lessons) {
      if (lesson.card_line != 0) continue;
      d.add(lesson.file, lesson.line,
            "the other lessons have a summary (their reference card in the help), and this one "
            "has none: \"summary\" at the margin, the card indented under it");
    }
  }

  // Filled from the whole course before any extra problem is tested, so an error foreseen in a
  // later lesson counts as well.
  std::set<std::string> recorded(rule_weaknesses().begin(), rule_weaknesses().end());
  for (const Problem* p : course.problems()) {
    for (const Foreseen& e : p->errors) recorded.insert(e.weakness);
  }
  for (const Problem* p : course.problems()) {
    if (p->extra && (p->weakness == "none" || !recorded.count(p->weakness))) {
      d.add(p->file, p->line,
            "the extra problem trains " + p->weakness +
                ", which neither the tutor's rules nor any foreseen error of "
                "the course records, so it would never be given");
    }
  }
  if (options.need_introduction && !course.introduction) {
    // With no sources there is no file to blame, so the program's name takes its place.
    d.add(sources.empty() ? "dorva-lesson" : sources.front(), 0,
          "no introduction among the sources (a new student is shown intro.txt)");
  }
  if (options.run_examples) {
    if (course.introduction) {
      run_examples(*course.introduction, course.introduction_source, options, d);
    }
    for (const Problem* p : course.problems()) {
      for (const LessonText& t : p->texts) run_examples(t, p->file, options, d);
      check_run(*p, options, d);
    }
  }
  std::vector<std::vector<const Problem*>> in_order;
  // One list per lesson, kept even when empty, so positions match those of the lessons.
  for (const Lesson& lesson : course.lessons) {
    in_order.emplace_back();
    for (const Problem& p : lesson.problems) in_order.back().push_back(&p);
  }
  check_teaching(in_order, TeachingOptions{options.run_examples, options.example_timeout_ms}, d);
  // Returned whether or not there were findings; the caller must look at the diagnostics before
  // using it.
  return course;
}

// Expects a course from load_course: without its numbering the problem files would share names.
std::vector<OutputFile> course_files(const Course& course) {
  std::vector<OutputFile> files;
  if (course.introduction) {
    files.push_back(
        {"intro.txt", introduction_file(*course.introduction, course.introduction_source)});
  }
  // Holds pointers to the problems, so the course must stay unchanged while the files are made.
  std::vector<LessonCatalogue> catalogue;
  for (const Lesson& lesson : course.lessons) {
    LessonCatalogue c{lesson.number, {}};
    for (const Problem& p : lesson.problems) c.problems.push_back(&p);
    catalogue.push_back(std::move(c));
  }
  files.push_back({"new-student.dat", new_student_file(catalogue)});
  std::string cards;
  for (const Lesson& lesson : course.lessons) {
    // A lesson without a summary adds nothing, and if no lesson has one, cards.txt is left out.
    if (lesson.card_line == 0) continue;
    cards += "CARD " + std::to_string(lesson.number) + " " +
             std::string(lesson_menu_title(lesson.number)) + "\n";
    for (const std::string& line : lesson.card) cards += line + "\n";
    cards += "END-CARD\n";
  }
  if (!cards.empty()) files.push_back({"cards.txt", cards});
  files.push_back({"course.dat", course_file(catalogue)});
  for (const Problem* p : course.problems()) {
    // Problem 7 gives prb7.dat and prb7.txt, with prb7.run and prb7.files only if its run has
    // facts or files.
    const std::string base = "prb" + std::to_string(p->number);
    files.push_back({base + ".dat", problem_fact_file(*p)});
    files.push_back({base + ".txt", problem_text_file(*p)});
    // The facts the tutor runs the student's answer with.
    if (p->run && !trim(p->run->facts).empty()) {
      std::string facts;
      for (const std::string& line : split_output(p->run->facts)) {
        // One trimmed line for each line of facts, empty ones dropped; the test above ensures that
        // something is left to write.
        if (!trim(line).empty()) facts += std::string(trim(line)) + "\n";
      }
      files.push_back({base + ".run", facts});
    }
    // The files its answer reads, made in the run's directory.
    if (p->run && !p->run->files.empty()) {
      files.push_back({base + ".files", io::run_files_text(p->run->files)});
    }
  }
  return files;
}

// The name is tried first, so a problem named "2" wins over the second in the lesson. The pointer
// leads into the lesson and lasts no longer than its list of problems.
const Problem* find_problem(const Lesson& lesson, std::string_view name_or_place) {
  for (const Problem& p : lesson.problems) {
    if (p.name == name_or_place) return &p;
  }
  int place = 0;
  // Places count from 1: "3" gives index 2, while 0 or a place past the end finds nothing.
  if (parse_integer(name_or_place, place) && place >= 1 &&
      place <= static_cast<int>(lesson.problems.size())) {
    return &lesson.problems[static_cast<std::size_t>(place - 1)];
  }
  return nullptr;
}

}  // namespace dorva::tools
