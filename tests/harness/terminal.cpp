// The libvterm + forkpty driver of the harness.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/harness/harness.h"

namespace dorva::harness {

namespace {

using Clock = std::chrono::steady_clock;

// Picks the sequence length from the size of the code point, then writes six bits per continuation
// byte. For U+2554 (╔) the three-byte branch gives 0xE2, 0x95, 0x94.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes UTF-8 leniently (a stray byte stands for itself).
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte says how many bytes follow. A continuation byte (0x80 to 0xBF) met out of
    // place gets 0 and so is kept as a character of its own.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (i + extra >= s.size()) extra = 0;  // truncated sequence
    // The mask strips the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. 0xE2 0x95 0x94 then builds up as 0x2, 0x95, 0x2554.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += 1 + extra;
  }
  return out;
}

// The Modifier bits have the same values as libvterm's (shift 1, alt 2, ctrl 4), so they pass
// through unchanged; the mask drops other bits. Changing either set means adding a translation
// here.
VTermModifier vterm_mods(unsigned modifiers) {
  return static_cast<VTermModifier>(modifiers & VTERM_ALL_MODS_MASK);
}

// Follows the DEC private modes and keypad mode in the program's output. The emulator applies
// them too but does not expose all of them, and these are the ones a test checks after exit.
class ModeTracker {
 public:
  // The parser state lives in the members, so a sequence split between two reads is still
  // recognised.
  void feed(std::string_view bytes) {
    for (char ch : bytes) step(static_cast<unsigned char>(ch));
  }
  Modes modes() const {
    Modes m;
    // Each number is remembered on its own: a mode set as 1049 is cleared only by a reset of 1049,
    // not of 47.
    m.alt_screen = on(47) || on(1047) || on(1049);
    m.cursor_keys_app = on(1);
    m.keypad_app = keypad_app_;
    m.mouse = on(9) || on(1000) || on(1002) || on(1003);
    m.mouse_sgr = on(1006);
    // The cursor is visible until told otherwise, so a mode 25 that was never mentioned counts as
    // on, the opposite of what on() returns for it.
    m.cursor_visible = !dec_.count(25) || dec_.at(25);
    return m;
  }

 private:
  enum class State { kGround, kEscape, kCsi };

  bool on(int mode) const {
    auto it = dec_.find(mode);
    return it != dec_.end() && it->second;
  }

  // Advances by one byte. "ESC [ ? 1000;1006 h" goes kGround, kEscape, kCsi, gathers "1000;1006"
  // in params_, and the final h applies both modes as set.
  void step(unsigned char c) {
    switch (state_) {
      case State::kGround:
        if (c == 0x1B) state_ = State::kEscape;
        break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
          params_.clear();
          private_ = false;
        } else {
          if (c == '=') keypad_app_ = true;
          if (c == '>') keypad_app_ = false;
          // An Escape right after an Escape starts a new sequence; any other byte ends this one.
          state_ = c == 0x1B ? State::kEscape : State::kGround;
        }
        break;
      case State::kCsi:
        // The marker counts only ahead of the parameters. Bytes from 0x20 to 0x3F that no branch
        // takes, such as '>' or a space, are skipped without leaving kCsi, so the sequence still
        // runs to its final byte.
        if (c == '?' && params_.empty()) {
          private_ = true;
        } else if ((c >= '0' && c <= '9') || c == ';' || c == ':') {
          params_ += static_cast<char>(c);
        } else if (c >= 0x40 && c <= 0x7E) {
          // Without the '?' marker, h and l set ANSI modes that share numbers with the DEC ones,
          // so those must not reach dec_.
          if (private_ && (c == 'h' || c == 'l')) apply(c == 'h');
          state_ = State::kGround;
        } else if (c == 0x1B) {
          state_ = State::kEscape;
        } else if (c < 0x20 || c > 0x3F) {
          state_ = State::kGround;  // not a sequence we follow
        }
        break;
    }
  }

  // Splits params_ at the semicolons and records every number; empty parameters are skipped. The
  // loop ends because start becomes size + 1 after the last piece, which also covers an empty
  // params_.
  void apply(bool set) {
    size_t start = 0;
    while (start <= params_.size()) {
      size_t end = params_.find(';', start);
      if (end == std::string::npos) end = params_.size();
      if (end > start) dec_[std::atoi(params_.substr(start, end - start).c_str())] = set;
      start = end + 1;
    }
  }

  State state_ = State::kGround;
  std::string params_;
  bool private_ = false;
  bool keypad_app_ = false;
  // Last state seen for each DEC private mode; a missing entry means that the program never
  // touched it.
  std::map<int, bool> dec_;
};

