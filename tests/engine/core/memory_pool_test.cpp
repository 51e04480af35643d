#include "engine/core/memory_pool.h"

#include <gtest/gtest.h>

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

TEST_F(MemoryPool, ReleaseGoesFromTheLargestSizeAndStopsPastTheAmount) {
  stock(299, 1);
  stock(200, 2);
  stock(100, 3);
  stock(4, 1);
  testing::CaptureRouter capture;

  EXPECT_EQ(release_mem(500, true), 299 + 400);  // 299 is not yet past 500; 699 is
  EXPECT_EQ(pool_free_count(299), 0);
  EXPECT_EQ(pool_free_count(200), 0);
  EXPECT_EQ(pool_free_count(100), 3);
  EXPECT_EQ(pool_free_count(4), 1);
  EXPECT_EQ(capture.pieces("wdialog"), (std::vector<std::string>{"\n*** DEALLOCATING MEMORY ***\n",
                                                                 "*** MEMORY  DEALLOCATED ***\n"}));

  capture.clear();
  EXPECT_EQ(release_mem(0, false), 300 + 4);  // 0 means everything
  EXPECT_EQ(pool_free_count(100), 0);
  EXPECT_EQ(pool_free_count(4), 0);
  EXPECT_EQ(capture.text("wdialog"), "");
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

TEST_F(MemoryPool, RecoveryReleasesPartOfThePoolFirst) {
  // The first retry releases max(5 × size, 1024) bytes, 5 × size taken in 16 bits.
  struct Case {
    std::size_t size;
    int left_of_250;  // blocks still pooled after the release
    int left_of_100;
  };
  const Case cases[] = {
      {10, 2, 2},    // 50 → 1024: the 299-byte blocks (1196) are enough
      {300, 0, 2},   // 1500: the 250-byte blocks go as well (1696)
      {7000, 2, 2},  // 35000 wraps to a negative amount → 1024
  };
  for (const Case& c : cases) {
    stock(299, 4);
    stock(250, 2);
    stock(100, 2);
    testing::CaptureRouter capture;
    set_system_allocator(failing_allocator);
    failures_left = 1;

    void* block = gen_alloc(c.size);
    ASSERT_NE(block, nullptr);
    gen_free(block, c.size);
    set_system_allocator(nullptr);
    EXPECT_EQ(pool_free_count(299), 0) << c.size;
    EXPECT_EQ(pool_free_count(250), c.left_of_250) << c.size;
    EXPECT_EQ(pool_free_count(100), c.left_of_100) << c.size;
    EXPECT_EQ(capture.text("wdialog"),
              "\n*** DEALLOCATING MEMORY ***\n*** MEMORY  DEALLOCATED ***\n");
    release_mem(-1, false);
  }
}

TEST_F(MemoryPool, RecoveryThenReleasesEverything) {
  stock(299, 4);
  stock(100, 2);
  testing::CaptureRouter capture;
  set_system_allocator(failing_allocator);
  failures_left = 2;

  void* block = gen_alloc(64);
  ASSERT_NE(block, nullptr);
  gen_free(block, 64);
  EXPECT_EQ(pool_free_count(100), 0);
  EXPECT_EQ(capture.pieces("wdialog").size(), 4u);  // two verbose releases
  EXPECT_EQ(capture.text("werror"), "");
}

void* exhausted_allocator(std::size_t) { return nullptr; }

TEST_F(MemoryPool, ExhaustionEndsWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        io::set_standard_streams(stderr, nullptr);
        set_system_allocator(exhausted_allocator);
        get_mem(48);
      },
      ::testing::ExitedWithCode(1),
      "DEALLOCATING MEMORY \\*\\*\\*\n\\*\\*\\* MEMORY  DEALLOCATED \\*\\*\\*\n\n\\*\\*\\* "
      "DEALLOCATING MEMORY \\*\\*\\*\n\\*\\*\\* MEMORY  DEALLOCATED \\*\\*\\*\nERROR: out of "
      "memory\n$");
}

}  // namespace
}  // namespace dorva::core
