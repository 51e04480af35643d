#include "engine/core/symbol_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "engine/core/memory_pool.h"
#include "engine/text/router.h"

namespace dorva::core {
namespace {

TEST(HashBucket, MatchesTheSixteenBitRule) {
  struct Case {
    std::string text;
    int bucket;
  };
  const Case cases[] = {
      {"abc", 129},  // 98*1 + 99*2 = 296
      {"t", 0},      // the first character never contributes
      {"\\", 0},
      {"", 0},
      {"ab", 98},
      // Seventeen a's: the weights run 0..15 and start again at 0 for the seventeenth.
      {std::string(17, 'a'), 108},
      // The running sum passes 8192 and is reduced: 97*(1+...+13) = 8827 -> 635.
      {std::string(14, 'a'), (8827 - 8192) % 167},
  };
  for (const Case& c : cases) EXPECT_EQ(hash_bucket(c.text), c.bucket) << '"' << c.text << '"';
}

TEST(HashBucket, HighBitTextsStayInTheTable) {
  for (const char* text : {"a\xff", "\x80\x80\x80\x80", "z\xfe\xfd\xfc\xfb"}) {
    const int bucket = hash_bucket(text);
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, kSymbolBuckets);
  }
}

// Each test runs on an empty table of its own.
class SymbolTable : public ::testing::Test {
 protected:
  void SetUp() override {
    io::init_standard_routers();
    remove_ephemeral_symbols();
    saved_ = symbol_table();
    install_symbol_table(buckets_);
  }
  void TearDown() override {
    remove_ephemeral_symbols();
    install_symbol_table(saved_);
  }

  bool in_table(const char* text) const {
    const int b = hash_bucket(text);
    for (const HashNode* n = buckets_[b]; n != nullptr; n = n->next) {
      if (std::string(n->contents) == text) return true;
    }
    return false;
  }

  HashNode* buckets_[kSymbolBuckets] = {};
  HashNode** saved_ = nullptr;
};

TEST_F(SymbolTable, EqualTextsShareOneNodeAndStartEphemeral) {
  HashNode* first = add_symbol("lesson");
  HashNode* second = add_symbol(std::string_view("lesson"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->count, 0u);
  EXPECT_EQ(first->bucket, hash_bucket("lesson"));
  EXPECT_STREQ(symbol_text(first), "lesson");
  EXPECT_EQ(ephemeral_count(), 1);  // the second look-up found the node and added nothing
  EXPECT_NE(add_symbol("Lesson"), first);
}

// Texts of one chain that differ only at the end or the start are different symbols, each found
// again; a view holding a byte 0 is not the symbol of the text before it.
TEST_F(SymbolTable, TextsOfOneChainAreToldApart) {
  using namespace std::string_view_literals;
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"t"sv, ""sv}, {"xa"sv, "ya"sv}, {"t"sv, "t\0"sv}, {"ab"sv, "ab\0"sv}};
  for (const auto& [a, b] : pairs) {
    ASSERT_EQ(hash_bucket(a), hash_bucket(b)) << a << "|" << b;
    HashNode* first = add_symbol(a);
    EXPECT_NE(add_symbol(b), first) << a << "|" << b;
    EXPECT_EQ(add_symbol(a), first) << a;
    if (b.find('\0') == std::string_view::npos) {
      EXPECT_EQ(add_symbol(b), add_symbol(b)) << b;
    }
  }
}

TEST_F(SymbolTable, NewNodesGoToTheEndOfTheirChain) {
  HashNode* t = add_symbol("t");
  HashNode* backslash = add_symbol("\\");
  ASSERT_EQ(buckets_[0], t);
  EXPECT_EQ(t->next, backslash);
  EXPECT_EQ(backslash->next, nullptr);
}

TEST_F(SymbolTable, FiringCleanupReclaimsOnlyUnheldSymbols) {
  HashNode* never_stored = add_symbol("scratch");
  HashNode* stored = add_symbol("kept");
  inc_symbol_count(stored);
  HashNode* revived = add_symbol("revived");  // fell to 0, then rose before the clean-up
  inc_symbol_count(revived);
  EXPECT_EQ(dec_symbol_count(revived), 0u);
  inc_symbol_count(revived);
  HashNode* twice = add_symbol("twice");  // on the list twice: created, then fell to 0
  inc_symbol_count(twice);
  dec_symbol_count(twice);
  // Another node in the same bucket as "scratch" must stay linked after the unlink.
  HashNode* neighbour = add_symbol("s");
  inc_symbol_count(neighbour);
  (void)never_stored;

  EXPECT_EQ(ephemeral_count(), 7);
  const int free_nodes = pool_free_count(sizeof(HashNode));
  remove_ephemeral_symbols();

  EXPECT_EQ(ephemeral_count(), 0);
  EXPECT_FALSE(in_table("scratch"));
  EXPECT_FALSE(in_table("twice"));
  EXPECT_TRUE(in_table("kept"));
  EXPECT_TRUE(in_table("revived"));
  EXPECT_TRUE(in_table("s"));
  EXPECT_EQ(revived->count, 1u);
  EXPECT_EQ(stored->count, 1u);
  // Two nodes freed, "twice" only once.
  EXPECT_EQ(pool_free_count(sizeof(HashNode)), free_nodes + 2);

  // A second clean-up finds nothing left to do.
  remove_ephemeral_symbols();
  EXPECT_TRUE(in_table("kept"));

  dec_symbol_count(stored);
  dec_symbol_count(revived);
  dec_symbol_count(neighbour);
}