// ---- Is the program waiting for input? ------------------------------------------------------

std::string read_proc(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> proc_entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Why a sleeping thread sleeps, from its syscall file: "NR arg1 arg2 ...". Waiting for input
// (or for a child that does) is a read of the terminal, a poll or select without a short
// timeout, or a wait for a child.
enum class Sleep { kWaiting, kBusy, kUnknown };

Sleep sleep_of(const std::string& syscall_line) {
  std::istringstream in(syscall_line);
  std::string number;
  // Nothing to read: the thread has just ended (a child reaped meanwhile); look again.
  if (!(in >> number)) return Sleep::kBusy;
  if (number == "running") return Sleep::kBusy;
  long nr = 0;
  std::vector<unsigned long long> args;
  try {
    nr = std::stol(number);
    for (std::string a; args.size() < 6 && in >> a;) args.push_back(std::stoull(a, nullptr, 16));
  } catch (...) {
    return Sleep::kUnknown;
  }
#if defined(__x86_64__)
  constexpr long kRead = 0, kPoll = 7, kSelect = 23, kPause = 34, kWait4 = 61, kSigsuspend = 130,
                 kEpollWait = 232, kWaitid = 247, kPselect = 270, kPpoll = 271, kEpollPwait = 281;
  // Below this a poll is a pause before a timed step (curses' escape delay, a run's check).
  constexpr long long kShortMs = 100;
  switch (nr) {
    case kRead:
      return !args.empty() && args[0] == 0 ? Sleep::kWaiting : Sleep::kBusy;
    case kPoll: {
      if (args.size() < 3) return Sleep::kUnknown;
      const auto timeout = static_cast<long long>(static_cast<int>(args[2]));
      return timeout < 0 || timeout >= kShortMs ? Sleep::kWaiting : Sleep::kBusy;
    }
    case kSelect:
    case kPause:
    case kWait4:
    case kSigsuspend:
    case kEpollWait:
    case kWaitid:
    case kPselect:
    case kPpoll:
    case kEpollPwait:
      return Sleep::kWaiting;
    default:
      return Sleep::kBusy;
  }
#else
  (void)nr;
  return Sleep::kUnknown;
#endif
}

// How long keys written to the pseudo-terminal may take to reach the program's side.
constexpr std::chrono::milliseconds kKeysOnTheirWay(50);

// Every thread of the program's processes, each with its count of context switches: equal
// counts in two looks mean that no thread ran in between.
struct Snapshot {
  Sleep sleep = Sleep::kWaiting;
  std::vector<std::string> switches;
};

void look_at(pid_t pid, Snapshot& snap, int depth) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  const std::vector<std::string> tasks = proc_entries(dir);
  if (tasks.empty()) {  // gone between two looks
    snap.sleep = Sleep::kBusy;
    return;
  }
  for (const std::string& tid : tasks) {
    const std::string task = dir + tid;
    const std::string stat = read_proc(task + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) {
      snap.sleep = Sleep::kBusy;
      return;
    }
    if (stat[paren + 2] != 'S') {  // running, stopped, a zombie not yet reaped
      snap.sleep = Sleep::kBusy;
      return;
    }
    const Sleep sleep = sleep_of(read_proc(task + "/syscall"));
    if (sleep != Sleep::kWaiting) {
      snap.sleep = sleep;
      return;
    }
    const std::string status = read_proc(task + "/status");
    const size_t at = status.find("voluntary_ctxt_switches");
    snap.switches.push_back(tid + ":" + (at == std::string::npos ? "" : status.substr(at)));
    if (depth < 8) {
      std::istringstream children(read_proc(task + "/children"));
      for (pid_t child = 0; children >> child;) {
        look_at(child, snap, depth + 1);
        if (snap.sleep != Sleep::kWaiting) return;
      }
    }
  }
}

