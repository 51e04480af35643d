// The order in which the compiled tutor rule base creates activations.
//
// Among activations of equal salience the agenda fires the newest, so the order in which one new
// fact reaches the rules is the tutor's precedence between them (which judging rule answers a
// token, which lesson rule goes first). The order comes from the network that the compiler built
// from the rule source: the pattern network's alternatives, each end node's join list and each
// join's successors. These tests walk the generated knowledge base and compare with the order the
// tutor is designed for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/expression.h"
#include "engine/core/function_registry.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/pattern_network.h"
#include "tutor/knowledge/compiled_kb.h"

namespace dorva::knowledge {
namespace {

using inference::Join;
using inference::JoinCell;
using inference::PatternNode;
using Sequence = std::vector<std::string>;

// For each relation (or choice of relations written as the first field of a pattern), the rules
// and condition numbers that a new fact of it reaches, in the order in which the activations are
// created. A fact of a relation first reaches the patterns whose first field is a choice of
// relations, then those of its own relation.
struct OrderRow {
  // The number of names decides how the tests read a row: one name makes it the relation's own
  // row, several make it a choice row that counts for each relation named. It must not be empty,
  // because the tests read relations[0].
  std::vector<std::string_view> relations;
  // Entries run from the first activation created to the last, so among activations of equal
  // salience the rightmost one fires first. The number in parentheses is the condition of the rule
  // that the new fact matches, counted from 1.
  std::string_view pairs;
};

// Adjacent literals are joined before they are split, so each line that is continued must end in a
// comma and a space; otherwise two entries would merge into one. A repeated entry is meant
// literally: REJECT-WILDCARD-FOR-VARIABLE-NAME (4) stands twice in a row under token-position, so
// one fact has to reach that condition twice. A relation may appear both in a choice row and in a
// row of its own, as user-response does, and its expected order is then the two joined.
const OrderRow kActivationOrder[] = {
    {{"user-response", "system-response"}, "HELP (1)"},
    {{"problem-description", "problems-required", "current-lesson", "current-problem",
      "student-weakness"},
     "BUILD-STUDENT-MODEL-FILE (2)"},
    {{"expected-errors", "template-related", "token-used", "interchangeable-patterns",
      "error-count"},
     "CLEANUP-MORE-TUTOR-STUFF (2)"},
    {{"token-position", "expert-response", "number-tokens", "level-position"},
     "CLEANUP-TUTOR-STUFF (2)"},
    {{"initial-fact"}, "INITIAL-STEP (1)"},
    {{"initialize-student-model"}, "INITIALIZE-STUDENT-MODEL (1)"},
    {{"load-introduction"}, "LOAD-INTRODUCTION (1)"},
    {{"intro-loaded"}, "BEGIN-LESSONS (1)"},
    // The review rules (salience 11) come first; no other rule has their salience.
    {{"determine-next-problem"},
     "REVIEW-COMPLETED (1), REVIEW-NEXT-PROBLEM (1), "
     "LOAD-PROBLEM-FOR-STUDENT-WEAKNESS (1), NOT-FINISHED-WITH-REQUIRED (1), "
     "COMPLETED-LESSON (1)"},
    {{"current-lesson"},
     "OFFER-NEXT-LESSON-IN-MENU (2), OPEN-FILES (2), REQUIRED-PROBLEM-COMPLETED (3), "
     "LOAD-PROBLEM (3), LOAD-PROBLEM-FOR-STUDENT-WEAKNESS (4), LET-STUDENT-CHOOSE-LESSON (2), "
     "DETERMINE-NEXT-LESSON (2), "
     "ALL-LESSONS-COMPLETED (2), NEXT-LESSON-ALREADY-WORKED (2), "
     "NOT-FINISHED-WITH-REQUIRED (2), COMPLETED-LESSON (2)"},
    {{"problems-required"},
     "REQUIRED-PROBLEM-COMPLETED (5), OFFER-NEXT-LESSON-IN-MENU (5), "
     "OFFER-NEXT-LESSON-IN-MENU (4), DETERMINE-NEXT-LESSON (3), "
     "ALL-LESSONS-COMPLETED (3), NOT-FINISHED-WITH-REQUIRED (3), "
     "OFFER-NEXT-LESSON-IN-MENU (3), REVIEW-CHOSEN-LESSON (2), "
     "LOAD-PROBLEM-FOR-STUDENT-WEAKNESS (5), NEXT-LESSON-ALREADY-WORKED (3), "
     "COMPLETED-LESSON (3)"},
    {{"student-weakness"},
     "REPEAT-OFFENSE-WEAKNESS (2), FIRST-TIME-WEAKNESS (2), "
     "LOAD-PROBLEM-FOR-STUDENT-WEAKNESS (2)"},
    {{"problem-description"},
     "UNREQUIRED-PROBLEM-COMPLETED (3), LOAD-PROBLEM-FOR-STUDENT-WEAKNESS (3), "
     "REQUIRED-PROBLEM-COMPLETED (4)"},
    {{"determine-next-lesson"},
     "DETERMINE-NEXT-LESSON (1), ALL-LESSONS-COMPLETED (1), "
     "NEXT-LESSON-ALREADY-WORKED (1)"},
    {{"let-student-choose-lesson"}, "OFFER-NEXT-LESSON-IN-MENU (1), LET-STUDENT-CHOOSE-LESSON (1)"},
    {{"lesson-chosen"}, "REVIEW-CHOSEN-LESSON (1), WORK-CHOSEN-LESSON (1)"},
    {{"lesson-problems"}, "REVIEW-CHOSEN-LESSON (3)"},
    {{"review-problems"},
     "REVIEWED-PROBLEM-COMPLETED (2), REVIEW-COMPLETED (2), REVIEW-NEXT-PROBLEM (2)"},
    {{"load-problem"}, "LOAD-PROBLEM (1)"},
    {{"current-problem"},
     "REQUIRED-PROBLEM-COMPLETED (2), UNREQUIRED-PROBLEM-COMPLETED (2), "
     "LOAD-PROBLEM (2)"},
    {{"get-starting-level"}, "GET-STARTING-LEVEL (1)"},
    {{"level-position"},
     "ONE-CLOSE-TOO-MANY (2), TOKEN-COMES-LATER (7), TOKEN-COMES-LATER (5), "
     "PATTERN-SWITCHING-2 (10), PATTERN-SWITCHING-2 (8), PATTERN-SWITCHING-1 (8), "
     "PATTERN-SWITCHING-1 (6), END-OF-PROBLEM (3), PREPARE-FOR-NEXT-LEVEL (3), "
     "END-OF-LEVEL-STUFF (2), GET-STARTING-LEVEL (2)"},
    {{"level-pointer"}, "END-OF-PROBLEM (2), PREPARE-FOR-NEXT-LEVEL (2), GET-STARTING-LEVEL (3)"},
    {{"current-level"},
     "PATTERN-SWITCHING-2 (9), PATTERN-SWITCHING-1 (7), END-OF-PROBLEM (4), "
     "PREPARE-FOR-NEXT-LEVEL (4), RESET-LESSON-TEXT-3 (1), RESET-LESSON-TEXT-1 (1)"},
    {{"lesson-text"},
     "RESET-LESSON-TEXT-1 (2), RESET-LESSON-TEXT-2 (2), RESET-LESSON-TEXT-3 (3), "
     "RESET-LESSON-TEXT-3 (2)"},
    {{"tutor-text-file"},
     "END-OF-PROBLEM-STUFF-COMPLETE (3), RESET-LESSON-TEXT-3 (4), "
     "RESET-LESSON-TEXT-2 (3), RESET-LESSON-TEXT-1 (3)"},
    {{"end-of-level"},
     "DISPLAY-AT-END-OF-LINE-2 (3), DISPLAY-AT-END-OF-LINE (6), "
     "END-OF-LEVEL-STUFF-COMPLETE (1), END-OF-LEVEL-STUFF (1), "
     "RESET-LESSON-TEXT-2 (1)"},
    {{"weakness-found"}, "REPEAT-OFFENSE-WEAKNESS (1), FIRST-TIME-WEAKNESS (1)"},
    {{"user-response"},
     "ACCEPT-INPUT (1), SIGNAL-END-OF-LEVEL-1 (1), OPEN-TYPED-AGAIN (2), "
     "STUDENT-BACKUP-COMBO (3), STUDENT-BACKUP (3), REMOVE-INCORRECT-TOKEN-COMBO (1), "
     "REMOVE-INCORRECT-TOKEN (1)"},
    {{"token-position"},
     "REMOVE-INCORRECT-TOKEN-COMBO (2), REMOVE-INCORRECT-TOKEN (2), GIVE-ANSWER-COMBO (3), "
     "OPEN-EXPECTED (4), OPEN-TOO-EARLY (7), OPEN-TOO-EARLY (5), "
     "WRONG-KIND-AT-COMBINATION (2), WRONG-KIND (7), WRONG-KIND (5), SOMETHING-MISSING (8), "
     "SOMETHING-MISSING (6), TOKEN-COMES-LATER (13), TOKEN-COMES-LATER (11), "
     "TOKEN-COMES-LATER (6), TOKEN-CAME-EARLIER-IN-STATEMENT (11), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (9), TOKEN-CAME-EARLIER-IN-STATEMENT (5), "
     "TOKEN-COMES-LATER-IN-STATEMENT (10), TOKEN-COMES-LATER-IN-STATEMENT (8), "
     "TOKEN-COMES-LATER-IN-STATEMENT (5), TOKEN-COMES-LATER (2), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (2), TOKEN-COMES-LATER-IN-STATEMENT (2), "
     "SOMETHING-MISSING (3), STATEMENT-NOT-FINISHED (3), NEAR-MISS (2), "
     "MISSPELL-OR-INCORRECT (2), STUDENT-BACKUP-COMBO (1), MISPLACED-TOKEN (1), "
     "CHECK-EXPECTED-NON-VARIABLE-ERRORS (2), COMBO-CHOICES-NOT-MATCHED (2), "
     "COMBO-TOKEN-ALREADY-USED (2), COMBO-TOKENS-NEED-SWITCHING (5), "
     "COMBO-TOKENS-IN-CORRECT-ORDER (2), COMBO-TOKENS-NEED-SWITCHING (2), GIVE-ANSWER (3), "
     "OPEN-EXPECTED (2), OPEN-TOO-EARLY (2), OPEN-TYPED-AGAIN (3), "
     "VARIABLE-IN-NO-PATTERN (5), TOKEN-COMES-LATER (9), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (7), NOTE-PATTERN-SWITCH (4), TEMPLATE-SWITCHING (4), "
     "TEMPLATE-SWITCHING (3), PAREN-CLOSE (2), PAREN-OPEN (2), "
     "REJECT-WILDCARD-FOR-VARIABLE-NAME (4), REJECT-WILDCARD-FOR-VARIABLE-NAME (4), "
     "ACCEPT-WILDCARD-FOR-VARIABLE-NAME (5), ACCEPT-WILDCARD-FOR-VARIABLE-NAME (4), "
     "REJECT-WILDCARD-FOR-VARIABLE-NAME (2), REJECT-WILDCARD-FOR-VARIABLE-NAME (2), "
     "ACCEPT-WILDCARD-FOR-VARIABLE-NAME (2), CHECK-EXPECTED-VARIABLE-ERRORS (2), "
     "NON-VARIABLE-MATCH-FOUND (2), VARIABLE-MATCH-FOUND (2), NUMBER-EXPECTED (1), "
     "REJECT-ANY-LITERAL-OR-STRING (1), ACCEPT-ANY-NUMBER (1), "
     "ACCEPT-ANY-LITERAL-OR-STRING (1), STUDENT-BACKUP (1), WRONG-KIND (1), "
     "TYPE-MISMATCH (1), CHECK-EXPECTED-VARIABLES (1), VARIABLE-BOUND-NOWHERE (1), "
     "VARIABLE-IN-NO-PATTERN (1), VARIABLE-TYPO (1), VARIABLES-SWAPPED (1), "
     "VARIABLE-EXPERT-ALREADY-USED (1), REJECT-VARIABLE-FOR-WILDCARD (1), "
     "ACCEPT-VARIABLE-FOR-WILDCARD (1), VARIABLE-STUDENT-TOKEN-ALREADY-USED (1), "
     "VARIABLE-REPLACEMENT-FOUND-2 (1), VARIABLE-REPLACEMENT-FOUND-1 (1), "
     "SIGNAL-END-OF-LEVEL-3 (1), SIGNAL-END-OF-LEVEL-2 (1), SIGNAL-END-OF-LEVEL-1 (2), "
     "ONE-CLOSE-TOO-MANY (3), PATTERN-SWITCHING-2 (7), PATTERN-SWITCHING-2 (6), "
     "PATTERN-SWITCHING-1 (5), PATTERN-SWITCHING-1 (4), VARIABLE-IN-NO-PATTERN (6), "
     "PATTERN-SWITCHING-2 (5), PATTERN-SWITCHING-2 (4)"},
    {{"number-tokens"},
     "OPEN-TOO-EARLY (4), WRONG-KIND (4), TOKEN-COMES-LATER (10), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (8), TOKEN-COMES-LATER-IN-STATEMENT (7), "
     "SOMETHING-MISSING (2), STATEMENT-NOT-FINISHED (2), REJECT-ANY-LITERAL-OR-STRING (2), "
     "ACCEPT-ANY-NUMBER (2), ACCEPT-ANY-LITERAL-OR-STRING (2), SIGNAL-END-OF-LEVEL-3 (2), "
     "SIGNAL-END-OF-LEVEL-2 (2), SIGNAL-END-OF-LEVEL-1 (3)"},
    {{"expert-response"},
     "REMOVE-CLEANUP-FACTS (2), CHECK-EXPECTED-VARIABLE-ERRORS (4), VARIABLES-SWAPPED (4), "
     "VARIABLE-BOUND-NOWHERE (2), VARIABLE-IN-NO-PATTERN (2), VARIABLE-TYPO (2), "
     "VARIABLES-SWAPPED (2), VARIABLE-EXPERT-ALREADY-USED (2), "
     "VARIABLE-STUDENT-TOKEN-ALREADY-USED (4), MISPLACED-TOKEN (2), "
     "REJECT-VARIABLE-FOR-WILDCARD (2), ACCEPT-VARIABLE-FOR-WILDCARD (2), "
     "REJECT-WILDCARD-FOR-VARIABLE-NAME (3), REJECT-WILDCARD-FOR-VARIABLE-NAME (3), "
     "ACCEPT-WILDCARD-FOR-VARIABLE-NAME (3), VARIABLE-MATCH-FOUND (3), "
     "OPEN-TYPED-AGAIN (4), ONE-CLOSE-TOO-MANY (4), REJECT-ANY-LITERAL-OR-STRING (3), "
     "ACCEPT-ANY-LITERAL-OR-STRING (3), SIGNAL-END-OF-LEVEL-2 (3), "
     "STUDENT-BACKUP-COMBO (2), REMOVE-INCORRECT-TOKEN-COMBO (3), "
     "REMOVE-INCORRECT-TOKEN (3), GIVE-ANSWER-COMBO (4), GIVE-ANSWER (4), "
     "OPEN-EXPECTED (5), OPEN-TOO-EARLY (8), OPEN-TOO-EARLY (6), "
     "WRONG-KIND-AT-COMBINATION (3), WRONG-KIND (8), WRONG-KIND (6), SOMETHING-MISSING (9), "
     "SOMETHING-MISSING (7), SOMETHING-MISSING (5), NEAR-MISS (4), NEAR-MISS (3), "
     "VARIABLE-BOUND-NOWHERE (4), VARIABLE-IN-NO-PATTERN (4), VARIABLE-TYPO (4), "
     "TOKEN-COMES-LATER (14), TOKEN-COMES-LATER (12), TOKEN-COMES-LATER (8), "
     "TOKEN-COMES-LATER (4), TOKEN-CAME-EARLIER-IN-STATEMENT (12), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (10), TOKEN-CAME-EARLIER-IN-STATEMENT (6), "
     "TOKEN-COMES-LATER-IN-STATEMENT (11), TOKEN-COMES-LATER-IN-STATEMENT (9), "
     "TOKEN-COMES-LATER-IN-STATEMENT (6), TOKEN-CAME-EARLIER-IN-STATEMENT (4), "
     "TOKEN-COMES-LATER-IN-STATEMENT (4), TOKEN-COMES-LATER (3), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (3), TOKEN-COMES-LATER-IN-STATEMENT (3), "
     "MISSPELL-OR-INCORRECT (3), STUDENT-BACKUP (2), WRONG-KIND (2), TYPE-MISMATCH (2), "
     "COMBO-CHOICES-NOT-MATCHED (4), COMBO-CHOICES-NOT-MATCHED (3), "
     "COMBO-TOKEN-ALREADY-USED (3), COMBO-TOKENS-IN-CORRECT-ORDER (3), "
     "COMBO-TOKENS-NEED-SWITCHING (3), REJECT-VARIABLE-FOR-WILDCARD (4), "
     "ACCEPT-VARIABLE-FOR-WILDCARD (4), VARIABLE-REPLACEMENT-FOUND-1 (4), "
     "SIGNAL-END-OF-LEVEL-1 (4), OPEN-EXPECTED (3), PAREN-OPEN (3), SOMETHING-MISSING (4), "
     "STATEMENT-NOT-FINISHED (4), PAREN-CLOSE (3), OPEN-TOO-EARLY (3), "
     "VARIABLE-IN-NO-PATTERN (7), NUMBER-EXPECTED (2), SIGNAL-END-OF-LEVEL-3 (3), "
     "ACCEPT-ANY-NUMBER (3), NON-VARIABLE-MATCH-FOUND (3), "
     "VARIABLE-STUDENT-TOKEN-ALREADY-USED (2), NOTE-PATTERN-SWITCH (3), "
     "PATTERN-SWITCHING-2 (3), PATTERN-SWITCHING-1 (3), VARIABLE-REPLACEMENT-FOUND-2 (4), "
     "VARIABLE-REPLACEMENT-FOUND-2 (2), VARIABLE-REPLACEMENT-FOUND-1 (2)"},
    {{"check-user-response"},
     "NOTE-PATTERN-SWITCH (2), OPEN-EXPECTED (1), NUMBER-EXPECTED (3), "
     "SIGNAL-END-OF-LEVEL-3 (4), ACCEPT-ANY-NUMBER (4), WRONG-KIND (3), "
     "WRONG-KIND-AT-COMBINATION (1), PAREN-CLOSE (1), PAREN-OPEN (1), NEAR-MISS (1), "
     "MISSPELL-OR-INCORRECT (1), TOKEN-COMES-LATER (1), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (1), TOKEN-COMES-LATER-IN-STATEMENT (1), "
     "MISPLACED-TOKEN (3), TYPE-MISMATCH (3), CHECK-EXPECTED-VARIABLES (3), "
     "REJECT-WILDCARD-FOR-VARIABLE-NAME (1), REJECT-WILDCARD-FOR-VARIABLE-NAME (1), "
     "ACCEPT-WILDCARD-FOR-VARIABLE-NAME (1), VARIABLE-BOUND-NOWHERE (3), "
     "VARIABLE-IN-NO-PATTERN (3), VARIABLE-TYPO (3), FORGET-PATTERN-SWITCH (2), "
     "REJECT-ANY-LITERAL-OR-STRING (4), ACCEPT-ANY-LITERAL-OR-STRING (4), "
     "VARIABLES-SWAPPED (3), VARIABLE-EXPERT-ALREADY-USED (3), "
     "REJECT-VARIABLE-FOR-WILDCARD (3), ACCEPT-VARIABLE-FOR-WILDCARD (3), "
     "VARIABLE-STUDENT-TOKEN-ALREADY-USED (3), VARIABLE-REPLACEMENT-FOUND-2 (3), "
     "VARIABLE-REPLACEMENT-FOUND-1 (3), CHECK-EXPECTED-NON-VARIABLE-ERRORS (1), "
     "COMBO-CHOICES-NOT-MATCHED (1), COMBO-TOKEN-ALREADY-USED (1), "
     "COMBO-TOKENS-IN-CORRECT-ORDER (1), COMBO-TOKENS-NEED-SWITCHING (1), "
     "CHECK-EXPECTED-VARIABLE-ERRORS (1), NON-VARIABLE-MATCH-FOUND (1), "
     "VARIABLE-MATCH-FOUND (1), SIGNAL-END-OF-LEVEL-2 (4), SOMETHING-MISSING (1), "
     "STATEMENT-NOT-FINISHED (1), OPEN-TOO-EARLY (1), OPEN-TYPED-AGAIN (1), "
     "PATTERN-SWITCHING-1 (2), PATTERN-SWITCHING-2 (2), ONE-CLOSE-TOO-MANY (1)"},
    {{"update-cursor-location-complete"},
     "END-OF-PROBLEM-STUFF-COMPLETE (2), END-OF-LEVEL-STUFF-COMPLETE (2)"},
    {{"update-cursor-location"}, "UPDATE-CURSOR-LOCATION (1)"},
    {{"cursor-at-location"},
     "DISPLAY-AT-END-OF-LINE-2 (4), DISPLAY-AT-END-OF-LINE (3), "
     "DISPLAY-AT-BEGINNING-OF-LINE (2), UPDATE-CURSOR-LOCATION (2)"},
    {{"hold-display"},
     "STUDENT-READY-TO-BEGIN (1), DISPLAY-AT-END-OF-LINE-2 (1), "
     "DISPLAY-AT-END-OF-LINE (1), DISPLAY-AT-BEGINNING-OF-LINE (1)"},
    {{"display-at-beginning"}, "DISPLAY-AT-BEGINNING-OF-LINE (3)"},
    {{"display-at-end-of-line"},
     "CLEANUP-END-OF-LINE (2), DISPLAY-AT-END-OF-LINE-2 (2), "
     "DISPLAY-AT-END-OF-LINE (2)"},
    {{"display-at-end"},
     "DISPLAY-AT-END-OF-LINE-2 (6), DISPLAY-AT-END-OF-LINE (4), "
     "DISPLAY-AT-END-OF-LINE-2 (5), DISPLAY-AT-END-OF-LINE (5)"},
    {{"end-of-level-stuff-complete"}, "END-OF-PROBLEM (1), PREPARE-FOR-NEXT-LEVEL (1)"},
    {{"end-of-problem"},
     "DOES-STUDENT-WANT-TO-CONTINUE (2), REVIEWED-PROBLEM-COMPLETED (1), "
     "REQUIRED-PROBLEM-COMPLETED (1), UNREQUIRED-PROBLEM-COMPLETED (1)"},
    {{"does-student-want-to-continue"},
     "DOES-STUDENT-WANT-TO-CONTINUE (1), STUDENT-WANTS-TO-CONTINUE (1), "
     "STUDENT-DOES-NOT-WANT-TO-CONTINUE (1)"},
    {{"cleanup-response-levels-complete"}, "END-OF-PROBLEM-STUFF-COMPLETE (1)"},
    {{"cleanup-response-levels"},
     "REMOVE-CLEANUP-FACTS (1), CLEANUP-MORE-TUTOR-STUFF (1), "
     "CLEANUP-END-OF-LINE (1), CLEANUP-TUTOR-STUFF (1)"},
    {{"build-student-files"}, "OPEN-FILES (1)"},
    {{"filename"}, "OPEN-FILES (3)"},
    {{"files-open"}, "CLOSE-FILES (1), BUILD-STUDENT-MODEL-FILE (1)"},
    {{"shutdown"}, "SHUTDOWN (1)"},
    {{"help-scrolling-features"}, "HELP-FOR-SCROLLING (1)"},
    {{"help-what-next"}, "HELP-FOR-WHAT-NEXT (1)"},
    {{"help-colors"}, "HELP-FOR-COLORS (1)"},
    {{"help-exit"}, "HELP-EXIT (1)"},
    {{"get-new-token"}, "GET-NEW-TOKEN (1)"},
    {{"set-system-window-to"}, "STUDENT-READY-TO-BEGIN (2)"},
    {{"token-used"},
     "STUDENT-BACKUP-COMBO (4), STUDENT-BACKUP (4), REMOVE-INCORRECT-TOKEN-COMBO (4), "
     "GIVE-ANSWER-COMBO (5), NEAR-MISS (5), TEMPLATE-SWITCHING (2), "
     "COMBO-TOKEN-ALREADY-USED (4), COMBO-TOKENS-IN-CORRECT-ORDER (4), "
     "COMBO-TOKENS-NEED-SWITCHING (4)"},
    {{"expected-errors"},
     "CHECK-EXPECTED-NON-VARIABLE-ERRORS (3), CHECK-EXPECTED-VARIABLE-ERRORS (3), "
     "CHECK-EXPECTED-VARIABLES (2)"},
    {{"token-types"}, "TYPE-MISMATCH (5), TYPE-MISMATCH (4)"},
    {{"interchangeable-patterns"},
     "NOTE-PATTERN-SWITCH (1), PATTERN-SWITCHING-2 (1), PATTERN-SWITCHING-1 (1)"},
    {{"template-related"}, "TEMPLATE-SWITCHING (1)"},
    {{"mistakes-allowed"}, "GIVE-ANSWER-COMBO (1), GIVE-ANSWER (1)"},
    {{"error-count"},
     "ANOTHER-ERROR-FOR-TOKEN (2), FIRST-ERROR-FOR-TOKEN (2), "
     "GIVE-ANSWER-COMBO (2), GIVE-ANSWER (2)"},
    {{"unget-token-errors"}, "ANOTHER-ERROR-FOR-TOKEN (1), FIRST-ERROR-FOR-TOKEN (1)"},
    {{"pattern-switch"},
     "OPEN-EXPECTED (6), WRONG-KIND (9), NEAR-MISS (6), TOKEN-COMES-LATER (15), "
     "TOKEN-CAME-EARLIER-IN-STATEMENT (13), TOKEN-COMES-LATER-IN-STATEMENT (12), "
     "FORGET-PATTERN-SWITCH (1), OPEN-TOO-EARLY (9), OPEN-TYPED-AGAIN (5)"},
};

// Cuts a row at each comma followed by a space. For "A (1), B (2)" the comma is found at 5, which
// yields "A (1)" and leaves the text from position 7; the next search finds nothing, so the rest
// becomes the last entry. Empty text gives an empty sequence.
Sequence split_pairs(std::string_view text) {
  Sequence out;
  while (!text.empty()) {
    size_t comma = text.find(", ");
    // Without a comma this is substr(0, npos), which takes all that remains.
    out.emplace_back(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 2);
  }
  return out;
}

// Reads the symbol without looking at the node's type, so a caller must know that it has a word:
// admits tests for kWord first, and expand relies on it for the test of a 't' join. The view does
// not own the characters.
std::string_view symbol(const core::ExprNode* node) { return node->value.symbol->contents; }

// Gives an empty view for a null node or one that is no function call, so callers can compare the
// name without checks of their own.
std::string_view call_name(const core::ExprNode* node) {
  return node != nullptr && node->type == core::kFunctionCall ? node->value.function->name
                                                              : std::string_view{};
}

// Decides in level() whether an alternative excludes its siblings. A null test, a "(notconstant)"
// or an "||" over several constants is not a single constant, so such a node is treated as one
// that a fact can pass together with others.
bool is_single_constant(const core::ExprNode* test) { return call_name(test) == "(constant)"; }

// Whether a relation-name field can pass a first-level test. General tests are taken to pass.
bool admits(const core::ExprNode* test, std::string_view relation) {
  // A node without a test accepts whatever the field holds.
  if (test == nullptr) return true;
  std::string_view name = call_name(test);
  if (name == "(constant)")
    return test->args->type == core::kWord && symbol(test->args) == relation;
  // The mirror of the case above: only the named word itself is refused, and an argument that is
  // not a word refuses nothing.
  if (name == "(notconstant)")
    return !(test->args->type == core::kWord && symbol(test->args) == relation);
  // This is how a choice of relations is recognised. With an "||" over the constants user-response
  // and system-response, the relation user-response sets any to true and all to false, so the node
  // is admitted; current-lesson matches neither and is turned away. The arguments may themselves
  // be nested "||" or "&&" calls, hence the recursion.
  if (name == "||" || name == "&&") {
    bool any = false, all = true;
    for (const core::ExprNode* arg = test->args; arg != nullptr; arg = arg->next_arg) {
      bool ok = admits(arg, relation);
      any = any || ok;
      all = all && ok;
    }
    return name == "||" ? any : all;
  }
  // Letting unknown tests pass can only add rules to what a relation reaches. Such extra entries
  // then show up as differences from the table instead of going unnoticed.
  return true;
}

// Turns the linked network into lists of "RULE (condition)" strings that can be compared with the
// table. The constructor numbers the joins; after that the object is only read. It holds plain
// pointers and owns nothing, so the network must outlive it.
class NetworkWalk {
 public:
  // Numbering has to be finished before level(), below_node() or expand() runs, because the
  // condition numbers they print come from condition_.
  explicit NetworkWalk(const PatternNode* root) : root_(root) { number_joins(root); }

