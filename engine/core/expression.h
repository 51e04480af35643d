// Expression nodes and value records.
//
// Every computation of the engine is a tree of `ExprNode`s: rule actions, the tests inside the
// pattern and join networks, the deffacts' assert calls. All trees come ready-made from the
// compiled knowledge base (or, in the rule-base compiler, are built before installation); there
// is no parser in the running program. Evaluation fills a `Value`.
#pragma once

#include <cstdint>

namespace dorva::core {

struct HashNode;
struct Fact;
struct FunctionEntry;

// Type codes shared by every part of the system.
enum TypeCode : int16_t {
  kNumber = 0,
  kString = 1,
  kWord = 2,
  kMultiField = 9,
  kVariable = 15,
  kMultiVariable = 16,
  kIndex = 18,
  kFactAddress = 19,
  kFunctionCall = 20,
  kNoValue = 27,
};

// The 4-byte value field, read by type.
union Datum {
  float number;             // kNumber
  HashNode* symbol;         // kString, kWord
  int16_t index;            // kIndex (low half)
  FunctionEntry* function;  // kFunctionCall
  int32_t bits;             // kNoValue (0) and raw comparisons
};

// Field order: type, value, argument list, next argument.
struct ExprNode {
  int16_t type;
  Datum value;
  ExprNode* args;      // first argument of a call node
  ExprNode* next_arg;  // next sibling in the parent's argument list
};

// What evaluation produces. begin/end are 0-based inclusive indices into origin's field array
// and mean something for kMultiField only; a fact address (kFactAddress) carries its fact in
// origin.
struct Value {
  int16_t type;
  Datum value;
  Fact* origin;
  int32_t begin;  // field indices, as wide as a fact's field count
  int32_t end;
};

// Convenience constructors for the neutral and common values.
inline Value number_value(float x) { return Value{kNumber, {.number = x}, nullptr, 0, 0}; }
inline Value symbol_value(int16_t type, HashNode* s) {
  return Value{type, {.symbol = s}, nullptr, 0, 0};
}
inline Value no_value() { return Value{kNoValue, {.bits = 0}, nullptr, 0, 0}; }

}  // namespace dorva::core