// The program's own look; unknown where /proc shows no system calls (or not this machine's).
Snapshot look_at(pid_t pid) {
  Snapshot snap;
  std::error_code ec;
  if (!std::filesystem::exists("/proc/" + std::to_string(pid) + "/syscall", ec)) {
    snap.sleep = Sleep::kUnknown;
    return snap;
  }
  look_at(pid, snap, 0);
  return snap;
}

}  // namespace

struct Terminal::Impl {
  std::string error;
  pid_t pid = -1;
  int master = -1;
  bool exited = false;
  int status = 0;
  bool eof = false;  // the slave side has been closed by everyone
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  ModeTracker tracker;
  std::string output;
  int bells = 0;
  bool feeding = false;  // inside vterm_input_write
  Clock::time_point last_input{};  // when keys were last written to the program

  ~Impl() {
    if (pid > 0 && !exited) {
      // The program leads its own session (forkpty): end its whole process group, so that
      // a shell or child it started does not outlive the test. Its pid is not reaped yet, so
      // the group id cannot belong to anyone else.
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    if (master >= 0) ::close(master);
    if (vt != nullptr) vterm_free(vt);
  }

  // libvterm hands over the bytes meant for the program here: encoded keys and mouse reports, and
  // also its answers to terminal queries. The answers arrive from within vterm_input_write, while
  // feeding is true.
  static void on_output(const char* s, size_t len, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->write_all(std::string_view(s, len));
  }
  static int on_bell(void* user) {
    ++static_cast<Impl*>(user)->bells;
    return 1;
  }

  // Writes everything, giving up after a few seconds if the program stops reading. While the
  // pseudo-terminal is full the program's output is pumped, so that a program blocked on its
  // own output cannot deadlock with the harness (not from inside the emulator's input call,
  // which must not be re-entered).
  void write_all(std::string_view bytes) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!bytes.empty() && master >= 0 && Clock::now() < deadline) {
      const ssize_t n = ::write(master, bytes.data(), bytes.size());
      if (n > 0) {
        last_input = Clock::now();
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{master, static_cast<short>(POLLOUT | (feeding ? 0 : POLLIN)), 0};
        if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN) != 0) read_once(0);
      } else {
        return;
      }
    }
  }

  // Reads once (waiting up to wait_ms for data); true when bytes were fed to the screen.
  bool read_once(int wait_ms) {
    if (master < 0 || eof) return false;
    pollfd p{master, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready <= 0) return false;
    return read_now();
  }

  // One read without polling first. A read that finds nothing makes the kernel deliver what
  // the program wrote and is still on its way through the pseudo-terminal; a poll does not.
  bool read_now() {
    if (master < 0 || eof) return false;
    char buffer[8192];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      const std::string_view chunk(buffer, static_cast<size_t>(n));
      output.append(chunk);
      tracker.feed(chunk);
      feeding = true;
      vterm_input_write(vt, buffer, static_cast<size_t>(n));
      feeding = false;
      vterm_screen_flush_damage(screen);
      return true;
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) eof = true;  // EIO: slave closed
    return false;
  }

  // Everything written so far, onto the screen (bounded, for a program that never stops).
  void drain() {
    for (int reads = 0; reads < 256 && read_now(); ++reads) {
    }
  }

  void reap() {
    // Once reaped, the pid may be given to another process, so exited stops further waits here and
    // signals elsewhere.
    if (pid > 0 && !exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
  }
};

