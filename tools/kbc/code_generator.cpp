#include "tools/kbc/code_generator.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "engine/inference/join_network.h"
#include "engine/inference/pattern_network.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::tools {

namespace {

using core::ExprNode;
using inference::Join;
using inference::JoinCell;
using inference::PatternNode;

// A C++ string literal; octal escapes keep every byte exact.
std::string literal(const char* text) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p >= 32 && *p < 127 && *p != '?') {
      out += static_cast<char>(*p);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", *p);
      out += escape;
    }
  }
  return out + "\"";
}

std::string float_literal(float x) {
  if (std::isnan(x)) return "std::numeric_limits<float>::quiet_NaN()";
  if (std::isinf(x)) {
    return x > 0 ? "std::numeric_limits<float>::infinity()"
                 : "-std::numeric_limits<float>::infinity()";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", static_cast<double>(x));  // exact
  return std::string(buffer) + "f";
}

class Generator {
 public:
  Generator(const inference::KnowledgeBase& kb, std::string function)
      : kb_(kb), function_(std::move(function)), data_(function_ + "_data") {}

  GeneratedSource run() {
    collect_symbols();
    collect_nodes(kb_.pattern_root);
    for (PatternNode* n : nodes_) {
      if (n->type == inference::kEndNode) collect_cells(n->join_list);
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) collect_expression(nodes_[i]->test);
    for (std::size_t i = 0; i < joins_.size(); ++i) {
      collect_expression(joins_[i]->test);
      collect_expression(joins_[i]->extra_test);
    }
    for (inference::Deffacts* d = kb_.deffacts; d; d = d->next) {
      deffacts_.push_back(d);
      collect_expression(d->actions);
      collect_facts(*d);
    }
    if (error_) return GeneratedSource{{}, error_};
    emit();
    return GeneratedSource{out_, std::nullopt};
  }

 private:
  // ---------------------------------------------------------------- collection

  void collect_symbols() {
    for (int b = 0; b < core::kSymbolBuckets; ++b) {
      for (core::HashNode* h = kb_.symbol_table ? kb_.symbol_table[b] : nullptr; h; h = h->next) {
        symbol_ids_[h] = symbols_.size();
        symbols_.push_back(h);
      }
    }
  }

  void collect_nodes(PatternNode* level) {
    for (PatternNode* n = level; n; n = n->same_level) {
      node_ids_[n] = nodes_.size();
      nodes_.push_back(n);
      collect_nodes(n->next_level);
    }
  }

  void collect_cells(JoinCell* list) {
    for (JoinCell* c = list; c; c = c->next) {
      if (cell_ids_.count(c)) continue;
      cell_ids_[c] = cells_.size();
      cells_.push_back(c);
      collect_join(c->item);
    }
  }

  void collect_join(Join* j) {
    if (join_ids_.count(j)) return;
    join_ids_[j] = joins_.size();
    joins_.push_back(j);
    collect_cells(j->successors);
  }

  void collect_expression(ExprNode* e) {
    for (; e; e = e->next_arg) {
      if (expr_ids_.count(e)) continue;
      expr_ids_[e] = exprs_.size();
      exprs_.push_back(e);
      if ((e->type == core::kWord || e->type == core::kString) &&
          !symbol_ids_.count(e->value.symbol)) {
        error_ = language::CompileError{
            "internal: a symbol of an expression is not in the symbol table"};
      }
      if (e->type == core::kFunctionCall) entry_name(e->value.function);
      collect_expression(e->args);
    }
  }

  // A compact deffacts' fields and sizes go into two arrays shared by every record.
  void collect_facts(const inference::Deffacts& d) {
    fact_field_offsets_.push_back(fact_fields_.size());
    fact_size_offsets_.push_back(fact_sizes_.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < d.fact_count; ++i) {
      fact_sizes_.push_back(d.sizes[i]);
      count += static_cast<std::size_t>(d.sizes[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const core::FieldElement f{d.types[i], d.values[i]};
      if ((f.type == core::kWord || f.type == core::kString) &&
          !symbol_ids_.count(f.value.symbol)) {
        error_ =
            language::CompileError{"internal: a symbol of a deffacts is not in the symbol table"};
      }
      fact_fields_.push_back(f);
    }
  }

  // "&table[i]" for a call node's entry, recording the table for its declaration.
  std::string entry_name(core::FunctionEntry* entry) {
    for (const core::FunctionTable& table : knowledge::system_function_tables()) {
      if (entry >= table.entries && entry < table.entries + table.count) {
        used_tables_.insert(table.cxx_name);
        return "&::" + std::string(table.cxx_name) + "[" + std::to_string(entry - table.entries) +
               "]";
      }
    }
    error_ = language::CompileError{std::string("function ") + (entry ? entry->name : "?") +
                                    " is not in any static function table"};
    return "nullptr";
  }

  // ---------------------------------------------------------------- references

  template <typename T>
  std::string ref(const std::map<T*, std::size_t>& ids, T* p, const char* array) {
    if (!p) return "nullptr";
    return std::string("&").append(array).append("[").append(std::to_string(ids.at(p))).append("]");
  }
  std::string node_ref(PatternNode* n) { return ref(node_ids_, n, "kb_nodes"); }
  std::string cell_ref(JoinCell* c) { return ref(cell_ids_, c, "kb_cells"); }
  std::string join_ref(Join* j) { return ref(join_ids_, j, "kb_joins"); }
  std::string expr_ref(ExprNode* e) { return ref(expr_ids_, e, "kb_expressions"); }
  std::string symbol_ref(core::HashNode* h) { return ref(symbol_ids_, h, "kb_symbols"); }

  std::string value_of(int16_t type, core::Datum value) {
    switch (type) {
      case core::kNumber:
        return "{.number = " + float_literal(value.number) + "}";
      case core::kString:
      case core::kWord:
        return "{.symbol = " + symbol_ref(value.symbol) + "}";
      case core::kIndex:
        return "{.index = " + std::to_string(value.index) + "}";
      case core::kFunctionCall:
        return "{.function = " + entry_name(value.function) + "}";
      default:
        return "{.bits = " + std::to_string(value.bits) + "}";
    }
  }

  // ---------------------------------------------------------------- output

  void emit() {
    out_ += "// Generated by dorva-kbc from the rule source. Do not edit.\n";
    out_ += "#include <limits>\n\n";
    out_ += "#include \"engine/core/function_registry.h\"\n";
    out_ += "#include \"engine/core/symbol_table.h\"\n";
    out_ += "#include \"engine/inference/join_network.h\"\n";
    out_ += "#include \"engine/inference/knowledge_base.h\"\n";
    out_ += "#include \"engine/inference/pattern_network.h\"\n";
    out_ += "#include \"tutor/knowledge/system_functions.h\"\n\n";
    for (const std::string& table : used_tables_) {
      std::size_t split = table.rfind("::");
      out_ += "namespace " + table.substr(0, split) + " {\nextern ::dorva::core::FunctionEntry " +
              table.substr(split + 2) + "[];\n}\n";
    }
    out_ += "\nnamespace dorva::knowledge::" + data_ + " {\n\n";
    out_ += "using core::ExprNode;\nusing core::HashNode;\nusing inference::Join;\n";
    out_ += "using inference::JoinCell;\nusing inference::PatternNode;\n\n";

    // Declarations first: the arrays point at one another.
    auto declare = [&](const char* type, const char* name, std::size_t n) {
      if (n) out_ += "extern " + std::string(type) + " " + name + "[" + std::to_string(n) + "];\n";
    };
    declare("HashNode", "kb_symbols", symbols_.size());
    declare("ExprNode", "kb_expressions", exprs_.size());
    declare("PatternNode", "kb_nodes", nodes_.size());
    declare("JoinCell", "kb_cells", cells_.size());
    declare("Join", "kb_joins", joins_.size());
    declare("inference::Deffacts", "kb_deffacts", deffacts_.size());
    declare("int16_t", "kb_fact_types", fact_fields_.size());
    declare("core::Datum", "kb_fact_values", fact_fields_.size());
    declare("int32_t", "kb_fact_sizes", fact_sizes_.size());
    out_ += "\n";

    emit_symbols();
    emit_expressions();
    emit_nodes();
    emit_cells();
    emit_joins();
    emit_facts();
    emit_deffacts();

    out_ += "}  // namespace dorva::knowledge::" + data_ + "\n\n";
    out_ += "namespace dorva::knowledge {\n\n";
    out_ += "inference::KnowledgeBase " + function_ + "() {\n";
    out_ += "  using namespace " + data_ + ";\n";
    out_ += "  return inference::KnowledgeBase{kb_buckets, " +
            std::string(nodes_.empty() ? "nullptr" : "&kb_nodes[0]") + ", " +
            (deffacts_.empty() ? "nullptr" : "&kb_deffacts[0]") +
            ", system_function_list()};\n}\n\n";
    out_ += "}  // namespace dorva::knowledge\n";
  }

  void emit_symbols() {
    // One character array holds every text; the engine's nodes point into it.
    std::vector<std::size_t> offsets;
    std::string texts = "char kb_texts[] =\n";
    std::size_t offset = 0;
    for (core::HashNode* h : symbols_) {
      offsets.push_back(offset);
      texts += "    " + literal(h->contents) + " \"\\0\"\n";
      offset += std::char_traits<char>::length(h->contents) + 1;
    }
    texts += "    \"\";\n\n";
    if (!symbols_.empty()) out_ += texts;
    if (!symbols_.empty()) {
      out_ += "HashNode kb_symbols[" + std::to_string(symbols_.size()) + "] = {\n";
      for (std::size_t i = 0; i < symbols_.size(); ++i) {
        core::HashNode* h = symbols_[i];
        out_ += "    {" + std::to_string(h->count) + ", " + std::to_string(h->bucket) +
                ", kb_texts + " + std::to_string(offsets[i]) + ", " + symbol_ref(h->next) +
                "},  // " + literal(h->contents) + "\n";
      }
      out_ += "};\n\n";
    }
    out_ += "HashNode* kb_buckets[core::kSymbolBuckets] = {\n";
    for (int b = 0; b < core::kSymbolBuckets; ++b) {
      core::HashNode* h = kb_.symbol_table ? kb_.symbol_table[b] : nullptr;
      out_ += "    " + symbol_ref(h) + ",\n";
    }
    out_ += "};\n\n";
  }

  void emit_expressions() {
    if (exprs_.empty()) return;
    out_ += "ExprNode kb_expressions[" + std::to_string(exprs_.size()) + "] = {\n";
    for (ExprNode* e : exprs_) {
      out_ += "    {" + std::to_string(e->type) + ", " + value_of(e->type, e->value) + ", " +
              expr_ref(e->args) + ", " + expr_ref(e->next_arg) + "},\n";
    }
    out_ += "};\n\n";
  }

  void emit_nodes() {
    if (nodes_.empty()) return;
    out_ += "PatternNode kb_nodes[" + std::to_string(nodes_.size()) + "] = {\n";
    for (PatternNode* n : nodes_) {
      out_ += "    {" + node_ref(n->same_level) + ", " + node_ref(n->previous) + ", " +
              node_ref(n->next_level) + ", " + node_ref(n->last_level) + ", " +
              std::to_string(n->type) + ", " + expr_ref(n->test) + ", " + cell_ref(n->join_list) +
              ", nullptr},\n";
    }
    out_ += "};\n\n";
  }

  void emit_cells() {
    if (cells_.empty()) return;
    out_ += "JoinCell kb_cells[" + std::to_string(cells_.size()) + "] = {\n";
    for (JoinCell* c : cells_) {
      out_ += "    {" + join_ref(c->item) + ", " + cell_ref(c->next) + "},\n";
    }
    out_ += "};\n\n";
  }

  void emit_joins() {
    if (joins_.empty()) return;
    auto kind = [](char c) { return std::string("'") + c + "'"; };
    out_ += "Join kb_joins[" + std::to_string(joins_.size()) + "] = {\n";
    for (Join* j : joins_) {
      out_ += "    {nullptr, " + kind(j->lhs_kind) + ", " + kind(j->rhs_kind) + ", " +
              expr_ref(j->test) + ", " + expr_ref(j->extra_test) + ", 0, " +
              cell_ref(j->successors) + ", " + node_ref(j->pattern) + "},\n";
    }
    out_ += "};\n\n";
  }

  void emit_deffacts() {
    if (deffacts_.empty()) return;
    out_ += "inference::Deffacts kb_deffacts[" + std::to_string(deffacts_.size()) + "] = {\n";
    for (std::size_t i = 0; i < deffacts_.size(); ++i) {
      inference::Deffacts* d = deffacts_[i];
      std::string next =
          i + 1 < deffacts_.size() ? "&kb_deffacts[" + std::to_string(i + 1) + "]" : "nullptr";
      if (d->next && i + 1 >= deffacts_.size()) next = "nullptr";
      std::string facts = "nullptr, nullptr, nullptr, 0";
      if (d->fact_count > 0) {
        const std::string field = std::to_string(fact_field_offsets_[i]);
        facts = "&kb_fact_types[" + field + "], &kb_fact_values[" + field + "], &kb_fact_sizes[" +
                std::to_string(fact_size_offsets_[i]) + "], " + std::to_string(d->fact_count);
      }
      out_ += "    {" + literal(d->name ? d->name : "") + ", nullptr, " + expr_ref(d->actions) +
              ", " + next + ", " + facts + "},\n";
    }
    out_ += "};\n\n";
  }

  void emit_facts() {
    if (fact_fields_.empty()) return;
    out_ += "int16_t kb_fact_types[" + std::to_string(fact_fields_.size()) + "] = {";
    for (std::size_t i = 0; i < fact_fields_.size(); ++i) {
      out_ += (i % 16 == 0 ? "\n    " : " ") + std::to_string(fact_fields_[i].type) + ",";
    }
    out_ += "\n};\n\n";
    out_ += "core::Datum kb_fact_values[" + std::to_string(fact_fields_.size()) + "] = {\n";
    for (const core::FieldElement& f : fact_fields_) {
      out_ += "    " + value_of(f.type, f.value) + ",\n";
    }
    out_ += "};\n\n";
    out_ += "int32_t kb_fact_sizes[" + std::to_string(fact_sizes_.size()) + "] = {";
    for (std::size_t i = 0; i < fact_sizes_.size(); ++i) {
      out_ += (i % 16 == 0 ? "\n    " : " ") + std::to_string(fact_sizes_[i]) + ",";
    }
    out_ += "\n};\n\n";
  }

  const inference::KnowledgeBase& kb_;
  std::string function_;
  std::string data_;
  std::string out_;
  std::optional<language::CompileError> error_;
  std::set<std::string> used_tables_;
  std::vector<core::HashNode*> symbols_;
  std::map<core::HashNode*, std::size_t> symbol_ids_;
  std::vector<PatternNode*> nodes_;
  std::map<PatternNode*, std::size_t> node_ids_;
  std::vector<JoinCell*> cells_;
  std::map<JoinCell*, std::size_t> cell_ids_;
  std::vector<Join*> joins_;
  std::map<Join*, std::size_t> join_ids_;
  std::vector<ExprNode*> exprs_;
  std::map<ExprNode*, std::size_t> expr_ids_;
  std::vector<inference::Deffacts*> deffacts_;
  std::vector<core::FieldElement> fact_fields_;
  std::vector<int32_t> fact_sizes_;
  std::vector<std::size_t> fact_field_offsets_;  // of each record, in deffacts_ order
  std::vector<std::size_t> fact_size_offsets_;
};

}  // namespace

GeneratedSource generate_source(const inference::KnowledgeBase& kb, const std::string& function) {
  return Generator(kb, function).run();
}

}  // namespace dorva::tools
