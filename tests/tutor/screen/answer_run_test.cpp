// What the tutor shows of a run of the student's answer, from what the sandbox collected.
#include "tutor/screen/answer_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tutor/screen/language_help.h"

namespace dorva::screen {
namespace {

// The result of a run that ended by itself. Only the end, output and trace are set; the other
// fields keep their defaults, so a test that needs a different status sets it on the returned
// object.
io::SandboxResult exited(std::vector<std::string> output, std::vector<std::string> trace) {
  io::SandboxResult r;
  r.end = io::RunEnd::kExited;
  r.output.lines = std::move(output);
  r.trace.lines = std::move(trace);
  return r;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(RunReport, SaysWhatTheAnswerPrintedAndWhatHappenedInWords) {
  const io::SandboxResult r =
      exited({"The car is blue"},
             {"S f-0 (car blue)", "T FIRE 1 show-colour: f-0", "T   with ?colour = blue",
              "T <== f-0 (car blue)", "T ==> f-1 (seen blue)", "E f-1 (seen blue)"});
  // The trace's S and E lines leave no line of their own in the report. Only the T lines do: FIRE
  // becomes "fired", <== becomes "retracted" and ==> becomes "asserted".
  EXPECT_EQ(joined(run_report(r, io::SandboxLimits{}, "(car blue)\n")),
            "YOUR ANSWER RAN with the facts\n"
            "      (car blue)\n"
            "It printed:\n"
            "      The car is blue\n"
            "What happened:\n"
            "      fired      show-colour on f-0\n"
            "        with ?colour = blue\n"
            "      retracted  f-0 (car blue)\n"
            "      asserted   f-1 (seen blue)\n");
}

TEST(RunReport, CutsLongOutputAndTracesAndSaysWhyARunStopped) {
  io::SandboxResult r;
  r.end = io::RunEnd::kTimedOut;
  for (int i = 0; i < 20; ++i) r.output.lines.push_back("line " + std::to_string(i));
  // Lines already dropped during collection count too: 12 of the 20 are shown, and 8 + 1000 give
  // the 1008 below.
  r.output.left_out = 1000;
  for (int i = 0; i < 15; ++i)
    r.trace.lines.push_back("T FIRE " + std::to_string(i) + " loop: f-1");
  const std::string report = joined(run_report(r, io::SandboxLimits{}, ""));
  // With no facts the heading ends in a full stop instead of "with the facts".
  EXPECT_NE(report.find("YOUR ANSWER RAN.\n"), std::string::npos) << report;
  EXPECT_NE(report.find("      line 11\n      ... and 1008 more lines\n"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("line 12"), std::string::npos) << report;
  EXPECT_NE(report.find("The program was stopped: it was still running after 2 seconds.\n"),
            std::string::npos)
      << report;
  // The trace has the same limit of 12 lines: 15 firings leave 3.
  EXPECT_NE(report.find("      ... and 3 more lines\n"), std::string::npos) << report;
  // A line too wide for the window is cut, not wrapped.
  const std::vector<std::string> wide =
      run_report(exited({std::string(100, 'x')}, {}), io::SandboxLimits{}, "");
  for (const std::string& line : wide) EXPECT_LE(line.size(), kReportColumns) << line;
}

TEST(RunReport, AnAnswerOfFactsShowsItsFactList) {
  // The leading "K facts" makes the S lines the report's content; without it, as in the first
  // test, they are not listed.
  const io::SandboxResult r =
      exited({}, {"K facts", "S f-0 (animal dog \"Rex\")", "S f-1 (animal cat \"Tom\")"});
  EXPECT_EQ(joined(run_report(r, io::SandboxLimits{}, "")),
            "YOUR ANSWER RAN.\nAfter a reset the fact list holds:\n"
            "      f-0 (animal dog \"Rex\")\n      f-1 (animal cat \"Tom\")\n");
  // A program that is not valid rule language says so, with the runner's reason.
  io::SandboxResult bad = exited({"program:2: expected a pattern"}, {});
  // The end stays kExited, so the refusal is recognised by the status alone.
  bad.status = io::kRunnerRefusedProgram;
  const std::string report = joined(run_report(bad, io::SandboxLimits{}, ""));
  EXPECT_NE(report.find("program:2: expected a pattern"), std::string::npos) << report;
  EXPECT_NE(report.find("The program is not valid rule language."), std::string::npos) << report;
}

TEST(ReferenceCards, AreReadFromTheirFileAndNamedAsTheLessonMenuNamesThem) {
  // Text between cards is skipped, a heading without a number starts no card, and CRLF endings are
  // accepted.
  const std::vector<ReferenceCard> cards = parse_cards(
      "CARD 1 JUST THE FACTS\nA fact.\n example: (a b)\nEND-CARD\nstray line\n"
      "CARD 10 BACKWARDS AND FORWARDS\r\n\r\nEND-CARD\r\nCARD x broken\n");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].lesson, 1);
  EXPECT_EQ(cards[0].lines, (std::vector<std::string>{"A fact.", " example: (a b)"}));
  EXPECT_EQ(cards[1].lesson, 10);
  // The blank line inside the card is kept, without its carriage return.
  EXPECT_EQ(cards[1].lines, (std::vector<std::string>{""}));
  // One-digit numbers are padded so that the colons line up.
  EXPECT_EQ(card_menu_entry(cards[0]), "LESSON 1  : JUST THE FACTS");
  EXPECT_EQ(card_menu_entry(cards[1]), "LESSON 10 : BACKWARDS AND FORWARDS");
}

}  // namespace
}  // namespace dorva::screen
