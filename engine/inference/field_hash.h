// Hashing by the engine's notion of equal fields: the same type and value, numbers by value (so
// 0.0 and -0.0 alike), words and strings by symbol. Equal fields hash alike. The hashes only
// place facts and partial matches in the engine's indexes; where anything lands is never seen.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/expression.h"
#include "engine/core/fact.h"

namespace dorva::inference {

inline uint64_t hash_mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 32);
}

inline uint64_t field_bits(const core::FieldElement& field) {
  if (field.type == core::kNumber) {
    const float x = field.value.number;
    if (x == 0.0f) return 0;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  }
  if (field.type == core::kString || field.type == core::kWord) {
    return reinterpret_cast<uintptr_t>(field.value.symbol);
  }
  return static_cast<uint32_t>(field.value.bits);
}

}  // namespace dorva::inference
