// The per-size pool: 296 free lists indexed by block size, each a stack of free blocks linked
// through their first bytes.
#include "engine/core/memory_pool.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/text_output.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace dorva::core {

namespace {

struct FreeBlock {
  FreeBlock* next;
};

// A free block must hold its link. Sizes 4..7 are raised to the pointer size when they are
// carved, so the 4-byte list works on 64-bit hosts too.
constexpr std::size_t kSystemMinimum = sizeof(FreeBlock);

// Pooled blocks are carved from slabs: kSlabBytes from the system, aligned to their size, so
// that a block finds its slab by masking its address. A slab is large because the system's
// allocator maps each one apart and writes a page of its own for it: at 64 KiB that page and the
// mapping cost a large join 5 % of its memory and 7 % of its time. A slab counts its blocks in
// use; one whose count is 0 holds only free blocks and can go back to the system. The slab being
// carved keeps a bump pointer; blocks of every size come from it, each at a stride of its size
// rounded up to eight bytes (and, under AddressSanitizer, followed by a poisoned gap, so that an
// overrun into the next block is reported).
constexpr std::size_t kSlabBytes = std::size_t{1} << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kRedZone = 16;
#else
constexpr std::size_t kRedZone = 0;
#endif

struct Slab {
  Slab* next;      // every slab, newest first
  long in_use;     // blocks taken and not returned
  bool from_seam;  // made by the test seam's allocator (see system_slab)
  bool releasing;  // chosen by release_mem to go back to the system
};
constexpr std::size_t kSlabHeader = (sizeof(Slab) + 15) & ~std::size_t{15};

std::array<FreeBlock*, kPoolMaxBlock + 1> free_lists{};
Slab* slabs = nullptr;
Slab* carving = nullptr;  // the newest slab, while it has room: bump..bump_end is left
char* bump = nullptr;
char* bump_end = nullptr;
SystemAllocator system_allocator = nullptr;

void* system_malloc(std::size_t size) {
  return system_allocator != nullptr ? system_allocator(size) : std::malloc(size);
}

// The test seam gives no alignment: a slab made through it lies aligned inside a block of twice
// the size (and a link), the block's own address kept just before the slab.
void* system_slab() {
  if (system_allocator == nullptr) return std::aligned_alloc(kSlabBytes, kSlabBytes);
  auto* raw = static_cast<char*>(system_allocator(2 * kSlabBytes + sizeof(char*)));
  if (raw == nullptr) return nullptr;
  const auto first = reinterpret_cast<uintptr_t>(raw) + sizeof(char*);
  char* slab = raw + (((first + kSlabBytes - 1) & ~(kSlabBytes - 1)) - first) + sizeof(char*);
  reinterpret_cast<char**>(slab)[-1] = raw;
  return slab;
}

void free_slab(Slab* slab) {
  std::free(slab->from_seam ? reinterpret_cast<char**>(slab)[-1] : static_cast<void*>(slab));
}

Slab* slab_of(const void* block) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
}

std::size_t stride_of(std::size_t size) {
  if (size < kSystemMinimum) size = kSystemMinimum;
  return ((size + 7) & ~std::size_t{7}) + kRedZone;
}

// Under AddressSanitizer a pooled free block is poisoned beyond its link, so that a use after
// return_mem is reported rather than hidden by the reuse.
void poison_free_block([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  if (size > kSystemMinimum) {
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + kSystemMinimum, size - kSystemMinimum);
  }
#endif
}

