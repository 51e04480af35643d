/*
 * Turns the source of one problem into a Problem: statements cut into tokens with identifiers,
 * foreseen errors, texts, and the display entries that draw the user window. ProblemBuilder::build
 * runs its passes in a fixed order over shared members; reading fills the rows, the levels and
 * lists of texts, errors and kept names, and the later passes refer to levels by index, so the
 * level list must not change once reading is done. Identifiers need the groups and the tags, and
 * the checks of sets and errors compare those identifiers. Findings go to Diagnostics, and most
 * passes carry on after one so that a run reports several. build_text and close_text work on a
 * single lesson text, and the builder calls both.
 */
#include "tools/lesson/lesson_model.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "tools/lesson/lesson_program.h"
#include "tools/lesson/lesson_tokens.h"

namespace dorva::tools {

namespace {

// These stand for a whole token of an answer and are compared with its full text, so a token that
// merely contains one of them is an ordinary token. right_at decides which typed tokens each of
// them accepts.
constexpr std::string_view kAnyLiteral = "*literal*";
constexpr std::string_view kAnyString = "*string*";
constexpr std::string_view kAnyNumber = "*number*";
constexpr std::size_t kNoteGap = 2;             // blanks between a statement and its comment
constexpr std::size_t kLongestWrongToken = 46;  // " The entry W should be replaced. " fits
constexpr std::size_t kAdviceLines = 20;        // a message box of 21 lines at most

// Nothing inside is escaped. program_text also uses this to turn *string* into a string token,
// which works because that text holds no quote and no backslash.
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for bytes beyond ASCII.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The text is a number when strtod uses it up to the end: "-2.5" and "1e3" pass, while "3a" fails
// because the conversion stops at the "a". The copy gives strtod the terminating null that a
// string_view need not have.
bool is_number(std::string_view text) {
  if (text.empty()) return false;
  const std::string copy(text);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

bool is_placeholder(std::string_view text) {
  return text == kAnyLiteral || text == kAnyString || text == kAnyNumber;
}
bool is_paren(std::string_view text) { return text == "(" || text == ")"; }

// One line of an answer as the user window shows it.
struct Row {
  // Only kShown and kTyped rows are cut into tokens, and only kTyped rows make levels. kBlank is
  // the default, so an empty source line is stored with nothing but its line number set.
  enum Kind { kBlank, kComment, kShown, kTyped } kind = kBlank;
  int line = 0;
  std::size_t indent = 0;
  std::string code;  // without indentation, tags and comment (a comment row: the comment)
  std::string note;  // the comment after the code
  // Applies to all the levels of the row; read_tags joins neighbouring levels that have it into
  // one set.
  bool any_order = false;
  std::vector<std::string> combination;
  // The two lists of a follow tag run in parallel: followers[k] takes the place of followed[k].
  // For [C D follow A B] they hold C, D and A, B.
  std::vector<std::string> followers;
  std::vector<std::string> followed;
  Cut cut;
  // An index into constructs_, or -1 for a token outside any parentheses. It stays empty for blank
  // and comment rows.
  std::vector<int> constructs;  // per token of the cut
  std::vector<int> levels;      // indices in Problem::levels
};

// Where the comment of a code line begins (a ";" outside strings), or npos.
std::size_t comment_start(std::string_view text) {
  // A backslash inside a string skips the character after it, so an escaped quote does not end the
  // string. In (a "x;y") ; note the semicolon at 5 lies in the string and the function returns 10.
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ';') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string right_trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Names in tags and after keep are cut by the same function as the answer's code, so they compare
// equal to the tokens they name.
std::vector<std::string> token_texts(std::string_view text) {
  std::vector<std::string> out;
  for (CutToken& t : cut_as_typed(text).tokens) out.push_back(std::move(t.text));
  return out;
}

// A form at the top level of the answer, from a "(" at depth 0 to its matching ")". last_row and
// last_token move along with each token while it is open, so for a form that is never closed they
// name the last token of the answer and `closed` stays false.
struct Construct {
  enum Kind { kRule, kDeffacts, kFact, kCall } kind = kFact;
  int group = 0;
  // Where it begins and ends: row index and token index.
  std::size_t first_row = 0, first_token = 0;
  std::size_t last_row = 0, last_token = 0;
  bool closed = false;
};

// A text as read, before it is tied to a statement. levels_before is the number of statements read
// so far, from which attach_texts derives the level: the same number for a prompt, one more for a
// hold or scroll. `item` points into the problem source, which must outlive the builder.
struct TextItem {
  TextMode mode = TextMode::kHold;
  std::string name;
  const Item* item = nullptr;
  std::size_t levels_before = 0;
};

// The levels the error may refer to, as a half-open range of indices. It is fixed on reading
// because later answer blocks add levels the error must not see.
struct ErrorItem {
  const Item* item = nullptr;
  std::size_t levels_begin = 0, levels_end = 0;
};

// Tokens of one statement that may change places; the positions are token positions in that level,
// in the order in which the tag names them.
struct Combination {
  int level = 0;  // index in levels
  std::vector<std::size_t> positions;
};

// Serves for one problem only: build moves the result out of p_, and the source and the
// diagnostics are held by reference.
class ProblemBuilder {
 public:
  ProblemBuilder(const std::string& file, int lesson, int lesson_window,
                 const ProblemSource& source, Diagnostics& d)
      : source_(source), d_(d) {
    p_.file = file;
    p_.lesson = lesson;
    p_.name = source.name;
    p_.line = source.line;
    p_.extra = source.extra;
    // A weakness given for a problem that is not extra is dropped here and "none" stands in its
    // place.
    p_.weakness = source.extra ? source.weakness : "none";
    p_.kind = source.kind;
    // A lesson window of 0 or less means that the lesson sets none. A window item of the problem
    // overrides this value later, in read_items.
    p_.window = lesson_window > 0 ? lesson_window : kDefaultWindow;
  }

  // The order matters. find_constructs gives levels their groups and read_tags finds combinations
  // and follows, both of which assign_ids needs. check_sets and resolve_errors compare identifiers
  // and ask which variables are kept, so they come after it. resolve_errors also looks into the
  // sets that read_tags built.
  Problem build() {
    read_items();
    if (p_.levels.empty()) {
      error(source_.line, "the problem has nothing for the student to type");
      // p_ is a member, so a plain return would copy it; the move is written out for that reason.
      return std::move(p_);
    }
    find_constructs();
    read_tags();
    assign_ids();
    check_tokens();
    check_sets();
    check_combinations();
    resolve_errors();
    attach_texts();
    lay_out();
    return std::move(p_);
  }

 private:
  void error(int line, std::string message) { d_.add(p_.file, line, std::move(message)); }

  // ---------------------------------------------------------------- items

  void read_items() {
    bool window_given = false;
    for (const Item& item : source_.items) {
      switch (item.kind) {
        case ItemKind::kWindow: {
          int size = 0;
          if (window_given) {
            error(item.line, "a second window size for the problem");
          } else if (!parse_integer(item.head, size)) {
            error(item.line, "expected \"window N\" with a whole number");
          } else if (size < kSmallestWindow || size > kLargestWindow) {
            error(item.line, "the system window takes " + std::to_string(kSmallestWindow) + " to " +
                                 std::to_string(kLargestWindow) +
                                 " lines while the student types, not " + std::to_string(size) +
                                 " (at 16 or more there is no user window on a 25-line screen)");
          } else {
            p_.window = size;
          }
          // Set even when the size was refused, so that a further window line is reported as a
          // second one whether or not the first was usable.
          window_given = true;
          break;
        }
        case ItemKind::kKeep:
          for (const std::string& name : token_texts(item.head)) {
            const int type = token_type(name);
            // Types 4 and 5 are the variables: 4 is $?x and 5 is ?x. keep_variables relies on this
            // when it takes the first character off a type 4 name to compare the two forms.
            if (type != 4 && type != 5) {
              error(item.line, "keep names variables, as ?x or $?x, not " + quoted(name));
            } else {
              // Whether the variable occurs at all can be told only after assign_ids, so the line
              // is stored with the name for the finding keep_variables may have to make.
              keep_.emplace_back(name, item.line);
            }
          }
          if (item.head.empty()) error(item.line, "keep names the variables to keep, as ?x");
          break;
        case ItemKind::kText:
          read_text_item(item);
          break;
        case ItemKind::kRun:
          read_run(item);
          break;
        case ItemKind::kAnswer:
          read_answer(item);
          break;
        case ItemKind::kError:
          if (answers_ == 0) {
            error(item.line, "a foreseen error follows the answer it belongs to");
          } else {
            // The range begins with the latest answer block. If the first block makes levels 0 to
            // 2, an error after it searches 0 to 2; if a second block adds 3 and 4, an error after
            // that searches only 3 and 4. The error is resolved later because it needs
            // identifiers.
            errors_.push_back({&item, last_answer_begin_, p_.levels.size()});
          }
          break;
      }
    }
  }

  // Facts up to the first directive, then files (@file NAME and its lines, any number), then
  // @prints, @leaves and @end, each at most once.
  void read_run(const Item& item) {
    // A second run is dropped whole, so its lines give no findings of their own and the first one
    // stands.
    if (p_.run) {
      error(item.line, "a second run for the problem");
      return;
    }
    if (!trim(item.head).empty()) error(item.line, "expected \"run\" alone on its line");
    RunSection run;
    run.line = item.line;
    // The conditions below compare these values, so their order is the order the parts must have
    // in the source. With `part` at kLeaves, for example, @prints fails the test part < kPrints
    // and is reported.
    enum { kFacts, kFile, kPrints, kLeaves, kEnded } part = kFacts;
    std::vector<SourceLine> facts;
    std::vector<Body> file_lines;
    int first_line = 0;
    for (const SourceLine& l : dedent(item.body)) {
      const std::string_view text = trim(l.text);
      if (!text.empty() && text.front() == '@') {
        // The test of the sixth character keeps a word such as @files from being taken for @file.
        // A bare @file passes here with an empty name and is left to the check of the name.
        if (text.rfind("@file", 0) == 0 && (text.size() == 5 || text[5] == ' ') && part <= kFile) {
          part = kFile;
          const std::string name(trim(text.substr(5)));
          if (!io::plain_run_file_name(name)) {
            error(l.number, "@file names a plain file of the run's directory (no /, no .., "
                            "no leading dot), not " + quoted(name));
          } else if (std::any_of(run.files.begin(), run.files.end(),
                                 [&name](const io::RunFile& f) { return f.name == name; })) {
            error(l.number, "a second @file " + name + " in the run");
          }
          // A file is added even when its name was refused. run.files and file_lines must stay the
          // same length, since they are joined by index below and the lines that follow go to the
          // last entry.
          run.files.push_back({name, {}});
          file_lines.emplace_back();
        } else if (text == "@prints" && run.prints_line == 0 && part < kPrints) {
          part = kPrints;
          run.prints_line = l.number;
        } else if (text == "@leaves" && run.leaves_line == 0 && part < kLeaves) {
          part = kLeaves;
          run.leaves_line = l.number;
        } else if (text == "@end" && part != kEnded) {
          part = kEnded;
        } else {
          error(l.number, "expected @file, then @prints, then @leaves, then @end in a run, found " +
                              std::string(text));
        }
        continue;
      }
      switch (part) {
        case kFacts:
          if (first_line == 0) first_line = l.number;
          facts.push_back(l);
          break;
        case kFile:
          file_lines.back().lines.push_back(l);
          break;
        case kPrints:
          // Blank lines count as output and are kept, with the indentation that remains once the
          // run's common margin is gone. Under @leaves, by contrast, blank lines are dropped and
          // each fact is trimmed.
          run.prints.push_back(l.text);
          break;
        case kLeaves:
          if (!text.empty()) run.leaves.emplace_back(text);
          break;
        case kEnded:
          if (!text.empty()) error(l.number, "a line after @end in a run");
          break;
      }
    }
    // A file's lines without their common indentation and the blank lines at its end.
    std::size_t total = 0;
    for (std::size_t k = 0; k < run.files.size(); ++k) {
      std::vector<SourceLine>& lines = file_lines[k].lines;
      while (!lines.empty() && trim(lines.back().text).empty()) lines.pop_back();
      for (const SourceLine& line : dedent(file_lines[k])) run.files[k].text += line.text + "\n";
      total += run.files[k].text.size();
    }
    // The limit is on the sum over the run's files, with the line break added to each line counted
    // in.
    if (total > io::kRunFileBytes) {
      error(run.line, "the run's files hold more than " + std::to_string(io::kRunFileBytes) +
                          " bytes");
    }
    // On their source lines, so that a finding names the line.
    for (int n = 1; n < first_line; ++n) run.facts += "\n";
    for (const SourceLine& l : facts) {
      for (int n = first_line; n < l.number; ++n) run.facts += "\n";
      run.facts += l.text;
      first_line = l.number;
    }
    if (!trim(run.facts).empty()) {
      const language::AnswerProgram wrapped = language::program_of_answer(run.facts, true);
      if (wrapped.holds_rule || wrapped.holds_calls) {
        error(run.line, "a run gives facts (or deffacts) only");
      } else if (wrapped.left_open) {
        // Reading the last fact is possible here because run.facts holds more than blanks, which
        // only a line in `facts` can have brought.
        error(facts.back().number,
              "the facts of the run are not valid rule language: a parenthesis is left open");
      } else if (std::optional<Diagnostic> bad = check_program(p_.file, wrapped.text)) {
        error(bad->line, "the facts of the run are not valid rule language: " + bad->message);
      }
    }
    for (const std::string& fact : run.leaves) {
      // Each fact is checked alone in a deffacts of its own, as in (deffacts f (seen red)), so
      // that one bad line does not hide the others. Their line numbers were not stored, so the
      // finding stands at the @leaves line.
      if (check_program(p_.file, "(deffacts f " + fact + ")")) {
        error(run.leaves_line, "@leaves takes one fact a line, as (seen red), not " + fact);
      }
    }
    p_.run = std::move(run);
  }

  // The first word is taken as the mode when it is one of the three mode words, and the next as
  // the name. "text scroll intro" scrolls the text intro; "text intro" holds it, hold being the
  // default; a text called hold needs its mode written first, as in "text hold hold".
  void read_text_item(const Item& item) {
    TextItem t;
    t.item = &item;
    t.levels_before = p_.levels.size();
    std::vector<std::string> words;
    std::string_view head = item.head;
    while (!trim(head).empty()) {
      head = trim(head);
      std::size_t end = head.find(' ');
      words.emplace_back(head.substr(0, end));
      head = end == std::string_view::npos ? std::string_view{} : head.substr(end);
    }
    std::size_t next = 0;
    if (next < words.size()) {
      if (words[next] == "hold") {
        ++next;
      } else if (words[next] == "scroll") {
        t.mode = TextMode::kScroll;
        ++next;
      } else if (words[next] == "prompt") {
        t.mode = TextMode::kPrompt;
        ++next;
      }
    }
    if (next < words.size()) t.name = words[next++];
    if (next < words.size()) {
      error(item.line, "expected \"text [hold|scroll|prompt] [NAME]\"");
      return;
    }
    if (!t.name.empty() && !is_name_word(t.name)) {
      error(item.line,
            "a text's name is a word of letters, digits and hyphens, not " + quoted(t.name));
      return;
    }
    // A text without lines refers to one that has them, so it needs a name. attach_texts looks the
    // name up once the whole problem is read.
    if (item.body.empty() && t.name.empty()) {
      error(item.line, "a text with no lines (a text shown again names it: text MODE NAME)");
      return;
    }
    texts_.push_back(std::move(t));
  }

  // ---------------------------------------------------------------- answer lines

  void read_answer(const Item& item) {
    ++answers_;
    last_answer_begin_ = p_.levels.size();
    if (!item.head.empty()) error(item.line, "answer takes no words on its line");
    if (item.body.empty()) error(item.line, "an answer with no lines");
    // An answer continued after a foreseen error keeps the layout of the answer it continues:
    // its lines are placed against the first answer block's margin, not their own.
    const std::size_t own = common_indentation(item.body);
    if (answers_ == 1) answer_margin_ = own;
    // If the first block has a margin of 4 and a continuation stands at 8, 4 are taken off and its
    // lines keep an indentation of 4. If the continuation stands at 2, only 2 are taken off, since
    // its lines have no more in common.
    for (const SourceLine& line : dedent(item.body, std::min(own, answer_margin_))) read_row(line);
  }

  // Takes a line apart from the right: first the comment, then the tags, and what is left is the
  // code. The comment has to go first, or a "]" at its end would be read as the end of a tag. A
  // refused row is not stored in some cases, so rows_ can have gaps in its line numbers.
  void read_row(const SourceLine& line) {
    Row row;
    row.line = line.number;
    if (line.text.empty()) {
      rows_.push_back(std::move(row));
      return;
    }
    row.indent = indentation(line.text);
    std::string_view rest = std::string_view(line.text).substr(row.indent);
    if (rest.front() == ';') {
      row.kind = Row::kComment;
      row.code = std::string(rest);
      rows_.push_back(std::move(row));
      return;
    }
    std::string code(rest);
    if (std::size_t at = comment_start(code); at != std::string::npos) {
      row.note = right_trimmed(std::string_view(code).substr(at));
      code = right_trimmed(std::string_view(code).substr(0, at));
    }
    bool shown = false;
    std::vector<std::string> tags;
    while (!code.empty() && code.back() == ']') {
      std::size_t open = code.rfind('[');
      if (open == std::string::npos) break;
      // In "(a) [shown]" the bracket is at 4 and the length is 11, so the tag is the 5 characters
      // from 5 on. Tags come off from the last to the first, and inserting each at the front
      // restores the order of the source.
      tags.insert(tags.begin(), code.substr(open + 1, code.size() - open - 2));
      code = right_trimmed(std::string_view(code).substr(0, open));
    }
    for (const std::string& tag : tags) {
      std::string t(trim(tag));
      if (t == "shown") {
        shown = true;
      } else if (t == "any order") {
        row.any_order = true;
      } else if (t.rfind("any order:", 0) == 0) {
        row.combination = token_texts(std::string_view(t).substr(10));
      } else if (std::size_t f = t.find(" follow "); f != std::string::npos) {
        row.followers = token_texts(std::string_view(t).substr(0, f));
        row.followed = token_texts(std::string_view(t).substr(f + 8));
      } else {
        error(row.line, "unknown tag [" + t +
                            "]; the tags are [shown], [any order], [any order: A B] and "
                            "[C D follow A B]");
      }
    }
    if (code.empty()) {
      error(row.line, "a line of the answer with tags but no code");
      return;
    }
    row.kind = shown ? Row::kShown : Row::kTyped;
    row.code = std::move(code);
    if (shown && (row.any_order || !row.combination.empty() || !row.followers.empty())) {
      error(row.line, "a shown line is not typed: only [shown] applies to it");
    }
    // Comes before cut_as_typed, which is thus not given a row with such a token. The row is left
    // out, and no level is made for it.
    if (longest_scanner_token(row.code) > kLongestScannedToken) {
      error(row.line,
            "a token longer than " + std::to_string(kLongestScannedToken) + " characters");
      return;
    }
    row.cut = cut_as_typed(row.code);
    if (row.cut.unterminated_string) {
      error(row.line,
            "a string that is not closed on its line (the student cannot type a line break)");
    }
    // make_levels records rows_.size() as the index of this row, so it must run before the row is
    // stored.
    if (row.kind == Row::kTyped) make_levels(row);
    rows_.push_back(std::move(row));
  }

  // A line holding several complete statements (two patterns, say) is one level each;
  // closing parentheses that follow a statement belong to it.
  void make_levels(Row& row) {
    // A statement ends where the depth is back at the lowest value seen since its start, provided
    // a "(" was opened and another token follows that is not ")". `(a) (b)` thus gives two levels
    // and `?f <- (a) (b)` gives `?f <- (a)` and `(b)`. `(a) )` stays one level, and so does
    // `(defrule r (a) (b)`, whose first parenthesis is still open.
    const std::vector<CutToken>& tokens = row.cut.tokens;
    std::size_t first = 0;
    int depth = 0, lowest = 0;
    bool opened = false;
    auto close_level = [&](std::size_t last) {
      // Makes a level of the tokens from `first` to `last`. The row index and the first token are
      // stored alongside in two vectors parallel to p_.levels, through which later passes get back
      // from a level to its place in the row.
      Level level;
      // Identifiers count from 1 while the builder's own lists hold indices from 0. Mixing the two
      // shifts everything by one statement.
      level.id = static_cast<int>(p_.levels.size()) + 1;
      level.line = row.line;
      // Token positions in a level are relative to the level's own text, not to the row.
      // check_combinations has to add the start of the level back when it edits the row's code.
      const std::size_t offset = tokens[first].start;
      level.text = row.code.substr(offset, tokens[last].end - offset);
      int d = 0;
      bool balanced = true;
      for (std::size_t i = first; i <= last; ++i) {
        Token t;
        t.text = tokens[i].text;
        t.start = tokens[i].start - offset;
        t.end = tokens[i].end - offset;
        level.tokens.push_back(std::move(t));
        if (tokens[i].text == "(") ++d;
        // A ")" without its "(" makes the level incomplete even if the count comes back to 0, as
        // in ") (".
        if (tokens[i].text == ")" && --d < 0) balanced = false;
      }
      level.complete = balanced && d == 0;
      // When the last token does not complete itself, the student has to type a blank to end it.
      // lay_out counts one more column for such a level.
      level.needs_blank = !completes_itself(level.tokens.back().text);
      row.levels.push_back(static_cast<int>(p_.levels.size()));
      level_rows_.push_back(rows_.size());
      level_first_token_.push_back(first);
      p_.levels.push_back(std::move(level));
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].text == "(") {
        ++depth;
        opened = true;
      } else if (tokens[i].text == ")") {
        --depth;
      }
      lowest = std::min(lowest, depth);
      const bool next_closes = i + 1 < tokens.size() && tokens[i + 1].text == ")";
      if (opened && depth <= lowest && i + 1 < tokens.size() && !next_closes) {
        close_level(i);
        first = i + 1;
        opened = false;
        lowest = depth;
      }
    }
    // A statement is closed above only when another token follows it, so the last statement of the
    // row is made here. Only a row cut into no tokens gets no level.
    if (first < tokens.size()) close_level(tokens.size() - 1);
  }

