// The program's way (static data generated at build time, linked in) and the runner's way
// (`dorva-kbc run`, built in memory) must give the same structures and the same behaviour.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Outcome {
  std::string out;
  int status;
};

Outcome run(const std::string& command) {
  Outcome o{"", -1};
  std::FILE* pipe = popen((command + " </dev/null").c_str(), "r");
  if (!pipe) return o;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    o.out.append(buffer, n);
  int raw = pclose(pipe);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

const std::string kbc = DORVA_KBC;
const std::string program = BOTH_WAYS_PROGRAM;
const std::string source = BOTH_WAYS_DVR;

TEST(BuiltBothWays, SameDump) {
  Outcome compiled = run(program + " dump");
  Outcome in_memory = run(kbc + " dump " + source);
  ASSERT_EQ(in_memory.status, 0);
  EXPECT_EQ(compiled.status, 0);
  EXPECT_NE(in_memory.out.find("+t rule TITLE"), std::string::npos);
  EXPECT_EQ(compiled.out, in_memory.out);
}

TEST(BuiltBothWays, SameRun) {
  Outcome compiled = run(program + " run");
  Outcome in_memory = run(kbc + " run " + source);
  EXPECT_EQ(in_memory.status, 0);
  EXPECT_EQ(compiled.status, 0);
  EXPECT_EQ(in_memory.out,
            "start\n"
            "\"A:\\ and \"quoted\"\" -10\n"
            "second body 2.5\n"
            "lesson 2 has 2 problems\n"
            "tick 3\n"
            "tick 2\n"
            "tick 1\n"
            "first p7\n"
            "nothing queued\n");
  EXPECT_EQ(compiled.out, in_memory.out);
}

// Every shape the tutor's rules use goes through the code generator: the linked rule base must
// be the one the runner builds from the same files.
TEST(BuiltBothWays, TheTutorsRuleBaseIsTheSameLinkedAndInMemory) {
  Outcome linked = run(TUTOR_KB_DUMP);
  Outcome in_memory = run(kbc + " dump " + TUTOR_RULE_FILES);
  ASSERT_EQ(in_memory.status, 0);
  EXPECT_EQ(linked.status, 0);
  EXPECT_NE(in_memory.out.find("+t rule INITIAL-STEP"), std::string::npos);
  EXPECT_EQ(linked.out, in_memory.out);
}

TEST(CommandLine, BadSourceFailsWithTheMessageAndWritesNothing) {
  const std::string dir = DORVA_BINARY_DIR "/tests";
  const std::string bad = dir + "/kbc_bad.dvr";
  const std::string out = dir + "/kbc_bad.cpp";
  std::ofstream(bad) << "(defrule R\n  (a ?x)\n  =>\n  (no-such-function ?x))\n";
  std::ofstream(out) << "stale";
  Outcome o = run(kbc + " compile -o " + out + " " + bad + " 2>&1");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, bad + ":4: unknown function no-such-function\n");
  EXPECT_FALSE(std::ifstream(out).good());
  for (const char* command : {" run ", " dump "}) {
    Outcome r = run(kbc + command + bad + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, bad + ":4: unknown function no-such-function\n");
  }
}

// An over-long token ends the compiler at once with code 2; an earlier output must not survive
// it either.
TEST(CommandLine, AnOverlongTokenEndsWithCodeTwoAndWritesNothing) {
  const std::string dir = DORVA_BINARY_DIR "/tests";
  const std::string bad = dir + "/kbc_long.dvr";
  const std::string out = dir + "/kbc_long.cpp";
  std::ofstream(bad) << "(deffacts (" << std::string(512, 'w') << "))\n";
  std::ofstream(out) << "stale";
  Outcome o = run(kbc + " compile -o " + out + " " + bad);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "SYSTEM ERROR\nMaximum token length of 512 exceeded\n");
  EXPECT_FALSE(std::ifstream(out).good());
}

}  // namespace
