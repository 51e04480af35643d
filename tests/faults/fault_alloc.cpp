// An allocator shim for LD_PRELOAD that makes allocations fail on request, for the sweeps that
// check that every allocation failure ends in the program's out-of-memory end.
//
//   DORVA_FAIL_AT=n     the n-th allocation fails, and only that one
//   DORVA_FAIL_FROM=n   the n-th allocation and every one after it fail
//   DORVA_ALLOC_COUNT=f the number of allocations made is written to the file f at exit
//   DORVA_FAIL_TRACE=f  the first failed allocations (up to four) write their backtraces to the
//                       file f
//
// Counted are malloc, calloc, realloc (to a non-zero size), the aligned allocations and every
// form of operator new, from this library's start on; allocations the C++ runtime makes
// within operator new are not counted twice. Everything is forwarded to the next definition
// (the C library's, or a sanitizer's), so the shim works under AddressSanitizer too
// (ASAN_OPTIONS=verify_asan_link_order=0).
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(std::size_t);
using CallocFn = void* (*)(std::size_t, std::size_t);
using ReallocFn = void* (*)(void*, std::size_t);
using FreeFn = void (*)(void*);
using MemalignFn = void* (*)(std::size_t, std::size_t);
using PosixMemalignFn = int (*)(void**, std::size_t, std::size_t);
using NewFn = void* (*)(std::size_t);
using AlignedNewFn = void* (*)(std::size_t, std::align_val_t);

MallocFn real_malloc = nullptr;
CallocFn real_calloc = nullptr;
ReallocFn real_realloc = nullptr;
FreeFn real_free = nullptr;
MemalignFn real_memalign = nullptr;
MemalignFn real_aligned_alloc = nullptr;
PosixMemalignFn real_posix_memalign = nullptr;
NewFn real_new = nullptr;
NewFn real_new_array = nullptr;
AlignedNewFn real_new_aligned = nullptr;
AlignedNewFn real_new_array_aligned = nullptr;

// dlsym may allocate before the real functions are known: it is served from here.
alignas(std::max_align_t) char bootstrap[1 << 16];
std::size_t bootstrap_used = 0;
bool resolving = false;

std::atomic<long> count{0};
long fail_at = 0;
long fail_from = 0;
bool armed = false;
const char* trace = nullptr;
int traces_left = 4;
thread_local int inside_new = 0;

bool from_bootstrap(const void* p) { return p >= bootstrap && p < bootstrap + sizeof bootstrap; }

void* bootstrap_alloc(std::size_t size) {
  size = (size + 15) & ~std::size_t{15};
  if (bootstrap_used + size > sizeof bootstrap) return nullptr;
  void* p = bootstrap + bootstrap_used;
  bootstrap_used += size;
  return p;
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

void resolve() {
  if (real_malloc != nullptr || resolving) return;
  resolving = true;
  real_calloc = next<CallocFn>("calloc");
  real_realloc = next<ReallocFn>("realloc");
  real_free = next<FreeFn>("free");
  real_memalign = next<MemalignFn>("memalign");
  real_aligned_alloc = next<MemalignFn>("aligned_alloc");
  real_posix_memalign = next<PosixMemalignFn>("posix_memalign");
  real_new = next<NewFn>("_Znwm");
  real_new_array = next<NewFn>("_Znam");
  real_new_aligned = next<AlignedNewFn>("_ZnwmSt11align_val_t");
  real_new_array_aligned = next<AlignedNewFn>("_ZnamSt11align_val_t");
  real_malloc = next<MallocFn>("malloc");
  resolving = false;
}

long env_number(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atol(text) : 0;
}

// Whether this allocation is to fail; every call is one allocation.
bool should_fail() {
  if (!armed || inside_new > 0) return false;
  const long n = ++count;
  const bool fail = (fail_at > 0 && n == fail_at) || (fail_from > 0 && n >= fail_from);
  if (fail && trace != nullptr && traces_left > 0) {
    --traces_left;
    const int fd = ::open(trace, O_WRONLY | O_CREAT | O_APPEND, 0644);
    void* frames[64];
    if (fd >= 0) {
      (void)!::write(fd, "--\n", 3);
      ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), fd);
      ::close(fd);
    }
  }
  return fail;
}

void write_count() {
  const char* path = std::getenv("DORVA_ALLOC_COUNT");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%ld\n", count.load());
  if (n > 0) (void)!::write(fd, text, static_cast<std::size_t>(n));
  ::close(fd);
}

__attribute__((constructor)) void arm() {
  resolve();
  fail_at = env_number("DORVA_FAIL_AT");
  fail_from = env_number("DORVA_FAIL_FROM");
  trace = std::getenv("DORVA_FAIL_TRACE");
  // backtrace loads its unwinder on first use: done now, while allocations still succeed.
  void* frame[1];
  ::backtrace(frame, 1);
  armed = true;
}

__attribute__((destructor)) void report() { write_count(); }

// operator new's own contract: ask the new handler, or throw.
template <typename Real, typename... Args>
void* checked_new(Real real, Args... args) {
  for (;;) {
    if (!should_fail()) {
      ++inside_new;
      void* p = real(args...);
      --inside_new;
      if (p != nullptr) return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  resolve();
  if (real_malloc == nullptr) return bootstrap_alloc(size);
  if (should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
  resolve();
  if (real_calloc == nullptr || resolving) {
    void* p = bootstrap_alloc(n * size);
    if (p != nullptr) std::memset(p, 0, n * size);
    return p;
  }
  if (should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_calloc(n, size);
}

void* realloc(void* p, std::size_t size) {
  resolve();
  if (from_bootstrap(p)) {
    void* q = malloc(size);
    if (q != nullptr) std::memcpy(q, p, size);
    return q;
  }
  if (size != 0 && should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_realloc(p, size);
}

void free(void* p) {
  if (p == nullptr || from_bootstrap(p)) return;
  resolve();
  real_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) {
  resolve();
  if (should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  resolve();
  if (should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_aligned_alloc(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  resolve();
  if (should_fail()) return ENOMEM;
  return real_posix_memalign(out, alignment, size);
}

}  // extern "C"

void* operator new(std::size_t size) { return checked_new(real_new, size); }
void* operator new[](std::size_t size) { return checked_new(real_new_array, size); }
void* operator new(std::size_t size, std::align_val_t a) {
  return checked_new(real_new_aligned, size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return checked_new(real_new_array_aligned, size, a);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return checked_new(real_new, size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return checked_new(real_new_array, size);
  } catch (...) {
    return nullptr;
  }
}
