/*
 * Loads text files of nested entries and checks the tree they form, the lookups that move through
 * it and the rule functions built on top. A loaded file is a global record found by its name, and
 * it remembers the current menu. A lookup depends on the ones before it, so the order of the steps
 * inside a test matters. The first fixture calls the loader directly; the second calls `fetch`,
 * `print-region` and `toss` through the evaluator and captures what they print. Each file a test
 * writes is forgotten at its end, because records would otherwise outlive the test.
 */
#include "io/text_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/function_registry.h"
#include "engine/core/run_state.h"
#include "engine/text/router.h"
#include "tests/engine/core/capture_router.h"
#include "tests/engine/core/expression_builder.h"
#include "tests/io/io_test_support.h"

namespace dorva::io {
namespace {

class TextEntryTest : public ::testing::Test {
 protected:
  // Forgetting a name that has no record just returns 0, so failed loads and files already
  // forgotten may stay in the list.
  void TearDown() override {
    for (const std::string& name : files_) forget_text_file(name.c_str());
  }

  // Writes a file and returns its name; the test forgets it at the end.
  std::string file(const std::string& contents, const std::string& base = "t.txt") {
    // The same base gives the same path: a second call overwrites the file on disk but does not
    // touch a record already loaded from it.
    std::string name = scratch_.write(base, contents);
    files_.push_back(name);
    return name;
  }

  // Returns the number of entries. 0 means either an error, with a message, or a file without
  // entries, with an empty one.
  int load(const std::string& name) {
    // A leftover character, so that an empty message after the call proves the loader cleared it.
    message_[0] = 'x';
    return load_text_file(name.c_str(), message_, sizeof message_);
  }

  // Lists one level, in sibling order; children are not visited.
  static std::vector<std::string> names(const TextEntry* e) {
    std::vector<std::string> out;
    for (; e != nullptr; e = e->next_sibling) out.push_back(e->name);
    return out;
  }

