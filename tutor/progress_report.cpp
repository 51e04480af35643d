// The teacher's progress report over the model files of a tutor directory.
#include "tutor/progress_report.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/configuration.h"
#include "engine/core/regular_file.h"
#include "engine/core/utilities.h"
#include "tutor/knowledge/student_files.h"
#include "tutor/screen/colour_table.h"
#include "tutor/screen/key_table.h"

namespace dorva::tutor {

namespace {

namespace fs = std::filesystem;

// A model file is a few hundred bytes; anything this large is not one, and is not read whole.
constexpr std::uintmax_t kLargestModelFile = 1 << 20;

// ---------------------------------------------------------------------------------------------
// Reading a fact file
//
// Not the system's scanner: it ends the program on a token over 511 characters and takes a byte
// 0 or 3 for the end, while the report must name such a file and go on with the others. The
// fields are kept in the forms the scanner gives them (numbers through the number printer,
// strings printed with their quotes), so the report sees what load-facts would assert.

struct Token {
  // kOther marks what may not stand in a fact: a variable such as ?x, or an atom that starts like
  // a number and cannot be read as one.
  enum Kind { kOpen, kClose, kField, kOther, kEnd } kind;
  std::string text;  // a field in its canonical form, another token as written
  // The line the token starts on, which matters for a string that runs over several lines.
  int line;
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A quote or semicolon ends an atom without a space before it, so ab"c" reads as the word ab
// followed by a string.
bool ends_atom(char c) { return is_space(c) || c == '(' || c == ')' || c == '"' || c == ';'; }

// Numbers as the engine holds them: single precision, printed by the number printer.
std::optional<std::string> as_number(const std::string& atom) {
  // The atom must not be empty. Both callers keep to that: the tokenizer's atoms start with one
  // character, and a field of a parsed fact has at least one.
  const char first = atom.front();
  const char second = atom.size() > 1 ? atom[1] : '\0';
  // strtod also accepts words such as nan and inf. Asking for a digit or point first, after an
  // optional sign, keeps those and a lone "-" as words.
  const bool starts_number = std::isdigit(static_cast<unsigned char>(first)) || first == '.' ||
                             ((first == '+' || first == '-') &&
                              (std::isdigit(static_cast<unsigned char>(second)) || second == '.'));
  if (!starts_number) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(atom.c_str(), &end);
  // The whole atom has to be used up: for 12abc strtod stops at the a, so the atom is no number.
  if (end != atom.c_str() + atom.size()) return std::nullopt;
  return std::string(core::format_number(static_cast<float>(value)));
}

// Hands out one token per call and moves forward through the text. It holds a view, so the text
// must outlive it. Once the end is reached, each further call gives kEnd again.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  Token next() {
    for (;;) {
      // The test is >= because an unclosed string leaves at_ one past the size.
      if (at_ >= text_.size()) return {Token::kEnd, "", line_};
      const char c = text_[at_];
      // Counts line ends between tokens. The comment loop below stops in front of the newline, so
      // that newline is counted here on the next pass.
      if (c == '\n') ++line_;
      if (is_space(c)) {
        ++at_;
      } else if (c == ';') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else {
        break;
      }
    }
    // The character is consumed whatever it is, so each call makes progress. White space,
    // comments, parentheses and quotes are dealt with before an atom begins.
    const char c = text_[at_++];
    if (c == '(') return {Token::kOpen, "(", line_};
    if (c == ')') return {Token::kClose, ")", line_};
    if (c == '"') return string_token();
    std::string atom(1, c);
    while (at_ < text_.size() && !ends_atom(text_[at_])) atom += text_[at_++];
    if (atom.starts_with('?') || atom.starts_with("$?")) return {Token::kOther, atom, line_};
    if (std::optional<std::string> number = as_number(atom)) return {Token::kField, *number, line_};
    // A number the scanner cannot read (1.2.3, 12abc) is no field either.
    if (std::isdigit(static_cast<unsigned char>(atom.front())) || atom.front() == '.') {
      return {Token::kOther, atom, line_};
    }
    return {Token::kField, atom, line_};
  }

