/*
 * Scans the answer once, skipping comments and strings, to note where each top-level parenthesis
 * opens and closes and what its head word makes it. A second pass copies the answer through in
 * order and slips the wrappers and missing closers in between. The one newline it adds stands just
 * before the closers of an open construct, so the line numbers of the answer hold.
 */
#include "language/answer_program.h"

#include <vector>

#include "tutor/knowledge/system_functions.h"

namespace dorva::language {

namespace {

// A top-level construct: where its "(" stands, where its ")" ends (npos while open), its kind.
struct Construct {
  enum Kind { kRule, kDeffacts, kCall, kFact } kind = kFact;
  std::size_t begin = 0;
  std::size_t end = std::string_view::npos;
};

// The first word after the "(" at `at`, as the scanner would end it.
std::string_view head_word(std::string_view text, std::size_t at) {
  // The word is empty when another parenthesis or the end of the text follows, and then matches
  // neither keyword.
  std::size_t i = at + 1;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  std::size_t j = i;
  while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n' &&
         text[j] != '\r' && text[j] != '(' && text[j] != ')' && text[j] != '"' && text[j] != ';') {
    ++j;
  }
  return text.substr(i, j - i);
}

}  // namespace

bool is_function_name(std::string_view name) {
  for (const core::FunctionEntry* e = knowledge::system_function_list(); e; e = e->next) {
    if (name == e->name) return true;
  }
  return false;
}

AnswerProgram program_of_answer(std::string_view answer, bool facts_only) {
  std::vector<Construct> constructs;
  int depth = 0;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const char c = answer[i];
    if (c == ';') {
      while (i < answer.size() && answer[i] != '\n') ++i;
    } else if (c == '"') {
      for (++i; i < answer.size() && answer[i] != '"'; ++i) {
        if (answer[i] == '\\') ++i;
      }
    } else if (c == '(') {
      if (depth++ == 0) {
        Construct k;
        k.begin = i;
        const std::string_view head = head_word(answer, i);
        if (head == "defrule") {
          k.kind = Construct::kRule;
        } else if (head == "deffacts") {
          k.kind = Construct::kDeffacts;
        } else {
          k.kind = !facts_only && is_function_name(head) ? Construct::kCall : Construct::kFact;
        }
        constructs.push_back(k);
      }
    } else if (c == ')' && depth > 0) {
      // A stray ")" at depth 0 does not get here and is copied as it stands. A depth above 0 means
      // that a construct was pushed, so back() exists.
      if (--depth == 0) constructs.back().end = i + 1;
    }
  }

  AnswerProgram program;
  program.whole_program = !constructs.empty();
  program.left_open = depth > 0;
  std::string& out = program.text;
  std::size_t copied = 0;
  // Two facts (a) (b) become "(deffacts lesson-fact (a) (b) )": the first opens the wrapper, the
  // second finds its own kind before it and only closes it. A rule between them would give two
  // wrappers.
  for (std::size_t n = 0; n < constructs.size(); ++n) {
    const Construct& k = constructs[n];
    const bool wrapped = k.kind == Construct::kCall || k.kind == Construct::kFact;
    if (wrapped) program.whole_program = false;
    if (k.kind == Construct::kRule) program.holds_rule = true;
    if (k.kind == Construct::kCall) program.holds_calls = true;
    // Consecutive facts share one deffacts, consecutive calls one rule.
    const bool same_as_before = n > 0 && constructs[n - 1].kind == k.kind;
    const bool same_as_next = n + 1 < constructs.size() && constructs[n + 1].kind == k.kind;
    out.append(answer.substr(copied, k.begin - copied));
    if (wrapped && !same_as_before) {
      out += k.kind == Construct::kCall ? "(defrule lesson-calls (initial-fact) => "
                                        : "(deffacts lesson-fact ";
    }
    // Only the last construct can be open, because a new one starts at depth 0; it runs to the end
    // of the answer.
    const std::size_t end = k.end == std::string_view::npos ? answer.size() : k.end;
    out.append(answer.substr(k.begin, end - k.begin));
    copied = end;
    // On a line of its own, so that a comment at the end cannot swallow it.
    if (k.end == std::string_view::npos)
      out += "\n" + std::string(static_cast<std::size_t>(depth), ')');
    if (wrapped && !same_as_next) out += " )";
  }
  out.append(answer.substr(copied));
  return program;
}

}  // namespace dorva::language