  ScratchDirectory scratch_;
  std::vector<std::string> files_;
  // Must hold at least 60 bytes, or the loader gives no message.
  char message_[80] = {};
};

using Names = std::vector<std::string>;

// The blanks around level, type and name are optional, and names are stored in capitals: "main"
// becomes MAIN. The last entry, at level 1 again, leaves the menu and becomes MAIN's sibling; its
// name is END, which is not taken for an end marker.
TEST_F(TextEntryTest, LevelsBuildTheMenuTree) {
  std::string f = file(
      "header line, ignored\n"
      "1 M BEGIN-ENTRY- main\nmain text\nEND-ENTRY\n"
      "2IBEGIN-ENTRY-A\nEND-ENTRY\n"
      "2 I BEGIN-ENTRY-B\nEND-ENTRY\n"
      "1 I BEGIN-ENTRY-END\nEND-ENTRY\n");
  ASSERT_EQ(load(f), 4);
  EXPECT_STREQ(message_, "");
  const LoadedTextFile* loaded = find_text_file(f.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(names(loaded->first_entry), (Names{"MAIN", "END"}));
  const TextEntry* main = loaded->first_entry;
  EXPECT_EQ(main->kind, kMenuEntry);
  EXPECT_EQ(names(main->first_child), (Names{"A", "B"}));
  EXPECT_EQ(main->first_child->parent, main);
  // A null parent marks the top level.
  EXPECT_EQ(main->next_sibling->parent, nullptr);
  EXPECT_EQ(main->next_sibling->kind, kInfoEntry);
}

TEST_F(TextEntryTest, ShallowerEntriesAreInsertedInFront) {
  // Y (2) and then M (1) find no ancestor at their level or above: each goes to the front of
  // the top level. Under M, c (level 2) follows b (level 3) and goes in front of M's children.
  std::string f = file(
      "3 I BEGIN-ENTRY- X\nEND-ENTRY\n"
      "2 I BEGIN-ENTRY- Y\nEND-ENTRY\n"
      "1 M BEGIN-ENTRY- M\nEND-ENTRY\n"
      "3 I BEGIN-ENTRY- b\nEND-ENTRY\n"
      "2 I BEGIN-ENTRY- c\nEND-ENTRY\n");
  ASSERT_EQ(load(f), 5);
  const LoadedTextFile* loaded = find_text_file(f.c_str());
  // The list grows at its head: X, then Y X, then M Y X.
  EXPECT_EQ(names(loaded->first_entry), (Names{"M", "Y", "X"}));
  const TextEntry* m = loaded->first_entry;
  EXPECT_EQ(names(m->first_child), (Names{"C", "B"}));
}

TEST_F(TextEntryTest, LoadErrorsNameTheirLineAndLeaveNoRecord) {
  // One character more than the 79 a name may have.
  const std::string long_name(80, 'N');
  struct Case {
    std::string contents;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"1 I BEGIN-ENTRY- A\nEND-ENTRY\nx\ny\nz\nw\nEND-ENTRY\n", "Line 7 : Unmatched end marker."},
      {"1 I BEGIN-ENTRY- A\n" + std::string(10, '\n') + "last\n",
       "Line 12 : Previous entry not closed."},
      {"1 I BEGIN-ENTRY- A\n1 I BEGIN-ENTRY- B\nEND-ENTRY\n",
       "Line 2 : Previous entry not closed."},
      {"\n1 m BEGIN-ENTRY- A\nEND-ENTRY\n", "Line 2 : Invalid entry type."},
      {"1 M BEGIN-ENTRY-\nEND-ENTRY\n", "Line 1 : Invalid delimiter string."},
      {"M BEGIN-ENTRY- A\nEND-ENTRY\n", "Line 1 : Invalid delimiter string."},
      {"1 M XBEGIN-ENTRY- A\nEND-ENTRY\n", "Line 1 : Invalid delimiter string."},
      {"1 I BEGIN-ENTRY- A\nEND-ENTRY\n2 I BEGIN-ENTRY- B\nEND-ENTRY\n",
       "Line 3 : Non-menu entries cannot have subtopics."},
      {"1 I BEGIN-ENTRY- " + long_name + "\nEND-ENTRY\n",
       "Line 1 : Entry name longer than 79 characters."},
      // A 300-character line is read as two pieces, and each piece counts as a line.
      {std::string(300, 'a') + "\nEND-ENTRY\n", "Line 3 : Unmatched end marker."},
  };
  for (const Case& c : cases) {
    std::string f = file(c.contents);
    EXPECT_EQ(load(f), 0) << c.contents;
    // The message tells these failures from a file that merely has no entries, which also gives 0.
    EXPECT_EQ(std::string(message_), c.message) << c.contents;
    // The next case writes to the same path; a record left behind would have it refused as already
    // loaded.
    EXPECT_EQ(find_text_file(f.c_str()), nullptr) << c.contents;
  }
}

TEST_F(TextEntryTest, MarkerWordsBehindDollarsAreText) {
  std::string f = file(
      "1 I BEGIN-ENTRY- A\n$$BEGIN-ENTRY- not an entry\n$$END-ENTRY neither\nEND-ENTRY\n"
      "$$END-ENTRY outside, skipped\n");
  // The dollars hide both markers inside the entry, and outside it the end marker is skipped
  // instead of being reported as unmatched.
  EXPECT_EQ(load(f), 1);
}

TEST_F(TextEntryTest, FileLevelFailures) {
  std::string missing = scratch_.path("missing.txt");
  EXPECT_EQ(load(missing), 0);
  EXPECT_EQ(std::string(message_), "Could not open file \"" + missing + "\".");

  std::string f = file("1 I BEGIN-ENTRY- A\nEND-ENTRY\n");
  ASSERT_EQ(load(f), 1);
  // A loaded name is refused, not read again; it must be forgotten first.
  EXPECT_EQ(load(f), 0);
  EXPECT_EQ(std::string(message_), "File \"" + f + "\" already loaded.");
  EXPECT_NE(find_text_file(f.c_str()), nullptr) << "the first load stays";

  // No entries: 0 without a message, and the file stays loaded.
  std::string empty = file("nothing here\n", "empty.txt");
  // The same 0 as a failure, but the record exists and has to be forgotten like that of a full
  // file.
  EXPECT_EQ(load(empty), 0);
  EXPECT_STREQ(message_, "");
  EXPECT_NE(find_text_file(empty.c_str()), nullptr);

  // A path longer than a PC's 79 characters loads (tutor directories are often that long);
  // one longer than a Linux path does not.
  std::string long_path = file("1IBEGIN-ENTRY-A\ntext\nEND-ENTRY\n", std::string(120, 'p'));
  ASSERT_GT(long_path.size(), 79u);
  EXPECT_EQ(load(long_path), 1) << message_;
  // One character over the limit of 4095.
  std::string too_long(4096, 'f');
  EXPECT_EQ(load(too_long), 0);
  EXPECT_EQ(std::string(message_), "File name longer than 4095 characters.");

  // A pipe under the name is no text file, and is not waited on.
  std::string pipe = scratch_.path("pipe.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  // Opening a pipe to read would wait for a writer, so a loader that tried it would hang here.
  EXPECT_EQ(load(pipe), 0);
  EXPECT_EQ(std::string(message_), "Could not open file \"" + pipe + "\".");

  // A buffer shorter than 60 gets no message.
  char small[20] = "untouched";
  EXPECT_EQ(load_text_file(missing.c_str(), small, sizeof small), 0);
  // The short buffer is emptied: it neither keeps its old text nor receives a cut-off message.
  EXPECT_STREQ(small, "");
}

TEST_F(TextEntryTest, LookupWalksDownAndUpTheMenus) {
  std::string f = file(
      "1 I BEGIN-ENTRY- INTRODUCTION\nEND-ENTRY\n"
      "1 M BEGIN-ENTRY- LESSONS\nEND-ENTRY\n"
      "2 M BEGIN-ENTRY- FIRST\nEND-ENTRY\n"
      "3 I BEGIN-ENTRY- FACTS\nEND-ENTRY\n");
  ASSERT_EQ(load(f), 4);
  const LoadedTextFile* loaded = find_text_file(f.c_str());
  const TextEntry* intro = loaded->first_entry;
  const TextEntry* lessons = intro->next_sibling;
  const TextEntry* first = lessons->first_child;

  // Matches without regard to case and by the start of the name: "intro" finds INTRODUCTION.
  EXPECT_EQ(lookup_entry(f.c_str(), "intro").status, kEntryFound);  // abbreviation
  EXPECT_EQ(lookup_entry(f.c_str(), "intro").position, intro->position);
  EXPECT_EQ(loaded->current_menu, nullptr);
  // An empty name is a prefix of every name, yet it matches nothing.
  EXPECT_EQ(lookup_entry(f.c_str(), "").status, kNameNotFound);
  EXPECT_EQ(lookup_entry(f.c_str(), "FACTS").status, kNameNotFound) << "not at the top level";

  Lookup step = lookup_entry(f.c_str(), "Lessons");
  EXPECT_EQ(step.status, kEnteredMenu);
  EXPECT_EQ(step.position, lessons->position);
  // The search covers the children of the current menu, now LESSONS, so "f" can only mean FIRST;
  // FACTS lies one level deeper.
  EXPECT_EQ(lookup_entry(f.c_str(), "f").status, kEnteredMenu);
  EXPECT_EQ(loaded->current_menu, first);
  EXPECT_EQ(lookup_entry(f.c_str(), "facts").status, kEntryFound);
  EXPECT_EQ(loaded->current_menu, first) << "an information entry leaves the menu";

  // A null name goes up one menu, from FIRST to LESSONS, and gives the position of the menu it
  // arrives at.
  step = lookup_entry(f.c_str(), nullptr);
  EXPECT_EQ(step.status, kWentUp);
  EXPECT_EQ(step.position, lessons->position);
  // LESSONS is at the top level. The status says there is nothing above, but the current menu is
  // still cleared, so the next lookup starts at the top.
  EXPECT_EQ(lookup_entry(f.c_str(), nullptr).status, kNoMenuAbove);
  EXPECT_EQ(loaded->current_menu, nullptr);
  EXPECT_EQ(lookup_entry(f.c_str(), nullptr).status, kNoMenuAbove);

  EXPECT_EQ(lookup_entry("not-loaded.txt", "A").status, kFileNotLoaded);
}

TEST_F(TextEntryTest, PositionIsTheLineAfterTheBeginLine) {
  std::string f = file("x\n1 I BEGIN-ENTRY- A\nfirst text line\nEND-ENTRY\n");
  ASSERT_EQ(load(f), 1);
  // A byte offset from the start of the file: 2 for "x\n" and 19 for the begin line with its
  // newline make 21.
  EXPECT_EQ(find_text_file(f.c_str())->first_entry->position, 21);
}

TEST_F(TextEntryTest, ForgetReleasesTheFile) {
  std::string f = file("1 M BEGIN-ENTRY- A\nEND-ENTRY\n2 I BEGIN-ENTRY- B\nEND-ENTRY\n");
  ASSERT_EQ(load(f), 2);
  // 1 when a record was released, 0 when there was none. The file has a menu with a child, so the
  // release meets a nested tree.
  EXPECT_EQ(forget_text_file(f.c_str()), 1);
  EXPECT_EQ(find_text_file(f.c_str()), nullptr);
  EXPECT_EQ(forget_text_file(f.c_str()), 0);
  EXPECT_EQ(load(f), 2) << "a forgotten file loads again";
}

// Checks the tree under `first` (parent `parent`) and counts its entries: every entry is reached
// once, knows its parent, lies deeper than it, and only menus have children.
int check_tree(const TextEntry* first, const TextEntry* parent, int depth) {
  int count = 0;
  for (const TextEntry* e = first; e != nullptr; e = e->next_sibling) {
    EXPECT_EQ(e->parent, parent);
    if (parent != nullptr) {
      // Levels need only grow from parent to child. Siblings may differ, since a shallower entry
      // can be put in front of a deeper one.
      EXPECT_GT(e->level, parent->level);
    }
    if (e->first_child != nullptr) {
      EXPECT_EQ(e->kind, kMenuEntry);
    }
    EXPECT_LT(depth, 100) << "a cycle";
    // The expectation above does not stop the function. This return does: the depth bounds a cycle
    // through children, the count one through siblings.
    if (depth >= 100 || count > 1000) return count;
    count += 1 + check_tree(e->first_child, e, depth + 1);
  }
  return count;
}

TEST_F(TextEntryTest, RandomFilesLoadIntoSoundTreesOrFailCleanly) {
  // Mostly well-formed entries of levels 1 to 4, so that deep trees are common, with now and then
  // a fault: a missing or stray end line, a type that is not M or I.
  std::mt19937 random(20261222);
  int trees = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int entries = 1 + static_cast<int>(random() % 16);
    for (int i = 0; i < entries; ++i) {
      // Each fault strikes about one entry in 40: 0 gives the invalid type "m", 1 leaves out the
      // end line, 2 writes it twice.
      const unsigned fault = random() % 40;
      const char* type = fault == 0 ? "m" : (random() % 5 < 3 ? "M" : "I");
      // Levels are drawn without regard to the entry before, so a file without such a fault can
      // still be refused, for instance when a deeper entry follows one of type I.
      text += std::to_string(1 + random() % 4) + type + "BEGIN-ENTRY-E" + std::to_string(i) +
              "\ntext line\n";
      if (fault != 1) text += "END-ENTRY\n";
      if (fault == 2) text += "END-ENTRY\n";
    }
    std::string f = file(text);
    const int loaded = load(f);
    const LoadedTextFile* record = find_text_file(f.c_str());
    // A load that failed with a message must leave no record, so there is nothing to check or
    // forget.
    if (loaded == 0 && message_[0] != '\0') {
      EXPECT_EQ(record, nullptr) << text;
      continue;
    }
    ASSERT_NE(record, nullptr) << text;
    // The loader's count must equal the entries reachable in the tree; a lost or doubly linked
    // entry would make them differ.
    EXPECT_EQ(check_tree(record->first_entry, nullptr, 0), loaded) << text;
    if (loaded > 0) ++trees;
    // The rounds share one path, so the next load would be refused while this record exists.
    forget_text_file(f.c_str());
  }
  // Guards against a test that passes because nearly every file is refused and no tree is checked.
  EXPECT_GT(trees, 30) << "the files should mostly load";
}

// The rule-language side: "fetch", "print-region" and "toss" as rules call them.
class TextEntryFunctions : public TextEntryTest {
 protected:
  void SetUp() override {
    TextEntryTest::SetUp();
    init_standard_routers();
    core::set_halt(0);
  }
  // Clears the evaluator's state first; the base then forgets the files.
  void TearDown() override {
    core::set_current_call(nullptr);
    core::set_halt(0);
    TextEntryTest::TearDown();
  }

