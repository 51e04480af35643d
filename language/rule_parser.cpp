/*
 * Turns source text into plain records by recursive descent, without resolving function names or
 * touching the engine. Parser pulls tokens from one SourceReader, looking at the next token to
 * choose a branch, so each helper relies on its caller having consumed exactly the tokens it
 * expects. A rule goes down through patterns, fields and terms, and calls nest through arguments,
 * predicates in patterns included. The first error throws ParseFailure, which abandons the whole
 * parse. Both entry points at the end catch it and hand back a result holding either the parsed
 * source or the error.
 */
#include "language/rule_parser.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/core/expression.h"
#include "language/source_reader.h"

namespace dorva::language {

namespace {

// Thrown inside the parser only and caught by parse_source; nothing of the engine lies between.
struct ParseFailure {
  CompileError error;
};

bool is_constant_kind(int16_t kind) {
  return kind == io::kTokNumber || kind == io::kTokString || kind == io::kTokWord;
}

// Names the found token for an error message. A stop token has two meanings: with stray_stop at 0
// or above it is a control character met in the text, shown by its code, otherwise the input has
// ended.
std::string describe(const SourceToken& token) {
  switch (token.kind) {
    case io::kTokStop:
      if (token.stray_stop >= 0) return "the control character " + std::to_string(token.stray_stop);
      return "end of file";
    case io::kTokUnknown:
      return "bad number " + token.printed_form();
    default:
      return "\"" + token.printed_form() + "\"";
  }
}

// The default branch makes a word of whatever it gets, so callers check is_constant_kind first. A
// number keeps its source text beside its value.
Constant constant_of(const SourceToken& token) {
  Constant c;
  switch (token.kind) {
    case io::kTokNumber:
      c.type = core::kNumber;
      c.number = token.number;
      c.text = token.text;
      break;
    case io::kTokString:
      c.type = core::kString;
      c.text = token.text;
      break;
    default:
      c.type = core::kWord;
      c.text = token.text;
      break;
  }
  return c;
}

// Limits on what one rule may hold. Element and pattern numbers are 16-bit index nodes, and
// the builder, the dump, the generator and the engine walk patterns, join chains and
// expressions recursively; these bounds keep every walk shallow and far beyond any real rule.
constexpr int kMaxNesting = 256;
constexpr std::size_t kMaxFields = 256;
constexpr std::size_t kMaxPatterns = 256;

// A constant or a variable token, read into the parts a field term and an expression share.
enum Operand { kNone, kConstant, kVariable };
// Writes `constant`, or `variable` and `multi`, according to the result and leaves the others
// alone. With kNone nothing was written, and the callers then report the token as an error.
Operand operand_of(const SourceToken& token, Constant& constant, std::string& variable,
                   bool& multi) {
  if (is_constant_kind(token.kind)) {
    constant = constant_of(token);
    return kConstant;
  }
  if (token.kind == io::kTokVariable || token.kind == io::kTokMultiVariable) {
    variable = token.text;
    multi = token.kind == io::kTokMultiVariable;
    return kVariable;
  }
  return kNone;
}

class Parser {
 public:
  Parser(const std::string& file, const std::string& text, int first_line = 1)
      : reader_(file, text, first_line) {}

