/*
 * Writes one field of a fact record, or leaves it untouched when the position is out of range.
 */
#include "engine/core/fact.h"

#include "engine/core/symbol_table.h"

namespace dorva::core {

int set_fact_field(Fact* fact, int n, int type, const char* text, double number) {
  if (n < 1 || n > fact->field_count) return -1;
  FieldElement& field = fact->fields[n - 1];
  field.type = static_cast<int16_t>(type);
  // Every non-zero code ignores number.
  if (type != kNumber) {
    field.value.symbol = add_symbol(text);
  } else {
    field.value.number = static_cast<float>(number);
  }
  return 0;
}

}  // namespace dorva::core
