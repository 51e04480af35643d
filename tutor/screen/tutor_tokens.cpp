/*
 * Turns token events from the two tutor windows into facts the rules can match. One shared
 * TokenInput calls back into one host object, which reads characters through the window reader,
 * erases through the window records and canvases, and asserts or retracts response facts. Both
 * objects are built on first use and shared by the session, the router and the readers.
 */
#include "tutor/screen/tutor_tokens.h"

#include <cstdint>
#include <string>

#include "engine/core/fact.h"
#include "engine/inference/fact_list.h"
#include "tutor/screen/terminal.h"
#include "tutor/screen/tutor_windows.h"
#include "tutor/screen/window_reader.h"

namespace dorva::screen {

namespace {

// Window 0 gives system-response; any other number gives user-response.
const char* response_relation(int window) {
  return window == 0 ? "system-response" : "user-response";
}

class FactTokenHost final : public TokenHost {
 public:
  // Passing the token input along lets the reader refuse printable keys while the token buffer is
  // full.
  int read_char(int window) override { return window_getc(window, &token_input()); }
  BufferPosition last_position(int window) override {
    WindowRecord* r = window_record(window);
    return r ? r->last_position() : BufferPosition{};
  }
  // Without a record, or for the user window in single mode, nothing is erased and a blank is
  // returned.
  int erase_back_to(int window, int line, int column) override {
    WindowRecord* r = window_record(window);
    if (!r || window_absent(window)) return ' ';
    return r->erase_back_to(line, column, window_canvas(window));
  }
  void beep() override { beep_terminal(); }
  FactHandle assert_token_fact(int window, int level, int number, std::string_view text) override {
    core::Fact* f = inference::create_fact(4);
    core::set_fact_field(f, 1, core::kWord, response_relation(window), 0);
    core::set_fact_field(f, 2, core::kNumber, nullptr, level);
    core::set_fact_field(f, 3, core::kNumber, nullptr, number);
    // A string_view need not end in a NUL, so a std::string copy supplies the terminated text.
    core::set_fact_field(f, 4, core::kString, std::string(text).c_str(), 0);
    core::Fact* asserted = inference::assert_fact(f);
    // The handle is the fact's id, not its address: the rules may retract a response fact
    // themselves, and its record is then reused by later facts.
    if (asserted == nullptr) return nullptr;
    // Adding 1 keeps id 0 apart from the null returned above: id 0 becomes handle 1, and
    // retract_fact subtracts the 1 again.
    return reinterpret_cast<FactHandle>(static_cast<std::intptr_t>(asserted->id) + 1);
  }
  void assert_remove_fact(int window, int level, int number, std::string_view text) override {
    core::Fact* f = inference::create_fact(5);
    core::set_fact_field(f, 1, core::kWord, response_relation(window), 0);
    core::set_fact_field(f, 2, core::kWord, "remove", 0);
    core::set_fact_field(f, 3, core::kNumber, nullptr, level);
    core::set_fact_field(f, 4, core::kNumber, nullptr, number);
    core::set_fact_field(f, 5, core::kString, std::string(text).c_str(), 0);
    inference::assert_fact(f);
  }
  void assert_help_request(int window) override {
    core::Fact* f = inference::create_fact(2);
    core::set_fact_field(f, 1, core::kWord, response_relation(window), 0);
    core::set_fact_field(f, 2, core::kWord, "help-request", 0);
    inference::assert_fact(f);
  }
  // Looks the fact up by id, so one the rules have already retracted is simply not found and
  // nothing happens.
  void retract_fact(FactHandle fact) override {
    const auto id = static_cast<long>(reinterpret_cast<std::intptr_t>(fact) - 1);
    if (core::Fact* live = inference::find_fact_by_id(id)) inference::retract_fact(live);
  }
};

FactTokenHost& token_host() {
  static FactTokenHost host;
  return host;
}

}  // namespace

// The host is constructed first, as the constructor's argument, and therefore outlives the input
// that refers to it.
TokenInput& token_input() {
  static TokenInput input(token_host());
  return input;
}

void assert_help_request_fact(int window) { token_host().assert_help_request(window); }

void abandon_token(int n) {
  if (token_input().token_in_progress(n)) token_input().stop_token_in_progress(n);
}

}  // namespace dorva::screen
