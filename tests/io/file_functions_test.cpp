/*
 * Runs the rule functions `open`, `close` and `read` through the evaluator and checks four things:
 * the returned value, the text sent to `werror`, the halt flag and the bytes on disk. The open
 * file ids, the standard streams, the halt flag and the current call are global, so the fixture
 * resets them around each test. Keyboard input is a temporary file put in the place of stdin. A
 * print to an open id goes through the router, as the output of a rule would.
 */
#include "io/file_functions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/function_registry.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/text/router.h"
#include "tests/engine/core/capture_router.h"
#include "tests/engine/core/expression_builder.h"
#include "tests/io/io_test_support.h"

namespace dorva::io {
namespace {

using core::ExprNode;
using core::Value;

// "(mf)": a multi-field value, which is no logical name.
core::FieldElement mf_fields[1] = {};
// Static, because the value handed out by return_multi_field points at this fact after the
// function has returned.
core::Fact mf_fact{mf_fields, nullptr, 0, 1, nullptr, nullptr};
void return_multi_field(Value* result) {
  // The field is filled when the function runs, so no static initialiser has to touch the symbol
  // table.
  mf_fields[0] = {core::kWord, {.symbol = core::add_symbol("x")}};
  *result = Value{core::kMultiField, {.bits = 0}, &mf_fact, 0, 0};
}
// Not a row of the layer's table: mf() passes this entry straight to the builder, without the
// lookup by name that call() makes.
core::FunctionEntry mf_entry{"mf", "return_multi_field", 'u', core::fn_u(return_multi_field),
                             nullptr};

class FileFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    init_standard_routers();
    core::set_halt(0);
  }
  // The order matters: the real stdin is put back before input_ is closed, so that the router does
  // not keep a closed stream. The current call is cleared while build_, which made the nodes,
  // still exists.
  void TearDown() override {
    close_all_file_ids();
    set_standard_streams(stdout, stdin);
    if (input_ != nullptr) std::fclose(input_);
    core::set_current_call(nullptr);
    core::set_halt(0);
  }

  // Makes `text` the standard input.
  void keyboard(const std::string& text) {
    // The temporary file vanishes when it is closed. input_ holds one file for TearDown to close,
    // so a test calls this once.
    input_ = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), input_);
    // Goes back to the first byte; C also requires a reposition between writing to a stream and
    // reading from it.
    std::rewind(input_);
    set_standard_streams(stdout, input_);
  }
  std::string path(const char* name) const { return scratch_.path(name); }
  static std::string contents(const std::string& file) { return file_contents(file); }

  ExprNode* word(const char* text) { return build_.word(text); }
  ExprNode* str(const std::string& text) { return build_.string(text.c_str()); }
  ExprNode* num(float x) { return build_.number(x); }
  ExprNode* mf() { return build_.call(&mf_entry, {}); }
  Value call(const char* name, std::initializer_list<ExprNode*> args) {
    return call_io(build_, name, args);
  }
  // A read result as the printer would show it: strings in quotes.
  static std::string shown(const Value& v) {
    // The quotes keep a string apart from a word of the same text: the end of input is the word
    // EOF, while a read error is a string.
    if (v.type == core::kString)
      return "\"" + std::string(core::symbol_text(v.value.symbol)) + "\"";
    if (v.type == core::kWord) return core::symbol_text(v.value.symbol);
    if (v.type == core::kNumber) return std::to_string(v.value.number);
    // A function that sets no result shows as "type -1", the value call_io starts with.
    return "type " + std::to_string(v.type);
  }

  ScratchDirectory scratch_;
  std::FILE* input_ = nullptr;
  testing::ExpressionBuilder build_;
  testing::CaptureRouter capture_{{"werror"}};
};

TEST_F(FileFunctions, ReadTakesTheFirstTokenOfEachKeyboardLine) {
  // Eleven reads, eight of which give a value. The rest of a line after its first token is dropped
  // ("second"), empty and comment lines are passed over, "12abc" is a read error, and the
  // backspace in "ab\bc" removes the b. "last" counts without a newline, and after it EOF repeats.
  keyboard("first second\n\n   ; only a comment\n12abc\n(\n?x\nab\bc\n\"two words\"\n  7.5\nlast");
  std::vector<std::string> got;
  for (int i = 0; i < 11; ++i) got.push_back(shown(call("read", {})));
  EXPECT_EQ(got, (std::vector<std::string>{"first", "\"*** READ ERROR ***\"", "\"(\"", "\"?x\"",
                                           "ac", "\"two words\"", std::to_string(7.5f), "last",
                                           "EOF", "EOF", "EOF"}));
  // A malformed token is reported through the result alone, without a message or a halt.
  EXPECT_EQ(capture_.text("werror"), "");
  EXPECT_FALSE(core::halt_requested());
}