  // Reads input typed at the top level, where calls, constants and variables may stand beside
  // rules and deffacts. If a later form fails, the forms already collected are lost with the
  // exception, so nothing of a partly bad text is returned.
  std::vector<TopLevelForm> parse_forms() {
    std::vector<TopLevelForm> forms;
    // A stray control character also has the stop kind. Testing the kind alone would end the loop
    // there and silently drop the rest of the text; this way the character is read as a form and
    // rejected.
    while (reader_.peek().kind != io::kTokStop || reader_.peek().stray_stop >= 0) {
      SourceToken first = reader_.next();
      TopLevelForm form;
      form.line = first.line;
      if (first.kind == io::kTokLeftParen) {
        if (peek_word("defrule")) {
          reader_.next();
          form.kind = TopLevelForm::kRule;
          form.rule = parse_rule(first.line);
        } else if (peek_word("deffacts")) {
          reader_.next();
          form.kind = TopLevelForm::kDeffacts;
          form.deffacts = parse_deffacts(first.line);
        } else if (peek_word("assert")) {
          // Typed, (assert (a) (b) ...) asserts each fact in turn.
          SourceToken name = reader_.next();
          // Without this test an empty (assert) would pass through the loop below and vanish
          // without a form or an error.
          if (peek_is(io::kTokRightParen)) fail(reader_.peek(), "\"(\" to begin the asserted fact");
          // Makes one call form per fact: (assert (a) (b c)) gives two forms, assert with the
          // argument a, and assert with b and c. This is the same shape parse_call gives to an
          // assert with a single fact.
          while (!peek_is(io::kTokRightParen)) {
            SourceToken open = expect(io::kTokLeftParen, "\"(\" to begin the asserted fact");
            TopLevelForm fact;
            fact.line = open.line;
            fact.expr.kind = Expr::kCall;
            fact.expr.name = "assert";
            fact.expr.line = name.line;
            fact.expr.args = arguments("the asserted fact", {});
            // This is surely the closing parenthesis, since arguments returns only in front of one
            // and throws if the input stops first.
            SourceToken close = reader_.next();
            if (fact.expr.args.empty()) {
              fail_at(close.line, "expected at least one field in the fact");
            }
            forms.push_back(std::move(fact));
          }
          reader_.next();
          // The facts were pushed in the loop, so this skips the shared push below, which would
          // add an empty form.
          continue;
        } else {
          form.kind = TopLevelForm::kCall;
          form.expr = parse_call(first.line);
        }
      } else {
        form.kind = TopLevelForm::kValue;
        form.expr.line = first.line;
        Operand o = operand_of(first, form.expr.constant, form.expr.name, form.expr.multi);
        if (o == kNone) fail(first, "a construct, a call, a constant or a variable");
        form.expr.kind = o == kConstant ? Expr::kConstant : Expr::kVariable;
      }
      forms.push_back(std::move(form));
    }
    return forms;
  }

  // Reads a source file, where only defrule and deffacts may stand at the outer level. Rules and
  // deffacts go into separate lists, and `order` records how they were interleaved, true for a
  // rule: rule, deffacts, rule gives true, false, true.
  SourceUnit parse() {
    SourceUnit unit;
    unit.file = reader_.file();
    while (reader_.peek().kind != io::kTokStop || reader_.peek().stray_stop >= 0) {
      SourceToken open = reader_.next();
      if (open.kind != io::kTokLeftParen) fail(open, "\"(\" to begin a deffacts or defrule");
      SourceToken keyword = reader_.next();
      if (keyword.kind == io::kTokWord && keyword.text == "defrule") {
        unit.rules.push_back(parse_rule(open.line));
        unit.order.push_back(true);
      } else if (keyword.kind == io::kTokWord && keyword.text == "deffacts") {
        unit.deffacts.push_back(parse_deffacts(open.line));
        unit.order.push_back(false);
      } else {
        fail(keyword, "deffacts or defrule");
      }
    }
    return unit;
  }

 private:
  // The flag after the message is true only if the token found is the real end of the input, not a
  // stray control character. It tells text that stopped too early from text that is wrong; errors
  // raised through fail_at do not set it.
  [[noreturn]] void fail(const SourceToken& token, const std::string& expected) {
    throw ParseFailure{{reader_.file() + ":" + std::to_string(token.line) + ": expected " +
                            expected + ", found " + describe(token),
                        token.kind == io::kTokStop && token.stray_stop < 0}};
  }

  // Gives the source from `start` to the end of the last token taken. Call it right after the
  // closing parenthesis has been consumed, before another token is taken, or the text will run too
  // far.
  std::string text_from(std::size_t start) const {
    return reader_.text().substr(start, reader_.last_end() - start);
  }
  [[noreturn]] void fail_at(int line, const std::string& message) {
    throw ParseFailure{{reader_.file() + ":" + std::to_string(line) + ": " + message}};
  }