void unpoison_block([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(block, size < kSystemMinimum ? kSystemMinimum : size);
#endif
}

void poison_region([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(begin, size);
#endif
}

// A new slab to carve; false when the system has none.
bool add_slab() {
  auto* slab = static_cast<Slab*>(system_slab());
  if (slab == nullptr) return false;
  slab->next = slabs;
  slab->in_use = 0;
  slab->from_seam = system_allocator != nullptr;
  slab->releasing = false;
  slabs = slab;
  carving = slab;
  bump = reinterpret_cast<char*>(slab) + kSlabHeader;
  bump_end = reinterpret_cast<char*>(slab) + kSlabBytes;
  poison_region(bump, kSlabBytes - kSlabHeader);
  return true;
}

// A block carved from the newest slab, which is replaced when the block does not fit. When the
// system has no slab to give, the pool is released as gen_alloc releases it, then the program
// ends.
void* carve(std::size_t size) {
  const std::size_t stride = stride_of(size);
  if (carving == nullptr || static_cast<std::size_t>(bump_end - bump) < stride) {
    if (!add_slab()) {
      // One slab that holds no block in use is enough, then every one.
      release_mem(1, true);
      if (!add_slab()) {
        release_mem(-1, true);
        if (!add_slab()) out_of_memory();
      }
    }
  }
  char* block = bump;
  bump += stride;
  unpoison_block(block, size);
  return block;
}

std::size_t pooled_size(std::size_t size) { return size < kPoolMinBlock ? kPoolMinBlock : size; }

void* take(std::size_t size) {
  size = pooled_size(size);
  if (size <= static_cast<std::size_t>(kPoolMaxBlock)) {
    void* block = free_lists[size];
    if (block != nullptr) {
      unpoison_block(block, size);
      free_lists[size] = static_cast<FreeBlock*>(block)->next;
    } else {
      block = carve(size);
    }
    ++slab_of(block)->in_use;
    return block;
  }
  return gen_alloc(size);
}

}  // namespace

void set_system_allocator(SystemAllocator allocator) { system_allocator = allocator; }

void* gen_alloc(std::size_t size) {
  if (size < kSystemMinimum) size = kSystemMinimum;
  if (void* block = system_malloc(size)) return block;

  // 5 × size in 16-bit signed arithmetic, as the release amount has always been computed.
  const auto five_times = static_cast<int16_t>(static_cast<uint16_t>(5 * size));
  release_mem(five_times > 1024 ? five_times : 1024, true);
  if (void* block = system_malloc(size)) return block;

  release_mem(-1, true);
  if (void* block = system_malloc(size)) return block;

  out_of_memory();
}

void out_of_memory() {
  // Whatever runs on the way out (a router's print, an exit operation) may itself ask for memory
  // and fail again: the second time round only the exit is left to do.
  static bool reported = false;
  if (!reported) {
    reported = true;
    release_mem(-1, false);
    exit_program_reporting(1, "ERROR: out of memory\n");
  }
  exit_program(1);
}

bool memory_exhausted() {
  void* probe = std::malloc(4096);
  std::free(probe);
  return probe == nullptr;
}

void install_out_of_memory_handler() {
  std::set_new_handler([] { out_of_memory(); });
}

void gen_free(void* block, std::size_t /*size*/) { std::free(block); }

void* get_mem(std::size_t size) { return take(size); }

void* get_zeroed_mem(std::size_t size) {
  void* block = take(size);
  if (pooled_size(size) <= static_cast<std::size_t>(kPoolMaxBlock)) {
    std::memset(block, 0, pooled_size(size));
  }
  return block;
}

void return_mem(void* block, std::size_t size) {
  if (block == nullptr) return;
  size = pooled_size(size);
  if (size > static_cast<std::size_t>(kPoolMaxBlock)) {
    gen_free(block, size);
    return;
  }
  --slab_of(block)->in_use;
  auto* free_block = static_cast<FreeBlock*>(block);
  free_block->next = free_lists[size];
  free_lists[size] = free_block;
  poison_free_block(block, size);
}

long release_mem(long amount, bool verbose) {
  if (verbose) print_text("wdialog", "\n*** DEALLOCATING MEMORY ***\n");
  // The slabs with no block in use, oldest last, until more than `amount` bytes are chosen.
  long total = 0;
  for (Slab* slab = slabs; slab != nullptr; slab = slab->next) {
    if (slab->in_use != 0) continue;
    slab->releasing = true;
    total += static_cast<long>(kSlabBytes);
    if (amount > 0 && total > amount) break;
  }
  if (total > 0) {
    // Their free blocks leave the lists, in list order, and then the slabs go.
    for (int size = kPoolMaxBlock; size >= kPoolMinBlock; --size) {
      FreeBlock** link = &free_lists[size];
      while (*link != nullptr) {
        FreeBlock* block = *link;
        unpoison_block(block, kSystemMinimum);
        if (slab_of(block)->releasing) {
          *link = block->next;
        } else {
          link = &block->next;
        }
      }
    }
    for (Slab** link = &slabs; *link != nullptr;) {
      Slab* slab = *link;
      if (!slab->releasing) {
        link = &slab->next;
        continue;
      }
      *link = slab->next;
      if (slab == carving) {
        carving = nullptr;
        bump = bump_end = nullptr;
      }
#if defined(__SANITIZE_ADDRESS__)
      ASAN_UNPOISON_MEMORY_REGION(slab, kSlabBytes);
#endif
      free_slab(slab);
    }
  }
  if (verbose) print_text("wdialog", "*** MEMORY  DEALLOCATED ***\n");
  return total;
}

std::size_t pool_slab_bytes() { return kSlabBytes; }

int pool_slab_count() {
  int count = 0;
  for (const Slab* slab = slabs; slab != nullptr; slab = slab->next) ++count;
  return count;
}

int pool_free_count(std::size_t size) {
  size = pooled_size(size);
  if (size > static_cast<std::size_t>(kPoolMaxBlock)) return 0;
  int count = 0;
  for (const FreeBlock* block = free_lists[size]; block != nullptr; block = block->next) ++count;
  return count;
}

}  // namespace dorva::core
