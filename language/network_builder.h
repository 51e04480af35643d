// The network builder: parsed rule source turned into the installed engine structures.
//
// The result is exactly what the program installs: a symbol table already bucketed by the hash
// (every compiled symbol with count 1), the pattern network, the joins with their rule lists,
// the deffacts records and the function list. The code generator writes these structures out
// as static data; the runner installs them as they are, so both see the same network.
//
// Construction order, fixed because order is behaviour:
// - rules and deffacts are taken in source order (files in the order given);
// - a new alternative of a pattern-network level goes in front of the existing ones of its
//   group, and the group of nodes whose test is a single "(constant)" call comes last;
// - a new join-list cell of an end node and a new successor of a join go in front of the
//   existing ones, so within one rule a later condition's join comes first;
// - deffacts records, and the facts within one record, keep source order.
// Patterns with equal node tests share their nodes and end node; rules whose leading patterns
// agree (same end node, kinds and join test) share those joins. Terminal joins are never
// shared, so two rules of the same name both stay.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/expression.h"
#include "engine/core/function_registry.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/pattern_network.h"
#include "engine/inference/rule_changes.h"
#include "language/rule_parser.h"

namespace dorva::language {

// Owns every record of one built knowledge base; the records must outlive any installation.
class CompiledKnowledgeBase {
 public:
  CompiledKnowledgeBase();
  CompiledKnowledgeBase(const CompiledKnowledgeBase&) = delete;
  CompiledKnowledgeBase& operator=(const CompiledKnowledgeBase&) = delete;

  inference::KnowledgeBase roots();
  // Changed by rules added or removed after installation.
  inference::PatternNode** root_link() { return &root_; }
  inference::Deffacts* first_deffacts() const { return first_deffacts_; }
  // The session's own symbol table instead of a compiled one (a knowledge base grown at run
  // time interns its texts in the running table).
  void use_symbol_table(core::HashNode** table) { external_table_ = table; }
  // The function list its roots name, before anything is built into it.
  void use_functions(core::FunctionEntry* functions) { functions_ = functions; }

 private:
  friend class NetworkBuilder;

  std::array<core::HashNode*, core::kSymbolBuckets> buckets_{};
  // Looked up by views as well as strings.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, core::HashNode*, TextHash, std::equal_to<>> symbols_;
  std::deque<std::string> texts_;
  std::deque<core::HashNode> hash_nodes_;
  std::deque<core::ExprNode> expressions_;
  std::deque<inference::PatternNode> pattern_nodes_;
  std::deque<inference::Join> joins_;
  std::deque<inference::JoinCell> cells_;
  std::deque<inference::Deffacts> deffacts_;
  std::deque<std::string> deffacts_names_;
  // The compact deffacts' fields. Vectors of vectors: the records point into the inner ones,
  // whose storage stays where it is when the outer one grows, and an empty one allocates nothing.
  std::vector<std::vector<int16_t>> deffacts_types_;
  std::vector<std::vector<core::Datum>> deffacts_values_;
  std::vector<std::vector<int32_t>> deffacts_sizes_;
  inference::PatternNode* root_ = nullptr;
  inference::Deffacts* first_deffacts_ = nullptr;
  core::FunctionEntry* functions_ = nullptr;
  core::HashNode** external_table_ = nullptr;
};

struct BuildResult {
  std::unique_ptr<CompiledKnowledgeBase> kb;
  std::optional<CompileError> error;
};

// Builds from parsed units in the order given. Function names are resolved in `functions`
// (the head of a function list); an unknown one is an error.
BuildResult build_knowledge_base(const std::vector<SourceUnit>& units,
                                 core::FunctionEntry* functions);

// Reads, parses and builds the files, in the order given, against the system's function list.
BuildResult compile_files(const std::vector<std::string>& paths);

// Building into a knowledge base that is installed and running.
struct BuildOptions {
  enum Symbols {
    kOwnTable,         // the knowledge base's own table, to be installed (compiling whole files)
    kEngineKept,       // the running table, each symbol held by the knowledge base for good
    kEngineEphemeral,  // the running table, held by nothing (a call evaluated once)
  } symbols = kOwnTable;
  // Whether a rule may share the joins of rules already there (see rule_changes.h: only while
  // the network is idle). A join not shared goes just before the one it would have shared.
  bool share_joins = true;
};

// Whether the rule would build: its error, or none.
std::optional<CompileError> check_rule(const std::string& file, const Rule& rule,
                                       core::FunctionEntry* functions);
// Adds one rule that check_rule passed to `kb` (checking first keeps a rule with an error from
// leaving anything behind); `part` describes its place in the network.
void add_rule(CompiledKnowledgeBase& kb, const std::string& file, const Rule& rule,
              core::FunctionEntry* functions, const BuildOptions& options,
              inference::RulePart* part);
// Appends one deffacts record; on an error nothing was added.
std::optional<CompileError> add_deffacts(CompiledKnowledgeBase& kb, const std::string& file,
                                         const DeffactsSource& source,
                                         core::FunctionEntry* functions,
                                         const BuildOptions& options);
// A call typed at the top level, as an expression owned by `kb`.
struct CallBuild {
  core::ExprNode* expression = nullptr;
  std::optional<CompileError> error;
};
CallBuild build_call(CompiledKnowledgeBase& kb, const std::string& file, const Expr& call,
                     core::FunctionEntry* functions, const BuildOptions& options);

// Structural equality of two expression trees, siblings included.
bool same_expression(const core::ExprNode* a, const core::ExprNode* b);

}  // namespace dorva::language
