// The tutor's lesson files, as text: a problem's fact file (prbN.dat) and text file (prbN.txt),
// the introduction (intro.txt) and the new student's model (new-student.dat).
//
// Fact files are read by load-facts: one fact per line, strings in their printed form (quotes
// and backslashes escaped), and comment lines that the reader skips. Text files are read by
// fetch: entries between BEGIN-ENTRY- and END-ENTRY lines; a text line that holds either
// marker is written with "$$" over its two-blank margin, which the reader shows as blanks.
// Entries are written shortest name first, because print-region finds the first entry whose
// name begins with the one asked for.
#pragma once

#include <string>
#include <vector>

#include "tools/lesson/lesson_model.h"

namespace dorva::tools {

// The printed form of a string: in double quotes, with \ before every " and \.
std::string printed_string(std::string_view text);

std::string problem_fact_file(const Problem& problem);
std::string problem_text_file(const Problem& problem);
std::string introduction_file(const LessonText& introduction, const std::string& source);

struct LessonCatalogue {
  int lesson = 0;
  std::vector<const Problem*> problems;  // in source order
};
std::string new_student_file(const std::vector<LessonCatalogue>& lessons);
// course.dat: (lesson-problems N P...) per lesson, its required problems in order. The model
// file forgets a lesson's problems as they are done; the review of a finished lesson reads them
// here.
std::string course_file(const std::vector<LessonCatalogue>& lessons);

// Writes each (name, content) into `dir` (created if missing), each file complete or not at
// all (written beside its name and renamed). False, with `error` set, on the first failure.
struct OutputFile {
  std::string name;
  std::string content;
};
bool write_output(const std::string& dir, const std::vector<OutputFile>& files, std::string& error);

}  // namespace dorva::tools