  SourceToken expect(int16_t kind, const std::string& expected) {
    SourceToken token = reader_.next();
    if (token.kind != kind) fail(token, expected);
    return token;
  }
  bool peek_is(int16_t kind) { return reader_.peek().kind == kind; }
  bool peek_word(const char* text) {
    return reader_.peek().kind == io::kTokWord && reader_.peek().text == text;
  }

  // ---------------------------------------------------------------- deffacts

  DeffactsSource parse_deffacts(int line) {
    DeffactsSource d;
    d.line = line;
    if (peek_is(io::kTokWord)) d.name = reader_.next().text;
    if (peek_is(io::kTokString)) reader_.next();  // comment
    // Facts are most of a large source: read without a SourceToken for each of their tokens.
    for (;;) {
      if (reader_.take_if(io::kTokRightParen)) break;
      int open_line = 0;
      if (!reader_.take_if(io::kTokLeftParen, &open_line)) {
        fail(reader_.peek(), "\"(\" to begin a fact or \")\"");
      }
      // The field count before this fact. The difference after the loop is the size of the fact,
      // and no difference means the fact was empty.
      const std::size_t first = d.fields.size();
      for (ConstantView c; reader_.take_constant(&c);) {
        FactField& field = d.fields.emplace_back();
        field.type = c.kind == io::kTokNumber   ? core::kNumber
                     : c.kind == io::kTokString ? core::kString
                                                : core::kWord;
        field.number = c.number;
        static_assert(io::kMaxTokenLength <= UINT16_MAX, "a token's length fits a field's");
        field.length = static_cast<uint16_t>(c.text.size());
        if (!c.text.empty()) d.texts.append(c.text);
      }
      if (!reader_.take_if(io::kTokRightParen)) {
        fail(reader_.peek(), "a word, string or number as a fact field, or \")\"");
      }
      if (d.fields.size() == first) fail_at(open_line, "expected at least one field in the fact");
      d.sizes.push_back(static_cast<int32_t>(d.fields.size() - first));
    }
    return d;
  }

  // ---------------------------------------------------------------- defrule

  Rule parse_rule(int line) {
    Rule rule;
    rule.line = line;
    SourceToken name = expect(io::kTokWord, "a rule name");
    rule.name = name.text;
    if (peek_is(io::kTokString)) reader_.next();  // comment
    // True until the first element of the rule's left side has been read. A (declare ...) counts
    // as a declaration only there; later it is read as a pattern whose first field is the word
    // declare.
    bool first = true;
    for (;;) {
      SourceToken token = reader_.next();
      if (token.kind == io::kTokArrow) break;
      if (token.kind == io::kTokVariable) {
        expect(io::kTokBinder, "\"<-\" after the fact variable ?" + token.text);
        expect(io::kTokLeftParen, "\"(\" to begin the pattern bound to ?" + token.text);
        // The pattern after a binder is always read as a plain one: "not" gets no special
        // treatment here, so ?f <- (not (a)) fails at the inner parenthesis. A negated pattern can
        // therefore never carry a binder.
        Pattern p = parse_pattern_body(token.line);
        p.binder = token.text;
        p.text = text_from(token.start);
        rule.patterns.push_back(std::move(p));
      } else if (token.kind == io::kTokLeftParen) {
        if (first && peek_word("declare")) {
          reader_.next();
          rule.salience = parse_declare();
          first = false;
          continue;
        }
        if (peek_word("not")) {
          SourceToken not_word = reader_.next();
          // The token after "not" decides. (not (a b)) negates the pattern a b, while (not a b) is
          // an ordinary pattern of three fields, whose first word has been consumed and must be
          // handed on.
          if (peek_is(io::kTokLeftParen)) {
            reader_.next();
            Pattern p = parse_pattern_body(token.line);
            p.negated = true;
            // Exactly one pattern fits inside: (not (a) (b)) fails here at the second parenthesis.
            expect(io::kTokRightParen, "\")\" to close the negated pattern");
            p.text = text_from(token.start);
            rule.patterns.push_back(std::move(p));
          } else {
            // A pattern whose relation happens to be the word not.
            Pattern p = parse_pattern_body(token.line, &not_word);
            p.text = text_from(token.start);
            rule.patterns.push_back(std::move(p));
          }
        } else {
          rule.patterns.push_back(parse_pattern_body(token.line));
          rule.patterns.back().text = text_from(token.start);
        }
      } else {
        fail(token, "a pattern, \"?var <-\" or \"=>\"");
      }
      first = false;
      // Checked after the push, so 256 conditions pass and the 257th is refused. Negated
      // conditions count like the others.
      if (rule.patterns.size() > kMaxPatterns) {
        fail_at(token.line,
                "a rule may have at most " + std::to_string(kMaxPatterns) + " conditions");
      }
    }
    // The right side may be empty, in which case the rule has no actions. `actions` and
    // `action_texts` grow together, so the same index gives a call and its source text.
    for (;;) {
      SourceToken token = reader_.next();
      if (token.kind == io::kTokRightParen) break;
      if (token.kind != io::kTokLeftParen) fail(token, "\"(\" to begin an action or \")\"");
      rule.actions.push_back(parse_call(token.line));
      rule.action_texts.push_back(text_from(token.start));
    }
    return rule;
  }

