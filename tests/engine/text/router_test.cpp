/*
 * Checks how a logical name finds its router: the list is walked by priority, and a print, read or
 * push-back goes to the first router that knows the name and has that operation. The fixture
 * installs the standard routers and then a capturing one, so that error reports can be read back
 * as text. Later tests cover open files, in-memory strings, the fact-file bypass that skips the
 * list, and the exit sequence. Routers, streams and the log outlive a single test, so the fixture
 * resets them around it.
 */
#include "engine/text/router.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/core/capture_router.h"

namespace dorva::io {
namespace {

// Three recording routers that all recognise "x"; "quiet" recognises it but cannot print.
std::vector<std::string> log;
int knows_x(const char* name) { return std::string(name) == "x" ? 1 : 0; }
void print_a(const char*, const char* text) { log.push_back(std::string("a:") + text); }
void print_b(const char*, const char* text) { log.push_back(std::string("b:") + text); }
void print_c(const char*, const char* text) { log.push_back(std::string("c:") + text); }
int getc_cr(const char*) { return 13; }
// Logs the character as its decimal code, so a pushed-back 'q' shows up as "b-unget:113".
int ungetc_b(int ch, const char*) {
  log.push_back("b-unget:" + std::to_string(ch));
  return 1;
}

class Routers : public ::testing::Test {
 protected:
  void SetUp() override {
    init_standard_routers();
    log.clear();
    capture_.emplace();
  }
  // Deletes by name until delete_router stops returning 1, so names a test never added, or had
  // already removed, do no harm. The capture router needs no line here because it goes away with
  // the fixture object.
  void TearDown() override {
    for (const char* name : {"a", "b", "c", "quiet"}) {
      while (delete_router(name) == 1) {
      }
    }
    // A file left set here would divert the prints and reads of the next test before any router
    // was asked.
    set_fact_output_file(nullptr);
    set_fact_input_file(nullptr);
    set_standard_streams(nullptr, nullptr);
  }
  std::optional<testing::CaptureRouter> capture_;  // "werror", "wdialog", "stdout"
};

// The list order is c, b, a: c has priority 50, and b goes ahead of a at equal priority because it
// was added later. Deleting the front router after each print exposes the next one. The second
// delete of "b" returns 0 because the name is gone.
TEST_F(Routers, PriorityThenNewestFirst) {
  append_router("a", 0, knows_x, print_a, nullptr, nullptr, nullptr);
  append_router("b", 0, knows_x, print_b, nullptr, ungetc_b, nullptr);
  append_router("c", 50, knows_x, print_c, nullptr, nullptr, nullptr);
  EXPECT_EQ(print_router("x", "1"), 1);
  EXPECT_EQ(delete_router("c"), 1);
  EXPECT_EQ(print_router("x", "2"), 1);
  EXPECT_EQ(delete_router("b"), 1);
  // The view covers one character of "3!", yet the print operation takes a plain C string, so
  // "a:3" in the log shows that the text was cut at the view's length.
  EXPECT_EQ(print_router("x", std::string_view("3!", 1)), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"c:1", "b:2", "a:3"}));
  EXPECT_EQ(delete_router("b"), 0);
}

