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
// taken from the system, so the 4-byte list works on 64-bit hosts too.
constexpr std::size_t kSystemMinimum = sizeof(FreeBlock);

std::array<FreeBlock*, kPoolMaxBlock + 1> free_lists{};
SystemAllocator system_allocator = nullptr;

void* system_malloc(std::size_t size) {
  return system_allocator != nullptr ? system_allocator(size) : std::malloc(size);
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

std::size_t pooled_size(std::size_t size) { return size < kPoolMinBlock ? kPoolMinBlock : size; }

void* take(std::size_t size) {
  size = pooled_size(size);
  if (size <= static_cast<std::size_t>(kPoolMaxBlock)) {
    FreeBlock* block = free_lists[size];
    if (block != nullptr) {
      unpoison_block(block, size);
      free_lists[size] = block->next;
      return block;
    }
    return gen_alloc(size);
  }
  return gen_alloc(size);
}

}  // namespace

void set_system_allocator(SystemAllocator allocator) { system_allocator = allocator; }

void* gen_alloc(std::size_t size) {
  // Never smaller than a free-list link: a block from here may end up on a free list.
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
  auto* free_block = static_cast<FreeBlock*>(block);
  free_block->next = free_lists[size];
  free_lists[size] = free_block;
  poison_free_block(block, size);
}

long release_mem(long amount, bool verbose) {
  if (verbose) print_text("wdialog", "\n*** DEALLOCATING MEMORY ***\n");
  long total = 0;
  for (int size = kPoolMaxBlock; size >= kPoolMinBlock; --size) {
    FreeBlock* block = free_lists[size];
    while (block != nullptr) {
      unpoison_block(block, static_cast<std::size_t>(size));
      FreeBlock* next = block->next;
      gen_free(block, static_cast<std::size_t>(size));
      total += size;
      block = next;
    }
    free_lists[size] = nullptr;
    if (amount > 0 && total > amount) break;
  }
  if (verbose) print_text("wdialog", "*** MEMORY  DEALLOCATED ***\n");
  return total;
}

int pool_free_count(std::size_t size) {
  size = pooled_size(size);
  if (size > static_cast<std::size_t>(kPoolMaxBlock)) return 0;
  int count = 0;
  for (const FreeBlock* block = free_lists[size]; block != nullptr; block = block->next) ++count;
  return count;
}

}  // namespace dorva::core
