// Tracing: what the engine does, told to one observer as it happens.
//
// An installed sink hears of every fact asserted or retracted, every activation added to or
// removed from the agenda, and every rule fired, at the moment it happens and in the engine's own
// order (an assert is told before the activations it causes, a retract before the activations it
// takes away, a firing before its actions run). With no sink the hooks cost one test of a null
// pointer. A sink observes only: it must not assert, retract, run or change the agenda from
// inside a call, and the records it is given are valid only during the call.
//
// What counts:
// - fact_asserted: a fact entered the fact list (duplicates are not told; they never enter);
// - fact_retracted: a fact left it, by retract or by reset emptying working memory;
// - activation_added: a rule's conditions became satisfied, including by a rule defined while
//   facts exist (its priming) and by a negation released;
// - activation_removed: an activation went without firing (its facts retracted, a negation
//   blocked, reset or undefrule emptying the agenda); firing is not removal;
// - rule_fired: an activation was taken off the agenda to run; its basis holds the facts.
//
// LineTrace is the standard text form, one line per event, the same wherever it is shown:
//   ==> f-3 (a b "c" 1.5)        a fact asserted
//   <== f-3 (a b "c" 1.5)        a fact retracted
//   ==> Activation 10 RULE-NAME: f-1,f-3     an activation added (salience, rule, facts)
//   <== Activation 10 RULE-NAME: f-1,f-3     an activation removed
//   FIRE 4 RULE-NAME: f-1,f-3    the 4th rule fired in this run, and the facts it matched
// Facts are listed in pattern order; negated patterns match no fact and show none.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/fact.h"

namespace dorva::inference {

struct Activation;
struct PartialMatch;

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void fact_asserted(const core::Fact& /*fact*/) {}
  virtual void fact_retracted(const core::Fact& /*fact*/) {}
  virtual void activation_added(const Activation& /*activation*/) {}
  virtual void activation_removed(const Activation& /*activation*/) {}
  // `count`: the firing's number within the current run_rules call, from 1.
  virtual void rule_fired(const Activation& /*activation*/, long /*count*/) {}
};

// Installs the sink (null: none). The caller keeps it alive while it is installed.
void set_trace_sink(TraceSink* sink);
namespace detail {
extern TraceSink* g_trace_sink;  // set_trace_sink's; read on every activation, so inline
}
inline TraceSink* trace_sink() { return detail::g_trace_sink; }

// The standard texts. A fact's fields as source: (a b "c" 1.5). The facts of a partial match:
// "f-1,f-3" (not-markers left out; empty when there are none).
std::string fact_fields_text(const core::Fact& fact);
std::string matched_facts_text(const PartialMatch& basis);

// What a LineTrace shows.
struct TraceSelection {
  bool facts = false;
  bool rules = false;
  bool activations = false;
};

// The standard sink: one line (with its line feed) per selected event, handed to `emit`.
class LineTrace : public TraceSink {
 public:
  using Emit = std::function<void(std::string_view line)>;
  explicit LineTrace(Emit emit) : emit_(std::move(emit)) {}

  TraceSelection& selection() { return selection_; }
  const TraceSelection& selection() const { return selection_; }
  bool any() const { return selection_.facts || selection_.rules || selection_.activations; }

  void fact_asserted(const core::Fact& fact) override;
  void fact_retracted(const core::Fact& fact) override;
  void activation_added(const Activation& activation) override;
  void activation_removed(const Activation& activation) override;
  void rule_fired(const Activation& activation, long count) override;

 private:
  void fact_line(const char* arrow, const core::Fact& fact);
  void activation_line(const char* arrow, const Activation& activation);

  Emit emit_;
  TraceSelection selection_;
};

}  // namespace dorva::inference
