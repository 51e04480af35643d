// load-facts on any file, and save-facts of what it loaded: saving, loading that and saving
// again gives the same file (the saved form reads back as the same facts, numbers included).
#include <string>

#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"
#include "fuzz/fuzz_support.h"
#include "io/fact_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dorva;
  if (!fuzz::tokens_fit(data, size)) return 0;
  fuzz::quiet_engine();
  const std::string input = fuzz::write_scratch_file("input.dat", data, size);
  const std::string first = fuzz::scratch_directory() + "/first.dat";
  const std::string second = fuzz::scratch_directory() + "/second.dat";

  inference::remove_all_facts();
  io::load_facts(input.c_str());
  io::save_facts(first.c_str());
  inference::remove_all_facts();
  io::load_facts(first.c_str());
  io::save_facts(second.c_str());
  const std::string saved = fuzz::file_contents(first);
  if (saved != fuzz::file_contents(second))
    fuzz::property_failed("save, load, save is no fixpoint", saved);

  inference::remove_all_facts();
  core::remove_ephemeral_symbols();
  return 0;
}