  const PatternNode* root() const { return root_; }

  // The sequences a new fact can produce below one level of the network. Every alternative
  // without a single constant test can be passed by the same fact, in network order; of the
  // constant alternatives, which come last, a fact passes at most one (or none).
  std::vector<Sequence> level(const PatternNode* first) const {
    // Starts with one empty sequence, not with no sequence. concatenate() pairs every element of
    // both sides, so an empty vector here would make every later product empty as well.
    std::vector<Sequence> result{Sequence{}};
    // The empty sequence stands for the fact that passes none of the constant alternatives. It
    // also leaves the general result unchanged when the level has no constant node.
    std::vector<Sequence> constant_branches{Sequence{}};
    for (const PatternNode* node = first; node != nullptr; node = node->same_level) {
      std::vector<Sequence> below = below_node(node);
      if (is_single_constant(node->test)) {
        // Added side by side and not crossed, since one field value cannot equal two different
        // constants. With one general node giving A, and constant nodes giving B and C, the level
        // yields three sequences: A, A B and A C.
        constant_branches.insert(constant_branches.end(), below.begin(), below.end());
      } else {
        result = concatenate(result, below);
      }
    }
    // The constant branches go behind the general ones wherever they stood in the list, so the
    // result shows the true order only while the network keeps its constant nodes last.
    return concatenate(result, constant_branches);
  }