  // ---------------------------------------------------------------- constructs and groups

  // Rules, deffacts, and the facts and calls typed on their own; the answer's text for the
  // rule parser, on its source lines, facts and calls wrapped so that the parser reads them.
  void find_constructs() {
    // The depth runs on from row to row, since a rule is normally spread over several lines. Shown
    // rows count as well as typed ones: a rule may be opened by a line the student does not type.
    int depth = 0;
    int current = -1;
    int top_group = -1;
    std::vector<std::pair<std::size_t, std::size_t>> code_tokens;  // row, token
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (rows_[r].kind != Row::kShown && rows_[r].kind != Row::kTyped) continue;
      rows_[r].constructs.assign(rows_[r].cut.tokens.size(), -1);
      for (std::size_t t = 0; t < rows_[r].cut.tokens.size(); ++t) code_tokens.emplace_back(r, t);
    }
    for (std::size_t k = 0; k < code_tokens.size(); ++k) {
      auto [r, t] = code_tokens[k];
      const std::string& text = rows_[r].cut.tokens[t].text;
      // The token after the "(" decides the kind, and it may stand on the next row. This is why
      // the code tokens were first gathered into one list over the rows.
      if (depth == 0 && text == "(") {
        Construct c;
        std::string next;
        if (k + 1 < code_tokens.size()) {
          next = rows_[code_tokens[k + 1].first].cut.tokens[code_tokens[k + 1].second].text;
        }
        if (next == "defrule") {
          c.kind = Construct::kRule;
        } else if (next == "deffacts") {
          c.kind = Construct::kDeffacts;
        } else {
          c.kind = is_function_name(next) ? Construct::kCall : Construct::kFact;
        }
        if (c.kind == Construct::kRule || c.kind == Construct::kDeffacts) {
          c.group = new_group(c.kind == Construct::kRule ? "r" : "d");
        } else {
          // Facts and calls typed on their own share a single group, made when the first of them
          // turns up, whereas each rule and each deffacts gets its own. Groups matter because
          // variables and literals are the same thing only within one group.
          if (top_group < 0) top_group = new_group("t");
          c.group = top_group;
        }
        c.first_row = c.last_row = r;
        c.first_token = c.last_token = t;
        constructs_.push_back(c);
        current = static_cast<int>(constructs_.size()) - 1;
      }
      // A token at depth 0 that opens nothing keeps -1. Testing the "(" as well lets the opening
      // parenthesis itself belong to the construct just made.
      if (depth > 0 || text == "(") {
        rows_[r].constructs[t] = current;
        constructs_[static_cast<std::size_t>(current)].last_row = r;
        constructs_[static_cast<std::size_t>(current)].last_token = t;
      }
      if (text == "(") ++depth;
      // A ")" at depth 0 is passed over, so the depth never goes below 0 and a stray one does not
      // upset the constructs after it.
      if (text == ")" && depth > 0 && --depth == 0) {
        constructs_[static_cast<std::size_t>(current)].closed = true;
      }
    }
    if (top_group < 0 && constructs_.empty()) top_group = new_group("t");