  // Calls a function with string arguments, except that numbers are given as numbers.
  double call(const char* name, std::vector<std::string> args) {
    std::vector<core::ExprNode*> nodes;
    for (const std::string& a : args) {
      char* end = nullptr;
      float x = std::strtof(a.c_str(), &end);
      // A number only if strtof uses up the whole text: "10" is one, "10TH" stays a string. The
      // empty string needs its own test, because there the end is reached without a digit.
      nodes.push_back(!a.empty() && *end == '\0' ? build_.number(x) : build_.string(a.c_str()));
    }
    // Reads the number without looking at the result's type, so this suits functions that return
    // numbers.
    return call_io(build_, name, nodes).value.number;
  }
  // One "print-region" call: its result and what it printed.
  std::pair<double, std::string> region(std::vector<std::string> args) {
    capture_.clear();
    double result = call("print-region", std::move(args));
    // Joins both outputs, since a call prints to one of them: "t" comes out on stdout, "system"
    // under its own name.
    return {result, capture_.text("stdout") + capture_.text("system")};
  }

  testing::ExpressionBuilder build_;
  testing::CaptureRouter capture_{{"werror", "stdout", "system"}};
};

using Printed = std::pair<double, std::string>;

TEST_F(TextEntryFunctions, PrintRegionWalksTheMenusAndPrintsOneEntry) {
  std::string f = file(
      "1 I BEGIN-ENTRY- INTRODUCTION\na\nb\nEND-ENTRY\n"
      "1 M BEGIN-ENTRY- LESSONS\nchoose a lesson\n$$END-ENTRY is shown\nEND-ENTRY trailing\n"
      "2 M BEGIN-ENTRY- FIRST\nfirst menu\nEND-ENTRY\n"
      "3 I BEGIN-ENTRY- FACTS\nfacts text\nEND-ENTRY\n"
      "2 I BEGIN-ENTRY- 10TH\ntenth\nEND-ENTRY\n");
  ASSERT_EQ(call("fetch", {f}), 5.0);

  EXPECT_EQ(region({"t", f, "intro"}), (Printed{1.0, "\na\nb\n"}));
  // The two dollars print as two blanks, which keeps the column. "END-ENTRY trailing" still ends
  // the entry, whatever follows the marker.
  EXPECT_EQ(region({"system", f, "lessons"}),
            (Printed{1.0, "\nchoose a lesson\n  END-ENTRY is shown\n"}));
  EXPECT_EQ(region({"t", f, "?"}), (Printed{1.0, "\nchoose a lesson\n  END-ENTRY is shown\n"}))
      << "? shows the current menu again";
  // Reaches the function as the number 10 and, within LESSONS, abbreviates 10TH.
  EXPECT_EQ(region({"t", f, "10"}), (Printed{1.0, "\ntenth\n"})) << "a number names a topic";
  // Several topics form a path walked from the current menu. The text of the last one is printed,
  // not that of FIRST on the way.
  EXPECT_EQ(region({"t", f, "first", "facts"}), (Printed{1.0, "\nfacts text\n"}));
  EXPECT_EQ(region({"t", f}), (Printed{1.0, "\nchoose a lesson\n  END-ENTRY is shown\n"}))
      << "no topic goes up";
  // Prints nothing, but leaves LESSONS all the same, as the null menu below shows.
  EXPECT_EQ(region({"t", f, "^"}), (Printed{0.0, ""})) << "nothing above a top-level menu";
  EXPECT_EQ(find_text_file(f.c_str())->current_menu, nullptr);
  EXPECT_EQ(region({"t", f, "?"}), (Printed{0.0, ""})) << "no current menu to show";
  // A name that is not found ends the path: "first" would match in LESSONS but is not tried.
  EXPECT_EQ(region({"t", f, "lessons", "nothing", "first"}), (Printed{0.0, ""}));
  EXPECT_EQ(region({"t", f, "^", "intro"}), (Printed{1.0, "\na\nb\n"}))
      << "a step that finds no menu above does not stop the path";
  EXPECT_EQ(region({"t", "unknown.txt", "intro"}), (Printed{0.0, ""}));
  EXPECT_EQ(capture_.text("werror"), "");
}

TEST_F(TextEntryFunctions, FetchReportsFailuresAndTossForgets) {
  std::string bad = file("x\nEND-ENTRY\n", "bad.txt");
  EXPECT_EQ(call("fetch", {bad}), 0.0);
  // A fixed line comes first, then the loader's own message.
  EXPECT_EQ(capture_.text("werror"), "Unable to load file.\nLine 2 : Unmatched end marker.\n");

  capture_.clear();
  std::string empty = file("no entries\n", "empty.txt");
  EXPECT_EQ(call("fetch", {empty}), 0.0);
  // The loader gives no message here, so `fetch` supplies the second line itself.
  EXPECT_EQ(capture_.text("werror"), "Unable to load file.\nNo entries found.\n");

  // The fetch returned 0, yet the file without entries stayed loaded, so the first toss finds it.
  EXPECT_EQ(call("toss", {empty}), 1.0);
  EXPECT_EQ(call("toss", {empty}), 0.0);
  EXPECT_EQ(call("toss", {bad}), 0.0) << "a failed load leaves nothing to toss";
  // Failed loads and tosses of unknown files return 0 and let the program go on; a wrong number of
  // arguments, below, halts it.
  EXPECT_FALSE(core::halt_requested());

  capture_.clear();
  call("fetch", {});
  EXPECT_EQ(capture_.text("werror"), "ERROR: Function fetch expected exactly 1 argument(s)\n");
  EXPECT_TRUE(core::halt_requested());
}

}  // namespace
}  // namespace dorva::io