  int parse_declare() {
    expect(io::kTokLeftParen, "\"(salience N)\" in the declaration");
    SourceToken word = reader_.next();
    if (word.kind != io::kTokWord || word.text != "salience") fail(word, "salience");
    SourceToken value = expect(io::kTokNumber, "a salience number");
    // Comparing with the floor refuses fractions such as 2.5, and a NaN too, since it is unequal
    // to itself. With the range test this makes the cast to int below exact.
    if (value.number != std::floor(value.number) || value.number < -32768.0f ||
        value.number > 32767.0f) {
      fail_at(value.line, "expected a whole salience from -32768 to 32767, found " + value.printed_form());
    }
    expect(io::kTokRightParen, "\")\" after the salience");
    expect(io::kTokRightParen, "\")\" to close the declaration");
    return static_cast<int>(value.number);
  }

  // The "(" has been read; `first_word` is a relation word read already, if any.
  Pattern parse_pattern_body(int line, const SourceToken* first_word = nullptr) {
    Pattern p;
    p.line = line;
    if (first_word) p.fields.push_back(parse_field(first_word));
    while (!peek_is(io::kTokRightParen)) {
      // Tested before reading a field, so that input which ends inside a pattern is reported as a
      // missing parenthesis and not as a bad field.
      if (peek_is(io::kTokStop)) fail(reader_.peek(), "\")\" to close the pattern");
      p.fields.push_back(parse_field(nullptr));
      if (p.fields.size() > kMaxFields) {
        fail_at(line, "a pattern may have at most " + std::to_string(kMaxFields) + " fields");
      }
    }
    SourceToken close = reader_.next();
    if (p.fields.empty()) fail_at(close.line, "expected at least one field in the pattern");
    return p;
  }