    for (std::size_t li = 0; li < p_.levels.size(); ++li) {
      Level& level = p_.levels[li];
      const Row& row = rows_[level_rows_[li]];
      std::set<int> seen;
      for (std::size_t i = 0; i < level.tokens.size(); ++i) {
        const std::size_t t = level_first_token_[li] + i;
        if (t < row.constructs.size()) seen.insert(row.constructs[t]);
      }
      // The set is ordered, so its last element is the latest construct the level touches, and -1
      // is taken only if no token of the level lies in one. A level over two constructs has been
      // handed to the finding below but still gets a group, so the later passes can go on.
      const int c = seen.empty() ? -1 : *seen.rbegin();
      if (seen.size() > 1) {
        error(level.line,
              "this statement runs from one rule or fact into the next; put them on lines of "
              "their own");
      }
      if (c >= 0) {
        level.group = constructs_[static_cast<std::size_t>(c)].group;
      } else {
        if (top_group < 0) top_group = new_group("t");
        level.group = top_group;
      }
    }
    // Must be set before make_program, because program_text reads it to close the answer.
    open_ = depth;
    make_program();
  }

  // Returns the index of the new group. Groups for rules and deffacts are numbered by prefix, as
  // r1, r2, d1, while the shared group is plain "t".
  int new_group(const std::string& prefix) {
    int& count = group_counts_[prefix];
    p_.groups.push_back(prefix == "t" ? "t" : prefix + std::to_string(++count));
    return static_cast<int>(p_.groups.size()) - 1;
  }

  void make_program() {
    for (const Construct& c : constructs_) {
      if (c.kind == Construct::kRule) p_.holds_rule = true;
    }
    // True only if there is at least one construct and each of them is a rule or a deffacts; a
    // single fact or call on its own makes it false.
    p_.whole_program = !constructs_.empty();
    for (const Construct& c : constructs_) {
      if (c.kind != Construct::kRule && c.kind != Construct::kDeffacts) p_.whole_program = false;
    }
    // The stored program is the unwrapped text. The wrapped form is made only for the check and is
    // not kept.
    p_.program = program_text(false);
    if (std::optional<Diagnostic> bad = check_program(p_.file, program_text(true))) {
      error(bad->line, "the answer is not valid rule language: " + bad->message);
      program_valid_ = false;
    }
  }

  // The answer on its source lines, closed at the end. Wrapped for the parser, the facts typed
  // on their own stand in a deffacts and each run of calls as the actions of one rule. With
  // `row` and `code`, that row's code is replaced (it must cut into as many tokens).
  std::string program_text(bool wrapped, std::size_t row_replaced = std::string::npos,
                           const std::string& code = {}) const {
    // The cut travels with the code because its token offsets hold for that code alone. An
    // exchanged combination or a replaced placeholder moves the tokens behind it, and the
    // insertions below need their new columns.
    struct RowText {
      std::string code;
      Cut cut;
    };
    // *string* stands for a string (a rule's comment, say), so the parser reads it as one.
    auto as_parsed = [](RowText t) {
      std::string parsed;
      std::size_t at = 0;
      // Copies the code token by token, with the text between the tokens unchanged, so that
      // `(defrule a *string*` becomes `(defrule a "*string*"`. When nothing was replaced, the
      // original text and cut are returned without cutting again.
      for (const CutToken& token : t.cut.tokens) {
        parsed += t.code.substr(at, token.start - at);
        parsed += token.text == kAnyString ? quoted(kAnyString) : token.text;
        at = token.end;
      }
      parsed += t.code.substr(std::min(at, t.code.size()));
      if (parsed == t.code) return t;
      return RowText{parsed, cut_as_typed(parsed)};
    };
    auto row_text = [&](std::size_t r) {
      if (r == row_replaced) return as_parsed(RowText{code, cut_as_typed(code)});
      return as_parsed(RowText{rows_[r].code, rows_[r].cut});
    };
    int last_line = 0;
    for (const Row& row : rows_) last_line = std::max(last_line, row.line);
    // Indexed by source line, so element 0 stays empty and is skipped at the end. Lines without
    // code remain as empty lines, which keeps the parser's line numbers equal to the source's.
    std::vector<std::string> lines(static_cast<std::size_t>(last_line) + 1);
    std::vector<RowText> texts(rows_.size());
    std::size_t last_code_row = rows_.size();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (rows_[r].kind != Row::kShown && rows_[r].kind != Row::kTyped) continue;
      texts[r] = row_text(r);
      lines[static_cast<std::size_t>(rows_[r].line)] =
          std::string(rows_[r].indent, ' ') + texts[r].code;
      last_code_row = r;
    }
    // The missing parentheses go on the last line that has code. Comments were split off in
    // read_row and are not in `lines`, so what is added cannot fall inside one.
    if (open_ > 0 && last_code_row < rows_.size()) {
      lines[static_cast<std::size_t>(rows_[last_code_row].line)] += std::string(open_, ')');
    }
    if (wrapped) {
      struct Insertion {
        int line;
        std::size_t column;
        std::string text;
      };
      std::vector<Insertion> insertions;
      // The column of a token in its finished line: the row's indentation plus the token's offset.
      // A position past the last token gives the end of the line.
      auto at = [&](std::size_t r, std::size_t t, bool after) {
        const std::vector<CutToken>& tokens = texts[r].cut.tokens;
        if (t >= tokens.size()) return lines[static_cast<std::size_t>(rows_[r].line)].size();
        return rows_[r].indent + (after ? tokens[t].end : tokens[t].start);
      };
      for (std::size_t i = 0; i < constructs_.size(); ++i) {
        const Construct& c = constructs_[i];
        if (c.kind == Construct::kRule || c.kind == Construct::kDeffacts) continue;
        const int first_line = rows_[c.first_row].line;
        const int end_line = rows_[c.last_row].line;
        // A construct left open reaches to the end of its line, past the parentheses added above.
        // Taking the end of its last token instead would put the wrapper's closing parenthesis
        // before them.
        const std::size_t end_column = c.closed ? at(c.last_row, c.last_token, true)
                                                : lines[static_cast<std::size_t>(end_line)].size();
        const bool call = c.kind == Construct::kCall;
        // Neighbouring calls share one wrapper and each fact has its own. Two calls followed by a
        // fact give a rule opened before the first call and closed after the second, then a
        // deffacts around the fact.
        const bool run_begins = !call || i == 0 || constructs_[i - 1].kind != Construct::kCall;
        const bool run_ends =
            !call || i + 1 == constructs_.size() || constructs_[i + 1].kind != Construct::kCall;
        if (run_begins) {
          insertions.push_back(
              {first_line, at(c.first_row, c.first_token, false),
               call ? "(defrule lesson-calls (initial-fact) => " : "(deffacts lesson-fact "});
        }
        if (run_ends) insertions.push_back({end_line, end_column, " )"});
      }
      // Insertions are made from the last line to the first and from right to left. The columns
      // were measured before any insertion, and text put in further right does not move a place to
      // the left of it.
      std::stable_sort(insertions.begin(), insertions.end(),
                       [](const Insertion& a, const Insertion& b) {
                         return a.line != b.line ? a.line > b.line : a.column > b.column;
                       });
      for (const Insertion& in : insertions) {
        std::string& l = lines[static_cast<std::size_t>(in.line)];
        l.insert(std::min(in.column, l.size()), in.text);
      }
    }
    std::string text;
    for (std::size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }

  // ---------------------------------------------------------------- tags

  // The index of the token named `text` in `level`, when it stands there exactly once.
  static std::optional<std::size_t> only_token(const Level& level, const std::string& text) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < level.tokens.size(); ++i) {
      if (level.tokens[i].text != text) continue;
      if (found) return std::nullopt;
      found = i;
    }
    return found;
  }

  // The level of `row` holding every token of `names` once, and their positions.
  std::optional<std::pair<int, std::vector<std::size_t>>> find_tokens(
      const Row& row, const std::vector<std::string>& names) {
    for (int index : row.levels) {
      const Level& level = p_.levels[static_cast<std::size_t>(index)];
      // The positions are in the order of `names`, not in the order of the statement. read_follow
      // counts on this when it pairs each follower with the token it follows.
      std::vector<std::size_t> positions;
      for (const std::string& name : names) {
        if (auto at = only_token(level, name)) positions.push_back(*at);
      }
      if (positions.size() == names.size()) return std::make_pair(index, positions);
    }
    return std::nullopt;
  }

  // Each unbroken run of levels whose rows are tagged [any order] becomes one set. An untagged
  // typed row ends the set; blank, comment and shown rows do not, because they make no levels. Two
  // separate sets therefore need an untagged statement between them.
  void read_tags() {
    std::vector<int> set;
    auto close_set = [&] {
      if (set.size() == 1) {
        error(p_.levels[static_cast<std::size_t>(set[0])].line,
              "[any order] needs at least two statements that may change places");
      } else if (set.size() > 1) {
        std::vector<int> ids;
        for (int i : set) ids.push_back(p_.levels[static_cast<std::size_t>(i)].id);
        // The set is stored twice on purpose: as level identifiers in the problem, and as level
        // indices in sets_ for the checks here.
        p_.interchangeable.push_back(ids);
        sets_.push_back(set);
      }
      set.clear();
    };
    for (std::size_t i = 0; i < p_.levels.size(); ++i) {
      if (rows_[level_rows_[i]].any_order) {
        set.push_back(static_cast<int>(i));
      } else {
        close_set();
      }
    }
    close_set();

    // Rows are read from the top and a row's combination before its follow tag, so by the time a
    // follow is read the combinations of the statements above it are known.
    for (Row& row : rows_) {
      if (row.kind != Row::kTyped) continue;
      if (!row.combination.empty()) read_combination(row);
      if (!row.followers.empty() || !row.followed.empty()) read_follow(row);
    }
  }

  void read_combination(const Row& row) {
    const std::vector<std::string>& names = row.combination;
    std::set<std::string> distinct(names.begin(), names.end());
    if (names.size() < 2 || distinct.size() != names.size()) {
      error(row.line, "[any order: ...] names two or more different tokens");
      return;
    }
    auto found = find_tokens(row, names);
    if (!found) {
      error(row.line,
            "the tokens of [any order: ...] must stand, once each, in one statement "
            "of this line");
      return;
    }
    Level& level = p_.levels[static_cast<std::size_t>(found->first)];
    for (std::size_t k = 0; k < names.size(); ++k) {
      Token& t = level.tokens[found->second[k]];
      const int type = token_type(t.text);
      if ((type != 0 && type != 1) || is_placeholder(t.text) || is_paren(t.text)) {
        error(row.line, "a combination holds literals and strings; " + quoted(t.text) +
                            " cannot change places");
        return;
      }
      // The last token of the statement is excluded, including the common case where a name in the
      // tag is the last word before the line's end with no closing parenthesis after it.
      if (found->second[k] + 1 == level.tokens.size()) {
        error(row.line,
              "a statement cannot end with a token of a combination (the tutor ends "
              "a statement on the one token expected last)");
        return;
      }
      if (t.combination) {
        error(row.line, quoted(t.text) + " is in two combinations");
        return;
      }
    }
    // Marked only after each token has passed the checks above, so a refused combination leaves
    // none of its tokens marked and they get ordinary identifiers.
    for (std::size_t k = 0; k < names.size(); ++k) {
      level.tokens[found->second[k]].combination = true;
    }
    combinations_.push_back({found->first, found->second});
  }

  void read_follow(const Row& row) {
    if (row.followers.empty() || row.followers.size() != row.followed.size()) {
      error(row.line, "[C D follow A B] names as many tokens on each side of follow");
      return;
    }
    auto found = find_tokens(row, row.followers);
    if (!found) {
      error(row.line,
            "the tokens before follow must stand, once each, in one statement of "
            "this line");
      return;
    }
    const int level = found->first;
    const Combination* combination = nullptr;
    std::vector<std::size_t> followed_positions;
    // Goes from the latest combination back to the earliest and takes the first one that holds all
    // the followed tokens. The test on the level leaves out a combination in the follower's own
    // statement.
    for (auto c = combinations_.rbegin(); c != combinations_.rend(); ++c) {
      if (c->level >= level) continue;
      const Level& used = p_.levels[static_cast<std::size_t>(c->level)];
      followed_positions.clear();
      for (const std::string& name : row.followed) {
        for (std::size_t pos : c->positions) {
          if (used.tokens[pos].text == name) followed_positions.push_back(pos);
        }
      }
      if (followed_positions.size() == row.followed.size()) {
        combination = &*c;
        break;
      }
    }
    if (!combination) {
      error(row.line, "no earlier combination holds the tokens after follow");
      return;
    }
    for (std::size_t k = 0; k < row.followers.size(); ++k) {
      Token& t = p_.levels[static_cast<std::size_t>(level)].tokens[found->second[k]];
      if (is_paren(t.text) || t.combination) {
        error(row.line, quoted(t.text) + " cannot follow a combination");
        return;
      }
      // With red and blue at token positions 2 and 3 of the earlier statement, the tokens that
      // follow them must stand at 2 and 3 of this one.
      if (found->second[k] != followed_positions[k]) {
        error(row.line, quoted(t.text) + " must stand where " + quoted(row.followed[k]) +
                            " stands in its statement, since it takes the place the student "
                            "gives that token");
        return;
      }
    }
    follows_.push_back({combination->level, followed_positions, level, found->second});
  }

  // ---------------------------------------------------------------- identifiers

  void assign_ids() {
    // Tokens with the same identifier count as the same thing to the checks that follow. Literals
    // and strings share one if group and text agree, and so do variables. If `(a ?x)` is read
    // first it takes 1 to 4, and `(b ?x)` in the same group then takes 1, 5, 3 and 4: only b is
    // new.
    int next_id = 0;
    std::map<std::pair<int, std::string>, int> literal_ids;
    std::map<std::pair<int, std::string>, int> variables;
    std::set<std::pair<int, std::size_t>> fresh;  // tokens that get an identifier of their own
    for (const Follow& f : follows_) {
      for (std::size_t pos : f.positions) fresh.insert({f.level, pos});
    }
    auto new_expert = [&](int group, int type, const std::string& text) {
      p_.experts.push_back({group, 0, ++next_id, type, text});
      return next_id;
    };
    for (std::size_t li = 0; li < p_.levels.size(); ++li) {
      Level& level = p_.levels[li];
      for (std::size_t pos = 0; pos < level.tokens.size(); ++pos) {
        Token& t = level.tokens[pos];
        // Level identifier and token position, both from 1: the third token of the second level is
        // f2-3. resolve_error uses this name to tell one place from another.
        t.field = std::string("f").append(std::to_string(level.id)).append("-").append(std::to_string(pos + 1));
        t.type = t.text == kAnyString ? 1 : token_type(t.text);
        int id = 0;
        // These tokens do not share: a combination or follow token must be told apart by its
        // place, and two wildcards or placeholders need not stand for the same value. A variable
        // that follows a combination comes through here too and is not entered in p_.variables by
        // this occurrence.
        if (t.combination || fresh.count({static_cast<int>(li), pos}) || t.type == 2 ||
            t.type == 3 || is_placeholder(t.text)) {
          id = new_expert(level.group, t.type, t.text);
        } else if (t.type == 4 || t.type == 5) {
          auto key = std::make_pair(level.group, t.text);
          auto found = variables.find(key);
          if (found == variables.end()) {
            id = new_expert(level.group, t.type, t.text);
            // Remembers where the variable is first typed, which resolve_error needs to know
            // whether the student has named it yet. The count of occurrences begins at 0 because
            // the line below the branch counts this one as well.
            p_.variables.push_back(
                {t.text, t.type, level.group, id, false, level.id, static_cast<int>(pos), 0});
            found = variables.emplace(key, static_cast<int>(p_.variables.size()) - 1).first;
          }
          Variable& v = p_.variables[static_cast<std::size_t>(found->second)];
          ++v.occurrences;
          t.variable = found->second;
          id = v.id;
        } else {
          auto key = std::make_pair(level.group, t.text);
          auto found = literal_ids.find(key);
          id = found != literal_ids.end() ? found->second : new_expert(level.group, t.type, t.text);
          literal_ids[key] = id;
        }
        t.ids = {id};
      }
    }
    // Each token of a combination also accepts the identifiers of the others, after its own. If
    // red has 7 and blue has 8, red ends with 7, 8 and blue with 8, 7. ids[0] stays the token's
    // own, and code elsewhere compares only that one where order matters.
    for (const Combination& c : combinations_) {
      Level& level = p_.levels[static_cast<std::size_t>(c.level)];
      for (std::size_t a : c.positions) {
        for (std::size_t b : c.positions) {
          if (a != b) level.tokens[a].ids.push_back(level.tokens[b].ids[0]);
        }
      }
    }
    for (const Follow& f : follows_) {
      for (std::size_t k = 0; k < f.positions.size(); ++k) {
        p_.related.push_back(
            {p_.levels[static_cast<std::size_t>(f.used_level)].id,
             p_.levels[static_cast<std::size_t>(f.used_level)].tokens[f.used_positions[k]].ids[0],
             p_.levels[static_cast<std::size_t>(f.level)].id,
             p_.levels[static_cast<std::size_t>(f.level)].tokens[f.positions[k]].ids[0]});
      }
    }
    // Has to come before the loop below, which marks the experts of the variables that are kept.
    keep_variables();
    for (Expert& e : p_.experts) {
      for (const Variable& v : p_.variables) {
        if (v.id == e.id && v.kept) e.uses = 1;
      }
    }
  }

  // Variables the student may not rename: named by keep, shown to him, written inside another
  // token, or used both as ?x and $?x (two texts for one variable).
  void keep_variables() {
    // A name given by keep applies in each group where it occurs, since the source names no group.
    // The other reasons for keeping a variable look only within one group.
    for (const auto& [name, line] : keep_) {
      bool found = false;
      for (Variable& v : p_.variables) {
        if (v.name == name) v.kept = found = true;
      }
      if (!found) error(line, name + " does not occur in what the student types");
    }
    auto keep_named = [&](int group, std::string_view name) {
      for (Variable& v : p_.variables) {
        if (v.group == group && v.name == name) v.kept = true;
      }
    };
    for (const Row& row : rows_) {
      if (row.kind != Row::kShown && row.kind != Row::kTyped) continue;
      for (std::size_t t = 0; t < row.cut.tokens.size(); ++t) {
        const std::string& text = row.cut.tokens[t].text;
        const int c = t < row.constructs.size() ? row.constructs[t] : -1;
        const int group = c >= 0 ? constructs_[static_cast<std::size_t>(c)].group : -1;
        const int type = token_type(text);
        if (row.kind == Row::kShown && (type == 4 || type == 5)) keep_named(group, text);
        // Only tokens of type 0 are searched for variables written inside them; a variable that is
        // a token by itself was dealt with above or needs no keeping.
        if (type != 0) continue;
        for (Variable& v : p_.variables) {
          if (v.group != group) continue;
          for (std::size_t at = text.find(v.name); at != std::string::npos;
               at = text.find(v.name, at + 1)) {
            const std::size_t after = at + v.name.size();
            // The name must end where it was found: ?x is found in `~?x&red` but not in `~?xy`,
            // where a further letter follows. Without this test a short name would be kept because
            // of a longer one.
            const bool whole =
                after == text.size() || !(std::isalnum(static_cast<unsigned char>(text[after])) ||
                                          text[after] == '-' || text[after] == '_');
            if (whole) v.kept = true;
          }
        }
      }
    }
    // Without its first character $?x reads ?x, so the two forms compare equal. Both are then
    // kept, because a student renaming one could not be followed in the other.
    for (Variable& a : p_.variables) {
      for (Variable& b : p_.variables) {
        if (a.group == b.group && a.type != b.type &&
            a.name.substr(a.type == 4 ? 1 : 0) == b.name.substr(b.type == 4 ? 1 : 0)) {
          a.kept = b.kept = true;
        }
      }
    }
  }

  // ---------------------------------------------------------------- token checks

  void check_tokens() {
    // Shown rows are passed over: the student never types them, so neither the way they are cut
    // nor the length of their tokens matters here.
    for (const Row& row : rows_) {
      if (row.kind != Row::kTyped) continue;
      if (std::optional<std::string> difference = cut_difference(row.code, row.cut)) {
        error(row.line, *difference + "; write it another way (for <= and >= use < or > with not)");
      }
      for (int index : row.levels) {
        for (const Token& t : p_.levels[static_cast<std::size_t>(index)].tokens) {
          if (t.text.size() > kLongestExpectedToken) {
            error(row.line, "the token " + quoted(t.text) + " has " +
                                std::to_string(t.text.size()) +
                                " characters; its suggestion box would be wider than the screen "
                                "(at most " +
                                std::to_string(kLongestExpectedToken) + ")");
          }
        }
      }
    }
  }

  // read_tags puts a level into one set at most, so the first match is the only one. `set_index`
  // is written only when the result is true.
  bool in_set(int level_index, int* set_index = nullptr) const {
    for (std::size_t s = 0; s < sets_.size(); ++s) {
      if (std::find(sets_[s].begin(), sets_[s].end(), level_index) != sets_[s].end()) {
        if (set_index) *set_index = static_cast<int>(s);
        return true;
      }
    }
    return false;
  }

  bool kept_variable(const Token& t) const {
    return t.variable >= 0 && p_.variables[static_cast<std::size_t>(t.variable)].kept;
  }

  // The token at which the tutor can tell `other` from `level` when the student begins with
  // `other`: its first (or, both beginning alike, its second); nothing when it cannot.
  std::optional<std::size_t> switch_position(const Level& level, const Level& other) const {
    // `(a)` and `(b)` agree on "(" and differ at 1, so the result is 1. `(a 1)` and `(a 2)` agree
    // on both tokens and give nothing, since the third is not looked at. Identifiers are compared
    // rather than texts, which has a meaning only between levels of one group.
    for (std::size_t pos = 0; pos < 2; ++pos) {
      if (pos >= level.tokens.size() || pos >= other.tokens.size()) return std::nullopt;
      if (level.tokens[pos].ids[0] == other.tokens[pos].ids[0]) continue;
      const Token& t = other.tokens[pos];
      // Types 2 and 3 are the wildcards $? and ?. The token judged is the one of `other`, so the
      // answer can differ when the two levels change roles.
      if (t.type == 2 || t.type == 3 || is_placeholder(t.text) || kept_variable(t)) {
        return std::nullopt;
      }
      return pos;
    }
    return std::nullopt;
  }

  void check_sets() {
    for (const std::vector<int>& set : sets_) {
      const Level& first = p_.levels[static_cast<std::size_t>(set[0])];
      for (int index : set) {
        const Level& level = p_.levels[static_cast<std::size_t>(index)];
        // Comes before the comparison of pairs because even "(" has different identifiers in two
        // groups, and statements of different groups would look distinct for that reason alone.
        if (level.group != first.group) {
          error(level.line,
                "statements in any order belong to one rule (or are all facts and "
                "calls typed on their own)");
          return;
        }
        // The statement may begin with its own "(" or bind a variable first, as in `?f <- (a)`.
        const bool begins =
            !level.tokens.empty() && (level.tokens[0].text == "(" ||
                                      (level.tokens.size() > 2 && level.tokens[1].text == "<-" &&
                                       level.tokens[2].text == "("));
        if (!level.complete || !begins) {
          error(level.line,
                "a statement that may change places must be complete: a pattern "
                "or a fact with its own parentheses");
        }
        // switch_position tells statements apart by exactly these two tokens, so they have to be
        // fixed.
        for (std::size_t pos = 0; pos < 2 && pos < level.tokens.size(); ++pos) {
          if (level.tokens[pos].combination) {
            error(level.line, "a combination cannot begin a statement that may change places");
          }
        }
      }
      // Each pair is tried both ways round, since switch_position judges only the second level's
      // token.
      for (int a : set) {
        for (int b : set) {
          if (a == b) continue;
          const Level& x = p_.levels[static_cast<std::size_t>(a)];
          const Level& y = p_.levels[static_cast<std::size_t>(b)];
          if (!switch_position(x, y)) {
            error(y.line, "the tutor cannot tell " + quoted(y.text) + " from " + quoted(x.text) +
                              ": statements that may change places must differ in their first "
                              "or second token (a literal, a string or a variable)");
            return;
          }
        }
      }
    }
  }

  // Every order of a combination must be valid rule language.
  void check_combinations() {
    // If the answer itself does not parse, each exchange would only repeat the finding already
    // made.
    if (!program_valid_) return;
    for (const Combination& c : combinations_) {
      const Level& level = p_.levels[static_cast<std::size_t>(c.level)];
      const std::size_t r = level_rows_[static_cast<std::size_t>(c.level)];
      const Row& row = rows_[r];
      const std::size_t level_start =
          row.cut.tokens[level_first_token_[static_cast<std::size_t>(c.level)]].start;
      // Tokens are exchanged two at a time and the whole answer is checked again with this row's
      // code replaced. Three tokens give three programs. The first one refused ends the pass.
      for (std::size_t i = 0; i + 1 < c.positions.size(); ++i) {
        for (std::size_t j = i + 1; j < c.positions.size(); ++j) {
          const Token& a = level.tokens[c.positions[i]];
          const Token& b = level.tokens[c.positions[j]];
          std::string code = row.code;
          code.replace(level_start + b.start, b.end - b.start, a.text);
          code.replace(level_start + a.start, a.end - a.start, b.text);
          if (std::optional<Diagnostic> bad = check_program(p_.file, program_text(true, r, code))) {
            error(row.line,
                  "with " + quoted(a.text) + " and " + quoted(b.text) +
                      " exchanged the statement is not valid rule language: " + bad->message);
            return;
          }
        }
      }
    }
  }

  // ---------------------------------------------------------------- foreseen errors

  // Why `wrong` would be right at `pos` of `level` (so that foreseeing it there refuses a right
  // answer), or nothing.
  std::optional<std::string> right_at(int level_index, std::size_t pos, WrongKind kind,
                                      const std::string& wrong, int variable_id) const {
    const Level& level = p_.levels[static_cast<std::size_t>(level_index)];
    const Token& e = level.tokens[pos];
    const int typed = kind == WrongKind::kAnyVariable ? 5 : token_type(wrong);
    if (kind == WrongKind::kVariable) {
      if (e.ids[0] == variable_id) return "the variable belongs there";
      return std::nullopt;
    }
    if (kind == WrongKind::kLiteral) {
      // The list holds more than one identifier only in a combination, where a token is also right
      // if it belongs to one of the other places.
      for (int id : e.ids) {
        for (const Expert& x : p_.experts) {
          if (x.id == id && x.text == wrong) {
            return id == e.ids[0] ? "it is the token expected there"
                                  : "it is a token of the combination there";
          }
        }
      }
      if (e.text == kAnyLiteral && typed == 0) return "any literal is right where *literal* stands";
      if (e.text == kAnyString && typed == 1) return "any string is right where *string* stands";
      if (e.text == kAnyNumber && typed == 0 && is_number(wrong)) {
        return "any number is right where *number* stands";
      }
    }
    if (kind == WrongKind::kAnyVariable && e.type == 5) return "a variable is expected there";
    // If ?x is expected and may be renamed, foreseeing ?y there would refuse a student who simply
    // calls it ?y. With ?x kept, ?y can be foreseen.
    const bool renamable = e.variable >= 0 && !kept_variable(e);
    if ((e.type == 4 || e.type == 5) && typed == e.type && renamable) {
      return "the student may give the variable " + e.text + " a name of his own (keep " + e.text +
             " holds him to the problem's name)";
    }
    // ?z in place of ? (type 3) and $?z in place of $? (type 2) match the same things, so they
    // cannot be foreseen as wrong.
    if ((e.type == 3 && typed == 5) || (e.type == 2 && typed == 4)) {
      return "a fresh variable is right where a wildcard stands";
    }
    if (e.variable >= 0 && ((wrong == "?" && e.type == 5) || (wrong == "$?" && e.type == 4)) &&
        p_.variables[static_cast<std::size_t>(e.variable)].occurrences == 1) {
      return "the tutor takes a wildcard for a variable used only once";
    }
    int set = -1;
    // In a set the student may begin with another statement, so what stands at the same one of the
    // first two places there is right here too. With `(a)` and `(b)` in a set, b cannot be
    // foreseen as wrong where a is expected.
    if (pos < 2 && in_set(level_index, &set)) {
      for (int other : sets_[static_cast<std::size_t>(set)]) {
        const Level& o = p_.levels[static_cast<std::size_t>(other)];
        if (other != level_index && pos < o.tokens.size() && o.tokens[pos].text == wrong) {
          return "it begins another statement that may be typed first";
        }
      }
    }
    return std::nullopt;
  }

  void resolve_errors() {
    // Shared by the errors of the whole problem, so a repeated error is found even if the two
    // stand after different answer blocks. The key is level, place and wrong token.
    std::set<std::tuple<int, std::string, std::string>> seen;
    for (const ErrorItem& item : errors_) resolve_error(item, seen);
  }

  void resolve_error(const ErrorItem& item,
                     std::set<std::tuple<int, std::string, std::string>>& seen) {
    const int line = item.item->line;
    const std::string head = item.item->head;
    const std::string form =
        "expected \"error WRONG at TOKEN [in SNIPPET]: WEAKNESS\" or "
        "\"error WRONG in SNIPPET: WEAKNESS\"";
    // The last colon separates the weakness, so the wrong token and the snippet may hold colons
    // themselves.
    const std::size_t colon = head.rfind(':');
    if (colon == std::string::npos ||
        !is_name_word(trim(std::string_view(head).substr(colon + 1)))) {
      error(line, form);
      return;
    }
    Foreseen f;
    f.line = line;
    f.weakness = std::string(trim(std::string_view(head).substr(colon + 1)));
    const std::string left(trim(std::string_view(head).substr(0, colon)));
    if (longest_scanner_token(left) > kLongestScannedToken) {
      error(line, form);
      return;
    }
    Cut cut = cut_as_typed(left);
    if (cut.unterminated_string || cut.tokens.size() < 3 ||
        (cut.tokens[1].text != "at" && cut.tokens[1].text != "in")) {
      error(line, form);
      return;
    }
    f.wrong = cut.tokens[0].text;
    std::string token_name, snippet;
    // In "?y at ?x in (a ?x): binding" the tokens before the colon are ?y, at, ?x, in and then the
    // snippet. The snippet is taken from the text, beginning at the fifth token, so its own
    // spacing is kept and must agree with the answer's.
    if (cut.tokens[1].text == "at") {
      token_name = cut.tokens[2].text;
      if (cut.tokens.size() > 3) {
        if (cut.tokens[3].text != "in" || cut.tokens.size() < 5) {
          error(line, form);
          return;
        }
        snippet = std::string(trim(std::string_view(left).substr(cut.tokens[4].start)));
      }
    } else {
      snippet = std::string(trim(std::string_view(left).substr(cut.tokens[2].start)));
    }
    if (f.wrong.size() > kLongestWrongToken) {
      error(line, "the wrong token is too long for the error's message box (at most " +
                      std::to_string(kLongestWrongToken) + " characters)");
      return;
    }

    // The statement (and place) in the answer above.
    int level_index = -1;
    std::size_t snippet_start = 0, snippet_end = 0;
    if (!snippet.empty()) {
      int found = 0;
      // The snippet must occur exactly once in the levels the error may refer to. The search goes
      // on one character after each hit, so overlapping occurrences count as well.
      for (std::size_t i = item.levels_begin; i < item.levels_end; ++i) {
        const std::string& text = p_.levels[i].text;
        for (std::size_t at = text.find(snippet); at != std::string::npos;
             at = text.find(snippet, at + 1)) {
          ++found;
          level_index = static_cast<int>(i);
          snippet_start = at;
          snippet_end = at + snippet.size();
        }
      }
      if (found != 1) {
        error(line, found == 0 ? "no statement of the answer above holds " + quoted(snippet)
                               : quoted(snippet) + " stands more than once in the answer above");
        return;
      }
    }
    if (!token_name.empty()) {
      int found = 0;
      for (std::size_t i = item.levels_begin; i < item.levels_end; ++i) {
        if (level_index >= 0 && static_cast<int>(i) != level_index) continue;
        for (std::size_t pos = 0; pos < p_.levels[i].tokens.size(); ++pos) {
          const Token& t = p_.levels[i].tokens[pos];
          if (t.text != token_name) continue;
          // The token must lie wholly within the snippet. Both are measured from the start of the
          // level's text, so the numbers can be compared directly.
          if (!snippet.empty() && (t.start < snippet_start || t.end > snippet_end)) continue;
          ++found;
          level_index = static_cast<int>(i);
          f.position = static_cast<int>(pos);
        }
      }
      if (found != 1) {
        error(line, found == 0 ? "the answer above has no token " + quoted(token_name) +
                                     (snippet.empty() ? "" : " in " + quoted(snippet))
                               : quoted(token_name) + " stands " + std::to_string(found) +
                                     " times in the answer above; name its statement with \"in\"");
        return;
      }
    }
    const Level& level = p_.levels[static_cast<std::size_t>(level_index)];
    f.level = level.id;

    if (f.wrong == "??") {
      f.kind = WrongKind::kAnyVariable;
    } else {
      const int type = token_type(f.wrong);
      // The error is about a variable only if the statement's own group has one with that name. A
      // name such as ?z that the answer does not use there keeps the default kind and is judged by
      // its text.
      for (const Variable& v : p_.variables) {
        if ((type == 4 || type == 5) && v.group == level.group && v.name == f.wrong) {
          f.kind = WrongKind::kVariable;
          f.variable_id = v.id;
          // A kept variable has a known name from the start; another has one only once the student
          // has typed it. First typed at level 2, position 3, it can be foreseen at level 2 from
          // position 4 on and in later levels, but not at position 3 nor for level 2 as a whole.
          if (!v.kept &&
              (v.first_level > level.id ||
               (v.first_level == level.id && (f.position < 0 || v.first_position >= f.position)))) {
            error(line, f.wrong +
                            " is not yet typed when the student reaches this place, so "
                            "the tutor cannot know his name for it");
            return;
          }
        }
      }
    }
    // Without a token the error holds for the whole statement, so the wrong token must be wrong at
    // each of its places; one place where it would be right refuses the error.
    std::vector<std::size_t> places;
    if (f.position >= 0) {
      places.push_back(static_cast<std::size_t>(f.position));
    } else {
      for (std::size_t pos = 0; pos < level.tokens.size(); ++pos) places.push_back(pos);
    }
    for (std::size_t pos : places) {
      if (auto why = right_at(level_index, pos, f.kind, f.wrong, f.variable_id)) {
        error(line, quoted(f.wrong) + " would be right at " + quoted(level.tokens[pos].text) +
                        " of " + quoted(level.text) + ": " + *why);
        return;
      }
    }
    // "*" stands for the whole statement. It differs from any field name, so an error for the
    // statement and one for a single token of it may foresee the same wrong token.
    const std::string field =
        f.position >= 0 ? level.tokens[static_cast<std::size_t>(f.position)].field : "*";
    if (!seen.insert({f.level, field, f.wrong}).second) {
      error(line, "a second foreseen error for " + quoted(f.wrong) + " at the same place");
      return;
    }
    for (const SourceLine& l : dedent(item.item->body)) {
      if (l.text.size() > kAdviceColumns) {
        error(l.number, "this line of advice is " + std::to_string(l.text.size()) +
                            " characters wide; the message box shows " +
                            std::to_string(kAdviceColumns));
      }
      f.advice.push_back(l.text);
    }
    if (f.advice.empty()) error(line, "a foreseen error needs its advice, indented under it");
    if (f.advice.size() > kAdviceLines) {
      error(line, "the advice has more lines than a message box shows (" +
                      std::to_string(kAdviceLines) + ")");
    }
    p_.errors.push_back(std::move(f));
  }

  // ---------------------------------------------------------------- texts

  void attach_texts() {
    // Runs twice over the texts. The first pass builds those that have lines, the second ties each
    // one to a level, so that a text may be shown again at a place before the one where its lines
    // stand.
    std::map<std::string, std::string> entries;  // capitals → entry
    std::set<std::string> used_names;
    for (const TextItem& t : texts_) {
      // The author's names are gathered before any name is generated. If one of them is t1, the
      // first generated name is T2, even if t1 comes last in the source.
      if (!t.name.empty()) used_names.insert(upper(t.name));
    }
    int generated = 0;
    auto generated_name = [&] {
      std::string name;
      do {
        name = std::string("T").append(std::to_string(++generated));
      } while (used_names.count(name));
      return name;
    };
    std::vector<std::string> defined(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const TextItem& t = texts_[i];
      if (t.item->body.empty()) continue;
      const std::string entry = t.name.empty() ? generated_name() : upper(t.name);
      if (entries.count(entry)) {
        error(t.item->line, "a second text named " + t.name + " in this problem");
        continue;
      }
      entries[entry] = entry;
      defined[i] = entry;
      p_.texts.push_back(build_text(p_.file, t.item->line, entry, t.item->body, d_));
    }
    std::map<int, std::vector<const TextItem*>> holds, scrolls, prompts;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const TextItem& t = texts_[i];
      std::string entry = defined[i];
      // Such a text has lines but no entry because its name was already taken; that was reported
      // in the first pass.
      if (entry.empty() && !t.item->body.empty()) continue;
      if (entry.empty()) {
        if (!entries.count(upper(t.name))) {
          error(t.item->line, "no text named " + t.name + " in this problem");
          continue;
        }
        entry = upper(t.name);
      }
      int level = 0;
      if (t.mode == TextMode::kPrompt) {
        if (t.levels_before == 0) {
          error(t.item->line,
                "a prompt text is shown when the statement before it ends; no "
                "statement comes before this one");
          continue;
        }
        level = static_cast<int>(t.levels_before);
        prompts[level].push_back(&t);
      } else {
        if (t.levels_before >= p_.levels.size()) {
          error(t.item->line, "no statement follows this text; it would never be shown");
          continue;
        }
        // With 3 statements before it, a hold or scroll text belongs to level 4, the statement
        // about to be typed, while a prompt text belongs to level 3, the one that has just ended.
        level = static_cast<int>(t.levels_before) + 1;
        (t.mode == TextMode::kHold ? holds : scrolls)[level].push_back(&t);
      }
      p_.text_uses.push_back({level, entry, t.mode, 0, t.item->line});
    }
    for (auto& [level, list] : holds) {
      if (list.size() > 2) {
        error(list[2]->item->line,
              "at most two held texts before one statement (the tutor shows "
              "them in pairs)");
      }
      if (list.size() == 1 && scrolls.count(level)) {
        error(scrolls[level][0]->item->line,
              "a held and a scrolled text before one statement come in no fixed order; hold "
              "both, or give the statement one text");
      }
      if (list.size() == 2) {
        if (list[0]->name == list[1]->name && !list[0]->name.empty()) {
          error(list[1]->item->line, "a held pair shows two different texts");
        }
        int order = 0;
        // The uses are in source order, so the two of a pair get 1 and 2 in the order written. For
        // other texts the order stays 0.
        for (TextUse& use : p_.text_uses) {
          if (use.level == level && use.mode == TextMode::kHold) use.order = ++order;
        }
      }
    }
    for (auto* map : {&scrolls, &prompts}) {
      for (auto& [level, list] : *map) {
        if (list.size() > 1) {
          error(list[1]->item->line, std::string("one ") +
                                         (map == &scrolls ? "scrolled" : "prompt") +
                                         " text per statement");
        }
      }
    }
    // Must come last, since it recognises the first of a held pair by its order of 1.
    close_texts();
  }

  // Every text the tutor waits after ends by saying what to press: the tool adds the line
  // where the author wrote none. The tutor waits for ENTER after the first of a held pair and
  // after a prompt text (ENTER shows what comes next), and before the answer window opens,
  // after the texts of the first statement (ENTER starts the typing). After the other texts
  // it reads on: there a closing line about ENTER would be wrong.
  void close_texts() {
    std::map<std::string, TextClosing> closing;  // entry → what follows it
    for (const TextUse& use : p_.text_uses) {
      TextClosing c = TextClosing::kNone;
      // This test precedes the one for the first level. Of a held pair before the first statement,
      // the first text asks for ENTER to go on and only the second for ENTER to start typing.
      if (use.mode == TextMode::kPrompt || use.order == 1) {
        c = TextClosing::kGoOn;
      } else if (use.level == 1) {
        c = TextClosing::kStartTyping;
      }
      // emplace leaves an existing entry alone, so a text shown twice is compared with its first
      // use. One text has one last line and cannot serve two different ways of waiting.
      const auto [at, fresh] = closing.emplace(use.entry, c);
      if (!fresh && at->second != c) {
        error(use.line,
              "this text is shown twice, and after it the tutor waits differently (ENTER "
              "to go on, ENTER to start typing, or no key): give each place a text of its own");
      }
    }
    for (LessonText& text : p_.texts) {
      const auto c = closing.find(text.entry);
      if (c == closing.end()) continue;
      if (std::optional<std::string> wrong = close_text(text, c->second)) {
        error(text.line, *wrong);
      }
    }
  }

  // ---------------------------------------------------------------- the user window

  // What the tutor prints into the user window between two statements.
  struct Op {
    // One piece of output, gathered between statements and packed into Display entries by flush.
    // `count` has a meaning only for blanks and `text` only for text.
    enum Kind { kNewline, kSpaces, kText } kind;
    std::size_t count = 0;
    std::string text;
    static Op newline() { return {kNewline, 0, {}}; }
    static Op spaces(std::size_t n) { return {kSpaces, n, {}}; }
    static Op shown(std::string t) { return {kText, 0, std::move(t)}; }
  };

  void lay_out() {
    // `line` and `column` follow the tutor's cursor through the window, and `pending` gathers what
    // is printed before the next statement. A statement's display is keyed on the line of the
    // statement before it, held in key_line, so a wrong count here would attach the later displays
    // to wrong lines.
    int line = 1;
    std::size_t column = 0;
    std::vector<Op> pending;
    bool at_end = false;  // the next display follows a statement (else the problem's start)
    int key_line = 1;
    bool newline_due = false;
    bool zero_entries_open = false;
    for (const Row& row : rows_) {
      // A line of closing parentheses only (the rule's last ")", on a line of its own so that
      // the actions above it may come in any order) continues the line before it: the student
      // types the ")" where every other rule has it, after the last action.
      const bool continues = newline_due && pending.empty() && row.kind == Row::kTyped &&
                             row.note.empty() && closers_only(row.code);
      // The line break after a typed row is decided only here, when the next row is known, because
      // a row of closing parentheses may have to stay on the same line.
      if (newline_due && !continues) pending.push_back(Op::newline());
      newline_due = false;
      switch (row.kind) {
        case Row::kBlank:
          pending.push_back(Op::newline());
          break;
        case Row::kComment:
        case Row::kShown: {
          std::string text = row.code;
          if (!row.note.empty()) text += std::string(kNoteGap, ' ') + row.note;
          pending.push_back(Op::spaces(row.indent));
          pending.push_back(Op::shown(text));
          pending.push_back(Op::newline());
          break;
        }
        case Row::kTyped: {
          if (!continues) pending.push_back(Op::spaces(row.indent));
          // Must come before the levels get their window_line: flush moves `line` and `column` to
          // the place where this statement begins.
          flush(pending, at_end, key_line, line, column, row.line);
          zero_entries_open = false;
          const std::size_t width = continues ? column + row.code.size() : row.indent + row.code.size();
          if (width > kTypedColumns) {
            error(row.line, "this line is " + std::to_string(width) +
                                " characters wide in the user window; keep it within " +
                                std::to_string(kTypedColumns) +
                                " so that the student's own spacing does not wrap it");
          }
          for (std::size_t k = 0; k < row.levels.size(); ++k) {
            Level& level = p_.levels[static_cast<std::size_t>(row.levels[k])];
            level.window_line = line;
            column += level.text.size();
            if (k + 1 < row.levels.size()) {
              // Keeps the cursor on the line for the next statement (one entry per level end;
              // the empty strings only tell the entries apart).
              Display d;
              d.at_end = true;
              d.line = line;
              // Three statements on one row give two entries, the first with one empty string and
              // the second with two. Each prints one blank, which the column count below includes.
              d.text.assign(k + 1, "");
              d.spaces_after = 1;
              p_.displays.push_back(d);
              column += 1;
              zero_entries_open = true;
            }
          }
          if (!row.levels.empty() &&
              p_.levels[static_cast<std::size_t>(row.levels.back())].needs_blank) {
            column += 1;
          }
          if (!row.note.empty()) {
            pending.push_back(Op::spaces(kNoteGap));
            pending.push_back(Op::shown(row.note));
          }
          at_end = true;
          key_line = line;
          newline_due = true;
          break;
        }
      }
    }
    // After the last statement: end its comment's line, and give the entries that keep the
    // cursor on the line the partner they need.
    if (at_end && (pending.empty() ? zero_entries_open : pending.back().kind != Op::kNewline)) {
      pending.push_back(Op::newline());
    }
    // What follows the last statement is printed too. A finding about it is given the line of the
    // last row.
    flush(pending, at_end, key_line, line, column, rows_.empty() ? 0 : rows_.back().line);
  }

  // ") )" counts as closers only; an empty text does not.
  static bool closers_only(std::string_view code) {
    return !code.empty() && code.find_first_not_of(") ") == std::string_view::npos;
  }

  void flush(std::vector<Op>& ops, bool at_end, int key_line, int& line, std::size_t& column,
             int source_line) {
    std::size_t i = 0;
    bool first = true;
    while (i < ops.size()) {
      Display d;
      d.at_end = at_end && first;
      // Only the first entry is keyed on the statement just ended. Each further one is keyed on
      // the line where the entry before it leaves the cursor.
      d.line = first ? key_line : line;
      while (i < ops.size() && ops[i].kind == Op::kNewline) ++d.lines_before, ++i;
      while (i < ops.size() && ops[i].kind == Op::kSpaces) {
        d.spaces_before += static_cast<int>(ops[i].count);
        ++i;
      }
      std::string text;
      if (i < ops.size() && ops[i].kind == Op::kText) text = ops[i++].text;
      while (i < ops.size() && ops[i].kind == Op::kNewline) ++d.lines_after, ++i;
      while (i < ops.size() && ops[i].kind == Op::kSpaces) {
        d.spaces_after += static_cast<int>(ops[i].count);
        ++i;
      }
      // An entry with no text and nothing after it gets its breaks and blanks moved behind the
      // empty text. The cursor ends in the same place either way.
      if (text.empty() && d.lines_after == 0 && d.spaces_after == 0) {
        std::swap(d.lines_before, d.lines_after);
        std::swap(d.spaces_before, d.spaces_after);
      }
      d.text = {text};
      first = false;
      // Follow the cursor, and refuse what would wrap: the lines the displays are keyed on
      // must be the lines the tutor reaches.
      if (d.lines_before > 0) column = 0;
      line += d.lines_before;
      column += static_cast<std::size_t>(d.spaces_before);
      if (column + text.size() > kPrintedColumns) {
        error(source_line, "the text " + quoted(text) +
                               " does not fit on its line of the user "
                               "window (" +
                               std::to_string(kPrintedColumns) + " columns)");
      }
      column += text.size();
      if (d.lines_after > 0) column = 0;
      line += d.lines_after;
      column += static_cast<std::size_t>(d.spaces_after);
      // An unindented first row asks for 0 blanks and would give an entry that prints nothing.
      // Such an entry is left out, unless it is the one keyed on the end of a statement.
      const bool nothing = !d.at_end && text.empty() && d.lines_before == 0 && d.lines_after == 0 &&
                           d.spaces_before == 0 && d.spaces_after == 0;
      if (!nothing) p_.displays.push_back(std::move(d));
    }
    ops.clear();
  }

  // The two position lists run in parallel: the token at positions[k] of `level` takes the place
  // given to the one at used_positions[k] of `used_level`.
  struct Follow {
    int used_level = 0;
    std::vector<std::size_t> used_positions;
    int level = 0;
    std::vector<std::size_t> positions;
  };

  const ProblemSource& source_;
  Diagnostics& d_;
  Problem p_;
  std::vector<Row> rows_;
  // This and the next vector have one element for each level and are filled together with
  // p_.levels in make_levels.
  std::vector<std::size_t> level_rows_;         // the row of each level
  std::vector<std::size_t> level_first_token_;  // its first token in the row's cut
  std::vector<Construct> constructs_;
  std::map<std::string, int> group_counts_;
  std::vector<TextItem> texts_;
  std::vector<ErrorItem> errors_;
  std::vector<std::pair<std::string, int>> keep_;
  std::vector<std::vector<int>> sets_;  // level indices of each interchangeable set
  std::vector<Combination> combinations_;
  std::vector<Follow> follows_;
  int open_ = 0;  // parentheses left open at the end of the answer
  bool program_valid_ = true;
  int answers_ = 0;
  std::size_t answer_margin_ = 0;  // the indentation common to the first answer block
  std::size_t last_answer_begin_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- texts

