// The words of a teacher's diagnosis: what the judging rules need to say what is wrong with a
// token and how to mend it, in the course's own words, without giving the answer away.
//
// The rules decide which diagnosis applies (they know the answer model at the place of the
// error); these functions only compare texts and phrase the advice. Every text they make is cut
// into message-box lines of at most kAdviceWidth characters, each beginning with a blank, as the
// tutor's other messages are.
//
// Token kinds are the tutor's token types: 0 word or number, 1 string, 2 "$?", 3 "?",
// 4 multi-field variable, 5 single-field variable. In an answer model "*literal*" and "*string*"
// stand for a word and a string of the student's own, "*number*" for a number of his own.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/symbol_table.h"

namespace dorva::knowledge {

inline constexpr int kAdviceWidth = 50;

// Edits (insert, delete, replace one character, or swap two neighbours) from a to b.
int edit_distance(std::string_view a, std::string_view b);

// Whether `typed` is a near miss of `expected`: not the same text, but the same in other letter
// case, or a few edits away for a word long enough that so few edits cannot make another word
// by chance (one edit from 3 characters on, two from 6), or the first part of a name joined with
// "-" ("go" for "go-at-green"), or a number with a decimal comma ("2,8"); the arrows "=>" and "<-" are missed by
// one edit too ("->", "=", "<"). Parentheses never are, nor a token of another kind (a word
// for a variable, a string for a word): those are not typos.
bool near_miss(std::string_view typed, std::string_view expected);

// Whether the word belongs to the rule language itself (constructs, functions, crlf, arrows).
bool language_word(std::string_view word);

// Whether a token is a number as the student typed it ("12", "-3.5"; not "\"12\"", not "five").
bool number_token(std::string_view text);

// The token type of a token's text, as tutor-token-type gives it.
int token_kind(std::string_view text);

// What the expected token `text` (of type `type`) is, in the course's words, without naming a
// word of the task: "a ( that begins a fact or a pattern", "the rule's name", "a number". `prev`
// and `next` are the expected tokens before and after it in the statement (empty if none).
// Given the token the student typed instead, a bare kind that token has already ("a word" for
// a word) becomes "another word", so that the advice never asks for what was typed.
std::string course_words(std::string_view text, int type, std::string_view prev,
                         std::string_view next, std::string_view typed = {});

// The advice for `typed` where `expected` (of type `type`) belongs and the two are of different
// kinds, or where a ( belongs: "Write the word without quotes: rain.", "A variable begins with
// ?: write ?name.", "A ( comes first: ...".
std::string kind_advice(std::string_view typed, std::string_view expected, int type,
                        std::string_view prev, std::string_view next);

// The advice for a near miss: "Did you mean defrule?"; for letter case alone "Capitals
// count: write Dublin ..."; for the first part of a name, that a name is one word; for a
// decimal comma, that numbers take a point.
std::string near_miss_advice(std::string_view typed, std::string_view expected);

// The text cut into message-box lines (see above).
std::string advice_lines(std::string_view text);

// Rule-language functions:
//   (near-miss typed expected)                        1 or 0
//   (language-word word)                              1 or 0
//   (number-token token)                              1 or 0
//   (course-words text type prev next [typed])        string
//   (kind-advice typed expected type prev next)       string
//   (near-miss-advice typed expected)                 string
//   (advice item ...)                                 the items joined (crlf a line end, numbers
//                                                     printed), cut into message-box lines
double dv_near_miss();
double dv_language_word();
double dv_number_token();
core::HashNode* dv_course_words();
core::HashNode* dv_kind_advice();
core::HashNode* dv_near_miss_advice();
core::HashNode* dv_advice();

}  // namespace dorva::knowledge
