#include "engine/core/memory_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/engine/core/capture_router.h"

namespace dorva::core {
namespace {

class MemoryPool : public ::testing::Test {
 protected:
  void SetUp() override {
    io::init_standard_routers();
    release_mem(-1, false);  // every list empty
  }
  void TearDown() override {
    set_system_allocator(nullptr);
    release_mem(-1, false);
  }
  // Puts `count` blocks of `size` on their free list.
  static void stock(std::size_t size, int count) {
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i) blocks.push_back(get_mem(size));
    for (void* b : blocks) return_mem(b, size);
  }
};

TEST_F(MemoryPool, BlocksAreReusedFromTheirExactSizeOnly) {
  void* block = get_mem(24);
  return_mem(block, 24);
  EXPECT_EQ(pool_free_count(24), 1);

  void* other = get_mem(32);  // another size does not touch the 24-byte list
  EXPECT_EQ(pool_free_count(24), 1);
  EXPECT_EQ(get_mem(24), block);  // last in, first out
  EXPECT_EQ(pool_free_count(24), 0);

  return_mem(block, 24);
  return_mem(other, 32);
  void* big = get_mem(300);  // never pooled
  return_mem(big, 300);
  EXPECT_EQ(pool_free_count(300), 0);
}

TEST_F(MemoryPool, SmallRequestsUseTheFourByteList) {
  stock(4, 2);  // two blocks, so the top one's link is not all zero bytes
  ASSERT_EQ(pool_free_count(4), 2);
  auto* block = static_cast<unsigned char*>(get_zeroed_mem(3));
  EXPECT_EQ(pool_free_count(4), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], 0) << i;
  return_mem(block, 1);  // sizes below 4 are raised to 4
  EXPECT_EQ(pool_free_count(4), 2);
}

// Every block of one new slab, carved with blocks of `size`. Blocks that came before it (from
// the free list or the slab being carved) go to `before`, the block that began the slab after it
// to `after`.
struct OneSlab {
  std::vector<void*> before;
  std::vector<void*> blocks;
  std::vector<void*> after;
};
OneSlab carve_one_slab(std::size_t size) {
  OneSlab slab;
  const int start = pool_slab_count();
  while (pool_slab_count() == start) slab.before.push_back(get_mem(size));
  slab.blocks.push_back(slab.before.back());
  slab.before.pop_back();
  while (pool_slab_count() == start + 1) slab.blocks.push_back(get_mem(size));
  slab.after.push_back(slab.blocks.back());
  slab.blocks.pop_back();
  return slab;
}
void give_back(const std::vector<void*>& blocks, std::size_t size) {
  for (void* b : blocks) return_mem(b, size);
}

TEST_F(MemoryPool, NewBlocksComeFromOneSlabAtATime) {
  OneSlab slab = carve_one_slab(200);
  // 200 bytes at a stride of 200 (more under AddressSanitizer, which keeps a gap after each).
  EXPECT_GE(slab.blocks.size() * 200, pool_slab_bytes() / 2);
  EXPECT_LE(slab.blocks.size() * 200, pool_slab_bytes());
  const auto slab_of = [](void* p) {
    return reinterpret_cast<uintptr_t>(p) & ~(pool_slab_bytes() - 1);
  };
  for (void* b : slab.blocks) EXPECT_EQ(slab_of(b), slab_of(slab.blocks.front()));
  give_back(slab.before, 200);
  give_back(slab.blocks, 200);
  give_back(slab.after, 200);
}