namespace {

constexpr std::string_view kTextMargin = "  ";  // before every line of a lesson text
constexpr std::string_view kGoOnLine = "Press ENTER to go on.";
constexpr std::string_view kStartTypingLine = "Press ENTER to start typing.";

}  // namespace

std::optional<std::string> close_text(LessonText& text, TextClosing closing) {
  // The text's last sentence: its last two lines that hold anything (a sentence may be broken
  // before "ENTER").
  std::string tail;
  // Takes the last two lines that are not blank, joined by a blank. The lines "Now try it. Press"
  // and "ENTER to go on." give one text whose last sentence is found whole.
  int found = 0;
  for (auto l = text.lines.rbegin(); l != text.lines.rend() && found < 2; ++l) {
    if (l->find_first_not_of(' ') == std::string::npos) continue;
    tail = *l + " " + tail;
    ++found;
  }
  while (!tail.empty() && tail.back() == ' ') tail.pop_back();
  // The search begins one character before the end, so the full stop that closes the last sentence
  // is not taken for the one before it. Without an earlier full stop, the whole tail counts as the
  // last sentence.
  const std::size_t period =
      tail.size() >= 2 ? tail.rfind('.', tail.size() - 2) : std::string::npos;
  const std::string last_sentence =
      period == std::string::npos ? tail : tail.substr(period + 1);
  const bool says_enter = last_sentence.find("ENTER") != std::string::npos;
  switch (closing) {
    case TextClosing::kNone:
      if (says_enter) {
        return "the tutor waits for no key after this text (the student types on): it must "
               "not end by asking for ENTER";
      }
      return std::nullopt;
    // A last sentence about typing is refused here because another text comes next. In the case
    // below, any last sentence that names ENTER is accepted.
    case TextClosing::kGoOn:
      if (says_enter && last_sentence.find("typing") != std::string::npos) {
        return "ENTER shows the next text here and does not start the typing; end with \"" +
               std::string(kGoOnLine) + "\"";
      }
      break;
    case TextClosing::kStartTyping:
      break;
  }
  if (says_enter) return std::nullopt;
  // The added line is set off by an empty one, unless the text already ends with a blank line or
  // has no lines at all.
  if (!text.lines.empty() && text.lines.back().find_first_not_of(' ') != std::string::npos) {
    text.lines.emplace_back();
  }
  text.lines.push_back(std::string(kTextMargin) +
                       std::string(closing == TextClosing::kGoOn ? kGoOnLine : kStartTypingLine));
  return std::nullopt;
}

