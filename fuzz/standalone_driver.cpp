// main for the fuzz targets in a build without libFuzzer: every input of the corpus once, then
// mutations of them for a set time, each through LLVMFuzzerTestOneInput.
//
//   TARGET [-seconds=N] [-seed=N] FILE-OR-DIRECTORY...
//
// The mutations are libFuzzer's simplest (bytes flipped, set, inserted, deleted, a stretch
// copied, two inputs spliced) without its coverage guidance: enough for `make test` to find a
// loader that regressed on its corpus's neighbours, while `make fuzz` does the real search.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Reads the whole corpus into memory, runs each input once, then runs mutated copies until the
// deadline. The global `current` points at the input being run; the exit and signal handlers read
// it, so they are installed before the first run. The mutations follow from the seed and the
// corpus order alone, while the clock decides how many of them are run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The input under test, written out when the target crashes or ends the process, so that the
// find can be replayed: TARGET FILE.
const std::vector<uint8_t>* current = nullptr;
char crash_file[4096];

// Uses open, write and close rather than stdio because it also runs inside a signal handler. A
// null `current` means that no input was running, so a normal end writes nothing.
void save_current() {
  if (current == nullptr) return;
  const int fd = ::open(crash_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, current->data(), current->size());
  ::close(fd);
  static const char note[] = "the input is kept in the file named after the program + .crash\n";
  (void)!::write(STDERR_FILENO, note, sizeof note - 1);
}

// Restoring the default action before raising again lets the process still end by the original
// signal, so whoever started it sees a crash.
void on_signal(int sig) {
  save_current();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// `current` is set only during the call: an exit inside the target reaches save_current with it
// set, while a return from main finds it null.
int run_one(const std::vector<uint8_t>& input) {
  current = &input;
  LLVMFuzzerTestOneInput(input.data(), input.size());
  current = nullptr;
  return 0;
}
using Input = std::vector<uint8_t>;

constexpr std::size_t kMaxInput = 8192;
constexpr uint8_t kInteresting[] = {'(', ')', '"', '\\', ' ', '\n', ';', '?',  '$',  '~', '|', '&',
                                    '-', '.', 'e', '0',  '9', 0,    3,   0xFF, 0x80, '=', 'E'};

// A xorshift generator. A state of zero would stay zero for ever, so the seed must not be zero.
struct Random {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

Input read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void collect(const fs::path& path, std::vector<Input>* corpus) {
  if (fs::is_directory(path)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the corpus indices, and with them
    // a seed's mutations, the same from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) corpus->push_back(read_file(f));
  } else if (fs::is_regular_file(path)) {
    corpus->push_back(read_file(path));
  } else {
    std::fprintf(stderr, "no such corpus: %s\n", path.c_str());
    std::exit(2);
  }
}

// Makes one to four random edits to a copy of one input. The corpus must not be empty, since an
// entry is picked by index.
Input mutate(const std::vector<Input>& corpus, Random& random) {
  Input input = corpus[random.below(corpus.size())];
  const std::size_t steps = 1 + random.below(4);
  for (std::size_t s = 0; s < steps; ++s) {
    // Runs from 0 to the size inclusive, so an insertion can also append. Drawn afresh in each
    // step because the size changes.
    const std::size_t at = random.below(input.size() + 1);
    switch (random.below(6)) {
      case 0:
        if (!input.empty()) input[random.below(input.size())] ^= uint8_t(1u << random.below(8));
        break;
      case 1:
        if (!input.empty()) {
          input[random.below(input.size())] = kInteresting[random.below(sizeof kInteresting)];
        }
        break;
      case 2:
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                     kInteresting[random.below(sizeof kInteresting)]);
        break;
      case 3:
        if (!input.empty()) {
          const std::size_t from = random.below(input.size());
          // Stays within the input: with 10 bytes and from = 7, the length is 1 to 3.
          const std::size_t length =
              1 + random.below(std::min<std::size_t>(16, input.size() - from));
          input.erase(input.begin() + static_cast<std::ptrdiff_t>(from),
                      input.begin() + static_cast<std::ptrdiff_t>(from + length));
        }
        break;
      case 4:
        if (!input.empty()) {
          const std::size_t from = random.below(input.size());
          const std::size_t length =
              1 + random.below(std::min<std::size_t>(64, input.size() - from));
          // Copied out first, since a vector must not insert a range of its own elements.
          const Input piece(input.begin() + static_cast<std::ptrdiff_t>(from),
                            input.begin() + static_cast<std::ptrdiff_t>(from + length));
          input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
        }
        break;
      default: {
        const Input& other = corpus[random.below(corpus.size())];
        const std::size_t from = random.below(other.size() + 1);
        // Keeps the first `at` bytes and adds a tail of the other input, which may be empty.
        input.resize(at);
        input.insert(input.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
    }
  }
  if (input.size() > kMaxInput) input.resize(kMaxInput);
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  std::vector<Input> corpus;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("-seconds=")) {
      seconds = std::atof(argv[i] + 9);
    } else if (arg.starts_with("-seed=")) {
      // Setting the lowest bit keeps the state from being zero; seeds 4 and 5 therefore give the
      // same run.
      seed = std::strtoull(argv[i] + 6, nullptr, 10) | 1;
    } else {
      collect(argv[i], &corpus);
    }
  }
  // One empty input stands in for a missing corpus, so mutate has an entry to pick.
  if (corpus.empty()) corpus.emplace_back();
  std::snprintf(crash_file, sizeof crash_file, "%s.crash", argv[0]);
  std::atexit(save_current);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, on_signal);
  for (const Input& input : corpus) run_one(input);
  long runs = 0;
  Random random{seed};
  const auto start = std::chrono::steady_clock::now();
  // Without -seconds the deadline equals the start, so only the corpus is run.
  const auto until = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    // The clock is read once per 16 runs, so a batch under way at the deadline is still completed.
    for (int i = 0; i < 16; ++i, ++runs) {
      run_one(mutate(corpus, random));
    }
  }
  std::printf("%s: %zu corpus inputs, %ld mutations\n", argv[0], corpus.size(), runs);
  return 0;
}
