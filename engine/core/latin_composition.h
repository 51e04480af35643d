// Canonical composition of Latin letters: a letter followed by combining marks becomes the one
// precomposed letter Unicode has for it (u + U+0308 becomes \u00FC), as normalisation form C
// would make it.
//
// A name typed on a terminal that sends a letter and its mark apart must name the same student
// as the same name typed precomposed, and never the name without the mark. Only the Latin letters
// (U+00C0-U+024F and U+1E00-U+1EFF) with the combining marks U+0300-U+036F are composed; other
// text is kept as it is. Marks after a letter are taken in their canonical order (by combining
// class), as normalisation does; a mark the table cannot compose stays where it is.
#pragma once

#include <string>
#include <string_view>

namespace dorva::core {

// The precomposed letter for `base` followed by `mark`, or 0 when there is none.
char32_t compose_pair(char32_t base, char32_t mark);

// True for the combining marks U+0300-U+036F.
bool is_combining_mark(char32_t c);

// The UTF-8 character at the start of `text` (shortest form, no surrogate, at most U+10FFFF), its
// length in `*length`; 0 with `*length` 0 when the bytes there are no character.
char32_t decode_utf8(std::string_view text, std::size_t* length);

// `utf8` with every letter-and-marks sequence the table knows composed. Bytes that are no UTF-8
// character are kept as they are.
std::string compose_latin(std::string_view utf8);

}  // namespace dorva::core