  std::vector<Sequence> below_node(const PatternNode* node) const {
    // Only end nodes carry a join list; any other node passes the fact on to the next level. A
    // null next_level gives a single empty sequence.
    if (node->type != inference::kEndNode) return level(node->next_level);
    // All joins of one end node receive the same fact, so their rules go into one sequence in list
    // order and not into alternatives.
    Sequence reached;
    for (const JoinCell* cell = node->join_list; cell != nullptr; cell = cell->next) {
      // at() throws for a join that was never numbered, so a join that cannot be reached from an
      // entry join stops the test instead of being printed with a made-up condition 0.
      expand(cell->item, condition_.at(cell->item), reached);
    }
    return {reached};
  }

  // Every rule behind one join, depth first through the successors: the activations a new
  // right entry of this join creates, in order.
  void expand(const Join* join, int condition, Sequence& out) const {
    // A 't' join ends a rule, and its test holds the rule's name. The number printed is the one
    // passed in, that of the join where the fact entered, not the position of this last join.
    if (join->rhs_kind == 't') {
      out.push_back(std::string(symbol(join->test)) + " (" + std::to_string(condition) + ")");
      return;
    }
    // A join shared by several rules has several successors, and each branch adds its own entry
    // with the same condition number. Reordering the successors therefore changes the precedence
    // between those rules.
    for (const JoinCell* cell = join->successors; cell != nullptr; cell = cell->next) {
      expand(cell->item, condition, out);
    }
  }