// The list order is quiet, b, a. Each operation is searched for separately, so one name can be
// printed and read by "a" while its push-back goes to "b".
TEST_F(Routers, OperationsAreTakenFromTheFirstRouterThatHasThem) {
  append_router("a", 0, knows_x, print_a, getc_cr, nullptr, nullptr);
  append_router("b", 0, knows_x, nullptr, nullptr, ungetc_b, nullptr);
  append_router("quiet", 10, knows_x, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(query_router("x"), 1);
  EXPECT_EQ(print_router("x", "p"), 1);  // passes over "quiet" and "b"
  EXPECT_EQ(getc_router("x"), 10);       // a carriage return is read as a line feed
  EXPECT_EQ(ungetc_router('q', "x"), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:p", "b-unget:113"}));
  // Passing over a router that lacks the operation is not an error as long as a later one has it.
  EXPECT_EQ(capture_->text("werror"), "");
}

TEST_F(Routers, UnservedNamesAreReported) {
  const std::string message = "ERROR: Logical name t was not recognized by any routers\n";
  EXPECT_EQ(query_router("t"), 0);  // "fileio" does not know t
  EXPECT_EQ(print_router("t", "hello"), 0);
  // Exactly one message is present, so the query above reported nothing and only the print did.
  EXPECT_EQ(capture_->text("werror"), message);
  capture_->clear();
  EXPECT_EQ(getc_router("t"), -1);
  EXPECT_EQ(ungetc_router('a', "t"), 0);
  // One message comes from the read and one from the push-back.
  EXPECT_EQ(capture_->text("werror"), message + message);
}

TEST_F(Routers, AnUnservedErrorChannelStaysSilent) {
  std::FILE* out = std::tmpfile();
  set_standard_streams(out, nullptr);
  // Both routers that could serve "werror" have to go, the capturing one as well as "fileio". A
  // failed print is then unable to deliver its own report, and must return 0 instead of trying to
  // report that failure too.
  capture_.reset();
  ASSERT_EQ(delete_router("fileio"), 1);
  EXPECT_EQ(print_router("werror", "lost"), 0);
  EXPECT_EQ(print_router("stdout", "x"), 0);  // its report goes to the silent "werror"
  init_standard_routers();
  // The position is still 0, so neither text nor any report reached the output stream.
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

// Returns the whole stream from its start, whatever the current position. The flush and rewind are
// needed to switch from writing to reading, and the int keeps a 255 byte distinct from EOF.
std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
  return text;
}

TEST_F(Routers, FileioServesTheStandardNamesAndTheFileIds) {
  // The capture router would otherwise take "werror", "wdialog" and "stdout" before "fileio" saw
  // them.
  capture_.reset();
  std::FILE* out = std::tmpfile();
  std::FILE* in = std::tmpfile();
  std::fputs("k", in);
  std::rewind(in);
  set_standard_streams(out, in);
  for (const char* name :
       {"stdout", "wdorva", "wdialog", "wdisplay", "werror", "wtrace", "wagenda"}) {
    // Each name prints itself, so the contents compared at the end show both that every name
    // arrived and in which order.
    EXPECT_EQ(print_router(name, name), 1) << name;
  }
  EXPECT_EQ(getc_router("stdin"), 'k');
  EXPECT_EQ(ungetc_router('k', "stdin"), 1);
  EXPECT_EQ(getc_router("stdin"), 'k');
  EXPECT_EQ(getc_router("stdin"), -1);
  EXPECT_EQ(query_router("wmvtk_tr"), 0);

  std::FILE* model = std::tmpfile();
  add_file_id("MODEL-FILE", model);
  EXPECT_EQ(find_file_id("MODEL-FILE"), model);
  EXPECT_EQ(print_router("MODEL-FILE", "(a b)\n"), 1);
  // The text has to be read back before close_file_id, after which the name is unknown and a
  // second close returns false.
  EXPECT_EQ(contents(model), "(a b)\n");
  EXPECT_TRUE(close_file_id("MODEL-FILE"));
  EXPECT_FALSE(close_file_id("MODEL-FILE"));
  EXPECT_EQ(query_router("MODEL-FILE"), 0);

  EXPECT_EQ(contents(out), "stdoutwdorvawdialogwdisplaywerrorwtracewagenda");
  set_standard_streams(nullptr, nullptr);
  std::fclose(out);
  std::fclose(in);
}

// A string source is a position in a text, and push-back only moves that position back: pushing
// 'x' still gives the 'a' that is stored there. Reads past the end move it too. In "ab" the
// position goes 1, 2, 3 with the first three reads, back to 2, then to 3 and 4, so four push-backs
// reach 0.
TEST_F(Routers, StringSources) {
  ASSERT_EQ(open_string_router("read", "ab", 0), 1);
  EXPECT_EQ(query_router("read"), 1);
  EXPECT_EQ(getc_router("read"), 'a');
  EXPECT_EQ(getc_router("read"), 'b');
  EXPECT_EQ(getc_router("read"), -1);
  EXPECT_EQ(ungetc_router(-1, "read"), 1);  // undoes the read of the end
  EXPECT_EQ(getc_router("read"), -1);
  EXPECT_EQ(getc_router("read"), -1);
  // Two push-backs for the two reads past the end, then two for b and a.
  for (int i = 0; i < 4; ++i) ungetc_router('x', "read");
  EXPECT_EQ(getc_router("read"), 'a');
  close_string_router("read");
  EXPECT_EQ(query_router("read"), 0);

  ASSERT_EQ(open_string_router("assert_str",
                               "\xff"
                               "z",
                               0),
            1);
  EXPECT_EQ(getc_router("assert_str"), 255);  // not the end of input
  EXPECT_EQ(getc_router("assert_str"), 'z');
  EXPECT_EQ(open_string_router("assert_str", "other", 0), 0);
  EXPECT_EQ(capture_->text("werror"), "string router already opened\n");
  EXPECT_EQ(getc_router("assert_str"), -1);  // the open source is unchanged
  close_string_router("assert_str");

  // The last argument is the start position, counted from 0: 3 skips h, e and l. A null text, as
  // in "none" below, reads as an empty one.
  ASSERT_EQ(open_string_router("from", "hello", 3), 1);
  EXPECT_EQ(getc_router("from"), 'l');
  close_string_router("from");
  ASSERT_EQ(open_string_router("none", nullptr, 0), 1);
  EXPECT_EQ(getc_router("none"), -1);
  close_string_router("none");

  capture_->clear();
  close_string_router("none");
  EXPECT_EQ(capture_->text("werror"), "Unable to close string router\n");
}

// Each open source keeps its own position, and closing one leaves the other where it was.
TEST_F(Routers, StringSourcesAreFoundByName) {
  ASSERT_EQ(open_string_router("one", "1", 0), 1);
  ASSERT_EQ(open_string_router("two", "2", 0), 1);
  EXPECT_EQ(getc_router("one"), '1');
  EXPECT_EQ(getc_router("two"), '2');
  close_string_router("one");
  EXPECT_EQ(getc_router("two"), -1);
  close_string_router("two");
}

TEST_F(Routers, FactFileBypass) {
  std::FILE* facts = std::tmpfile();
  set_fact_output_file(facts);
  // With the output file set, the name is not looked up, so an unknown one raises no report. The 0
  // returned here does not mean that the text was lost.
  EXPECT_EQ(print_router("werror", "(a)"), 0);
  EXPECT_EQ(print_router("no-such-name", "(b)\n"), 0);
  set_fact_output_file(nullptr);
  EXPECT_EQ(contents(facts), "(a)(b)\n");
  EXPECT_EQ(capture_->text("werror"), "");

  std::fclose(facts);

  facts = std::tmpfile();
  std::fputs("x\r\b", facts);
  std::rewind(facts);
  set_fact_input_file(facts);
  EXPECT_EQ(getc_router("anything"), 'x');
  // Under the bypass a push-back returns the character itself, not the 1 that a router gives.
  EXPECT_EQ(ungetc_router('x', "anything"), 'x');
  EXPECT_EQ(getc_router("anything"), 'x');
  EXPECT_EQ(getc_router("anything"), '\n');
  EXPECT_EQ(getc_router("stdin"), 8);  // a backspace read for "stdin" is echoed as blank-back
  EXPECT_EQ(getc_router("stdin"), -1);
  set_fact_input_file(nullptr);
  EXPECT_EQ(capture_->text("stdout"), " \b");
  std::fclose(facts);
}

// The exit sequence: routers' exit operations in list order, then the hooks, then the end.
void exit_a(int code) { std::fprintf(stderr, "a-exit %d ", code); }
void exit_c(int code) { std::fprintf(stderr, "c-exit %d ", code); }
void hook(int code) { std::fprintf(stderr, "hook %d", code); }
// Calls exit_router from inside an exit operation, with a different code so that the test can tell
// which call ended the program.
void exit_again(int) {
  std::fprintf(stderr, "again ");
  exit_router(7);
}

TEST_F(Routers, ExitRunsExitOperationsThenHooksAndClosesFiles) {
  // In this style the child process runs the test again from its start, so SetUp and the lines
  // before EXPECT_EXIT take effect there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "dorva-exit-router.txt";
  // A file left by an earlier run must not satisfy the check below.
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        append_router("a", 0, knows_x, print_a, nullptr, nullptr, exit_a);
        append_router("c", 50, knows_x, print_c, nullptr, nullptr, exit_c);
        add_exit_hook(hook);
        std::FILE* f = std::fopen(path.c_str(), "w");
        add_file_id("OUT", f);
        print_router("OUT", "unflushed text");
        exit_router(4);
      },
      ::testing::ExitedWithCode(4), "^c-exit 4 a-exit 4 hook 4$");
  // Back in the parent process: the text can only be here if the exit sequence wrote out the file,
  // since the child never flushed or closed it.
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(contents(f), "unflushed text");
  std::fclose(f);
  std::remove(path.c_str());
}

// An exit operation that ends the program itself does not start the sequence again.
TEST_F(Routers, ExitCalledDuringExitEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // "c" comes first with priority 50, and its nested call ends the program with 7. The anchored
  // pattern shows that neither exit_a nor the hook ran.
  EXPECT_EXIT(
      {
        append_router("c", 50, knows_x, print_c, nullptr, nullptr, exit_again);
        append_router("a", 0, knows_x, print_a, nullptr, nullptr, exit_a);
        add_exit_hook(hook);
        exit_router(4);
      },
      ::testing::ExitedWithCode(7), "^again $");
}

}  // namespace
}  // namespace dorva::io
