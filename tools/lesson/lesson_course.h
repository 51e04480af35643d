// A course: the introduction and the lessons, read from their sources and checked together.
//
// Each lesson's summary becomes its reference card, written with the others to cards.txt:
// "CARD N TITLE", the card's lines, "END-CARD"; every lesson of a course has one, or none does.
// A card line may be as wide as kCardColumns; a line "example: CODE" shows one example of the
// rule language, and CODE must be valid (facts, calls and rules as an answer holds them).
//
// Problems are numbered through the course in lesson order and, within a lesson, in source
// order; the numbers name the files (prbN.dat, prbN.txt) and fill the new student's model. The
// checks that look across lessons live here: one source per lesson number, a required problem
// in every lesson, a weakness that something in the course records for every extra problem, at
// most one introduction (exactly one for a build). The examples of the lesson texts are run
// here too, each in a child process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lesson/lesson_model.h"
#include "tools/lesson/lesson_output.h"

namespace dorva::tools {

struct Lesson {
  std::string file;
  int number = 0;
  int line = 0;
  std::vector<std::string> card;  // the summary's lines as the help shows them
  int card_line = 0;
  std::vector<Problem> problems;
};

struct Course {
  std::optional<LessonText> introduction;
  std::string introduction_source;
  std::vector<Lesson> lessons;  // in lesson order

  // Every problem, in number order.
  std::vector<const Problem*> problems() const;
};

struct CourseOptions {
  bool run_examples = true;
  bool need_introduction = false;  // a build writes intro.txt
  int example_timeout_ms = 10000;
  // Every problem whose answer holds a rule must have a run (dorva-lesson asks for it; a test
  // of something else may leave it out).
  bool require_runs = false;
};

// Reads and checks the sources. The course holds what could be read; it may be written only when
// `diagnostics` stayed empty.
Course load_course(const std::vector<std::string>& sources, const CourseOptions& options,
                   Diagnostics& diagnostics);

// The files of a checked course.
std::vector<OutputFile> course_files(const Course& course);

// A problem of a lesson by its name or its place in the lesson (1 for the first).
const Problem* find_problem(const Lesson& lesson, std::string_view name_or_place);

// The weaknesses the rules themselves record.
const std::vector<std::string>& rule_weaknesses();

}  // namespace dorva::tools
