/*
 * Turns engine events into lines of text and hands each to the `emit_` function. The event methods
 * of LineTrace pass through shared line builders, which differ only in the arrow, and these use
 * the two free text functions for facts and matches. The selection is read at each event, so a
 * change takes effect from the next one.
 */
#include "engine/inference/trace.h"

#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/join_network.h"

namespace dorva::inference {

// Null from static initialization, so a hook that runs before any sink is installed finds none.
TraceSink* detail::g_trace_sink = nullptr;

void set_trace_sink(TraceSink* sink) { detail::g_trace_sink = sink; }

std::string fact_fields_text(const core::Fact& fact) {
  std::string text = "(";
  for (int i = 0; i < fact.field_count; ++i) {
    const core::FieldElement& field = fact.fields[i];
    if (i > 0) text += ' ';
    switch (field.type) {
      case core::kNumber:
        text += core::format_number(field.value.number);
        break;
      case core::kString:
        // The quotes keep the string "c" distinct from the word c.
        text += '"';
        text += core::symbol_text(field.value.symbol);
        text += '"';
        break;
      case core::kWord:
        text += core::symbol_text(field.value.symbol);
        break;
      default:
        text += "<value>";
        break;
    }
  }
  text += ')';
  return text;
}

std::string matched_facts_text(const PartialMatch& basis) {
  std::string text;
  for (int i = 0; i < basis.count; ++i) {
    const BindingElement& e = basis.elements[i];
    if (e.fact == nullptr || e.fact->id < 0) continue;
    // Tests the text rather than `i`, since leading elements may have been skipped: ids -1, 1, 3
    // give "f-1,f-3", with no comma in front.
    if (!text.empty()) text += ',';
    text += "f-" + std::to_string(e.fact->id);
  }
  return text;
}

void LineTrace::fact_line(const char* arrow, const core::Fact& fact) {
  // Returns before any text is built, so deselected events cost little.
  if (!selection_.facts) return;
  emit_(std::string(arrow) + " f-" + std::to_string(fact.id) + " " + fact_fields_text(fact) +
        "\n");
}

void LineTrace::activation_line(const char* arrow, const Activation& activation) {
  if (!selection_.activations) return;
  emit_(std::string(arrow) + " Activation " + std::to_string(activation.salience) + " " +
        activation.rule_name + ": " + matched_facts_text(*activation.basis) + "\n");
}

void LineTrace::fact_asserted(const core::Fact& fact) { fact_line("==>", fact); }
void LineTrace::fact_retracted(const core::Fact& fact) { fact_line("<==", fact); }
void LineTrace::activation_added(const Activation& activation) {
  activation_line("==>", activation);
}
void LineTrace::activation_removed(const Activation& activation) {
  activation_line("<==", activation);
}
void LineTrace::rule_fired(const Activation& activation, long count) {
  // `count` comes from the caller, so firings not shown still advance it: selecting rules after
  // three firings starts at FIRE 4.
  if (!selection_.rules) return;
  emit_("FIRE " + std::to_string(count) + " " + activation.rule_name + ": " +
        matched_facts_text(*activation.basis) + "\n");
}

}  // namespace dorva::inference
