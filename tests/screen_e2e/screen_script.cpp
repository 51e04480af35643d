// screen_script: runs the tutor's registered functions from a script, for end-to-end screen
// tests on a pseudo-terminal.
//
//   screen_script SCRIPT LOG
//
// SCRIPT holds one call per line in the rule language's call form, with numbers, "strings"
// (backslash escapes) and words as arguments, e.g. (format-print 0 1 message "hi" crlf).
// Every call is evaluated through the function list exactly as a rule action would be, and a
// line "name result" is appended to LOG (flushed at once, so a test can wait for it). The line
// (facts) writes every fact in working memory to LOG, one per line. Blank lines and lines
// starting with ';' are skipped. The line (fail-windows N) makes the N-th window created
// from then on (and every later one) fail as if curses had run out of memory. The engine is
// installed with an empty knowledge base.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/expression.h"
#include "engine/core/fact.h"
#include "engine/core/function_registry.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/knowledge_base.h"
#include "engine/text/router.h"
#include "tutor/knowledge/system_functions.h"
#include "tutor/screen/terminal.h"

using namespace dorva;

namespace {

std::FILE* g_log = nullptr;
// Argument nodes live for the whole run (a call may keep pointers into them).
std::deque<core::ExprNode> g_nodes;

void log_line(const std::string& s) {
  std::fputs(s.c_str(), g_log);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

std::string field_text(int type, const core::Datum& d) {
  if (type == core::kNumber) return core::format_number(d.number);
  std::string t = d.symbol ? core::symbol_text(d.symbol) : "";
  if (type == core::kString) return "\"" + t + "\"";
  return t;
}

void log_facts() {
  for (core::Fact* f = inference::next_fact(nullptr); f; f = inference::next_fact(f)) {
    std::string s = "(";
    for (int i = 0; i < f->field_count; ++i) {
      if (i) s += ' ';
      s += field_text(f->fields[i].type, f->fields[i].value);
    }
    log_line(s + ")");
  }
  log_line("end-facts");
}

// Parses one call; false for a malformed line.
bool parse_call(const std::string& line, std::string& name, std::vector<core::ExprNode*>& args) {
  std::size_t i = 0;
  auto skip = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skip();
  if (i >= line.size() || line[i] != '(') return false;
  ++i;
  bool first = true;
  for (;;) {
    skip();
    if (i >= line.size()) return false;
    if (line[i] == ')') return !first;
    core::ExprNode* node = &g_nodes.emplace_back();
    if (line[i] == '"') {
      std::string s;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        s += line[i];
      }
      ++i;
      node->type = core::kString;
      node->value.symbol = core::add_symbol(s);
      core::inc_symbol_count(node->value.symbol);
    } else {
      std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != ')' && line[i] != '\t') ++i;
      std::string word = line.substr(start, i - start);
      if (first) {
        name = word;
        first = false;
        g_nodes.pop_back();
        continue;
      }
      char* end = nullptr;
      float x = std::strtof(word.c_str(), &end);
      if (end && *end == 0 && !word.empty()) {
        node->type = core::kNumber;
        node->value.number = x;
      } else {
        node->type = core::kWord;
        node->value.symbol = core::add_symbol(word);
        core::inc_symbol_count(node->value.symbol);
      }
    }
    args.push_back(node);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: screen_script SCRIPT LOG\n", stderr);
    return 64;
  }
  std::ifstream script(argv[1]);
  g_log = std::fopen(argv[2], "w");
  if (!script || !g_log) {
    std::fputs("screen_script: cannot open the script or the log\n", stderr);
    return 66;
  }
  io::init_standard_routers();
  static core::HashNode* buckets[core::kSymbolBuckets] = {};
  inference::add_reset_function("deffacts", inference::deffacts_reset);
  inference::install_knowledge_base({buckets, nullptr, nullptr, knowledge::system_function_list()});
  inference::reset_engine();
  std::string line;
  while (std::getline(script, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line == "(facts)") {
      log_facts();
      continue;
    }
    if (line.starts_with("(fail-windows ")) {
      screen::fail_window_creation_from(std::atoi(line.c_str() + 14));
      continue;
    }
    std::string name;
    std::vector<core::ExprNode*> args;
    if (!parse_call(line, name, args)) {
      log_line("bad line: " + line);
      continue;
    }
    core::FunctionEntry* entry = core::find_function(name);
    if (!entry) {
      log_line("unknown function: " + name);
      continue;
    }
    core::ExprNode call{};
    call.type = core::kFunctionCall;
    call.value.function = entry;
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k + 1 < args.size()) args[k]->next_arg = args[k + 1];
    }
    call.args = args.empty() ? nullptr : args[0];
    core::Value result{};
    core::evaluate_expression(&call, &result);
    std::string shown;
    if (result.type == core::kNumber) {
      shown = core::format_number(result.value.number);
    } else if (result.type == core::kString || result.type == core::kWord) {
      shown = field_text(result.type, result.value);
    } else {
      shown = "-";
    }
    log_line(name + " " + shown);
    inference::flush_retracted_facts();
  }
  log_line("done");
  return 0;
}