 private:
  // Pairs each sequence of a with each of b, keeping the entries of a in front. Two sequences
  // against three give six, so the number of sequences multiplies with every general alternative
  // that has branches below it.
  static std::vector<Sequence> concatenate(const std::vector<Sequence>& a,
                                           const std::vector<Sequence>& b) {
    std::vector<Sequence> out;
    for (const Sequence& x : a) {
      for (const Sequence& y : b) {
        Sequence joined = x;
        joined.insert(joined.end(), y.begin(), y.end());
        out.push_back(std::move(joined));
      }
    }
    return out;
  }

  // Condition number of every join: entry joins are condition 1, each successor one more.
  void number_joins(const PatternNode* node) {
    // Visits the whole pattern network, siblings by loop and deeper levels by recursion, because
    // entry joins can hang on any end node.
    for (; node != nullptr; node = node->same_level) {
      if (node->type == inference::kEndNode) {
        for (const JoinCell* cell = node->join_list; cell != nullptr; cell = cell->next) {
          // Joins of another kind are skipped here, since number_from() reaches them as
          // successors. Starting from them too would number a rule's third condition as its first.
          if (cell->item->lhs_kind == 'e') number_from(cell->item, 1);
        }
      } else {
        number_joins(node->next_level);
      }
    }
  }