TEST_F(FileFunctions, ReadFromAnOpenFileGoesTokenByToken) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before `open` reads it.
  std::ofstream(path("in.txt")) << "alpha 12 \"s t\"\n(beta)\n";
  ASSERT_EQ(call("open", {str(path("in.txt")), word("data")}).value.number, 1.0f);
  std::vector<std::string> got;
  // Unlike the keyboard, a file keeps the rest of its line for the next read: "(beta)" takes three
  // calls, and the seventh meets the end.
  for (int i = 0; i < 7; ++i) got.push_back(shown(call("read", {word("data")})));
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", std::to_string(12.0f), "\"s t\"", "\"(\"",
                                           "beta", "\")\"", "EOF"}));
  EXPECT_EQ(call("close", {word("data")}).value.number, 1.0f);
  EXPECT_EQ(capture_.text("werror"), "");
}

TEST_F(FileFunctions, ReadWithTReadsTheKeyboard) {
  keyboard("typed\n");
  EXPECT_EQ(shown(call("read", {word("t")})), "typed");
}

TEST_F(FileFunctions, ErrorsReportAndHalt) {
  std::string existing = path("existing.dat");
  std::ofstream(existing) << "x\n";
  std::string missing = path("missing.dat");
  struct Case {
    const char* what;
    // A closure, so that the call happens inside the loop, after the capture and the halt flag are
    // reset. It refers to `existing` and `missing`, which outlive the loop.
    std::function<Value()> run;
    std::string result;  // as shown()
    std::string message;
    bool halts;
  };
  const std::vector<Case> cases = {
      {"read of an unserved name", [&] { return call("read", {word("nowhere")}); },
       "\"*** READ ERROR ***\"", "Unable to open file with id nowhere\n", true},
      {"read of a multi-field", [&] { return call("read", {mf()}); }, "\"*** READ ERROR ***\"",
       "Illegal file id for function read\n", true},
      {"read with two arguments",
       [&] {
         return call("read", {word("a"), word("b")});
       },
       "\"*** READ ERROR ***\"", "ERROR: Function read expected no more than 1 argument(s)\n",
       true},
      {"open werror",
       [&] {
         // In use although no `open` has taken the name. The name t, below, is refused with a
         // different message.
         return call("open", {str(existing), word("werror")});
       },
       std::to_string(0.0f), "Logical name werror already in use.\n", true},
      {"open stdin",
       [&] {
         return call("open", {str(existing), str("stdin")});
       },
       std::to_string(0.0f), "Logical name stdin already in use.\n", true},
      {"open as t",
       [&] {
         return call("open", {str(existing), word("t")});
       },
       std::to_string(0.0f), "Illegal logical name used in open function.\n", true},
      {"open as a multi-field",
       [&] {
         return call("open", {str(existing), mf()});
       },
       std::to_string(0.0f), "Illegal logical name used in open function.\n", true},
      {"open with mode rw",
       [&] {
         return call("open", {str(existing), word("f"), str("rw")});
       },
       std::to_string(0.0f), "Invalid mode for open function.\n", true},
      {"open a word as file name",
       [&] {
         return call("open", {word("file"), word("f")});
       },
       std::to_string(0.0f), "Function open expected argument #1 to be of type string\n", true},
      {"open with one argument", [&] { return call("open", {str(existing)}); },
       std::to_string(0.0f), "ERROR: Function open expected at least 2 argument(s)\n", true},
      {"open a missing file",
       [&] {
         // The one case here that does not halt: a missing file is an outcome a rule can test for
         // by the 0 it gets.
         return call("open", {str(missing), word("f")});
       },
       std::to_string(0.0f), "Function open was unable to open file " + missing + "\n", false},
      {"close an unopened id", [&] { return call("close", {word("never")}); }, std::to_string(0.0f),
       "Error: attempted to close unopened file id never\n", true},
      {"close t", [&] { return call("close", {word("t")}); }, std::to_string(0.0f),
       "Illegal logical name used in close function.\n", true},
  };
  for (const Case& c : cases) {
    capture_.clear();
    // Most cases set the flag; left set, it would make the missing file look like a halting error.
    core::set_halt(0);
    EXPECT_EQ(shown(c.run()), c.result) << c.what;
    EXPECT_EQ(capture_.text("werror"), c.message) << c.what;
    EXPECT_EQ(core::halt_requested(), c.halts) << c.what;
  }
  EXPECT_EQ(find_file_id("f"), nullptr) << "no failed open leaves an entry";
}