TEST_F(MemoryPool, ReleaseGivesBackTheSlabsWithNoBlockInUse) {
  OneSlab a = carve_one_slab(200);
  const int slabs = pool_slab_count();
  const int free_200 = pool_free_count(200);
  give_back(a.blocks, 200);
  EXPECT_EQ(release_mem(0, false), static_cast<long>(pool_slab_bytes()));  // 0: every one
  EXPECT_EQ(pool_slab_count(), slabs - 1);
  EXPECT_EQ(pool_free_count(200), free_200);  // a's blocks left the list with their slab

  // One block in use keeps its slab, and the slab's free blocks stay on the list.
  OneSlab b = carve_one_slab(200);
  give_back(std::vector<void*>(b.blocks.begin() + 1, b.blocks.end()), 200);
  const int free_b = pool_free_count(200);
  EXPECT_EQ(release_mem(0, false), 0);
  EXPECT_EQ(pool_free_count(200), free_b);

  // Newest first, stopping past the amount.
  OneSlab c = carve_one_slab(100);
  OneSlab d = carve_one_slab(100);
  give_back(c.blocks, 100);
  give_back(d.blocks, 100);
  const int both = pool_slab_count();
  testing::CaptureRouter capture;
  EXPECT_EQ(release_mem(1, true), static_cast<long>(pool_slab_bytes()));
  EXPECT_EQ(pool_slab_count(), both - 1);
  EXPECT_EQ(capture.pieces("wdialog"), (std::vector<std::string>{"\n*** DEALLOCATING MEMORY ***\n",
                                                                 "*** MEMORY  DEALLOCATED ***\n"}));
  capture.clear();
  EXPECT_EQ(release_mem(0, false), static_cast<long>(pool_slab_bytes()));
  EXPECT_EQ(pool_slab_count(), both - 2);
  EXPECT_EQ(capture.text("wdialog"), "");

  for (OneSlab* slab : {&a, &b, &c, &d}) {
    give_back(slab->before, slab == &c || slab == &d ? 100 : 200);
    give_back(slab->after, slab == &c || slab == &d ? 100 : 200);
  }
  return_mem(b.blocks.front(), 200);
}

// The system allocator fails the first `failures_left` requests.
int failures_left = 0;
void* failing_allocator(std::size_t size) {
  if (failures_left > 0) {
    --failures_left;
    return nullptr;
  }
  return std::malloc(size);
}

TEST_F(MemoryPool, RecoveryReleasesOneFreeSlabFirstThenEveryOne) {
  struct Case {
    bool large;  // a block from the system itself, else a pooled block that needs a new slab
    int failures;
    int slabs_after;  // slabs held after the request, beside the two empty ones stocked
  };
  const Case cases[] = {{true, 1, 1}, {true, 2, 0}, {false, 1, 2}, {false, 2, 1}};
  for (const Case& c : cases) {
    OneSlab empty[2] = {carve_one_slab(150), carve_one_slab(150)};
    for (OneSlab& slab : empty) give_back(slab.blocks, 150);
    const int slabs = pool_slab_count() - 2;
    testing::CaptureRouter capture;
    set_system_allocator(failing_allocator);
    failures_left = c.failures;

    std::vector<void*> pooled;
    if (c.large) {
      void* block = gen_alloc(1000);
      ASSERT_NE(block, nullptr);
      gen_free(block, 1000);
    } else {
      while (failures_left > 0) pooled.push_back(get_mem(290));
    }
    set_system_allocator(nullptr);
    EXPECT_EQ(pool_slab_count(), slabs + c.slabs_after) << c.large << c.failures;
    EXPECT_EQ(capture.pieces("wdialog").size(), 2u * static_cast<std::size_t>(c.failures));
    EXPECT_EQ(capture.text("werror"), "");
    give_back(pooled, 290);
    for (OneSlab& slab : empty) {
      give_back(slab.before, 150);
      give_back(slab.after, 150);
    }
    release_mem(-1, false);
  }
}

void* exhausted_allocator(std::size_t) { return nullptr; }

TEST_F(MemoryPool, ExhaustionEndsWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A large block, and pooled blocks until a new slab is needed.
  for (const std::size_t size : {std::size_t{400}, std::size_t{48}}) {
    EXPECT_EXIT(
        {
          io::set_standard_streams(stderr, nullptr);
          set_system_allocator(exhausted_allocator);
          for (;;) get_mem(size);
        },
        ::testing::ExitedWithCode(1),
        "DEALLOCATING MEMORY \\*\\*\\*\n\\*\\*\\* MEMORY  DEALLOCATED \\*\\*\\*\n\n\\*\\*\\* "
        "DEALLOCATING MEMORY \\*\\*\\*\n\\*\\*\\* MEMORY  DEALLOCATED \\*\\*\\*\nERROR: out of "
        "memory\n$")
        << size;
  }
}

}  // namespace
}  // namespace dorva::core
