// The reference for the join workload: what a hand-written program does with the same file, the
// physical floor that `make bench-peer` holds the engine to. It is not linked with the engine.
//
//   join_reference FILE
//
// FILE is a join workload as `dorva-kbc run` reads it: the rule (a ?x) (b ?x) => (assert (c ?x))
// and one deffacts of (a i) and (b i) facts. A minimal reader skips to the deffacts and takes each
// "(word number)"; every fact gets a record of its own; the a facts are indexed by value in a
// std::unordered_multimap and each b fact looks its matches up there, each match making a c
// record, as the rule asserts one. The last line printed is
// "RESULT <in-memory milliseconds> <matches> <peak resident KB>": the in-memory time covers
// making the records, the index and the join, not reading the file (as the engine's time covers
// reset and run, not compiling); the whole process is timed from outside.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Fact {
  std::string relation;
  double value;
};

struct Parsed {
  std::string relation;
  double value;
};

std::string read_file(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "join_reference: cannot open %s\n", path);
    std::exit(1);
  }
  std::string text;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The "(word number)" facts after "(deffacts".
std::vector<Parsed> read_facts(const std::string& text) {
  std::vector<Parsed> facts;
  std::size_t at = text.find("(deffacts");
  if (at == std::string::npos) return facts;
  const char* p = text.c_str() + at + 9;
  for (;;) {
    while (*p != '\0' && *p != '(' && *p != ')') ++p;
    if (*p != '(') break;  // the deffacts' closing parenthesis, or the end
    ++p;
    const char* word = p;
    while (*p != ' ' && *p != ')' && *p != '\0') ++p;
    Parsed fact{std::string(word, p), 0.0};
    char* end = nullptr;
    fact.value = std::strtod(p, &end);
    p = end;
    while (*p != ')' && *p != '\0') ++p;
    if (*p == ')') ++p;
    facts.push_back(std::move(fact));
  }
  return facts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: join_reference FILE\n", stderr);
    return 1;
  }
  const std::vector<Parsed> parsed = read_facts(read_file(argv[1]));

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Fact>> facts;
  facts.reserve(parsed.size());
  for (const Parsed& p : parsed) facts.push_back(std::make_unique<Fact>(Fact{p.relation, p.value}));
  std::unordered_multimap<double, const Fact*> a_by_value;
  std::vector<std::unique_ptr<Fact>> joined;
  for (const auto& fact : facts) {
    if (fact->relation == "a") {
      a_by_value.emplace(fact->value, fact.get());
    } else if (fact->relation == "b") {
      auto [first, last] = a_by_value.equal_range(fact->value);
      for (auto it = first; it != last; ++it) {
        joined.push_back(std::make_unique<Fact>(Fact{"c", it->second->value}));
      }
    }
  }
  const auto stop = std::chrono::steady_clock::now();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("RESULT %.3f %zu %ld\n", std::chrono::duration<double, std::milli>(stop - start).count(),
              joined.size(), usage.ru_maxrss);
  return 0;
}
