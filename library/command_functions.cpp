#include "library/command_functions.h"

namespace dorva::library {

// Start-up already performs the one reset and the one run; the program ends when that run ends.
void reset_command() {}
void clear_command() {}
void run_command() {}
void exit_command() {}
void conserve() {}
void dorva_rel() {}
void dorva_options() {}
void batch_on() {}
void trace_on() {}
void trace_off() {}
void mvtk_trace_on() {}
void mvtk_trace_off() {}
void save_command() {}
void load_command() {}
void watch_command() {}
void unwatch_command() {}
void facts_command() {}
void rule_display() {}
void agenda_command() {}
void pprule_command() {}
void excise_command() {}
void show_pn() {}
void part_match() {}
void rules_to_c_code() {}
void undeffacts_command() {}
void list_dfct_command() {}
void ppdef_command() {}

}  // namespace dorva::library