  // A field is a conjunction of disjunctions, because "|" binds tighter than "&": a|b&~c gives the
  // conjuncts {a, b} and {~c}. When `first_word` is given it is the first term, already consumed,
  // and constraints may still follow it.
  Field parse_field(const SourceToken* first_word) {
    Field field;
    field.line = first_word ? first_word->line : reader_.peek().line;
    if (!first_word && (peek_is(io::kTokWildcard) || peek_is(io::kTokMultiWildcard))) {
      SourceToken wildcard = reader_.next();
      field.multi = wildcard.kind == io::kTokMultiWildcard;
      if (peek_is(io::kTokAnd) || peek_is(io::kTokOr)) {
        fail(reader_.next(), "a field after the wildcard, not a constraint");
      }
      // A wildcard returns with no conjuncts. Any other field has at least one, so an empty list
      // is what marks a wildcard.
      return field;
    }
    std::vector<Term> disjunction;
    disjunction.push_back(parse_term(first_word));
    for (;;) {
      if (peek_is(io::kTokOr)) {
        reader_.next();
        disjunction.push_back(parse_term(nullptr));
      } else if (peek_is(io::kTokAnd)) {
        reader_.next();
        field.conjuncts.push_back(std::move(disjunction));
        // The vector was just moved from, so it is cleared to be certainly empty before the next
        // conjunct is collected in it.
        disjunction.clear();
        disjunction.push_back(parse_term(nullptr));
      } else {
        break;
      }
    }
    field.conjuncts.push_back(std::move(disjunction));
    for (const auto& conjunct : field.conjuncts) {
      for (const Term& term : conjunct) {
        // One multi-variable term, even a negated one, makes the whole field multi. Variables
        // inside a predicate's call do not count, since only the terms themselves are looked at.
        if (term.kind == Term::kVariable && term.multi) field.multi = true;
      }
    }
    return field;
  }

  Term parse_term(const SourceToken* given) {
    SourceToken token = given ? *given : reader_.next();
    Term term;
    term.line = token.line;
    if (token.kind == io::kTokNot) {
      term.negated = true;
      token = reader_.next();
    }
    // The colon starts a predicate only when a parenthesis follows; otherwise it falls through and
    // is an ordinary word constant.
    if (token.kind == io::kTokWord && token.text == ":" && peek_is(io::kTokLeftParen)) {
      // "~" applies to constants and variables only, so ~:(...) is refused. A second "~" is
      // refused further down, as it is no operand.
      if (term.negated) fail(token, "a constant or variable after \"~\"");
      SourceToken open = reader_.next();
      term.kind = Term::kPredicate;
      term.predicate = parse_call(open.line);
      return term;
    }
    if (Operand o = operand_of(token, term.constant, term.variable, term.multi); o != kNone) {
      term.kind = o == kConstant ? Term::kConstant : Term::kVariable;
      return term;
    }
    fail(token, term.negated ? "a constant or variable after \"~\""
                             : "a constant, a variable, \"~\" or \":(\" in the field");
  }

  // ---------------------------------------------------------------- expressions

  Expr parse_argument() {
    SourceToken token = reader_.next();
    if (token.kind == io::kTokLeftParen) return parse_call(token.line);
    Expr e;
    e.line = token.line;
    if (Operand o = operand_of(token, e.constant, e.name, e.multi); o != kNone) {
      e.kind = o == kConstant ? Expr::kConstant : Expr::kVariable;
      return e;
    }
    fail(token, "a constant, a variable or \"(\" as an argument");
  }

  // Arguments up to the closing ")" (not consumed) or up to the word `until`. The keywords of
  // if and while are not constants where they cannot stand: a second else, say, is bad source.
  std::vector<Expr> arguments(const std::string& what, std::initializer_list<const char*> keywords,
                              const char* until = nullptr) {
    std::vector<Expr> args;
    while (!peek_is(io::kTokRightParen) && !(until != nullptr && peek_word(until))) {
      bool misplaced = peek_is(io::kTokStop);
      // The keywords are looked for at this level only. A nested call reads its own arguments with
      // its own list, so (if ?x then (f else)) passes the word else to f. A quoted "else" is a
      // string and does not match.
      for (const char* keyword : keywords) misplaced = misplaced || peek_word(keyword);
      if (misplaced) fail(reader_.peek(), "\")\" to close " + what);
      args.push_back(parse_argument());
    }
    return args;
  }

  // Wraps a run of actions in one call, so that if and while have a fixed number of arguments
  // however many actions they hold. An empty run gives a progn without arguments.
  Expr progn(int line, std::vector<Expr> actions) {
    Expr p;
    p.kind = Expr::kCall;
    p.name = "progn";
    p.line = line;
    p.args = std::move(actions);
    return p;
  }