Terminal::Terminal(Launch launch) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.cols);

  // The emulator is set up before anything can fail, so the screen methods also work, on a blank
  // screen, when the program did not start.
  m.vt = vterm_new(launch.rows, launch.cols);
  vterm_set_utf8(m.vt, 1);
  vterm_output_set_callback(m.vt, &Impl::on_output, &m);
  m.screen = vterm_obtain_screen(m.vt);
  // libvterm keeps the pointer to this table, not a copy, hence static. The slots are positional;
  // the fifth is the bell.
  static const VTermScreenCallbacks callbacks = {nullptr,        nullptr, nullptr, nullptr,
                                                 &Impl::on_bell, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(m.screen, &callbacks, &m);
  // Without this the screen layer keeps a single buffer, and leaving the alternate screen would
  // not bring the earlier contents back.
  vterm_screen_enable_altscreen(m.screen, 1);
  vterm_screen_reset(m.screen, 1);

  if (launch.argv.empty()) {
    m.error = "no program to run";
    return;
  }
  // Everything the child needs is prepared before the fork.
  std::vector<std::string> env_sets;
  std::vector<std::string> env_unsets = {"LINES", "COLUMNS"};
  if (launch.term.empty()) {
    env_unsets.push_back("TERM");
  } else {
    env_sets.push_back("TERM=" + launch.term);
  }
  if (!launch.locale.empty()) {
    env_sets.push_back("LANG=" + launch.locale);
    env_sets.push_back("LC_ALL=" + launch.locale);
  }
  // These come after TERM and the locale, so an entry in launch.env overrides them.
  for (const std::string& e : launch.env) {
    if (e.find('=') == std::string::npos) {
      env_unsets.push_back(e);
    } else {
      env_sets.push_back(e);
    }
  }
  // The pointers refer to the strings in launch, which outlives the fork; execvp needs the closing
  // null.
  std::vector<char*> args;
  for (std::string& a : launch.argv) args.push_back(a.data());
  args.push_back(nullptr);

  // The size is passed here so that the program finds it right from its first query.
  const pid_t pid = ::forkpty(&m.master, nullptr, nullptr, &size);
  if (pid < 0) {
    m.error = std::string("forkpty failed: ") + std::strerror(errno);
    m.master = -1;
    return;
  }
  if (pid == 0) {
    // Unsetting comes first, so NAME=VALUE wins over a bare NAME for the same variable. putenv
    // stores the pointers themselves, which is fine as env_sets lives until the exec.
    for (const std::string& name : env_unsets) ::unsetenv(name.c_str());
    for (std::string& e : env_sets) ::putenv(e.data());
    // _exit, unlike exit, skips the exit handlers and the stdio buffers that the child inherited
    // from the test.
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // Only the parent gets here. The master becomes non-blocking so that a full pseudo-terminal
  // gives write_all EAGAIN instead of hanging it.
  m.pid = pid;
  ::fcntl(m.master, F_SETFL, ::fcntl(m.master, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() = default;

bool Terminal::started() const { return impl_->pid > 0; }
const std::string& Terminal::error() const { return impl_->error; }
pid_t Terminal::pid() const { return impl_->pid; }

void Terminal::pump(milliseconds wait) {
  // Bounded, so that a program that never stops writing cannot hold the test here.
  int wait_ms = static_cast<int>(wait.count());
  for (int reads = 0; reads < 256 && impl_->read_once(wait_ms); ++reads) wait_ms = 0;
  // A poll does not see what is still on its way through the pseudo-terminal; the read that
  // finds nothing does. So all that the program wrote before this call is on the screen, even
  // when a test waits on something else it does (a file) and reads the screen after.
  impl_->drain();
  impl_->reap();
}

bool Terminal::settle(milliseconds quiet, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Silence is counted from the call itself, so a program that writes nothing settles after
  // `quiet`. A closed pseudo-terminal settles at once.
  auto last = Clock::now();
  while (Clock::now() < deadline) {
    if (impl_->read_once(5)) {
      last = Clock::now();
    } else if (Clock::now() - last >= quiet || impl_->eof) {
      impl_->reap();
      return true;
    }
  }
  impl_->reap();
  return false;
}

bool Terminal::wait_until(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  pump();
  for (;;) {
    if (condition()) {
      // What the program wrote before the condition came true is on the screen too.
      impl_->drain();
      return true;
    }
    if (Clock::now() >= deadline) return false;
    pump(milliseconds(10));
    if (impl_->eof) {  // nothing more will come
      pump();
      return condition();
    }
  }
}

bool Terminal::wait_for_text(std::string_view text, milliseconds timeout) {
  return wait_until(
      [&] {
        for (int r = 0; r < rows(); ++r) {
          // row_text drops trailing blanks, so a search text ending in a space matches only if
          // something follows it on the row.
          if (row_text(r).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool Terminal::wait_for_row_text(int row, std::string_view text, milliseconds timeout) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, timeout);
}

bool Terminal::wait_idle(milliseconds timeout) {
  Impl& m = *impl_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    m.reap();
    if (m.pid <= 0 || m.exited || m.eof) {
      m.drain();
      return true;
    }
    const Snapshot before = look_at(m.pid);
    if (before.sleep == Sleep::kUnknown) {
      // No word from /proc: a quiet period is the best sign left.
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      return left.count() > 0 && settle(milliseconds(150), left);
    }
    // Keys pass through the pseudo-terminal as the program's output does, a moment later than
    // they were written; a program still waiting so soon after them may not have them yet.
    const bool keys_settled = Clock::now() - m.last_input >= kKeysOnTheirWay;
    if (before.sleep == Sleep::kWaiting && keys_settled) {
      m.drain();
      const Snapshot after = look_at(m.pid);
      if (after.sleep == Sleep::kWaiting && after.switches == before.switches) return true;
    }
    if (Clock::now() >= deadline) return false;
    m.read_once(5);
  }
}

bool Terminal::wait_for_frame(std::string_view text, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  if (!wait_for_text(text, timeout)) return false;
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return wait_idle(std::max(left, milliseconds(0)));
}

void Terminal::send_bytes(std::string_view bytes) { impl_->write_all(bytes); }

void Terminal::type(std::string_view utf8) {
  for (char32_t c : decode_utf8(utf8)) vterm_keyboard_unichar(impl_->vt, c, VTERM_MOD_NONE);
}

void Terminal::key(Key k, unsigned modifiers) {
  // Indexed by the value of Key, so the order must match the enum; a key added there needs its
  // entry at the same position.
  static constexpr VTermKey kKeys[] = {
      VTERM_KEY_ENTER, VTERM_KEY_TAB,  VTERM_KEY_BACKSPACE, VTERM_KEY_ESCAPE,   VTERM_KEY_UP,
      VTERM_KEY_DOWN,  VTERM_KEY_LEFT, VTERM_KEY_RIGHT,     VTERM_KEY_INS,      VTERM_KEY_DEL,
      VTERM_KEY_HOME,  VTERM_KEY_END,  VTERM_KEY_PAGEUP,    VTERM_KEY_PAGEDOWN,
  };
  vterm_keyboard_key(impl_->vt, kKeys[static_cast<int>(k)], vterm_mods(modifiers));
}

void Terminal::escape(milliseconds pause) {
  key(Key::kEscape);
  const auto until = Clock::now() + pause;
  while (Clock::now() < until) pump(milliseconds(10));
}

void Terminal::alt(char32_t c) {
  std::string bytes = "\x1b";
  append_utf8(bytes, c);
  send_bytes(bytes);
}

void Terminal::ctrl(char c) {
  // Lower case is folded first, then the low five bits are kept: '[' (0x5B) gives 0x1B and '@'
  // gives 0, sent as a real NUL byte.
  const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  send_bytes(std::string(1, static_cast<char>(upper & 0x1F)));
}

void Terminal::function_key(int n, unsigned modifiers) {
  vterm_keyboard_key(impl_->vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)),
                     vterm_mods(modifiers));
}

void Terminal::mouse_move(int row, int col, unsigned modifiers) {
  vterm_mouse_move(impl_->vt, row, col, vterm_mods(modifiers));
}

void Terminal::mouse_button(int row, int col, int button, bool pressed, unsigned modifiers) {
  // libvterm's button call carries no position and reports the last one moved to, so the move must
  // come first. If the program asked for motion reports, the move may send one too.
  vterm_mouse_move(impl_->vt, row, col, vterm_mods(modifiers));
  vterm_mouse_button(impl_->vt, button, pressed, vterm_mods(modifiers));
}

void Terminal::click(int row, int col, int button, milliseconds gap) {
  const size_t before = impl_->output.size();
  mouse_button(row, col, button, true);
  // Release once the program has answered the press (it has read it), or after the gap.
  const auto until = Clock::now() + gap;
  while (Clock::now() < until && impl_->output.size() == before) pump(milliseconds(10));
  mouse_button(row, col, button, false);
}

int Terminal::rows() const {
  int r = 0, c = 0;
  vterm_get_size(impl_->vt, &r, &c);
  return r;
}

int Terminal::cols() const {
  int r = 0, c = 0;
  vterm_get_size(impl_->vt, &r, &c);
  return c;
}

Cell Terminal::cell(int row, int col) const {
  Cell out;
  out.text = " ";
  if (row < 0 || col < 0 || row >= rows() || col >= cols()) return out;
  VTermScreenCell vc{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row, col}, &vc);
  // libvterm marks this half with all bits set in the first character.
  if (vc.chars[0] == static_cast<uint32_t>(-1)) {  // right half of a wide character
    out.text.clear();
    out.glyph = 0;
  } else if (vc.chars[0] != 0) {
    out.text.clear();
    // Combining characters follow their base in the same cell: text gets them all, glyph only the
    // base.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
      append_utf8(out.text, vc.chars[i]);
    }
    out.glyph = vc.chars[0];
  }
  out.width = vc.width;
  auto index = [](const VTermColor& color, bool is_default) {
    // Tested first because a default colour also carries an indexed or RGB value, which would
    // otherwise be returned.
    if (is_default) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return static_cast<int>(color.indexed.idx);
    return -2;  // an RGB colour; the programs under test use the palette
  };
  out.fg = index(vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
  out.bg = index(vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
  out.bold = vc.attrs.bold;
  out.underline = vc.attrs.underline != 0;
  out.italic = vc.attrs.italic;
  out.blink = vc.attrs.blink;
  out.reverse = vc.attrs.reverse;
  return out;
}

std::string Terminal::row_text(int row) const {
  std::string text;
  // The right half of a wide character adds nothing, so such characters stand next to each other
  // in the text as they do on screen.
  for (int c = 0; c < cols(); ++c) text += cell(row, c).text;
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string Terminal::text_at(int row, int col, int count) const {
  std::string text;
  // Cells beyond the screen add a blank each, while a right half adds nothing, so the result can
  // hold fewer than `count` characters.
  for (int c = col; c < col + count; ++c) text += cell(row, c).text;
  return text;
}

std::optional<std::pair<int, int>> Terminal::find_text(std::string_view text) const {
  for (int r = 0; r < rows(); ++r) {
    // Byte offset in the row's text at which each cell starts.
    std::string line;
    // Needed because bytes and columns differ: in "║ OK" the text "OK" starts at byte 4 but in
    // cell 2, as the box glyph takes three bytes.
    std::vector<int> cell_of_byte;
    for (int c = 0; c < cols(); ++c) {
      const std::string piece = cell(r, c).text;
      line += piece;
      cell_of_byte.insert(cell_of_byte.end(), piece.size(), c);
    }
    const size_t at = line.find(text);
    if (at != std::string::npos) return std::make_pair(r, cell_of_byte[at]);
  }
  return std::nullopt;
}

std::string Terminal::screen_text() const {
  std::string text;
  for (int r = 0; r < rows(); ++r) {
    if (r > 0) text += '\n';
    text += row_text(r);
  }
  return text;
}

std::pair<int, int> Terminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return {pos.row, pos.col};
}

Modes Terminal::modes() const { return impl_->tracker.modes(); }
int Terminal::bell_count() const { return impl_->bells; }
const std::string& Terminal::output() const { return impl_->output; }
void Terminal::clear_output() { impl_->output.clear(); }

void Terminal::resize(int new_rows, int new_cols) {
  // The emulator is resized before the program hears of it, so that the redraw lands on a screen
  // of the new size.
  vterm_set_size(impl_->vt, new_rows, new_cols);
  vterm_screen_flush_damage(impl_->screen);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(new_rows);
  size.ws_col = static_cast<unsigned short>(new_cols);
  if (impl_->master >= 0) ::ioctl(impl_->master, TIOCSWINSZ, &size);
}

bool Terminal::running() {
  impl_->reap();
  return impl_->pid > 0 && !impl_->exited;
}

std::optional<int> Terminal::wait_exit(milliseconds timeout) {
  if (impl_->pid <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  // Waits for the process and not for eof, since a child that it left behind can keep the
  // pseudo-terminal open.
  while (!impl_->exited) {
    pump(milliseconds(10));
    if (!impl_->exited && Clock::now() >= deadline) return std::nullopt;
  }
  // Drain what the program wrote just before it ended (the terminal reset, typically).
  const auto drain_deadline = Clock::now() + milliseconds(500);
  while (!impl_->eof && Clock::now() < drain_deadline) {
    // For the same reason, 20 ms without data ends the drain.
    if (!impl_->read_once(20)) break;
  }
  const int status = impl_->status;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by SIGKILL (9) gives 137, as in a shell.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

void Terminal::send_signal(int signal) {
  // Reaches the program alone, not its process group as the destructor does. Until it is reaped
  // its pid cannot be reused, so the signal cannot hit another process.
  if (impl_->pid > 0 && !impl_->exited) ::kill(impl_->pid, signal);
}

}  // namespace dorva::harness