TEST_F(SymbolTable, ReclaimedTextGetsAFreshNodeWhenAddedAgain) {
  add_symbol("gone");
  remove_ephemeral_symbols();
  HashNode* again = add_symbol("gone");
  EXPECT_EQ(again->count, 0u);
  EXPECT_EQ(again->bucket, hash_bucket("gone"));
  EXPECT_TRUE(in_table("gone"));
}

// Random holds and releases against a model of the counts: after every clean-up the table holds
// exactly the texts with a positive count, each once and in the bucket of its hash. Few distinct
// short texts, so chains are long and nodes are unlinked from their middles and ends.
TEST_F(SymbolTable, CleanUpsAgreeWithAModelOfTheCounts) {
  std::mt19937 random(20261222);
  std::map<std::string, SymbolCount> counts;
  auto text_of = [&](unsigned n) { return std::string(1 + n % 3, static_cast<char>('a' + n % 7)); };
  for (int round = 0; round < 200; ++round) {
    for (int step = 0; step < 20; ++step) {
      const std::string text = text_of(random() % 21);
      HashNode* node = add_symbol(text);
      switch (random() % 3) {
        case 0:  // looked up only
          break;
        case 1:
          inc_symbol_count(node);
          ++counts[text];
          break;
        default:
          if (counts[text] > 0) {
            dec_symbol_count(node);
            --counts[text];
          }
      }
    }
    remove_ephemeral_symbols();
    int nodes = 0;
    for (int b = 0; b < kSymbolBuckets; ++b) {
      for (const HashNode* n = buckets_[b]; n != nullptr; n = n->next) {
        ++nodes;
        ASSERT_EQ(n->bucket, b);
        ASSERT_EQ(hash_bucket(n->contents), b);
        ASSERT_GT(counts[n->contents], 0) << n->contents;
        ASSERT_EQ(n->count, counts[n->contents]) << n->contents;
      }
    }
    int held = 0;
    for (const auto& [text, count] : counts) held += count > 0 ? 1 : 0;
    ASSERT_EQ(nodes, held) << "round " << round;
  }
  for (const auto& [text, count] : counts) {
    for (SymbolCount i = 0; i < count; ++i) dec_symbol_count(add_symbol(text));
  }
}

// Inconsistencies end the program with the system-error report and code 5. The child sends
// "werror" to the standard error stream, where the death test looks.
class SymbolTableDeath : public SymbolTable {};

void errors_to_stderr() { io::set_standard_streams(stderr, nullptr); }

TEST_F(SymbolTableDeath, InternalErrorsEndWithCodeFive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        errors_to_stderr();
        add_symbol(static_cast<const char*>(nullptr));
      },
      ::testing::ExitedWithCode(5), "DORVA SYSTEM ERROR \\*\\*\\*\nID = 801\n");
  EXPECT_EXIT(
      {
        errors_to_stderr();
        HashNode* s = add_symbol("full");
        s->count = kSymbolCountAllOnes;
        inc_symbol_count(s);
      },
      ::testing::ExitedWithCode(5), "ID = 802");
  EXPECT_EXIT(
      {
        errors_to_stderr();
        HashNode* s = add_symbol("full");
        s->count = kSymbolCountAllOnes;
        dec_symbol_count(s);
      },
      ::testing::ExitedWithCode(5), "ID = 803");
  EXPECT_EXIT(
      {
        errors_to_stderr();
        dec_symbol_count(add_symbol("zero"));
      },
      ::testing::ExitedWithCode(5), "ID = 804");
  EXPECT_EXIT(
      {
        errors_to_stderr();
        HashNode* s = add_symbol("misplaced");
        s->bucket = static_cast<int16_t>((s->bucket + 1) % kSymbolBuckets);
        remove_ephemeral_symbols();
      },
      ::testing::ExitedWithCode(5), "ID = 805");
}

}  // namespace
}  // namespace dorva::core
