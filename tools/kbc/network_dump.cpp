/*
 * Walks a built knowledge base from its roots and prints its pattern nodes, joins, deffacts and
 * symbol buckets as text. A first pass numbers the nodes and the joins, and a second pass prints
 * them, because an end node names its joins before their own lines appear. Links are printed
 * through those numbers, so no address reaches the text and equal networks stored at different
 * places print alike. Expressions go through one recursive function that the walk and outside
 * callers share.
 */
#include "tools/kbc/network_dump.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/inference/join_network.h"
#include "engine/inference/pattern_network.h"

namespace dorva::tools {

namespace {

using inference::Join;
using inference::JoinCell;
using inference::PatternNode;

// Only quotes and backslashes get a backslash in front: a"b becomes "a\"b". The text must not be
// null, as the loop reads it at once.
std::string quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

std::string number_text(float x) {
  char buffer[64];
  // Whole values print without a point, 3.0 as 3; others get nine significant digits, enough to
  // tell two different floats apart, so 0.1 prints as 0.100000001. Infinity equals its own floor,
  // hence the finite test first.
  if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15f) {
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(x));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(x));
  }
  return buffer;
}

// Good for one run() only: the numbering and the text are added to and never cleared. It keeps a
// reference to the roots, which must outlive it.
class Dumper {
 public:
  explicit Dumper(const inference::KnowledgeBase& kb) : kb_(kb) {}

  std::string run() {
    number_nodes(kb_.pattern_root);
    // Joins are found through the end nodes, so the nodes must all be listed before this loop.
    for (PatternNode* n : nodes_) {
      if (n->type == inference::kEndNode) {
        for (JoinCell* c = n->join_list; c; c = c->next) number_join(c->item);
      }
    }
    out_ += "pattern network\n";
    print_level(kb_.pattern_root, 1);
    out_ += "joins\n";
    for (Join* j : joins_) print_join(j);
    out_ += "deffacts\n";
    for (inference::Deffacts* d = kb_.deffacts; d; d = d->next) {
      out_ += "  " + quoted(d->name ? d->name : "") + " " + deffacts_text(*d) + "\n";
    }
    out_ += "symbols\n";
    for (int b = 0; b < core::kSymbolBuckets; ++b) {
      // Without a symbol table each bucket counts as empty, and only the heading is printed.
      const core::HashNode* h = kb_.symbol_table ? kb_.symbol_table[b] : nullptr;
      if (!h) continue;
      out_ += "  " + std::to_string(b) + ":";
      for (; h; h = h->next) {
        out_.append(" ").append(quoted(h->contents)).append("/").append(std::to_string(h->count));
        // The symbol's own bucket field should match the chain it hangs in; a mismatch is marked
        // in the text.
        if (h->bucket != b) out_ += "(bucket " + std::to_string(h->bucket) + "!)";
      }
      out_ += "\n";
    }
    return out_;
  }

 private:
  // The compact form reads as the calls it stands for.
  static std::string deffacts_text(const inference::Deffacts& d) {
    // A fact count of zero means that the deffacts, if it does anything, keeps its work as an
    // expression.
    if (d.fact_count == 0) return d.actions ? expression_text(d.actions) : "none";
    std::string text = d.fact_count > 1 ? "(progn" : "";
    // Runs on across the facts without a reset, since their fields lie end to end: with sizes 2
    // and 3 the first fact takes fields 0 and 1, the second 2 to 4.
    std::size_t j = 0;
    for (int32_t i = 0; i < d.fact_count; ++i) {
      if (d.fact_count > 1) text += " ";
      text += "(assert";
      for (int32_t k = 0; k < d.sizes[i]; ++k, ++j) {
        core::ExprNode node{d.types[j], d.values[j], nullptr, nullptr};
        text.append(" ").append(expression_text(&node));
      }
      text += ")";
    }
    return d.fact_count > 1 ? text + ")" : text;
  }

  void number_nodes(PatternNode* level) {
    for (PatternNode* n = level; n; n = n->same_level) {
      node_ids_[n] = static_cast<int>(nodes_.size()) + 1;
      nodes_.push_back(n);
      // Children are numbered before the next sibling, which gives the depth-first order.
      number_nodes(n->next_level);
    }
  }

  void number_join(Join* j) {
    // A join can be reached by more than one path. It is recorded before its successors are
    // followed, so it gets one number and the walk ends.
    if (join_ids_.count(j)) return;
    join_ids_[j] = static_cast<int>(joins_.size()) + 1;
    joins_.push_back(j);
    for (JoinCell* c = j->successors; c; c = c->next) number_join(c->item);
  }

