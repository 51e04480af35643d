// The engine's interactive commands, present only as names.
//
// The system has no command loop and no rule parser; the commands are registered so that rule
// actions mentioning them stay valid. Each evaluates none of its arguments, changes nothing and
// returns nothing (the evaluator makes that the no-value result). In consequence no watch flag,
// cross-reference trace, dribble file or batch file is ever switched on.
#pragma once

namespace dorva::library {

void reset_command();
void clear_command();
void run_command();
void exit_command();
void conserve();
void dorva_rel();
void dorva_options();
void batch_on();
void trace_on();
void trace_off();
void mvtk_trace_on();
void mvtk_trace_off();
void save_command();
void load_command();
void watch_command();
void unwatch_command();
void facts_command();
void rule_display();
void agenda_command();
void pprule_command();
void excise_command();
void show_pn();
void part_match();
void rules_to_c_code();
void undeffacts_command();
void list_dfct_command();
void ppdef_command();

}  // namespace dorva::library
