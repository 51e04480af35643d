// diagnosis_bot: the share of a beginner's mistakes that the tutor answers with a specific
// diagnosis instead of a general message, over the whole course. A measurement, not a test: it
// is built with the tests but ctest does not run it.
//
// One case per problem of lessons/: the bot types the author's answer token by token and, at
// every place, first each wrong token of the kinds that apply there (mistake_bot.h), recording
// the tutor's message. Every attempt is a line of DIAGNOSIS_BOT_OUT (default
// diagnosis_bot.tsv in the working directory; one file per shard when GTEST_SHARD_INDEX is set):
//   lesson problem level position kind typed expected answer message
// where answer is specific, general or none. Run the shards in parallel, for example
//   for i in 0 1 2 3 4 5; do GTEST_TOTAL_SHARDS=6 GTEST_SHARD_INDEX=$i diagnosis_bot & done
// and sum the files with tests/tutor_e2e/diagnosis_share.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tutor_e2e/mistake_bot.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using tools::Problem;

const e2e::BuiltCourse& course() { return e2e::built_course(LESSON_SOURCES); }

std::vector<const Problem*> problems() {
  if (!course().read.findings.empty()) return {};
  return course().read.course.problems();
}

std::string out_path() {
  const char* out = std::getenv("DIAGNOSIS_BOT_OUT");
  std::string path = out ? out : "diagnosis_bot.tsv";
  if (const char* shard = std::getenv("GTEST_SHARD_INDEX")) path += "." + std::string(shard);
  return path;
}

const char* answer_name(e2e::Answer a) {
  switch (a) {
    case e2e::Answer::kSpecific:
      return "specific";
    case e2e::Answer::kGeneral:
      return "general";
    case e2e::Answer::kNoMessage:
      return "none";
  }
  return "?";
}

class Bot : public testing::TestWithParam<const Problem*> {};

TEST_P(Bot, TypesEveryMistakeAtEveryPlace) {
  const Problem& p = *GetParam();
  static std::ofstream out(out_path(), std::ios::app);
  const fs::path dir = fs::temp_directory_path() / ("dorva-bot-" + std::to_string(::getpid()) +
                                                    "-" + std::to_string(p.number));
  e2e::MistakeRun run(p, course().files, dir, DORVAZUN);
  std::string why;
  const bool done = run.run(
      [](const tools::Level&, std::size_t) {
        return std::vector<e2e::MistakeKind>(std::begin(e2e::kMistakeKinds),
                                             std::end(e2e::kMistakeKinds));
      },
      [&](const e2e::Attempt& a) {
        out << p.lesson << '\t' << p.name << '\t' << a.level << '\t' << a.pos << '\t'
            << e2e::kind_name(a.kind) << '\t' << a.typed << '\t' << a.expected << '\t'
            << answer_name(a.answer) << '\t' << a.message << '\n';
        out.flush();
      },
      why);
  EXPECT_TRUE(done) << why;
}

std::string case_name(const testing::TestParamInfo<const Problem*>& info) {
  const Problem& p = *info.param;
  std::string name = "L" + std::to_string(p.lesson) + "_P" + std::to_string(p.number) + "_";
  for (char c : p.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Course, Bot, testing::ValuesIn(problems()), case_name);

}  // namespace
}  // namespace dorva
