/*
 * Runs typed or loaded rule-language text: definitions go to the world, the names in kCommands run
 * as commands, and other calls and values are evaluated and their results printed. evaluate() and
 * load() both refuse overlong tokens before parsing, parse the whole text, drop the ephemeral
 * symbols, and only then pass the forms one by one to form(). Failures are told through error(),
 * whose count is how load() learns that a form failed. An exit travels back as an Outcome, and
 * through exit_requested_ where a loaded file asked for it.
 */
#include "language/top_level.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "engine/core/function_registry.h"
#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/join_network.h"
#include "engine/inference/match_memory.h"
#include "engine/text/router.h"

namespace dorva::language {

namespace {

void out(std::string_view text) { io::print_router("stdout", text); }

// form() looks a call up here before it evaluates it, so a name in this table takes precedence
// over a function of the same name. command() needs a branch for it as well.
constexpr const char* kCommands[] = {"reset",  "clear",     "run",       "facts",   "rules",
                                     "agenda", "watch",     "unwatch",   "load",    "ppdefrule",
                                     "undefrule", "matches", "exit"};

bool is_command(const std::string& name) {
  return std::find_if(std::begin(kCommands), std::end(kCommands),
                      [&](const char* c) { return name == c; }) != std::end(kCommands);
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A word or string argument's text, or null.
const std::string* text_argument(const Expr& e) {
  // Command arguments are read as written and not evaluated, so a variable or a nested call gives
  // null here.
  if (e.kind != Expr::kConstant) return nullptr;
  if (e.constant.type != core::kWord && e.constant.type != core::kString) return nullptr;
  return &e.constant.text;
}

// The scanner ends the program at a token of more than 511 characters (the tutor's contract);
// typed input is refused before it gets there. The cut here is never finer than the scanner's
// is coarser (any character that may end a token ends a run), so a token found too long is too
// long; one missed still meets the scanner's own end.
constexpr std::size_t kLongestToken = 511;
constexpr const char* kTooLong =
    "a token too long (a word at most 511 characters, a string at most 508)";

bool may_end_token(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '(' || c == ')' ||
         c == '"' || c == ';' || c == '&' || c == '|' || c == '~' || c == '<' || c == '$' ||
         c == '?' || c == '\0' || c == '\3';
}

// The line of the first token certainly too long for the scanner, or 0.
int overlong_token_line(const std::string& text, int first_line) {
  int line = first_line;
  // Counts the characters since the last one that may end a token: 511 in a row pass, the 512th
  // returns the line.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (c == ';') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      run = 0;
    } else if (c == '"') {
      // A string's printed form (quotes, and a backslash before each quote and backslash in
      // it) must fit too: 510 characters.
      const int start = line;
      // Starts at 2 for the quotes. With 508 plain characters the count is 510 and passes; with
      // 509 it is 511 and the string is refused.
      std::size_t printed = 2;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\n') ++line;
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        printed += text[i] == '"' || text[i] == '\\' ? 2 : 1;
      }
      if (printed > kLongestToken - 1) return start;
      run = 0;
    } else if (may_end_token(c)) {
      run = 0;
    } else if (++run > kLongestToken) {
      return line;
    }
  }
  return 0;
}

}  // namespace

