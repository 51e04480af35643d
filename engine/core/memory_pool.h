// The per-size memory pool.
//
// 296 free lists, one per block size from 4 to 299 bytes; a free block holds the next free
// block of its size in its first bytes. Blocks of 300 bytes or more are never pooled. Every
// engine record is taken from and returned to the list of its exact size, so each kind of record
// in effect has a free list of its own and allocation is a constant-time pop or push. The caller
// passes the same size to `return_mem` that it allocated.
//
// A list that is empty is fed from slabs of 1 MiB that the pool takes from the system one at a
// time (only the pages carved count against the program's memory): a new block is the next piece of
// the newest slab, so the system is asked once per slab, not once per block. Each slab counts its
// blocks in use. A free block holds a pointer, so blocks of 4 to 7 bytes take pointer size; the
// lists and the accounting still go by the requested size. Under AddressSanitizer a block on a free
// list is poisoned past its link, and the gap after every block is poisoned, so a use after
// return_mem or an overrun into the next block is reported.
//
// When the system allocator runs dry, the pool gives back the slabs that hold no block in use
// (`release_mem`) and retries before it ends the program with "ERROR: out of memory" and exit
// code 1; `gen_alloc` does the same for its large blocks. Every other
// allocation of the program (operator new, a C library call that failed for lack of memory, a
// curses window) ends the same way through `out_of_memory`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

namespace dorva::core {

inline constexpr int kPoolMinBlock = 4;
inline constexpr int kPoolMaxBlock = 299;  // sizes 4..299 are pooled

void* gen_alloc(std::size_t size);  // never returns null
void gen_free(void* block, std::size_t size);
void* get_mem(std::size_t size);         // contents undefined
void* get_zeroed_mem(std::size_t size);  // zero-filled below 300 bytes
void return_mem(void* block, std::size_t size);

// Gives the slabs that hold no block in use back to the system (their free blocks leave the
// lists), newest first, stopping once more than `amount` bytes have been freed (amount <= 0:
// every such slab). Returns the bytes freed. Verbose prints the "*** DEALLOCATING MEMORY ***" /
// "*** MEMORY  DEALLOCATED ***" lines to "wdialog".
long release_mem(long amount, bool verbose);

// The one end for exhausted memory, whoever met it: pooled blocks go back to the system (quietly:
// nothing may be drawn now), "ERROR: out of memory" is reported on "werror" (or, while a screen
// holds "werror" back, on the standard output once the terminal has been given back) and the
// program ends through exit_router with code 1. Needs no memory of its own on the way out.
[[noreturn]] void out_of_memory();

// For a library call that failed without saying why (curses does not always set ENOMEM): true
// when even a small allocation fails now, so that the failure was for lack of memory.
bool memory_exhausted();

// Makes operator new's failure end in out_of_memory, so that no std::bad_alloc is ever thrown.
// The program entries call it first.
void install_out_of_memory_handler();

// Number of blocks on the free list of one size (tests and diagnostics).
int pool_free_count(std::size_t size);
// The bytes of one slab, and the number of slabs the pool holds (tests and diagnostics).
std::size_t pool_slab_bytes();
int pool_slab_count();

// Test seam: when set, the system allocator behind gen_alloc and new slabs is this function
// (return null to simulate exhaustion). Null restores std::malloc and std::aligned_alloc.
using SystemAllocator = void* (*)(std::size_t);
void set_system_allocator(SystemAllocator allocator);

// Record-sized shortcuts: an uninitialised T from the pool of sizeof(T); callers set every field.
template <typename T>
T* get_struct() {
  return static_cast<T*>(get_mem(sizeof(T)));
}
template <typename T>
void return_struct(T* record) {
  return_mem(record, sizeof(T));
}

// A growable array of plain values whose storage comes from the pool (doubling; large blocks
// reach the system through gen_alloc, which never returns empty). For the engine's scratch lists
// and small tables; not copyable.
template <typename T>
class PoolArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PoolArray() = default;
  PoolArray(const PoolArray&) = delete;
  PoolArray& operator=(const PoolArray&) = delete;
  ~PoolArray() { release(); }

  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](int i) { return items_[i]; }
  const T& operator[](int i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

  void push_back(const T& value) { insert(size_, value); }
  void insert(int i, const T& value) {
    if (size_ == capacity_) grow();
    std::copy_backward(items_ + i, items_ + size_, items_ + size_ + 1);
    items_[i] = value;
    ++size_;
  }
  void erase(int i) {
    std::copy(items_ + i + 1, items_ + size_, items_ + i);
    --size_;
  }
  void clear() { size_ = 0; }
  // Gives the storage back.
  void release() {
    if (items_ != nullptr) return_mem(items_, sizeof(T) * capacity_);
    items_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

 private:
  void grow() {
    const int capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    T* items = static_cast<T*>(get_mem(sizeof(T) * capacity));
    std::copy(items_, items_ + size_, items);
    if (items_ != nullptr) return_mem(items_, sizeof(T) * capacity_);
    items_ = items;
    capacity_ = capacity;
  }

  T* items_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
};

}  // namespace dorva::core
