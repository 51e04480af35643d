#include "engine/core/latin_composition.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::core {
namespace {

// Expected values are normalisation form C as the Unicode database gives it.
TEST(LatinComposition, ComposesAsNormalisationFormC) {
  const struct {
    const char* text;
    const char* composed;
  } cases[] = {
      {"Mu\u0308ller", "M\u00FCller"},
      {"Muller", "Muller"},
      {"M\u00FCller", "M\u00FCller"},     // already composed
      {"A\u0302\u0301", "\u1EA4"},        // a composed letter composes further
      {"e\u0301\u0323", "\u1EB9\u0301"},  // marks in canonical order first
      {"o\u031B\u0300", "\u1EDD"},        // two marks, both composed
      {"x\u0308", "\u1E8D"},              // Latin Extended Additional
      {"C\u0327\u0306", "\u00C7\u0306"},  // no letter for the rest: the mark stays
      {"a\u0301\u0301", "\u00E1\u0301"},  // the second of one class is blocked
      {"\u0308u", "\u0308u"},             // a mark with nothing before it
      {"\xFFu\u0308", "\xFF\u00FC"},      // a byte that is no character is kept
      {"\xC3", "\xC3"},                   // a character cut short too
      {"\u0436\u0308", "\u0436\u0308"},   // beyond the Latin ranges: as it is
  };
  for (const auto& c : cases) EXPECT_EQ(compose_latin(c.text), c.composed) << c.text;
  EXPECT_EQ(compose_pair(U'u', 0x308), U'\u00FC');
  EXPECT_EQ(compose_pair(U'q', 0x308), 0u);
}

}  // namespace
}  // namespace dorva::core
