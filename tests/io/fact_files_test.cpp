/*
 * Checks that facts saved to a text file and loaded again come back unchanged, and that bad files,
 * bad facts and bad arguments give the expected return value and message. A test asserts facts
 * built field by field or writes file text itself, runs a save or a load, then compares the file,
 * the fact list rendered as strings, and the text captured from "werror". The fact list and the
 * halt flag are global, so the fixture resets both around each test.
 */
#include "io/fact_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"
#include "engine/text/router.h"
#include "tests/engine/core/capture_router.h"
#include "tests/engine/core/expression_builder.h"
#include "tests/io/io_test_support.h"

namespace dorva::io {
namespace {

// Facts written as the printer shows values: numbers, "strings", words, blank-separated.
std::string show(const core::Fact* f) {
  std::string out;
  for (int i = 0; i < f->field_count; ++i) {
    if (i > 0) out += ' ';
    const core::FieldElement& e = f->fields[i];
    if (e.type == core::kNumber) {
      // std::to_string prints six decimals, so 3 shows as 3.000000 and smaller differences vanish;
      // the exact comparison of floats has its own test below.
      out += std::to_string(e.value.number);
    } else if (e.type == core::kString) {
      // The quotes keep the string "a" distinct from the word a. Quotes inside the text are not
      // escaped here, unlike in the saved file.
      out += "\"" + std::string(core::symbol_text(e.value.symbol)) + "\"";
    } else {
      out += core::symbol_text(e.value.symbol);
    }
  }
  return out;
}

std::vector<std::string> all_facts() {
  std::vector<std::string> out;
  // A null argument asks for the first fact, and a null result ends the walk.
  for (core::Fact* f = inference::next_fact(nullptr); f != nullptr; f = inference::next_fact(f)) {
    out.push_back(show(f));
  }
  return out;
}

// Every field is filled in before the fact is asserted, as the list must receive it complete.
void assert_fields(std::initializer_list<core::FieldElement> fields) {
  core::Fact* f = inference::create_fact(static_cast<int>(fields.size()));
  int i = 0;
  for (const core::FieldElement& e : fields) f->fields[i++] = e;
  inference::assert_fact(f);
}
// Words and strings share the symbol table; only the type tag tells them apart.
core::FieldElement w(const char* t) { return {core::kWord, {.symbol = core::add_symbol(t)}}; }
core::FieldElement s(const char* t) { return {core::kString, {.symbol = core::add_symbol(t)}}; }
core::FieldElement n(float x) { return {core::kNumber, {.number = x}}; }

class FactFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    init_standard_routers();
    core::set_halt(0);
    inference::remove_all_facts();
    file_ = scratch_.path("facts.dat");
  }
  void TearDown() override {
    inference::remove_all_facts();
    core::set_halt(0);
  }
  void write(const std::string& text) { scratch_.write("facts.dat", text); }
  std::string read() const { return file_contents(file_); }

  ScratchDirectory scratch_;
  std::string file_;
  // Messages pile up here during a test until clear(), so a test that causes two failures expects
  // both texts joined in order.
  testing::CaptureRouter capture_{{"werror"}};
};

TEST_F(FactFiles, SaveWritesOneFactPerLineAndLoadReadsItBack) {
  assert_fields({w("a"), n(3), s("b\"c")});
  assert_fields({w("student"), s("back\\slash"), n(-2.5f), n(100000)});
  // Rendered copies, which outlive the removal of the facts themselves.
  const std::vector<std::string> saved = all_facts();

  ASSERT_EQ(save_facts(file_.c_str()), 1);
  EXPECT_EQ(read(),
            "(a 3 \"b\\\"c\")\n"
            "(student \"back\\\\slash\" -2.5 1.0000e+05)\n");

  // Without this the load would only meet duplicates, and the comparison would pass even if
  // nothing had been read.
  inference::remove_all_facts();
  ASSERT_EQ(load_facts(file_.c_str()), 1);
  EXPECT_EQ(all_facts(), saved);
  EXPECT_EQ(capture_.text("werror"), "");

  // Everything is there already: a second load adds nothing.
  ASSERT_EQ(load_facts(file_.c_str()), 1);
  EXPECT_EQ(all_facts(), saved);
}

TEST_F(FactFiles, SavingReplacesThePreviousFileWhole) {
  // The old text is longer than the new, so writing over it in place would leave a visible tail.
  write("(old fact one)\n(old fact two)\n");
  assert_fields({w("new")});
  ASSERT_EQ(save_facts(file_.c_str()), 1);
  EXPECT_EQ(read(), "(new)\n");
  EXPECT_EQ(scratch_.entries(), 1);
}