  // For an entry join E followed by J and then by the ending join T, the numbers are 1, 2 and 3. A
  // fact arriving at J is then reported as T's rule with (2). There is no record of joins already
  // visited, so the successors must not form a cycle.
  void number_from(const Join* join, int condition) {
    condition_[join] = condition;
    for (const JoinCell* cell = join->successors; cell != nullptr; cell = cell->next) {
      number_from(cell->item, condition + 1);
    }
  }

  const PatternNode* root_;
  // Keyed by the address of the join. The map is only looked up, never iterated, so the order of
  // the addresses has no influence on the results.
  std::map<const Join*, int> condition_;
};

// The sequences a new fact of `relation` can produce, from the first level of the network.
std::vector<Sequence> sequences_for(const NetworkWalk& walk, std::string_view relation) {
  // A relation that no first-level node admits keeps this one empty sequence; the comparison of
  // counts in the test then fails, because its row lists entries.
  std::vector<Sequence> result{Sequence{}};
  for (const PatternNode* node = walk.root(); node != nullptr; node = node->same_level) {
    // The relation is known here, unlike in level(), so nodes can be ruled out one by one. All
    // that remain are passed by the same fact, and for that reason even constant nodes are crossed
    // below instead of being kept as alternatives.
    if (!admits(node->test, relation)) continue;
    std::vector<Sequence> below = walk.below_node(node);
    std::vector<Sequence> joined;
    for (const Sequence& x : result) {
      for (const Sequence& y : below) {
        Sequence s = x;
        s.insert(s.end(), y.begin(), y.end());
        joined.push_back(std::move(s));
      }
    }
    // Replacing the result after each node keeps network order: what earlier siblings contributed
    // stays in front of what later ones add.
    result = std::move(joined);
  }
  return result;
}

// Tells whether the entries of part occur in whole in the same order, with gaps allowed. Gaps are
// normal, as one fact seldom takes every constant branch that the table row covers. Taking the
// earliest match each time is enough, because it leaves the most entries for the rest. In A, B, C
// the part A, C is found, but C, A is not: after C nothing is left to search.
bool is_subsequence(const Sequence& part, const Sequence& whole) {
  auto it = whole.begin();
  for (const std::string& item : part) {
    it = std::find(it, whole.end(), item);
    if (it == whole.end()) return false;
    // Steps past the entry just used, so that a part holding A twice needs two entries A in whole.
    ++it;
  }
  return true;
}

std::string show(const Sequence& s) {
  std::string out;
  for (const std::string& item : s) out += (out.empty() ? "" : ", ") + item;
  return out;
}

TEST(ActivationOrder, EveryRelationReachesItsRulesInTheDesignedOrder) {
  // Expected order per relation: the rows naming a choice of relations, then its own row.
  std::map<std::string_view, Sequence> expected;
  std::vector<std::string_view> relations;
  for (const OrderRow& row : kActivationOrder) {
    // The first pass only collects names. Rows with several relations wait, because a relation
    // named there may have its own row and must be walked only once.
    if (row.relations.size() > 1) continue;
    relations.push_back(row.relations[0]);
  }
  for (const OrderRow& row : kActivationOrder) {
    if (row.relations.size() == 1) continue;
    for (std::string_view relation : row.relations) {
      // Catches relations that occur only in a choice row. system-response is one: it has no row
      // of its own, and its whole expected order is HELP (1).
      if (std::find(relations.begin(), relations.end(), relation) == relations.end()) {
        relations.push_back(relation);
      }
      Sequence pairs = split_pairs(row.pairs);
      expected[relation].insert(expected[relation].end(), pairs.begin(), pairs.end());
    }
  }
  // A separate pass, run after all choice rows, so that own entries are appended behind them. For
  // user-response this gives HELP (1) first and ACCEPT-INPUT (1) second. A single pass in table
  // order would depend on where the rows stand.
  for (const OrderRow& row : kActivationOrder) {
    if (row.relations.size() != 1) continue;
    Sequence pairs = split_pairs(row.pairs);
    Sequence& e = expected[row.relations[0]];
    e.insert(e.end(), pairs.begin(), pairs.end());
  }

  NetworkWalk walk(tutor_knowledge_base().pattern_root);
  for (std::string_view relation : relations) {
    // Failures below show only rule names, so the trace adds the relation being checked.
    SCOPED_TRACE(std::string("new fact of ") + std::string(relation));
    const Sequence& want = expected[relation];
    std::vector<Sequence> got = sequences_for(walk, relation);
    // Each fact's own sequence keeps the designed order; together the facts of the relation
    // reach every listed rule and condition, and nothing else.
    std::map<std::string, size_t> most;
    // Two checks are needed. The subsequence check covers order but would accept a network that
    // reaches nothing; the comparison of counts covers completeness but knows no order.
    for (const Sequence& s : got) {
      EXPECT_TRUE(is_subsequence(s, want)) << "reached: " << show(s) << "\nwanted:  " << show(want);
      std::map<std::string, size_t> count;
      for (const std::string& item : s) ++count[item];
      // Takes the largest count within one sequence, not the sum over all of them. If a general
      // node gives A and is crossed with three branches, A occurs in three sequences although a
      // fact reaches it once: the sum would be 3, the maximum is 1.
      for (const auto& [item, n] : count) most[item] = std::max(most[item], n);
    }
    std::map<std::string, size_t> listed;
    for (const std::string& item : want) ++listed[item];
    // Compares in both directions: an entry listed but never reached, one reached but not listed,
    // and a different number of repeats all make the maps unequal.
    EXPECT_EQ(most, listed);
  }
}

// The other direction: no rule or condition of the network is missing from the order table
// (for example one of a relation that the table does not name).
TEST(ActivationOrder, NoRuleOutsideTheTable) {
  // A flat set, since this test asks only whether an entry occurs somewhere in the table. Its
  // relation, place and number of repeats are the business of the test above.
  std::set<std::string> listed;
  for (const OrderRow& row : kActivationOrder) {
    for (const std::string& item : split_pairs(row.pairs)) listed.insert(item);
  }
  NetworkWalk walk(tutor_knowledge_base().pattern_root);
  // Starts at the root through level() and not through sequences_for(), so no relation name is
  // needed and no first-level node is filtered out. Some sequences join nodes that no single fact
  // could pass together, which does not matter when entries are looked up one at a time.
  std::vector<Sequence> all = walk.level(walk.root());
  for (const Sequence& s : all) {
    // An entry from a general node is repeated in every sequence crossed with it, so one missing
    // table entry can be reported many times.
    for (const std::string& item : s) EXPECT_TRUE(listed.count(item)) << item;
  }
}

}  // namespace
}  // namespace dorva::knowledge
