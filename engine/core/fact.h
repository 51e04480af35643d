// The fact record, shared by the core (field access, set_fact_field) and the inference engine,
// which owns the fact list and its operations (engine/inference/fact_list.h).
#pragma once

#include <cstdint>

#include "engine/core/expression.h"

namespace dorva::inference {
struct MatchCell;
}

namespace dorva::core {

// One field: type (0 number, 1 string, 2 word; other codes can occur when an action stores an
// unusual value) and value (float or HashNode*).
struct FieldElement {
  int16_t type;
  Datum value;
};

// Field order: field array, match list, id, field count, next, previous. Records and field
// arrays come from the pool; the fact list owns an asserted fact until the end of the firing
// that retracts it.
struct Fact {
  FieldElement* fields;              // field_count elements, or null for 0 fields
  inference::MatchCell* match_list;  // end-of-pattern nodes reached; empty until asserted
  int32_t id;                        // fact number, given on assertion
  int32_t field_count;  // as wide as the fact number: a fact's size is bounded by memory
  Fact* next;  // fact list, or the retracted-fact list
  Fact* previous;
};

// Stores field n (1-based) of a fact under construction: a non-zero type stores
// add_symbol(text), type 0 stores number as float. Returns -1 when n is outside 1..field_count.
int set_fact_field(Fact* fact, int n, int type, const char* text, double number);

}  // namespace dorva::core