 private:
  // Kept in its printed form, quotes and all, so that a string never equals a word.
  Token string_token() {
    // Saved before the loop, because line_ moves on with each newline inside the string and the
    // token reports where it opened.
    const int line = line_;
    std::string printed = "\"";
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\n') ++line_;
      // A backslash is copied together with the character after it, so an escaped quote does not
      // end the string.
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) printed += text_[at_++];
      printed += text_[at_++];
    }
    // Steps over the closing quote, or past the end of the text if there is none. In the second
    // case the next token is kEnd, and parse_fact_file reports the fact as not closed.
    ++at_;
    printed += '"';
    return {Token::kField, printed, line};
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// Rejects control bytes other than white space. Bytes from 0x80 up pass, so UTF-8 words are
// accepted, and so is an empty text.
bool is_text(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && !is_space(c)) || byte == 0x7f;
  });
}

std::string at_line(int line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

// ---------------------------------------------------------------------------------------------
// The model

// Lessons in numeric order; a lesson that is no number after the numbers, by its text.
bool lesson_before(const std::string& a, const std::string& b) {
  char* end_a = nullptr;
  char* end_b = nullptr;
  const double x = std::strtod(a.c_str(), &end_a);
  const double y = std::strtod(b.c_str(), &end_b);
  // strtod stopping at the terminator means that the whole text was a number. An empty text stops
  // there too and has to be excluded. By value 2 comes before 10, where a comparison of texts
  // would put 10 first; a lesson called intro follows both.
  const bool a_number = *end_a == '\0' && !a.empty();
  const bool b_number = *end_b == '\0' && !b.empty();
  if (a_number != b_number) return a_number;
  if (a_number && x != y) return x < y;
  return a < b;
}

// The one fact of a relation that a model file must hold, with exactly one field.
std::optional<std::string> single_value(const std::vector<Fact>& facts, std::string_view relation,
                                        std::string& error) {
  // parse_fact_file has already dropped exact duplicates, so a second match differs in its fields.
  // (current-lesson 3) written twice passes, while (current-lesson 3) beside (current-lesson 4) is
  // an error. Every return without a value sets the error text, which read_model relies on.
  const Fact* found = nullptr;
  for (const Fact& fact : facts) {
    if (fact.front() != relation) continue;
    if (found != nullptr) {
      error = "two " + std::string(relation) + " facts";
      return std::nullopt;
    }
    found = &fact;
  }
  if (found == nullptr) {
    error = "no " + std::string(relation) + " fact";
  } else if (found->size() != 2) {
    error = "a " + std::string(relation) + " fact that is not (" + std::string(relation) + " N)";
  } else {
    return (*found)[1];
  }
  return std::nullopt;
}

// What a terminal would take for a command is shown as "?": control characters (C0, DEL and the
// C1 range U+0080-U+009F, which terminals also obey) and bytes that are no UTF-8 character.
std::string sanitized(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      shown += byte < 0x20 || byte == 0x7f ? '?' : static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = knowledge::utf8_character_length(text.substr(i));
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c1) {
      shown += '?';
      i += length == 0 ? 1 : length;
      continue;
    }
    shown.append(text.substr(i, length));
    i += length;
  }
  return shown;
}

// Columns on a terminal: one per character, counting UTF-8 sequences once.
std::size_t display_width(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are left out of the count, so a two-byte é
  // counts as one column.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The length test has to come first, because std::equal reads as many bytes of the text as the
// signature has. The cast is needed where plain char is signed and a byte from 0x80 up would be
// negative.
bool has_signature(std::string_view text, std::span<const unsigned char> signature) {
  return text.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), text.begin(),
                    [](unsigned char s, char c) { return s == static_cast<unsigned char>(c); });
}

// Only a regular file is read, and a pipe planted under a model file's name is not waited on.
std::optional<std::string> read_whole(const fs::path& path, std::string& error,
                                      core::Links links = core::Links::kFollow) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      core::open_regular_file(path.c_str(), "rb", links), &std::fclose);
  if (!file) {
    error = core::file_failure_reason(errno);
    return std::nullopt;
  }
  std::string text;
  if (const int failure = core::read_rest(file.get(), text)) {
    error = std::strerror(failure);
    return std::nullopt;
  }
  return text;
}

// Makes an entry with just a name and a reason. format_report turns an entry whose error is set
// into a row of two cells.
StudentProgress unshown(std::string name, std::string why) {
  StudentProgress student;
  student.name = std::move(name);
  student.error = std::move(why);
  return student;
}

}  // namespace

