// judging_probe: which of the tutor's rules would fire first for a token, with the real screen.
//
//   judging_probe SCRIPT LOG
//
// Installs the tutor's compiled rule base, sets up the tutor's screen (init-tutor and
// split-screen, so that the screen functions the judging rules call behave as in the tutor) and
// reads SCRIPT line by line:
//   case          empty working memory (reset, then (initial-fact) retracted)
//   fact TEXT     assert the fact written by TEXT (fields without parentheses)
//   judge TEXT    assert it and append the rule at the head of the agenda to LOG ("none" if the
//                 agenda is empty; "busy RULE" if something was waiting before the fact)
// No rule fires but the notes (rules named NOTE-...), which only record what the judging rules
// below them need to know about the token. The screen is closed with end-tutor at the end.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/evaluator.h"
#include "engine/core/expression.h"
#include "engine/core/function_registry.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/knowledge_base.h"
#include "engine/text/router.h"
#include "tutor/knowledge/compiled_kb.h"

using namespace dorva;

namespace {

double call(const char* name, float number_arg = -1) {
  core::ExprNode arg{core::kNumber, {.number = number_arg}, nullptr, nullptr};
  core::ExprNode node{core::kFunctionCall,
                      {.function = core::find_function(name)},
                      number_arg >= 0 ? &arg : nullptr,
                      nullptr};
  if (node.value.function == nullptr) return -100;
  core::Value v = core::no_value();
  core::evaluate_expression(&node, &v);
  return v.type == core::kNumber ? v.value.number : 0;
}

bool assert_text(const std::string& text) {
  inference::Fact* fact = inference::string_to_fact(text.c_str());
  if (fact == nullptr) return false;
  inference::assert_fact(fact);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  std::ifstream script(argv[1]);
  std::FILE* log = std::fopen(argv[2], "w");
  if (!script || log == nullptr) return 66;
  io::init_standard_routers();
  inference::add_reset_function("deffacts", inference::deffacts_reset);
  inference::install_knowledge_base(knowledge::tutor_knowledge_base());
  inference::reset_engine();
  if (call("init-tutor") <= 0 || call("split-screen", 10) <= 0) {
    std::fputs("no screen\n", log);
    return 1;
  }
  std::string line;
  while (std::getline(script, line)) {
    if (line == "case") {
      inference::reset_engine();
      inference::retract_fact(inference::find_fact_by_id(0));
      inference::flush_retracted_facts();
    } else if (line.rfind("fact ", 0) == 0) {
      assert_text(line.substr(5));
    } else if (line.rfind("judge ", 0) == 0) {
      const inference::Activation* before = inference::agenda_head();
      assert_text(line.substr(6));
      const inference::Activation* head = inference::agenda_head();
      while (before == nullptr && head != nullptr &&
             std::string_view(head->rule_name).rfind("NOTE-", 0) == 0) {
        inference::run_rules(1);
        head = inference::agenda_head();
      }
      if (before != nullptr) {
        std::fprintf(log, "busy %s\n", before->rule_name);
      } else {
        std::fprintf(log, "%s\n", head != nullptr ? head->rule_name : "none");
      }
      std::fflush(log);
    }
  }
  call("end-tutor");
  std::fclose(log);
  return 0;
}
