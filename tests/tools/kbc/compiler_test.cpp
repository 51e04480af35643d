// The compiler's output for the shapes rules take, read back through the dump, and its
// messages for bad source.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/symbol_table.h"
#include "language/network_builder.h"
#include "language/rule_parser.h"
#include "language/runner.h"
#include "language/top_level.h"
#include "language/world.h"
#include "tools/kbc/network_dump.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::tools {
namespace {

// The compiler's tests reach the shared front end and dorva-kbc's own modules alike.
using namespace language;

// Parses the source under the name t.dvr, so the messages the tests expect begin with that name,
// and then builds from the single parsed unit with the tutor's list of system functions. Each call
// starts the engine again. A syntax error returns before the build, because parsed.unit may be
// dereferenced only once parsed.error is known to be empty.
BuildResult build(const std::string& source) {
  start_engine();
  ParseResult parsed = parse_source("t.dvr", source);
  if (parsed.error) return BuildResult{nullptr, parsed.error};
  return build_knowledge_base({*parsed.unit}, knowledge::system_function_list());
}

// The dump without its symbol section (checked on its own below).
std::string network_of(const std::string& source) {
  // An error comes back as text in place of a dump. A rule that unexpectedly fails to build then
  // shows its message in the string comparison, and no dump is attempted on a failed result.
  language::BuildResult built = build(source);
  if (built.error) return "error: " + built.error->message;
  std::string dump = dump_knowledge_base(built.kb->roots());
  // Cuts at the first line end that follows the word symbols. If the heading were missing, find
  // would return npos and the whole dump would stay, so the comparison would fail instead of
  // passing on a shortened text.
  return dump.substr(0, dump.find("symbols\n"));
}

// Each field becomes one node below the node of the field before it, and the end node names the
// join it feeds. A variable's first occurrence tests nothing, so ?v&~red leaves only the
// notconstant test for red at N5. The bare 4 and the quoted "s" must stay distinct in the dump: a
// number without quotes, a string with them.
TEST(Compiler, FieldConstraintsBecomeNodeTests) {
  EXPECT_EQ(network_of("(defrule CONSTRAINTS (a ~x b|c ~d&~e ?v&~red 4 \"s\") => (halt))"),
            R"(pattern network
  N1 single ((constant) a)
    N2 single ((notconstant) x)
      N3 single (|| ((constant) b) ((constant) c))
        N4 single (&& ((notconstant) d) ((notconstant) e))
          N5 single ((notconstant) red)
            N6 single ((constant) 4)
              N7 single ((constant) "s")
                N8 end joins: J1
joins
  J1 e+ pattern N8 test none successors: J2
  J2 +t rule CONSTRAINTS salience 0
     (progn (halt))
deffacts
)");
}

// A predicate is tested as early as its variables allow. ?n is field 3 of its own pattern, so (>=
// ?n 3) is tested at node N13 through get_field. ?lesson belongs to an earlier pattern, so the eq
// test waits for join J1, where get_var #3 #2 is pattern 3, field 2 and get_var #2 #2 is pattern
// 2, field 2. With lesson 2 the join lets through a next lesson of 3.
TEST(Compiler, PredicatesReadOwnFieldsAtTheNodeAndEarlierVariablesInTheJoin) {
  EXPECT_EQ(network_of(R"(
(defrule PRED (count ? ?n&:(>= ?n 3)) => (halt))
(defrule NEXT (declare (salience -3))
  (determine-next-lesson)
  (current-lesson ?lesson)
  (problems-required ?next&:(eq ?next (+ ?lesson 1)) ? $?)
  =>
  (halt)))"),
            R"(pattern network
  N1 single ((constant) problems-required)
    N2 single
      N3 single
        N4 multi
          N5 end joins: J1
  N6 single ((constant) current-lesson)
    N7 single
      N8 end joins: J3
  N9 single ((constant) determine-next-lesson)
    N10 end joins: J4
  N11 single ((constant) count)
    N12 single
      N13 single (>= ((get_field) #3) 3)
        N14 end joins: J5
joins
  J1 ++ pattern N5 test (eq ((get_var) #3 #2) (+ ((get_var) #2 #2) 1)) successors: J2
  J2 +t rule NEXT salience -3
     (progn (halt))
  J3 ++ pattern N8 test none successors: J1
  J4 e+ pattern N10 test none successors: J3
  J5 e+ pattern N14 test none successors: J6
  J6 +t rule PRED salience 0
     (progn (halt))
deffacts
)");
}

// Nodes and leading joins are shared; new alternatives, join-list cells and successors go in
// front, and single-constant alternatives after all others.
TEST(Compiler, SharingAndConstructionOrder) {
  // ONE, THREE and FOUR begin with the same pattern, so they share the path to N15 and the leading
  // join J11. ONE and THREE also share J5, since ?v and ?w differ in name but add no test, and
  // split only at their terminal joins J7 and J6, the newer first. The choice x|y is a node of its
  // own and shares nothing with the plain x and y nodes. The repeated TWO is kept: J8 leads to two
  // terminal joins.
  EXPECT_EQ(network_of(R"(
(defrule ONE (x 1 ?) (y ?v) => (halt))
(defrule TWO (x 2 ?) => (halt))
(defrule THREE (x 1 ?) (y ?w) => (halt))
(defrule FOUR (x 1 ?) (z) => (halt))
(defrule REL (x|y $?) => (halt))
(defrule TWO (x 2 ?) => (halt)))"),
            R"(pattern network
  N1 single (|| ((constant) x) ((constant) y))
    N2 multi
      N3 end joins: J1
  N4 single ((constant) z)
    N5 end joins: J3
  N6 single ((constant) y)
    N7 single
      N8 end joins: J5
  N9 single ((constant) x)
    N10 single ((constant) 2)
      N11 single
        N12 end joins: J8
    N13 single ((constant) 1)
      N14 single
        N15 end joins: J11
joins
  J1 e+ pattern N3 test none successors: J2
  J2 +t rule REL salience 0
     (progn (halt))
  J3 ++ pattern N5 test none successors: J4
  J4 +t rule FOUR salience 0
     (progn (halt))
  J5 ++ pattern N8 test none successors: J6 J7
  J6 +t rule THREE salience 0
     (progn (halt))
  J7 +t rule ONE salience 0
     (progn (halt))
  J8 e+ pattern N12 test none successors: J9 J10
  J9 +t rule TWO salience 0
     (progn (halt))
  J10 +t rule TWO salience 0
     (progn (halt))
  J11 e+ pattern N15 test none successors: J3 J5
deffacts
)");
}

TEST(Compiler, VariablesNegationAndActions) {
  // In the joins, e+ and e- mark a rule's first condition, plain or negated, ++ and +- a later
  // one, and +t the rule itself. Conditions are numbered with the negated ones counted, so ?f3 is
  // pointer #3. The repeated ?z lies within one pattern and is tested at node N8, while ?x in (q
  // ?x) needs join J6. After bind, ?x is read by get_bind with its place #1 #2; ?new has no place
  // in a pattern and carries -1 -1. The unbound ?y stays a get_var. The fact holding $?rest takes
  // slow_assert, the other assert.
  EXPECT_EQ(network_of(R"(
(defrule ACTIONS
  ?f1 <- (p ?x $?rest)
  (not (q ?x))
  ?f3 <- (r ?y&~?x)
  =>
  (retract ?f1 ?f3)
  (bind ?x (+ ?x 1))
  (bind ?new ?x)
  (assert (s ?new $?rest))
  (assert (t ?y (* ?y 2)))
  (if (> ?x 2) then (printout t "big" crlf) (halt) else (while (halt) do (halt))))
(defrule FIRST-NEGATED (not (q ?z ?z)) (go) => (halt)))"),
            R"(pattern network
  N1 single ((constant) go)
    N2 end joins: J1
  N3 single ((constant) r)
    N4 single
      N5 end joins: J3
  N6 single ((constant) q)
    N7 single
      N8 single ((eq_field) #3 #2)
        N9 end joins: J5
      N10 end joins: J6
  N11 single ((constant) p)
    N12 single
      N13 multi
        N14 end joins: J7
joins
  J1 ++ pattern N2 test none successors: J2
  J2 +t rule FIRST-NEGATED salience 0
     (progn (halt))
  J3 ++ pattern N5 test ((neq_vars) #3 #2 #1 #2) successors: J4
  J4 +t rule ACTIONS salience 0
     (progn (retract ((pointer) #1) ((pointer) #3)) (bind x (+ ((get_bind) x #1 #2) 1)) (bind new ((get_bind) x #1 #2)) (slow_assert s ((get_bind) new #-1 #-1) ((get_var) #1 #3)) (assert t ((get_var) #3 #2) (* ((get_var) #3 #2) 2)) (if (> ((get_bind) x #1 #2) 2) (progn (printout t "big" crlf) (halt)) (progn (while (halt) (progn (halt))))))
  J5 e- pattern N9 test none successors: J1
  J6 +- pattern N10 test ((eq_vars) #2 #2 #1 #2) successors: J3
  J7 e+ pattern N14 test none successors: J6
deffacts
)");
}

// Several facts are wrapped in one progn, a single fact stands bare, and a deffacts without facts
// is still listed, with none. The repeated (b 1 "one") must appear twice, as the builder does not
// drop duplicates, and the comment string after the name leaves no trace.
TEST(Compiler, DeffactsKeepSourceOrder) {
  EXPECT_EQ(network_of(R"(
(deffacts "" (initial-fact))
(deffacts named "a comment" (b 1 "one") (a -2.5) (b 1 "one"))
(deffacts empty))"),
            R"(pattern network
joins
deffacts
  "" (assert initial-fact)
  "named" (progn (assert b 1 "one") (assert a -2.5) (assert b 1 "one"))
  "empty" none
)");
}

TEST(Compiler, SymbolsAreBucketedByTheHashAndKept) {
  language::BuildResult built = build(R"((defrule R (a "A:\\" 5) => (printout t "x" crlf)))");
  ASSERT_FALSE(built.error) << built.error->message;
  core::HashNode** table = built.kb->roots().symbol_table;
  std::vector<std::string> texts;
  for (int b = 0; b < core::kSymbolBuckets; ++b) {
    for (core::HashNode* h = table[b]; h; h = h->next) {
      // A node's stored bucket, its place in the table and the hash of its text must all agree, or
      // a lookup by hash would search the wrong chain and miss the symbol.
      EXPECT_EQ(h->bucket, b);
      EXPECT_EQ(core::hash_bucket(h->contents), b) << h->contents;
      EXPECT_GE(h->count, 1);
      texts.push_back(h->contents);
    }
  }
  // The walk yields the texts in hash order, so they are sorted before the comparison. Comparing
  // whole vectors also shows that a text used twice is stored once. Capitals sort before small
  // letters, which puts R before a.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"A:\\", "R", "a", "crlf", "t", "x"}));
}

// Source the engine could not hold or the tools could not walk without running out of stack:
// index nodes are 16 bits, and every walk of a pattern, a join chain or an expression recurses.
TEST(Compiler, NestingFieldsAndPatternsHaveLimits) {
  auto repeat = [](const std::string& piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
  };
  // nested(2) gives (+ 1 (+ 1 1)): each level adds one open call, so the depth equals the number
  // of open calls at the innermost 1.
  auto nested = [&](int depth) {
    return "(defrule R (a) => " + repeat("(+ 1 ", depth) + "1" + repeat(")", depth) + ")";
  };
  // The word a is itself the first field, so one wildcard fewer is added: wide(3) gives (a ? ?).
  auto wide = [&](int fields) { return "(defrule R (a" + repeat(" ?", fields - 1) + ") => )"; };
  auto long_rule = [&](int patterns) { return "(defrule R" + repeat(" (a)", patterns) + " => )"; };

  // Each limit is tried from both sides: 256 must build here and 257 must be refused below, so an
  // error of one in either direction is caught.
  for (const std::string& fits : {nested(256), wide(256), long_rule(256)}) {
    language::BuildResult built = build(fits);
    EXPECT_FALSE(built.error) << built.error->message;
  }
  // The depth of 100000 checks that the refusal comes while the parser is still going down. A
  // limit applied only after parsing the whole expression could exhaust the stack first.
  const std::pair<std::string, std::string> refused[] = {
      {nested(257), "t.dvr:1: expressions may be nested at most 256 deep"},
      {nested(100000), "t.dvr:1: expressions may be nested at most 256 deep"},
      {wide(257), "t.dvr:1: a pattern may have at most 256 fields"},
      {long_rule(257), "t.dvr:1: a rule may have at most 256 conditions"},
  };
  for (const auto& [source, message] : refused) {
    language::BuildResult built = build(source);
    ASSERT_TRUE(built.error) << message;
    EXPECT_EQ(built.error->message, message);
  }
}

TEST(Compiler, BadSourceNamesFileLineAndWhatWasExpected) {
  struct Case {
    // A std::string and not a C string, because one case holds a byte 0. That case gives its
    // length of 42 explicitly; without it the source would end after the 34 characters before that
    // byte.
    std::string source;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"(defrule R (a ?x)\n => (frobnicate ?x))", "t.dvr:2: unknown function frobnicate"},
      {"(defrule R (a ?x) =>\n\n (printout t ?y))",
       "t.dvr:3: variable ?y is not bound in the conditions or by bind"},
      {"(defrule R (a ~?x) => (halt))",
       "t.dvr:1: variable ?x is used after \"~\" before it is bound"},
      {"(defrule R (a ?x&:(> ?x ?y)) => (halt))",
       "t.dvr:1: variable ?y is used before it is bound"},
      {"(defrule R (a) (not (b ?x)) (c ?x) => (halt))x",
       "t.dvr:1: expected \"(\" to begin a deffacts or defrule, found \"x\""},
      {"(defrul R (a) => (halt))", "t.dvr:1: expected deffacts or defrule, found \"defrul\""},
      {"(defrule R (a) => (if (eq 1 1) (halt)))",
       "t.dvr:1: expected then after the condition, found \"(\""},
      {"(defrule R (a) => (if (eq 1 1) then (halt) else (halt) else (halt)))",
       "t.dvr:1: expected \")\" to close the if, found \"else\""},
      {"(defrule R (a) => (while (halt) do do (halt)))",
       "t.dvr:1: expected \")\" to close the while, found \"do\""},
      {"(defrule R (declare (salience 1.5)) (a) => (halt))",
       "t.dvr:1: expected a whole salience from -32768 to 32767, found 1.5"},
      {"(defrule R (a 1.2.3) => (halt))",
       "t.dvr:1: expected a constant, a variable, \"~\" or \":(\" in the field, found bad number "
       "1.2."},
      {"(defrule R (a ?x) (b ?x|c) => (halt))",
       "t.dvr:1: a choice with \"|\" may hold only constants and predicates on this pattern's own "
       "variables"},
      {"(defrule R => (halt))", "t.dvr:1: expected at least one pattern in R"},
      {"(defrule R ?f <- (a) => (bind ?f 1))",
       "t.dvr:1: the fact variable ?f cannot be bound with bind"},
      {"(deffacts (a ?x))",
       "t.dvr:1: expected a word, string or number as a fact field, or \")\", found \"?x\""},
      {"(defrule R (a $?x&1) => (halt))", "t.dvr:1: a multi-field element cannot be a constant"},
      // Multi-field nodes carry no tests, and a negated first pattern has no join test.
      {"(defrule R (not (q ?x $?x)) => (halt))",
       "t.dvr:1: a negated first pattern cannot test multi-field elements"},
      {"(defrule R (not (q ?x $?y&~?x)) => (halt))",
       "t.dvr:1: a negated first pattern cannot test multi-field elements"},
      {"(defrule R (a) => ?x)",
       "t.dvr:1: expected \"(\" to begin an action or \")\", found \"?x\""},
      {"(defrule R (a) => (assert (b) (c)))",
       "t.dvr:1: expected \")\" after the fact (assert takes one fact), found \"(\""},
      {"(defrule R\n  (a\n", "t.dvr:3: expected \")\" to close the pattern, found end of file"},
      // The scanner ends its input at a byte 0 or 3; in a source file that is bad source, not
      // the end of the file.
      {"(deffacts (go))\n\x03\n(defrule R (go) => (halt))",
       "t.dvr:2: expected \"(\" to begin a deffacts or defrule, found the control character 3"},
      {std::string("(defrule R (go) => (printout t \"x\"\0 crlf))", 42),
       "t.dvr:1: expected \")\" to close the call of printout, found the control character 0"},
  };
  for (const Case& c : cases) {
    language::BuildResult built = build(c.source);
    // Stops the test here if a bad source is accepted, since the next line reads the message
    // through built.error.
    ASSERT_TRUE(built.error) << c.source;
    EXPECT_EQ(built.error->message, c.message);
    EXPECT_FALSE(built.kb);
  }
}

// Loading the tutor's rule files into dorva's world, one construct at a time before any reset,
// builds the network dorva-kbc builds from them at once: the same nodes, joins, sharing and
// order, so that (load) and (run) run what dorva-kbc run runs.
TEST(Compiler, LoadingRuleByRuleBuildsTheNetworkOfTheWholeFiles) {
  // File order matters: newer nodes go in front, so both builds must take the files in the same
  // sequence, and both walk the same vector.
  start_engine();
  std::vector<std::string> files;
  const std::string list = TUTOR_RULE_FILES;  // 'a' 'b' ...
  // Takes the names from between the quotes. For 'a' 'b' the first quote is at 0 and its partner
  // at 2, giving a; the search goes on from 3 and finds the next opening quote at 4.
  for (std::size_t at = list.find('\''); at != std::string::npos;) {
    const std::size_t end = list.find('\'', at + 1);
    const std::string file = list.substr(at + 1, end - at - 1);
    // That file holds two rules of one name: dorva-kbc keeps both, where the top level's second
    // definition replaces the first.
    if (file.find("30-token-judging") == std::string::npos) files.push_back(file);
    at = list.find('\'', end + 1);
  }
  files.push_back(DORVA_SOURCE_DIR "/bench/workloads/manners/manners.dvr");
  files.push_back(DORVA_SOURCE_DIR "/bench/workloads/join.dvr");
  // The two benchmark files are added in any case, so a count above 3 shows that at least two
  // names were taken from the list.
  ASSERT_GT(files.size(), 3u);
  BuildResult whole = compile_files(files);
  ASSERT_TRUE(whole.kb) << whole.error->message;
  std::string expected = dump_knowledge_base(whole.kb->roots());
  expected = expected.substr(0, expected.find("symbols\n"));

  World world;
  TopLevel top(world);
  for (const std::string& file : files) ASSERT_TRUE(top.load(file)) << file;
  std::string loaded = dump_knowledge_base(world.roots());
  loaded = loaded.substr(0, loaded.find("symbols\n"));
  // Two dumps that both lack the rules would also be equal, so one known rule must be present
  // before equality counts for anything.
  EXPECT_NE(loaded.find("+t rule INITIAL-STEP"), std::string::npos);
  EXPECT_EQ(loaded, expected);
}

}  // namespace
}  // namespace dorva::tools