FactFile parse_fact_file(std::string_view text) {
  FactFile file;
  if (!is_text(text)) {
    file.error = "not a text file";
    return file;
  }
  Tokenizer tokens(text);
  // The facts seen, each as its fields joined by a byte no field holds: a look-up, not a scan
  // of every fact before it, so that a large file takes time in proportion to its size.
  std::unordered_set<std::string> seen;
  for (Token token = tokens.next(); token.kind != Token::kEnd; token = tokens.next()) {
    if (token.kind != Token::kOpen) continue;  // load-facts passes over anything outside a fact
    const int line = token.line;
    Fact fact;
    for (token = tokens.next(); token.kind == Token::kField; token = tokens.next()) {
      fact.push_back(token.text);
    }
    if (token.kind == Token::kClose && fact.empty()) {
      file.error = at_line(line, "() holds no fact");
    } else if (token.kind == Token::kEnd) {
      file.error = at_line(line, "a fact not closed before the end of the file");
    } else if (token.kind == Token::kOpen) {
      file.error = at_line(token.line, "a ( inside a fact");
    } else if (token.kind == Token::kOther) {
      file.error = at_line(token.line, token.text + " is not a word, number or string");
    }
    if (!file.error.empty()) return file;
    // The fact list takes each fact once.
    std::string key;
    for (const std::string& field : fact) (key += field) += '\0';
    if (seen.insert(std::move(key)).second) file.facts.push_back(std::move(fact));
  }
  return file;
}

// (problems-required 2 5 6 7) becomes lesson 2 with the list 5, 6, 7. A fact that names a lesson
// and nothing else gives that lesson an empty list.
Curriculum curriculum_of(const FactFile& new_student) {
  Curriculum lessons;
  for (const Fact& fact : new_student.facts) {
    if (fact.front() != "problems-required" || fact.size() < 2) continue;
    lessons.emplace_back(fact[1], std::vector<std::string>(fact.begin() + 2, fact.end()));
  }
  return lessons;
}

StudentProgress read_model(std::string name, std::string_view text, const Curriculum& curriculum) {
  StudentProgress student;
  student.name = std::move(name);
  const FactFile file = parse_fact_file(text);
  std::string error = file.error;
  std::optional<std::string> lesson;
  std::optional<std::string> problem;
  std::unordered_set<std::string> lessons_seen;
  if (error.empty()) lesson = single_value(file.facts, "current-lesson", error);
  if (error.empty()) problem = single_value(file.facts, "current-problem", error);
  for (const Fact& fact : file.facts) {
    if (!error.empty()) break;
    if (fact.front() == "problems-required") {
      if (fact.size() < 2) {
        error = "a problems-required fact without its lesson";
        break;
      }
      if (!lessons_seen.insert(fact[1]).second) {
        error = "two problems-required facts for lesson " + fact[1];
        break;
      }
      const std::vector<std::string> left(fact.begin() + 2, fact.end());
      LessonCount count{fact[1], 0, std::nullopt, static_cast<int>(left.size())};
      const auto known = std::find_if(curriculum.begin(), curriculum.end(),
                                      [&](const auto& l) { return l.first == fact[1]; });
      if (known != curriculum.end()) {
        count.required = static_cast<int>(known->second.size());
        count.done = static_cast<int>(
            std::count_if(known->second.begin(), known->second.end(), [&](const std::string& p) {
              return std::find(left.begin(), left.end(), p) == left.end();
            }));
      }
      student.lessons.push_back(count);
    } else if (fact.front() == "student-weakness") {
      if (fact.size() != 3 || !as_number(fact[2])) {
        error = "a student-weakness fact that is not (student-weakness WEAKNESS COUNT)";
        break;
      }
      student.weaknesses.emplace_back(fact[1], fact[2]);
    }
  }
  if (!error.empty()) {
    student.error = "malformed model file: " + error;
    student.lessons.clear();
    student.weaknesses.clear();
    return student;
  }
  student.lesson = *lesson;
  student.problem = *problem;
  std::sort(
      student.lessons.begin(), student.lessons.end(),
      [](const LessonCount& a, const LessonCount& b) { return lesson_before(a.lesson, b.lesson); });
  return student;
}