  std::string join_name(Join* j) {
    // Looked up with find, as [] would add a missing join with number 0.
    auto found = join_ids_.find(j);
    return found == join_ids_.end() ? "J?" : std::string("J").append(std::to_string(found->second));
  }
  std::string node_name(PatternNode* n) {
    auto found = node_ids_.find(n);
    return found == node_ids_.end() ? "N?" : std::string("N").append(std::to_string(found->second));
  }

  void print_level(PatternNode* level, int depth) {
    PatternNode* before = nullptr;
    for (PatternNode* n = level; n; before = n, n = n->same_level) {
      std::string line(static_cast<std::size_t>(depth) * 2, ' ');
      line += node_name(n) + " ";
      switch (n->type) {
        case inference::kSingleFieldNode:
          line += "single";
          break;
        case inference::kMultiFieldNode:
          line += "multi";
          break;
        case inference::kEndNode:
          line += "end";
          break;
        default:
          line += "type " + std::to_string(n->type);
          break;
      }
      if (n->test) line.append(" ").append(expression_text(n->test));
      if (n->type == inference::kEndNode) {
        line += " joins:";
        for (JoinCell* c = n->join_list; c; c = c->next) line.append(" ").append(join_name(c->item));
      }
      // Links that do not follow from the layout would be faults; show them.
      if (n->last_level != (depth == 1 ? nullptr : parent_of(n))) line += " (bad parent)";
      if (n->previous != before) line += " (bad previous)";
      out_ += line + "\n";
      // On the stack only while its children are printed, so the top is the parent expected of the
      // level at hand.
      parents_.push_back(n);
      print_level(n->next_level, depth + 1);
      parents_.pop_back();
    }
  }
  PatternNode* parent_of(PatternNode*) { return parents_.empty() ? nullptr : parents_.back(); }

  void print_join(Join* j) {
    std::string line = "  " + join_name(j) + " " + j->lhs_kind + j->rhs_kind;
    // A join of this kind carries its rule in the test: name, salience and actions are chained
    // through next_arg.
    if (j->rhs_kind == 't') {
      const core::ExprNode* name = j->test;
      const core::ExprNode* salience = name ? name->next_arg : nullptr;
      const core::ExprNode* actions = salience ? salience->next_arg : nullptr;
      line += " rule " + (name ? expression_text(name) : std::string("?"));
      line += " salience " + (salience ? std::to_string(salience->value.index) : "?");
      out_ += line + "\n";
      out_ += "     " + (actions ? expression_text(actions) : std::string("none")) + "\n";
      return;
    }
    line += " pattern " + node_name(j->pattern);
    line += " test " + (j->test ? expression_text(j->test) : std::string("none"));
    if (j->extra_test) line += " extra " + expression_text(j->extra_test);
    line += " successors:";
    for (JoinCell* c = j->successors; c; c = c->next) line.append(" ").append(join_name(c->item));
    out_ += line + "\n";
  }

  const inference::KnowledgeBase& kb_;
  std::string out_;
  std::vector<PatternNode*> nodes_;
  std::vector<PatternNode*> parents_;
  std::map<PatternNode*, int> node_ids_;
  std::vector<Join*> joins_;
  std::map<Join*, int> join_ids_;
};

}  // namespace

// Follows a call's arguments but not the node's own next_arg, so a caller with a chain must print
// each link itself.
std::string expression_text(const core::ExprNode* node) {
  if (!node) return "none";
  switch (node->type) {
    case core::kNumber:
      return number_text(node->value.number);
    case core::kString:
      return quoted(node->value.symbol ? node->value.symbol->contents : "");
    case core::kWord:
      // No quotes here, so a word and a string with the same characters stay distinct.
      return node->value.symbol ? node->value.symbol->contents : "?";
    case core::kIndex:
      return "#" + std::to_string(node->value.index);
    case core::kFunctionCall: {
      std::string text = "(";
      text += node->value.function ? node->value.function->name : "?";
      for (const core::ExprNode* a = node->args; a; a = a->next_arg) {
        text.append(" ").append(expression_text(a));
      }
      return text + ")";
    }
    default:
      return "<type " + std::to_string(node->type) + ">";
  }
}

std::string dump_knowledge_base(const inference::KnowledgeBase& kb) { return Dumper(kb).run(); }

}  // namespace dorva::tools
