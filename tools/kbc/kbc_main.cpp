// dorva-kbc: the rule-base compiler and headless runner.
//
//   dorva-kbc compile -o OUT [--function NAME] FILE...   C++ source of the built structures
//   dorva-kbc run FILE...                                 build in memory, install, reset, run
//   dorva-kbc dump FILE...                                the built network as text
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/command_options.h"
#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/text/router.h"
#include "io/atomic_file.h"
#include "language/network_builder.h"
#include "language/runner.h"
#include "tools/kbc/code_generator.h"
#include "tools/kbc/network_dump.h"

namespace {

using dorva::core::is_option;
using dorva::core::usage_error;
using dorva::language::BuildResult;

constexpr dorva::core::ProgramUsage kUsage = {
    "dorva-kbc",
    "usage: dorva-kbc compile -o OUT [--function NAME] FILE...\n"
    "       dorva-kbc run FILE...\n"
    "       dorva-kbc dump FILE...\n"
    "       dorva-kbc --help | --version\n",
    "Builds rule files of the DORVA rule language into the engine's structures: as C++ source\n"
    "for a program, or in memory to run them without the tutor's screen. Files are read in the\n"
    "order given, and order is behaviour.\n"
    "\n"
    "  compile          write C++ source defining the built knowledge base to OUT\n"
    "  --function NAME  the name of that function (default tutor_knowledge_base)\n"
    "  run              build, reset and run; \"t\", \"stdout\" and \"werror\" print to\n"
    "                   standard output, \"stdin\" reads standard input\n"
    "  dump             print the built network as text\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 bad source or an output that cannot be written; 2 a misused\n"
    "command line; run ends with the engine's own codes (1 out of memory, 2 a token too long,\n"
    "4 a missing function, 5 an internal error).\n",
};

bool is_identifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

int cannot_write(const std::string& out, int error) {
  std::fprintf(stderr, "dorva-kbc: cannot write %s (%s)\n", out.c_str(),
               dorva::core::file_failure_reason(error));
  return 1;
}

BuildResult build(const std::vector<std::string>& files) {
  BuildResult built = dorva::language::compile_files(files);
  if (built.error) std::fprintf(stderr, "%s\n", built.error->message.c_str());
  return built;
}

int compile(const std::vector<std::string>& args) {
  std::string out;
  std::string function = "tutor_knowledge_base";
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--function") {
      if (i + 1 == args.size())
        return usage_error(kUsage, "option '" + args[i] + "' needs a value");
      (args[i] == "-o" ? out : function) = args[i + 1];
      ++i;
    } else if (is_option(args[i])) {
      return dorva::core::unknown_option(kUsage, args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (out.empty()) return usage_error(kUsage, "compile needs -o OUT");
  if (!is_identifier(function)) {
    std::fprintf(stderr, "dorva-kbc: --function needs a C++ identifier, not %s\n",
                 function.c_str());
    return 1;
  }
  // Gone before the build starts: an over-long token ends the program from inside the scanner.
  // (unlink: a directory given as the output is no file to remove.)
  // Only a regular file: a device given as the output (/dev/full, /dev/null) is written, never
  // removed, and a link is refused by the writer below.
  if (struct stat info {}; ::lstat(out.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    ::unlink(out.c_str());
  }
  dorva::language::BuildResult built = build(files);
  if (built.error) return 1;
  dorva::tools::GeneratedSource source = dorva::tools::generate_source(built.kb->roots(), function);
  if (source.error) {
    std::fprintf(stderr, "dorva-kbc: %s\n", source.error->message.c_str());
    return 1;
  }
  // Written beside the target and renamed over it when complete (io/atomic_file.h), so an
  // interrupted build never sees half a file and a failed write leaves none.
  std::FILE* file = dorva::io::open_replacing(out.c_str());
  if (file == nullptr) return cannot_write(out, errno);
  const bool written =
      std::fwrite(source.text.data(), 1, source.text.size(), file) == source.text.size();
  const int write_error = written ? 0 : errno;
  if (std::fclose(file) != 0 || !written)
    return cannot_write(out, write_error ? write_error : errno);
  return 0;
}

}  // namespace

int run_command(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  for (const std::string& arg : all) {
    if (auto status = dorva::core::answer_standard_option(kUsage, arg)) return *status;
  }
  if (all.empty()) return usage_error(kUsage, "no command given");
  const std::string& command = all.front();
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (command != "compile" && command != "run" && command != "dump") {
    if (is_option(command)) return dorva::core::unknown_option(kUsage, command);
    return usage_error(kUsage, "unknown command '" + command + "'");
  }
  if (command != "compile") {
    for (const std::string& arg : args) {
      if (is_option(arg)) return dorva::core::unknown_option(kUsage, arg);
    }
    if (args.empty()) return usage_error(kUsage, command + " needs at least one rule file");
  }
  // Scanner messages (an over-long token) go to "werror", which needs the standard routers.
  dorva::language::start_engine();
  if (command == "compile") return compile(args);
  dorva::language::BuildResult built = build(args);
  if (built.error) return 1;
  if (command == "dump") {
    const std::string dump = dorva::tools::dump_knowledge_base(built.kb->roots());
    if (std::fwrite(dump.data(), 1, dump.size(), stdout) != dump.size() ||
        std::fflush(stdout) != 0) {
      return cannot_write("the standard output", errno);
    }
    return 0;
  }
  // The installed structures live for the whole run, and so past the end of main.
  static dorva::language::CompiledKnowledgeBase* installed = built.kb.release();
  // The sources and their parse are gone: what the C library kept of them goes back to the
  // system before the run needs its memory.
  malloc_trim(0);
  return dorva::language::run_knowledge_base(installed->roots());
}

int main(int argc, char** argv) {
  dorva::core::install_out_of_memory_handler();
  // A write beyond a file size limit fails like a full disk, and is reported as such.
  std::signal(SIGXFSZ, SIG_IGN);
  return dorva::core::close_standard_output("dorva-kbc", run_command(argc, argv));
}