ProgressReport read_progress(const std::string& directory, const std::string& lesson_folder) {
  ProgressReport report;

  std::string error;
  Curriculum curriculum;
  if (std::optional<std::string> text =
          read_whole(core::tutor_file_path(lesson_folder, "new-student.dat"), error)) {
    curriculum = curriculum_of(parse_fact_file(*text));
  }
  report.curriculum_found = !curriculum.empty();

  std::error_code failure;
  fs::directory_iterator entries(directory, failure);
  if (failure) {
    report.error = "cannot read the tutor directory " + directory + ": " + failure.message();
    return report;
  }
  std::vector<fs::path> models;
  for (const fs::directory_entry& entry : entries) {
    const fs::path& path = entry.path();
    // Hidden files are the tutor's working files (a save's temporary, say), never a student's.
    const std::string stem = path.stem().string();
    if (path.extension() != ".dat" || stem.starts_with('.') ||
        knowledge::names_a_tutor_file(stem)) {
      continue;
    }
    // Only what the tutor itself would write for some name: a link planted among the model
    // files (to a teacher's private file, say) is no student, and neither is another spelling of
    // a student's name ("_smith", "%73mith"), which the tutor never writes.
    if (!entry.is_regular_file(failure) || entry.is_symlink(failure)) continue;
    if (knowledge::plain_file_name(knowledge::typed_name(stem)) != stem) continue;
    models.push_back(path);
  }
  // The name as the student typed it (plain-file-name's "_" and escapes undone).
  const auto student_name = [](const fs::path& path) {
    return knowledge::typed_name(path.stem().string());
  };
  std::sort(models.begin(), models.end(), [&](const fs::path& a, const fs::path& b) {
    return std::pair(student_name(a), a) < std::pair(student_name(b), b);
  });

  for (const fs::path& path : models) {
    const std::string name = student_name(path);
    if (fs::file_size(path, failure) > kLargestModelFile && !failure) {
      report.students.push_back(unshown(name, "malformed model file: too large to be one"));
      continue;
    }
    std::optional<std::string> text = read_whole(path, error, core::Links::kRefuse);
    if (!text) {
      report.students.push_back(unshown(name, "cannot be read: " + error));
      continue;
    }
    // Colour and key files saved under a name of the student's choosing.
    if (has_signature(*text, screen::kColourFileSignature) ||
        has_signature(*text, screen::kKeyFileSignature)) {
      continue;
    }
    report.students.push_back(read_model(name, *text, curriculum));
  }
  return report;
}

namespace {

// The aligned report fits a terminal of this many columns.
constexpr std::size_t kReportWidth = 80;
// A longer name stands on a line of its own above its row, so that it does not push the row.
constexpr std::size_t kNameColumnLimit = 20;

// `text` in lines of at most kReportWidth columns, each starting with `indent` blanks; broken at
// blanks where it can.
std::string wrapped_lines(std::string_view text, std::size_t indent) {
  std::string out;
  const std::size_t room = kReportWidth - indent;
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (display_width(text) > room) {
      // The last blank within the room, or a hard break at the room.
      std::size_t columns = 0;
      std::size_t at = 0;
      std::size_t blank = std::string_view::npos;
      while (at < text.size() && columns < room) {
        if (text[at] == ' ') blank = at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++columns;
        ++at;
      }
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      cut = blank != std::string_view::npos && blank > 0 ? blank : at;
    }
    out.append(indent, ' ');
    out.append(text.substr(0, cut));
    out += '\n';
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return out;
}

std::string joined_weaknesses(const StudentProgress& student) {
  std::string weaknesses;
  for (const auto& [weakness, times] : student.weaknesses) {
    if (!weaknesses.empty()) weaknesses += ' ';
    weaknesses += weakness + "=" + times;
  }
  return weaknesses;
}

}  // namespace

