// The teacher's view of a tutor directory (dorvazun --progress): one line per student model
// file, read without changing anything.
//
// A model file is "<name>.dat" in the tutor directory, a fact file the rules rewrite after every
// problem. It holds (current-lesson L) and (current-problem P), one (problems-required L P...)
// per lesson with the required problems still to do (none left: the lesson is complete), the
// (problem-description ...) of the problems not yet done and, where the rules save them,
// (student-weakness W N). How many required problems of a lesson are done therefore needs the
// lesson's full list, which the new-student model of the lessons gives.
//
// The tutor's own ".dat" files beside the model files (new-student, prbN, zunclr, zunkey, and
// colour or key files saved under other names, known by their signatures) are not students.
// A model file that cannot be read or is not what the rules write gets a line saying why; the
// other files are still shown.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorva::tutor {

// One fact of a fact file: the relation and the fields, numbers in the engine's printed form
// (so that 1 and 1.0 are the same problem).
using Fact = std::vector<std::string>;

// The facts of a fact file's text as the tutor's load-facts takes them (tokens outside
// parentheses ignored, exact duplicates once), or why the text is not a fact file.
struct FactFile {
  std::vector<Fact> facts;
  std::string error;  // empty: well formed
};
FactFile parse_fact_file(std::string_view text);

// Each lesson's required problems, in file order, from a new-student model's problems-required
// facts.
using Curriculum = std::vector<std::pair<std::string, std::vector<std::string>>>;
Curriculum curriculum_of(const FactFile& new_student);

// A lesson's column: done out of required when the curriculum knows the lesson, otherwise the
// number of required problems left.
struct LessonCount {
  std::string lesson;
  int done = 0;
  std::optional<int> required;  // none: the curriculum does not know the lesson
  int left = 0;
};

struct StudentProgress {
  std::string name;   // the last name as typed (the file name without the "_" the tutor adds)
  std::string error;  // non-empty: the model file cannot be shown, and why
  std::string lesson;
  std::string problem;
  std::vector<LessonCount> lessons;                             // lesson order
  std::vector<std::pair<std::string, std::string>> weaknesses;  // weakness, count; file order
};

// The student's progress from the text of the model file, against the curriculum (empty when
// no new-student model was found).
StudentProgress read_model(std::string name, std::string_view text, const Curriculum& curriculum);

// The model files of `directory`, in the order of the students' names: one per model file the
// tutor would write for some name (regular files only, no symbolic link followed; "_smith.dat"
// or "%73mith.dat", which no name maps to, are no students). The curriculum comes from the
// new-student model in `lesson_folder`.
struct ProgressReport {
  std::vector<StudentProgress> students;
  bool curriculum_found = false;
  std::string error;  // non-empty: the directory cannot be read
};
ProgressReport read_progress(const std::string& directory, const std::string& lesson_folder);

// The report as text: aligned columns for a terminal, or tab-separated fields for a program;
// a header line first either way (NAME, LESSON, FINISHED: the problem last finished, one column
// per lesson, WEAKNESSES). Aligned, every line fits 80 columns: a name longer than 20 columns
// stands on a line of its own, and when the weaknesses do not fit as a column each student's
// follow on a line below the row. Control characters (C0, DEL, C1) and bytes that are no UTF-8
// character are shown as "?". Time in proportion to the size of the report.
std::string format_report(const ProgressReport& report, bool aligned);

// dorvazun --progress: prints the report of `directory`, against the lessons of
// `lesson_folder`, to `out` (aligned when `out` is a terminal) and gives the exit status: 0, or
// 1 when the directory cannot be read or the report cannot be written (the reason on `err`).
int print_progress(const std::string& directory, const std::string& lesson_folder, std::FILE* out,
                   std::FILE* err);

}  // namespace dorva::tutor