// Lines beginning with @ steer the state and are not shown; the others are shown with the margin,
// and those inside an example are also gathered for it. An example's program, input and output are
// therefore written once and both displayed and kept for running.
LessonText build_text(const std::string& file, int line, std::string entry, const Body& body,
                      Diagnostics& d) {
  LessonText text;
  text.entry = std::move(entry);
  text.line = line;
  enum State { kShown, kProgram, kInput, kPrints } state = kShown;
  Example example;
  std::vector<std::pair<int, std::string>> program;
  std::vector<SourceLine> input;
  std::vector<std::string> prints;
  auto finish = [&] {
    int last = 0;
    for (const auto& [number, l] : program) last = std::max(last, number);
    std::vector<std::string> lines(static_cast<std::size_t>(last) + 1);
    for (const auto& [number, l] : program) lines[static_cast<std::size_t>(number)] = l;
    example.program.clear();
    for (std::size_t i = 1; i < lines.size(); ++i) example.program += lines[i] + "\n";
    example.input.clear();
    for (const SourceLine& l : dedent(Body{input})) example.input += l.text + "\n";
    example.prints = prints;
    text.examples.push_back(example);
    // Empties what was gathered and goes back to plain text, so that the next example starts with
    // nothing left over from this one.
    example = Example{};
    program.clear();
    input.clear();
    prints.clear();
    state = kShown;
  };
  for (const SourceLine& l : dedent(body)) {
    std::string_view t = trim(l.text);
    if (!t.empty() && t.front() == '@') {
      if (t == "@example") {
        if (state != kShown) d.add(file, l.number, "an @example inside an example");
        // An example that already has its output is completed before the new one begins, although
        // the missing @end was reported. Its lines would otherwise run into the next program.
        if (state == kPrints) finish();
        state = kProgram;
        example.line = l.number;
      } else if (t == "@input") {
        // After @prints, what the person types in the middle of the output, shown where he
        // types it; @prints then goes on with the output.
        if (state != kProgram && state != kPrints) {
          d.add(file, l.number, "@input comes after @example's program or among its @prints");
        }
        state = kInput;
      } else if (t == "@prints") {
        if (state != kProgram && state != kInput) {
          d.add(file, l.number, "@prints comes after @example");
        }
        state = kPrints;
        // @prints may come again after an @input in the middle of the output. The output goes on
        // in the same list, and the line of the first @prints is the one kept.
        if (example.prints_line == 0) example.prints_line = l.number;
      } else if (t == "@end") {
        if (state != kPrints) {
          d.add(file, l.number, "@end closes an example after its @prints");
          state = kShown;
        } else {
          finish();
        }
      } else {
        d.add(file, l.number,
              "unknown directive " + std::string(t) +
                  " (the directives are @example, @input, @prints, @end)");
      }
      continue;
    }
    // Measured without the margin, which the next step adds.
    if (l.text.size() > kTextColumns) {
      d.add(file, l.number,
            "this line of text is " + std::to_string(l.text.size()) +
                " characters wide; the system window shows " + std::to_string(kTextColumns) +
                " behind the margin");
    }
    text.lines.push_back(l.text.empty() ? std::string() : std::string(kTextMargin) + l.text);
    switch (state) {
      case kShown:
        break;
      case kProgram:
        program.emplace_back(l.number, l.text);
        break;
      case kInput:
        input.push_back(l);
        break;
      case kPrints:
        prints.push_back(l.text);
        break;
    }
  }
  // An example with output that runs to the end of the text needs no @end. One that stops in its
  // program or input has no output to compare with and is reported at its @example line.
  if (state == kPrints) {
    finish();
  } else if (state != kShown) {
    d.add(file, example.line, "an example needs @prints with what it prints");
  }
  return text;
}

Problem build_problem(const std::string& file, int lesson, int lesson_window,
                      const ProblemSource& source, Diagnostics& diagnostics) {
  return ProblemBuilder(file, lesson, lesson_window, source, diagnostics).build();
}

}  // namespace dorva::tools
