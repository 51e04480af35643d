// The rule-source parser: deffacts and defrules in the rule language's own notation.
//
// The parser only checks the shape of the source and keeps every construct with its line; the
// network builder gives it meaning (variables, functions, tests). Special action forms are
// reduced here to plain calls: (if c then A... else B...) becomes (if c (progn A...)
// (progn B...)), (while c [do] A...) becomes (while c (progn A...)).
//
// Bad source, reported with its file and line: anything outside the grammar, a byte 0 or 3
// (the scanner's end of input) before the real end, more than 256 conditions in a rule, more
// than 256 fields in a pattern, or expressions nested more than 256 deep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::language {

// A message naming the file, the line and what was wrong.
struct CompileError {
  std::string message;
  // The source ended where more was expected: typed input that is merely unfinished.
  bool incomplete = false;
};

struct Constant {
  int16_t type = 0;  // core::kNumber, kString or kWord
  float number = 0.0f;
  std::string text;
};

// An expression of a predicate or an action.
struct Expr {
  enum Kind { kConstant, kVariable, kCall } kind = kConstant;
  Constant constant;       // kConstant
  std::string name;        // kVariable: the name without "?"; kCall: the function
  bool multi = false;      // kVariable written with "$?"
  std::vector<Expr> args;  // kCall
  int line = 0;
};

// One constraint of a field: a constant, a variable or a predicate, possibly negated with "~".
struct Term {
  enum Kind { kConstant, kVariable, kPredicate } kind = kConstant;
  bool negated = false;
  Constant constant;
  std::string variable;
  bool multi = false;  // variable written with "$?"
  Expr predicate;
  int line = 0;
};

// A field: a conjunction ("&") of disjunctions ("|") of terms. "?" and "$?" have no terms.
struct Field {
  bool multi = false;  // "$?" or a "$?" variable: a multi-field element
  std::vector<std::vector<Term>> conjuncts;
  int line = 0;
};

struct Pattern {
  std::string text;  // as written, from its first token to its last
  bool negated = false;
  std::string binder;  // "?f <- (...)": the variable naming the fact, without "?"
  std::vector<Field> fields;
  int line = 0;
};

struct Rule {
  std::string name;
  int salience = 0;
  std::vector<Pattern> patterns;
  std::vector<Expr> actions;
  std::vector<std::string> action_texts;  // each action as written
  int line = 0;
};

// A field of a deffacts fact: a number, or a word or string whose text is the next `length`
// characters of its deffacts' `texts` (a token holds at most 511). Eight bytes: a large
// deffacts is mostly fields.
struct FactField {
  int16_t type = 0;  // core::kNumber, kString or kWord
  uint16_t length = 0;
  float number = 0.0f;
};

struct DeffactsSource {
  std::string name;
  // Every fact's fields one after another: fact i has the next `sizes[i]` of them (at least 1).
  std::vector<FactField> fields;
  std::vector<int32_t> sizes;
  std::string texts;  // the texts of the word and string fields, in field order
  int line = 0;
};

// The texts of a deffacts' fields, read in field order.
class FieldTexts {
 public:
  explicit FieldTexts(const DeffactsSource& source) : texts_(source.texts) {}
  // The text of `field`, the next word or string field.
  std::string_view next(const FactField& field) {
    const std::string_view text = texts_.substr(offset_, field.length);
    offset_ += field.length;
    return text;
  }

 private:
  std::string_view texts_;
  std::size_t offset_ = 0;
};

struct SourceUnit {
  std::string file;
  std::vector<Rule> rules;
  std::vector<DeffactsSource> deffacts;
  // Constructs in source order: true for a rule, false for a deffacts.
  std::vector<bool> order;
};

// Parses a whole file. On bad source the result holds the error and no unit.
struct ParseResult {
  std::optional<SourceUnit> unit;
  std::optional<CompileError> error;
};
ParseResult parse_source(const std::string& file, const std::string& text);

// What can be typed at the top level: a construct, a call (evaluated at once), or a constant or
// variable standing alone.
struct TopLevelForm {
  enum Kind { kRule, kDeffacts, kCall, kValue } kind = kCall;
  Rule rule;
  DeffactsSource deffacts;
  Expr expr;  // kCall and kValue
  int line = 0;
};
struct TopLevelParse {
  std::vector<TopLevelForm> forms;
  std::optional<CompileError> error;  // none of the forms is to be used then
};
// Parses typed input (or a loaded file) whose first line is `first_line`. An error whose
// `incomplete` is set means the text ends inside a form: more input may complete it.
TopLevelParse parse_top_level(const std::string& file, const std::string& text,
                              int first_line = 1);

}  // namespace dorva::language