  // The "(" has been read.
  Expr parse_call(int line) {
    // Counts this call for as long as it is being read. The destructor undoes the count on every
    // return below and when an error is thrown. 256 nested calls pass and the 257th fails, which
    // also bounds the parser's own recursion.
    struct Depth {
      int& depth;
      explicit Depth(int& d) : depth(++d) {}
      ~Depth() { --depth; }
    } depth(depth_);
    if (depth_ > kMaxNesting) {
      fail_at(line, "expressions may be nested at most " + std::to_string(kMaxNesting) + " deep");
    }
    SourceToken name = reader_.next();
    if (name.kind != io::kTokWord) fail(name, "a function name after \"(\"");
    Expr call;
    call.kind = Expr::kCall;
    call.name = name.text;
    call.line = name.line;
    // Becomes a call with two arguments, or three with an else: (if ?x then (a) (b) else (c))
    // gives ?x, progn of a and b, and progn of c. The condition is a single argument and "then" is
    // required.
    if (name.text == "if") {
      call.args.push_back(parse_argument());
      SourceToken then = reader_.next();
      if (then.kind != io::kTokWord || then.text != "then") fail(then, "then after the condition");
      call.args.push_back(progn(then.line, arguments("the if", {"then"}, "else")));
      if (peek_word("else")) {
        SourceToken else_word = reader_.next();
        call.args.push_back(progn(else_word.line, arguments("the if", {"then", "else"})));
      }
      // Takes the closing parenthesis: the then part stops only at it or at "else", and the else
      // part only at it.
      reader_.next();
      return call;
    }
    if (name.text == "while") {
      // Always two arguments, the condition and a progn of the body. The word do may be left out,
      // but a further do among the actions is an error.
      call.args.push_back(parse_argument());
      if (peek_word("do")) reader_.next();
      call.args.push_back(progn(name.line, arguments("the while", {"do"})));
      reader_.next();
      return call;
    }
    if (name.text == "bind") {
      SourceToken variable = reader_.next();
      if (variable.kind != io::kTokVariable && variable.kind != io::kTokMultiVariable) {
        fail(variable, "a variable after bind");
      }
      Expr v;
      v.kind = Expr::kVariable;
      v.name = variable.text;
      v.line = variable.line;
      call.args.push_back(std::move(v));
      call.args.push_back(parse_argument());
      expect(io::kTokRightParen, "\")\" after the value of bind");
      return call;
    }
    // The fields of the fact become the arguments of assert directly, with no call for the inner
    // parentheses: (assert (a 1)) has the arguments a and 1. Unlike at the top level, a second
    // fact is an error here, since one call is all that can be returned.
    if (name.text == "assert") {
      expect(io::kTokLeftParen, "\"(\" to begin the asserted fact");
      call.args = arguments("the asserted fact", {});
      SourceToken close = reader_.next();
      if (call.args.empty()) fail_at(close.line, "expected at least one field in the fact");
      expect(io::kTokRightParen, "\")\" after the fact (assert takes one fact)");
      return call;
    }
    call.args = arguments("the call of " + name.text, {});
    reader_.next();
    return call;
  }

  SourceReader reader_;
  int depth_ = 0;  // calls being read, the outermost included
};

}  // namespace

// Gives all the forms or an error with no forms, so a caller never acts on the first half of a bad
// input. `first_line` is the number given to the first line of `text`, for input that is a piece
// of something longer.
TopLevelParse parse_top_level(const std::string& file, const std::string& text, int first_line) {
  TopLevelParse result;
  try {
    Parser parser(file, text, first_line);
    result.forms = parser.parse_forms();
  } catch (ParseFailure& failure) {
    result.forms.clear();
    result.error = std::move(failure.error);
  }
  return result;
}

ParseResult parse_source(const std::string& file, const std::string& text) {
  ParseResult result;
  try {
    Parser parser(file, text);
    result.unit = parser.parse();
  } catch (ParseFailure& failure) {
    // The unit is assigned only when parse returns, so after an error it is still empty.
    result.error = std::move(failure.error);
  }
  return result;
}

}  // namespace dorva::language