std::string format_report(const ProgressReport& report, bool aligned) {
  // Every lesson that some student's model holds, in lesson order.
  std::vector<std::string> lessons;
  {
    std::unordered_set<std::string> seen;
    for (const StudentProgress& student : report.students) {
      for (const LessonCount& count : student.lessons) {
        if (seen.insert(count.lesson).second) lessons.push_back(count.lesson);
      }
    }
  }
  std::sort(lessons.begin(), lessons.end(), lesson_before);
  std::unordered_map<std::string, std::size_t> lesson_column;
  for (std::size_t i = 0; i < lessons.size(); ++i) lesson_column.emplace(lessons[i], i);

  // A row: name, lesson, finished, one cell per lesson, weaknesses; or name and an error.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"NAME", "LESSON", "FINISHED"};
  for (const std::string& lesson : lessons) header.push_back("L" + lesson);
  header.push_back("WEAKNESSES");
  rows.push_back(header);
  for (const StudentProgress& student : report.students) {
    if (!student.error.empty()) {
      rows.push_back({student.name, student.error});
      continue;
    }
    std::vector<std::string> row = {student.name, student.lesson, student.problem};
    row.resize(3 + lessons.size(), "-");
    for (const LessonCount& count : student.lessons) {
      std::string& cell = row[3 + lesson_column.at(count.lesson)];
      cell = count.required ? std::to_string(count.done) + "/" + std::to_string(*count.required)
                            : std::to_string(count.left) + " left";
    }
    row.push_back(joined_weaknesses(student));
    rows.push_back(row);
  }
  for (auto& row : rows) {
    for (std::string& cell : row) cell = sanitized(cell);
  }

  if (!aligned) {
    std::string text;
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) text += '\t';
        text += row[i];
      }
      text += '\n';
    }
    return text;
  }

  // Aligned: the columns before the weaknesses sized to their cells (a name over the limit is
  // left out of the sizing), two blanks apart, the lesson columns one blank apart.
  const std::size_t weakness_column = header.size() - 1;
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& row : rows) {
    if (display_width(row[0]) <= kNameColumnLimit) {
      widths[0] = std::max(widths[0], display_width(row[0]));
    }
    if (row.size() != header.size()) continue;
    for (std::size_t i = 1; i < weakness_column; ++i) {
      widths[i] = std::max(widths[i], display_width(row[i]));
    }
  }
  const auto gap = [&](std::size_t i) { return i > 3 && i < weakness_column ? 1 : 2; };
  std::size_t table_width = 0;
  for (std::size_t i = 0; i < weakness_column; ++i) table_width += (i > 0 ? gap(i) : 0) + widths[i];
  std::size_t widest_weaknesses = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() == header.size()) {
      widest_weaknesses = std::max(widest_weaknesses, display_width(rows[r].back()));
    }
  }
  // The weaknesses stay a column when every row then fits; otherwise each student's go on a
  // line of their own below the row.
  const bool weakness_lines =
      table_width + 2 + std::max(widest_weaknesses, header.back().size()) > kReportWidth;

  std::string text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    std::string line;
    std::size_t from = 0;
    if (display_width(row[0]) > kNameColumnLimit) {
      text += wrapped_lines(row[0], 0);
      line.append(widths[0], ' ');
      from = 1;
    }
    if (row.size() != header.size()) {
      // A malformed file's message spans the columns after the name, wrapped below them.
      const std::size_t indent = widths[0] + 2;
      std::string message = wrapped_lines(row[1], indent);
      std::string first = from == 0 ? row[0] : std::string();
      first.append(indent - display_width(first), ' ');
      text += message.replace(0, indent, first);
      continue;
    }
    const std::size_t last = weakness_lines ? weakness_column : header.size();
    for (std::size_t i = from; i < last; ++i) {
      if (i > 0) line.append(static_cast<std::size_t>(gap(i)), ' ');
      line += row[i];
      if (i + 1 < last) line.append(widths[i] - display_width(row[i]), ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
    if (weakness_lines && r > 0 && !row.back().empty()) {
      text += wrapped_lines("weaknesses: " + row.back(), 4);
    }
  }
  return text;
}

int print_progress(const std::string& directory, const std::string& lesson_folder, std::FILE* out,
                   std::FILE* err) {
  const ProgressReport report = read_progress(directory, lesson_folder);
  if (!report.error.empty()) {
    std::fprintf(err, "dorvazun: %s\n", report.error.c_str());
    return 1;
  }
  if (!report.curriculum_found) {
    std::fprintf(err,
                 "dorvazun: no lessons (new-student.dat) in %s: the lesson columns show the "
                 "required problems left\n",
                 lesson_folder.c_str());
  }
  const std::string text = format_report(report, ::isatty(::fileno(out)) == 1);
  // A report cut short by a full disk or a closed pipe must not end as a success.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fflush(out) != 0 || !written || std::ferror(out)) {
    std::fprintf(err, "dorvazun: the report could not be written: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace dorva::tutor
