// The fact list: the engine's working memory.
//
// Facts are numbered in order of assertion (from 0 after a reset), exact duplicates are
// rejected silently, and a retracted fact stays readable on the retracted-fact list until the
// end of the firing that retracted it (`flush_retracted_facts`, called by the run loop).
// Asserting drives the fact into the pattern network; retracting withdraws its partial matches
// and activations. A fact's word and string fields are counted holders of their symbols.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/fact.h"

namespace dorva::inference {

using core::Fact;
using core::FieldElement;

// The record and its field array are one pool block of fact_block_size(field_count) bytes.
Fact* create_fact(int field_count);
void return_fact(Fact* fact);  // record and field array back to the pool; symbols untouched
std::size_t fact_block_size(int field_count);
Fact* assert_fact(Fact* fact);  // null (and the fact reclaimed) for a duplicate
// False, touching nothing, if the fact is no longer in the fact list: retracted earlier in this
// firing, or reclaimed after an earlier one (the record is then not read). A kept pointer whose
// record the pool has since given to a newer fact names that newer fact; holders that keep
// pointers across firings should keep the id too and use retract_fact_if_current.
bool retract_fact(Fact* fact);
// retract_fact, but only while the pointer still names the fact that was given that id: false,
// touching nothing, once the fact was reclaimed, even if the pool gave its record to a newer fact.
bool retract_fact_if_current(Fact* fact, int32_t id);
void flush_retracted_facts();
void remove_all_facts();
// Makes room for `count` more facts in the fact list's indexes at once, so that asserting that
// many (a deffacts at reset) does not grow them on the way. Nothing a user sees changes.
void reserve_facts(long count);
Fact* next_fact(Fact* fact);             // first fact for null
Fact* string_to_fact(const char* text);  // null when the text holds no token
void reset_fact_counter();               // next fact is number 0
Fact* find_fact_by_id(long id);
int fact_count();

// Rule-language actions (letter v).
void fast_assert();  // "assert"
void slow_assert();  // "slow_assert"
void retract();      // "retract"

}  // namespace dorva::inference