TEST_F(FileFunctions, AnOpenNameIsInUseUntilClosed) {
  std::string file = path("a.dat");
  std::ofstream(file) << "x\n";
  ASSERT_EQ(call("open", {str(file), word("in")}).value.number, 1.0f);
  // The name is what is refused, and the first open survives it: the close below still returns 1.
  EXPECT_EQ(call("open", {str(file), word("in")}).value.number, 0.0f);
  EXPECT_EQ(capture_.text("werror"), "Logical name in already in use.\n");
  core::set_halt(0);
  EXPECT_EQ(call("close", {word("in")}).value.number, 1.0f);
  EXPECT_EQ(call("open", {str(file), word("in")}).value.number, 1.0f);
}

TEST_F(FileFunctions, ANumberNamesAFile) {
  std::string file = path("seven.dat");
  ASSERT_EQ(call("open", {str(file), num(7), str("w")}).value.number, 1.0f);
  // The number 7 becomes the id "7", without decimals, so printing to that text reaches the file.
  EXPECT_NE(find_file_id("7"), nullptr);
  print_router("7", "(written)\n");
  EXPECT_EQ(call("close", {num(7)}).value.number, 1.0f);
  EXPECT_EQ(contents(file), "(written)\n");
}

TEST_F(FileFunctions, ModeWReplacesTheFileOnlyWhenItIsClosed) {
  std::string file = path("model.dat");
  std::ofstream(file) << "(old)\n";
  ASSERT_EQ(call("open", {str(file), word("MODEL-FILE"), str("w")}).value.number, 1.0f);
  print_router("MODEL-FILE", "(new)\n");
  // Pushes the new text out of the stdio buffer. Without this, the old contents could be explained
  // by buffering alone and would not show that replacement waits for the close.
  std::fflush(find_file_id("MODEL-FILE"));
  EXPECT_EQ(contents(file), "(old)\n");

  // Closing everything (also what the exit path does) commits the new contents.
  EXPECT_EQ(call("close", {}).value.number, 1.0f);
  EXPECT_EQ(contents(file), "(new)\n");
  EXPECT_EQ(call("close", {}).value.number, 1.0f) << "also with nothing open";
  EXPECT_EQ(capture_.text("werror"), "");
}

TEST_F(FileFunctions, CloseReportsAFileThatCouldNotBeWritten) {
  std::string file = path("model.dat");
  std::ofstream(file) << "(old)\n";
  // In a child: a file size limit makes the writes fail, like a full disk.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit and the ignored signal last as long as the process, hence the child. With SIGXFSZ
    // ignored, a write past 100 bytes fails with an error where it would otherwise kill the child.
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool opened = call("open", {str(file), word("out"), str("w")}).value.number == 1.0f;
    // 31 bytes a line, 3100 in all: the fourth line already passes the limit. The text may wait in
    // the stdio buffer, so the failure may first show at the close.
    for (int i = 0; i < 100; ++i) print_router("out", "(a line of the new model file)\n");
    bool closed = call("close", {word("out")}).value.number == 1.0f;
    // The verdict leaves through _exit, which runs no destructors: the child must not remove the
    // scratch directory that the parent still reads.
    bool reported =
        capture_.text("werror") == "Function close could not finish writing file id out\n";
    ::_exit(opened && !closed && reported && !core::halt_requested() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Fails if a signal ended the child, in which case there is no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A close that fails to write leaves the previous file in place.
  EXPECT_EQ(contents(file), "(old)\n");
}

TEST_F(FileFunctions, ModeAAppends) {
  std::string file = path("log.dat");
  std::ofstream(file) << "one\n";
  ASSERT_EQ(call("open", {str(file), word("log"), str("a")}).value.number, 1.0f);
  print_router("log", "two\n");
  ASSERT_EQ(call("close", {word("log")}).value.number, 1.0f);
  EXPECT_EQ(contents(file), "one\ntwo\n");
}

// A pipe under the name is not waited on, whatever the mode: open fails at once.
TEST_F(FileFunctions, APipeIsNotOpenedInAnyMode) {
  std::string pipe = path("pipe.dat");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  // A plain open of a pipe for reading or writing waits for the other end, so a mode that tried it
  // would hang the test here.
  for (const char* mode : {"r", "r+", "a", "w"}) {
    capture_.clear();
    EXPECT_EQ(call("open", {str(pipe), word("p"), str(mode)}).value.number, 0.0f) << mode;
    EXPECT_EQ(capture_.text("werror"), "Function open was unable to open file " + pipe + "\n")
        << mode;
  }
  EXPECT_EQ(find_file_id("p"), nullptr);
}

}  // namespace
}  // namespace dorva::io
