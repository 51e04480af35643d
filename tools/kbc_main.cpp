// dorva-kbc: the rule-base compiler and headless runner.
//
//   dorva-kbc compile -o OUT [--function NAME] FILE...   C++ source of the built structures
//   dorva-kbc run FILE...                                 build in memory, install, reset, run
//   dorva-kbc dump FILE...                                the built network as text
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/text/router.h"
#include "tools/code_generator.h"
#include "tools/network_builder.h"
#include "tools/network_dump.h"
#include "tools/runner.h"

namespace {

using dorva::tools::BuildResult;

int usage() {
  std::fputs(
      "usage: dorva-kbc compile -o OUT [--function NAME] FILE...\n"
      "       dorva-kbc run FILE...\n"
      "       dorva-kbc dump FILE...\n",
      stderr);
  return 1;
}

bool is_identifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

BuildResult build(const std::vector<std::string>& files) {
  BuildResult built = dorva::tools::compile_files(files);
  if (built.error) std::fprintf(stderr, "%s\n", built.error->message.c_str());
  return built;
}

int compile(const std::vector<std::string>& args) {
  std::string out;
  std::string function = "tutor_knowledge_base";
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--function" && i + 1 < args.size()) {
      function = args[++i];
    } else {
      files.push_back(args[i]);
    }
  }
  if (out.empty()) return usage();
  if (!is_identifier(function)) {
    std::fprintf(stderr, "dorva-kbc: --function needs a C++ identifier, not %s\n",
                 function.c_str());
    return 1;
  }
  // Gone before the build starts: an over-long token ends the program from inside the scanner.
  std::remove(out.c_str());
  BuildResult built = build(files);
  if (built.error) return 1;
  dorva::tools::GeneratedSource source = dorva::tools::generate_source(built.kb->roots(), function);
  if (source.error) {
    std::fprintf(stderr, "dorva-kbc: %s\n", source.error->message.c_str());
    std::remove(out.c_str());
    return 1;
  }
  // Written beside the target and renamed, so an interrupted build never sees half a file.
  const std::string partial = out + ".partial";
  std::ofstream file(partial, std::ios::binary | std::ios::trunc);
  file << source.text;
  file.close();
  if (!file || std::rename(partial.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "dorva-kbc: cannot write %s\n", out.c_str());
    std::remove(partial.c_str());
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  // Scanner messages (an over-long token) go to "werror", which needs the standard routers.
  dorva::tools::start_engine();
  if (command == "compile") return compile(args);
  if (command == "run" || command == "dump") {
    if (args.empty()) return usage();
    BuildResult built = build(args);
    if (built.error) return 1;
    if (command == "dump") {
      std::fputs(dorva::tools::dump_knowledge_base(built.kb->roots()).c_str(), stdout);
      return 0;
    }
    // The installed structures live for the whole run, and so past the end of main.
    static dorva::tools::CompiledKnowledgeBase* installed = built.kb.release();
    return dorva::tools::run_knowledge_base(installed->roots());
  }
  return usage();
}