// Folds source text onto one line for display. Blanks and comments only set a flag, and a single
// space is written when a later character needs it, so none trails, follows "(" or precedes ")":
// "(a", a comment, a newline and "  b )" become "(a b)". Strings are copied unchanged.
std::string one_line(const std::string& source) {
  std::string text;
  bool in_string = false;
  bool blank = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (in_string) {
      text += c;
      if (c == '\\' && i + 1 < source.size()) {
        text += source[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    // A comment has to go, since on a single line it would swallow everything after it.
    if (c == ';') {
      while (i + 1 < source.size() && source[i + 1] != '\n') ++i;
      blank = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      blank = true;
      continue;
    }
    if (blank && !text.empty() && text.back() != '(' && c != ')') text += ' ';
    blank = false;
    text += c;
    if (c == '"') in_string = true;
  }
  return text;
}

TopLevel::TopLevel(World& world)
    : world_(world), trace_([](std::string_view line) { out(line); }) {}

TopLevel::~TopLevel() {
  // The sink is a pointer to a member of this object, so it must not stay installed after the
  // object is gone. A sink set by someone else is left in place.
  if (inference::trace_sink() == &trace_) inference::set_trace_sink(nullptr);
}

void TopLevel::error(const std::string& message) {
  // load() compares this count before and after each form, so a failure told by another route
  // would let the load go on.
  ++errors_;
  io::print_router("werror", message + "\n");
}

void TopLevel::error_at(const std::string& file, int line, const std::string& what) {
  error(file + ":" + std::to_string(line) + ": " + what);
}

// Returns kIncomplete, without a message, when the text ends inside a form and at_end is false. No
// form has run by then, so the caller can pass the same text again with more added. Errors are
// told here and give kDone.
TopLevel::Outcome TopLevel::evaluate(const std::string& file, const std::string& text,
                                     int first_line, bool at_end) {
  if (const int line = overlong_token_line(text, first_line)) {
    error_at(file, line, kTooLong);
    return Outcome::kDone;
  }
  TopLevelParse parsed = parse_top_level(file, text, first_line);
  // The scanner interned every token; what the forms keep is interned again as they are built.
  core::remove_ephemeral_symbols();
  if (parsed.error) {
    if (parsed.error->incomplete && !at_end) return Outcome::kIncomplete;
    error(parsed.error->message);
    return Outcome::kDone;
  }
  // Reached only when the whole text has parsed, so a syntax error in the last form keeps the
  // first from running. Unlike load(), this goes on after a form that fails.
  for (const TopLevelForm& f : parsed.forms) {
    const Outcome outcome = form(file, f);
    if (outcome == Outcome::kExit) return outcome;
  }
  return Outcome::kDone;
}

TopLevel::Outcome TopLevel::form(const std::string& file, const TopLevelForm& f) {
  switch (f.kind) {
    case TopLevelForm::kRule:
      if (auto e = world_.define_rule(file, f.rule)) error(e->message);
      return Outcome::kDone;
    case TopLevelForm::kDeffacts:
      if (auto e = world_.define_deffacts(file, f.deffacts)) error(e->message);
      return Outcome::kDone;
    case TopLevelForm::kCall:
      if (is_command(f.expr.name)) {
        bool exit = false;
        // The result is not needed: a failing command has already told its error, and only the
        // exit flag changes the outcome.
        command(file, f, &exit);
        return exit ? Outcome::kExit : Outcome::kDone;
      }
      [[fallthrough]];
    case TopLevelForm::kValue:
      break;
  }
  core::Value value;
  if (auto e = world_.evaluate(file, f.expr, &value)) {
    error(e->message);
  } else if (value.type != core::kNoValue) {
    core::print_value("stdout", &value);
    out("\n");
  }
  world_.reclaim();
  return Outcome::kDone;
}

// Returns false as soon as an error is told. Unlike evaluate(), it treats a text that ends inside
// a form as an error, since no more input will follow.
bool TopLevel::load(const std::string& path) {
  std::string text;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    if (errno == ENOMEM) core::out_of_memory();
    error(path + ": cannot open the file (" + std::strerror(errno) + ")");
    return false;
  }
  const int read_error = core::read_rest(in, text);
  std::fclose(in);
  if (read_error != 0) {
    error(path + ": cannot read the file (" + std::strerror(read_error) + ")");
    return false;
  }
  if (const int line = overlong_token_line(text, 1)) {
    error_at(path, line, kTooLong);
    return false;
  }
  TopLevelParse parsed = parse_top_level(path, text);
  core::remove_ephemeral_symbols();
  if (parsed.error) {
    error(parsed.error->message);
    return false;
  }
  const int before = errors_;
  for (const TopLevelForm& f : parsed.forms) {
    if (form(path, f) == Outcome::kExit) {
      // The return value only says whether there were errors, so the exit is left in this flag for
      // the load command to pick up.
      exit_requested_ = true;
      return errors_ == before;
    }
    if (errors_ != before) return false;  // the forms before it stay
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TopLevel::command(const std::string& file, const TopLevelForm& f, bool* exit) {
  const std::string& name = f.expr.name;
  const std::vector<Expr>& args = f.expr.args;
  auto fail = [&](const std::string& what) {
    error_at(file, f.line, what);
    return false;
  };
  auto no_arguments = [&]() {
    if (!args.empty()) return fail(name + " takes no arguments");
    return true;
  };
  // Returns a pointer into the form's own argument, valid as long as the form is. Null means the
  // error has been told, so callers return without another message.
  auto one_name = [&](const char* what) -> const std::string* {
    if (args.size() != 1 || text_argument(args[0]) == nullptr) {
      fail(name + " takes " + what);
      return nullptr;
    }
    return text_argument(args[0]);
  };
  // The rule the one argument names; nullptr once the error is told.
  auto named_rule = [&]() -> const World::RuleEntry* {
    const std::string* rule = one_name("the name of a rule");
    if (rule == nullptr) return nullptr;
    const World::RuleEntry* entry = world_.find_rule(*rule);
    if (entry == nullptr) fail("no rule named " + *rule);
    return entry;
  };

  if (name == "exit") {
    if (!no_arguments()) return false;
    *exit = true;
    return true;
  }
  if (name == "reset") {
    if (!no_arguments()) return false;
    world_.reset();
    return true;
  }
  if (name == "clear") {
    if (!no_arguments()) return false;
    world_.clear();
    return true;
  }
  if (name == "run") {
    long limit = -1;
    if (args.size() > 1) return fail("run takes at most one argument, the most rules to fire");
    if (args.size() == 1) {
      const Expr& a = args[0];
      // Numbers are floats, so wholeness is tested against the floor: 2.5 differs from 2 and is
      // refused, 3 equals 3 and passes, as does 0.
      if (a.kind != Expr::kConstant || a.constant.type != core::kNumber ||
          a.constant.number != std::floor(a.constant.number) || a.constant.number < 0) {
        return fail("run takes a whole number of firings, 0 or more");
      }
      limit = static_cast<long>(a.constant.number);
    }
    world_.run(limit);
    return true;
  }
  if (name == "facts") {
    if (!no_arguments()) return false;
    long count = 0;
    for (core::Fact* fact = inference::next_fact(nullptr); fact != nullptr;
         fact = inference::next_fact(fact), ++count) {
      out(padded("f-" + std::to_string(fact->id), 7) + " " + inference::fact_fields_text(*fact) +
          "\n");
    }
    out("For a total of " + plural(count, "fact", "facts") + ".\n");
    return true;
  }
  if (name == "rules") {
    if (!no_arguments()) return false;
    for (const auto& r : world_.rules()) out(r->source.name + "\n");
    out("For a total of " +
        plural(static_cast<long>(world_.rules().size()), "rule", "rules") + ".\n");
    return true;
  }
  if (name == "agenda") {
    if (!no_arguments()) return false;
    long count = 0;
    for (const inference::Activation* a = inference::agenda_head(); a != nullptr;
         a = a->next, ++count) {
      out(padded(std::to_string(a->salience), 7) + " " + a->rule_name + ": " +
          inference::matched_facts_text(*a->basis) + "\n");
    }
    out("For a total of " + plural(count, "activation", "activations") + ".\n");
    return true;
  }
  if (name == "watch" || name == "unwatch") {
    const std::string* what = one_name("facts, rules, activations or all");
    if (what == nullptr) return false;
    const bool on = name == "watch";
    inference::TraceSelection& s = trace_.selection();
    if (*what == "facts") {
      s.facts = on;
    } else if (*what == "rules") {
      s.rules = on;
    } else if (*what == "activations") {
      s.activations = on;
    } else if (*what == "all") {
      s.facts = s.rules = s.activations = on;
    } else {
      return fail(name + " takes facts, rules, activations or all, not " + *what);
    }
    // Worked out again after each change: the sink stays while any kind is still watched and is
    // removed with the last one.
    inference::set_trace_sink(trace_.any() ? &trace_ : nullptr);
    return true;
  }
  if (name == "load") {
    const std::string* path = one_name("the name of a file, as a string");
    if (path == nullptr) return false;
    // Tested before the increment, so 16 loads can be open inside one another and the 17th is
    // refused.
    if (load_depth_ >= 16) return fail("load is nested too deep (a file loading itself?)");
    ++load_depth_;
    const bool loaded = load(*path);
    --load_depth_;
    // The flag is cleared and becomes this command's own exit, which form() returns as kExit. An
    // enclosing load() then sets the flag again, so an exit in a nested file ends each level in
    // turn.
    if (exit_requested_) {
      exit_requested_ = false;
      *exit = true;
    }
    return loaded;
  }
  if (name == "undefrule") {
    const std::string* rule = one_name("the name of a rule");
    if (rule == nullptr) return false;
    if (!world_.undefine_rule(*rule)) return fail("no rule named " + *rule);
    return true;
  }
  if (name == "ppdefrule") {
    const World::RuleEntry* entry = named_rule();
    if (entry == nullptr) return false;
    const Rule& r = entry->source;
    std::string text = "(defrule " + r.name + "\n";
    if (r.salience != 0) text += "   (declare (salience " + std::to_string(r.salience) + "))\n";
    for (const Pattern& p : r.patterns) text += "   " + one_line(p.text) + "\n";
    text += "   =>";
    for (const std::string& a : r.action_texts) text += "\n   " + one_line(a);
    text += ")\n";
    out(text);
    return true;
  }
  if (name == "matches") {
    const World::RuleEntry* entry = named_rule();
    if (entry == nullptr) return false;
    show_matches(*entry);
    return true;
  }
  return fail("unknown command " + name);
}

// Shows how far a rule is matched: first the facts in each pattern's alpha memory, then, for each
// join, the partial matches that got through it. It relies on join i belonging to pattern i.
void TopLevel::show_matches(const World::RuleEntry& entry) {
  constexpr int kShown = 10;  // partial matches listed per join; the rest are counted
  const Rule& rule = entry.source;
  const std::vector<inference::Join*>& joins = entry.part.joins;
  for (std::size_t i = 0; i < joins.size() && i < rule.patterns.size(); ++i) {
    out("Pattern " + std::to_string(i + 1) + ": " + one_line(rule.patterns[i].text) + "\n");
    // The alpha memory is newest first; facts are listed oldest first, each once.
    std::vector<int32_t> ids;
    // Only neighbours are compared, which drops the repeats of a fact as long as its entries stand
    // next to each other in the memory.
    for (const inference::PartialMatch* e = joins[i]->pattern->alpha; e != nullptr; e = e->next) {
      if (ids.empty() || ids.back() != e->elements[0].id()) ids.push_back(e->elements[0].id());
    }
    std::reverse(ids.begin(), ids.end());
    std::string line = "  facts:";
    if (ids.empty()) line += " none";
    for (int32_t id : ids) line += " f-" + std::to_string(id);
    out(line + (rule.patterns[i].negated ? "  (these block the rule)\n" : "\n"));
  }
  // What passes join k is what waits in join k+1's memory; what passes the last join is the
  // rule's activations.
  for (std::size_t k = 0; k < joins.size(); ++k) {
    // Listed by their facts' numbers, oldest first: an indexed memory is kept in buckets.
    std::vector<std::vector<int32_t>> matches;
    auto visit = [&](const inference::PartialMatch& pm) {
      std::vector<int32_t> ids;
      // Elements without a fact, or with a negative fact number, are left out; a match with none
      // left prints as "(no facts)".
      for (int i = 0; i < pm.count; ++i) {
        if (pm.elements[i].fact != nullptr && pm.elements[i].id() >= 0) {
          ids.push_back(pm.elements[i].id());
        }
      }
      matches.push_back(std::move(ids));
    };
    // With three joins, k = 0 and k = 1 read the memories of joins[1] and joins[2], and k = 2
    // reads the agenda.
    if (k + 1 < joins.size()) {
      // The scan takes a plain function and a context pointer, which a capturing lambda cannot
      // become. The context carries the address of visit to a lambda that captures nothing.
      struct Visit {
        decltype(visit)* fn;
      } v{&visit};
      inference::scan_beta_all(
          joins[k + 1],
          [](inference::PartialMatch* pm, void* context) {
            (*static_cast<Visit*>(context)->fn)(*pm);
          },
          &v);
    } else {
      const core::ExprNode* name = entry.part.terminal->test;
      // The agenda holds the activations of different rules together. Those of this rule are
      // recognised by the address of their actions, two nodes after the first in the terminal's
      // test, and not by the rule's name.
      const core::ExprNode* actions = name->next_arg->next_arg;
      for (const inference::Activation* a = inference::agenda_head(); a != nullptr; a = a->next) {
        if (a->actions == actions) visit(*a->basis);
      }
    }
    // Compares the lists number by number, so 2,5 comes before 2,12, and a bare 2 before both.
    std::sort(matches.begin(), matches.end());
    const long count = static_cast<long>(matches.size());
    out((k + 1 < joins.size() ? "Patterns 1-" + std::to_string(k + 1) + " together: "
                              : std::string("Activations: ")) +
        std::to_string(count) + "\n");
    for (long m = 0; m < count && m < kShown; ++m) {
      std::string line;
      for (int32_t id : matches[static_cast<std::size_t>(m)]) {
        line += (line.empty() ? "f-" : ",f-") + std::to_string(id);
      }
      out("  " + (line.empty() ? std::string("(no facts)") : line) + "\n");
    }
    if (count > kShown) out("  ... and " + std::to_string(count - kShown) + " more\n");
  }
}

std::vector<std::string> TopLevel::completion_names() const {
  // The set sorts the names and drops repeats, such as "facts", which is both a command and an
  // argument of watch.
  std::set<std::string> names(std::begin(kCommands), std::end(kCommands));
  names.insert({"defrule", "deffacts", "facts", "rules", "activations", "all"});
  for (const core::FunctionEntry* e = core::function_list(); e != nullptr; e = e->next) {
    if (e->name[0] != '(') names.insert(e->name);
  }
  for (const auto& r : world_.rules()) names.insert(r->source.name);
  for (const std::string& d : world_.deffacts_names()) {
    if (!d.empty()) names.insert(d);
  }
  return {names.begin(), names.end()};
}

}  // namespace dorva::language
