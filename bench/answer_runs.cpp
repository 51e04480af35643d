// How long the run of a student's answer takes, for every problem of a course: the answer (as
// the author wrote it) with its run's facts through the sandbox and the runner, as the tutor
// runs it when the last token is accepted (fork, exec, build, run, the pipes read, the group
// killed, the directory removed). Prints each problem's median of REPS runs, then the median of
// all problems and the slowest.
//
//   answer_runs RUNNER REPS LESSON-SOURCE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/sandbox.h"
#include "tools/lesson/lesson_course.h"
#include "tools/lesson/lesson_program.h"

int main(int argc, char** argv) {
  using namespace dorva;
  if (argc < 4) {
    std::fputs("usage: answer_runs RUNNER REPS LESSON-SOURCE...\n", stderr);
    return 2;
  }
  // Absolute: the run starts in a directory of its own.
  io::use_runner_program(std::filesystem::absolute(argv[1]).string());
  const int reps = std::max(1, std::atoi(argv[2]));
  tools::Diagnostics d;
  tools::CourseOptions options;
  options.run_examples = false;
  const tools::Course course =
      tools::load_course(std::vector<std::string>(argv + 3, argv + argc), options, d);
  std::vector<std::pair<double, std::string>> medians;
  for (const tools::Problem* p : course.problems()) {
    tools::RunRequest request;
    request.answer = true;
    if (p->run) request.facts = p->run->facts;
    if (p->run) request.files = p->run->files;
    std::vector<double> ms;
    for (int i = 0; i < reps; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const tools::ProgramRun run = tools::run_program_isolated(p->program, request);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (!run.finished || run.status != 0) {
        std::fprintf(stderr, "%s: %s\n", p->name.c_str(), run.ending.c_str());
      }
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("L%-2d P%-3d %-24s %7.1f ms\n", p->lesson, p->number, p->name.c_str(), median);
    medians.emplace_back(median, p->name);
  }
  if (medians.empty()) return 1;
  std::sort(medians.begin(), medians.end());
  std::printf("problems %zu  median %.1f ms  slowest %.1f ms (%s)\n", medians.size(),
              medians[medians.size() / 2].first, medians.back().first,
              medians.back().second.c_str());
  return 0;
}
