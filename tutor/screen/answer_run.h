// Running the student's own answer when its last token is accepted, and showing what it did.
//
// The answer is taken as it stands in the user window: what the student typed, with his
// variable names and the words and strings he chose, and the lines the tutor showed there. It
// runs in the sandbox (io/sandbox.h) with the problem's run facts (prbN.run beside the problem's
// other files, when the lesson gives any) and in a directory holding the files it reads
// (prbN.files, when the lesson gives any), while the tutor waits through the input loop: the
// quit key and a resize work as ever, and a quit stops the run first. The report goes into the
// system window, scrolling as every text there does: what the program printed (its first lines
// and how many more), then in a few lines what happened (facts asserted and retracted, rules
// fired, in the engine's order), or for an answer of facts only the fact list after a reset; a run that failed or was
// stopped says so plainly. The tutor then waits for Enter. Keys typed while the answer runs
// are not lost: the command keys act at once, as ever, and every other key is read after the
// run, in order, by that wait; there a ")" (typed on after the answer's last one) is told as
// one too many.
//
// The configuration can turn the runs off (core::Configuration::run_answers).
#pragma once

#include <string>
#include <vector>

#include "io/sandbox.h"

namespace dorva::screen {

// At most this many lines of output, and of what happened, are shown; the rest is counted.
inline constexpr int kShownOutputLines = 12;
inline constexpr int kShownTraceLines = 12;
// Lines are cut to fit the system window behind its margin.
inline constexpr std::size_t kReportColumns = 74;

// The report's lines, as the system window shows them.
std::vector<std::string> run_report(const io::SandboxResult& result,
                                    const io::SandboxLimits& limits, const std::string& facts);

// The answer in the user window as one text, a line of the window a line of the text.
std::string answer_in_user_window();

// "run-answer" (letter f, no arguments): runs the answer of the current problem (the
// (current-problem N) fact, for prbN.run) and shows the report; 1 when it ran, 0 when runs are
// off or there is no screen.
double dv_run_answer();

}  // namespace dorva::screen