TEST_F(FactFiles, MalformedFactsAreReportedAndSkipped) {
  const std::string missing = "load-facts expected a ')' to close a fact.\n";
  const std::string null_fact = "Null fact in load-facts input\n";
  struct Case {
    std::string file;
    std::vector<std::string> facts;
    std::string messages;
  };
  // Text outside parentheses is skipped, as is a comment to the end of its line. A bad fact is
  // dropped whole with one message: in "(a (b c) d)" neither the inner list nor the rest becomes a
  // fact, and loading resumes at (e).
  const std::vector<Case> cases = {
      {"(a b) (c d)", {"a b", "c d"}, ""}, {"header words (a) trailer\n; comment (x)\n", {"a"}, ""},
      {"()\n(a)", {"a"}, null_fact},       {"(a (b c) d)\n(e)", {"e"}, missing},
      {"(a ?x) (b)", {"b"}, missing},      {"(a 12abc) (b)", {"b"}, missing},
      {"(a) (b c", {"a"}, missing},
  };
  for (const Case& c : cases) {
    inference::remove_all_facts();
    capture_.clear();
    write(c.file);
    // A skipped fact does not make the load fail: it still returns 1 and requests no halt.
    EXPECT_EQ(load_facts(file_.c_str()), 1) << c.file;
    EXPECT_EQ(all_facts(), c.facts) << c.file;
    EXPECT_EQ(capture_.text("werror"), c.messages) << c.file;
    EXPECT_FALSE(core::halt_requested()) << c.file;
  }
}

TEST_F(FactFiles, FilesThatCannotBeOpened) {
  std::string missing = scratch_.path("none.dat");
  EXPECT_EQ(load_facts(missing.c_str()), 0);
  std::string nowhere = scratch_.path("no-dir/f.dat");
  EXPECT_EQ(save_facts(nowhere.c_str()), 0);
  EXPECT_EQ(capture_.text("werror"), "Function load-facts was unable to open file " + missing +
                                         "\nFunction save-facts was unable to open file " +
                                         nowhere + "\n");
}

// Every number comes back as the same single-precision value: the printer's form where it
// reads back as that value, otherwise as many digits as it takes (nine at most).
TEST_F(FactFiles, NumbersReadBackAsTheSameSinglePrecisionValue) {
  struct Case {
    float value;
    const char* written;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // 100000 keeps the short form because 1.0000e+05 reads back exactly, while 1/3 needs eight
  // digits. 1e39 lies beyond the largest float, about 3.4e38, so it reads back as infinity.
  const Case cases[] = {
      {3, "3"},
      {-2.5f, "-2.5"},
      {100000, "1.0000e+05"},
      {123456, "123456"},
      {123457, "123457"},
      {16777216, "16777216"},
      {0.1f, "0.1"},
      {1.0f / 3, "0.33333334"},
      {0.00012345678f, "0.00012345678"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-40f, "9.9999e-41"},
      {infinity, "1e39"},
      {-infinity, "-1e39"},
  };
  for (const Case& c : cases) {
    inference::remove_all_facts();
    assert_fields({w("score"), n(c.value)});
    ASSERT_EQ(save_facts(file_.c_str()), 1);
    EXPECT_EQ(read(), std::string("(score ") + c.written + ")\n") << c.value;
    inference::remove_all_facts();
    ASSERT_EQ(load_facts(file_.c_str()), 1);
    core::Fact* f = inference::next_fact(nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->fields[1].type, core::kNumber) << c.written;
    // Exact equality is intended: a neighbouring float would be a failure.
    EXPECT_EQ(f->fields[1].value.number, c.value) << c.written;
  }
  EXPECT_EQ(capture_.text("werror"), "");
}

// Nothing reads back as "not a number": such a fact is left out, and the save says so.
TEST_F(FactFiles, AFactHoldingNotANumberIsLeftOutAndReported) {
  assert_fields({w("kept"), n(1)});
  assert_fields({w("odd"), n(std::numeric_limits<float>::quiet_NaN())});
  // Leaving a fact out still counts as a successful save.
  ASSERT_EQ(save_facts(file_.c_str()), 1);
  EXPECT_EQ(read(), "(kept 1)\n");
  EXPECT_EQ(capture_.text("werror"),
            "Function save-facts left out 1 fact that holds a value that is not a number\n");
}

// Loading never waits: a pipe or a directory under the name is not a fact file.
TEST_F(FactFiles, APipeOrADirectoryIsNotOpened) {
  const std::string pipe = scratch_.path("pipe.dat");
  // A plain blocking open of a pipe for reading waits for a writer, and none exists here, so the
  // test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  const std::string dir = scratch_.path("dir.dat");
  ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
  EXPECT_EQ(load_facts(pipe.c_str()), 0);
  EXPECT_EQ(load_facts(dir.c_str()), 0);
  EXPECT_EQ(capture_.text("werror"), "Function load-facts was unable to open file " + pipe +
                                         "\nFunction load-facts was unable to open file " + dir +
                                         "\n");
}

TEST_F(FactFiles, CommandsWantOneString) {
  testing::ExpressionBuilder build;
  write("(loaded)\n");
  EXPECT_EQ(call_io(build, "load-facts", {build.string(file_.c_str())}).type, core::kNoValue);
  EXPECT_EQ(all_facts(), std::vector<std::string>{"loaded"});

  // The argument is refused for its type, before any file matters, and unlike a malformed fact
  // this requests a halt.
  call_io(build, "load-facts", {build.word("facts.dat")});
  EXPECT_EQ(capture_.text("werror"),
            "Function load-facts expected argument #1 to be of type string\n");
  EXPECT_TRUE(core::halt_requested());
  // The current call is global state, so it is cleared before `build` goes out of scope.
  core::set_current_call(nullptr);
}

}  // namespace
}  // namespace dorva::io
