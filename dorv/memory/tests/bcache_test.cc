// The byte-string cache: sharing of equal strings, bucket growth, half-hash misses and the
// statistics report.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "dorv/memory/bcache.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

// Pins the order of the two steps and the start value: from 0 the first multiplication yields 0,
// so a single byte hashes to itself. Swapping the steps would change the one-byte result.
TEST(Bcache, HashMultipliesThenXors) {
  EXPECT_EQ(hash("", 0), 0u);
  EXPECT_EQ(hash("a", 1), 0x61u);
  EXPECT_EQ(hash("ab", 2), (0x61u * 16777619u) ^ 0x62u);
}

// Follows one string through a miss and a hit, checking that the hit returns the same address and
// changes the totals but not the unique counts.
TEST(Bcache, EqualStringsShareOneCopy) {
  struct bcache* c = bcache_xmalloc();
  EXPECT_EQ(c->num_buckets, 0u);
  const void* first = bcache("abc", 3, c);
  // The temporary string puts equal bytes at another address, so a match has to come from their
  // content.
  const void* second = bcache(std::string("abc").c_str(), 3, c);
  EXPECT_EQ(first, second);
  EXPECT_EQ(memcmp(first, "abc", 3), 0);
  EXPECT_EQ(c->num_buckets, 1021u);
  EXPECT_EQ(c->expand_count, 1u);
  // Growth from the empty state had no entries to hash again.
  EXPECT_EQ(c->expand_hash_count, 0u);
  EXPECT_EQ(c->total_count, 2);
  EXPECT_EQ(c->unique_count, 1u);
  EXPECT_EQ(c->total_size, 6);
  EXPECT_EQ(c->unique_size, 3);
  // The bucket array of 1021 four-byte pointers, the 3 string bytes and one 8-byte header.
  EXPECT_EQ(c->structure_size, 1021 * 4 + 3 + 8);
  // A zero-length string and a prefix are strings of their own.
  const void* empty = bcache("", 0, c);
  EXPECT_EQ(bcache("", 0, c), empty);
  EXPECT_NE(bcache("ab", 2, c), first);
  EXPECT_GT(bcache_memory_used(c), 0);
  bcache_xfree(c);
  bcache_xfree(nullptr);
}

// Checks the exact moment of growth, and that relinking loses no entry and moves none.
TEST(Bcache, TableGrowsAtFivePerBucketAndKeepsPointers) {
  struct bcache* c = bcache_xmalloc();
  const void* kept = bcache("key0", 4, c);
  // With key0 this makes 5105 strings, which is 5 * 1021. The growth check precedes each
  // insertion, so the last one still sees 5104 and leaves the table alone.
  for (int i = 1; i < 5 * 1021; i++) {
    std::string s = "key" + std::to_string(i);
    bcache(s.data(), static_cast<int>(s.size()), c);
  }
  EXPECT_EQ(c->num_buckets, 1021u);
  // Even a duplicate first grows the table.
  EXPECT_EQ(bcache("key0", 4, c), kept);
  EXPECT_EQ(c->num_buckets, 2053u);
  EXPECT_EQ(c->expand_count, 2u);
  // The first growth added 0 and the second one all 5105 entries.
  EXPECT_EQ(c->expand_hash_count, 5u * 1021);
  // Taking the string bytes and the 8-byte headers away leaves the bucket array, which shows the
  // old array's bytes were subtracted.
  EXPECT_EQ(c->structure_size - c->unique_size - 8L * c->unique_count, 2053 * 4);
  for (int i = 0; i < 5 * 1021; i += 97) {
    std::string s = "key" + std::to_string(i);
    const void* p = bcache(s.data(), static_cast<int>(s.size()), c);
    EXPECT_EQ(memcmp(p, s.data(), s.size()), 0);
  }
  // An unchanged count proves that the sampled lookups above were hits; a lost entry would have
  // been stored again.
  EXPECT_EQ(c->unique_count, 5u * 1021);
  bcache_xfree(c);
}

TEST(Bcache, LongStringsAreNeverFoundAgain) {
  struct bcache* c = bcache_xmalloc();
  // One more than 16 bits can hold: the kept length is 0, which differs from the 65536 asked for.
  std::string big(65536, 'x');
  const void* a = bcache(big.data(), static_cast<int>(big.size()), c);
  const void* b = bcache(big.data(), static_cast<int>(big.size()), c);
  EXPECT_NE(a, b);
  EXPECT_EQ(c->unique_count, 2u);
  bcache_xfree(c);
}

// Two strings of one length whose hashes agree in the top 16 bits and in the bucket.
TEST(Bcache, HalfHashMissIsCounted) {
  struct bcache* c = bcache_xmalloc();
  bcache("seed", 4, c);  // makes the 1021 buckets
  // Found by a search over four-byte strings.
  const std::string other("\x45\xf0\x07\x7a", 4);
  unsigned long h0 = hash("aaaa", 4), h1 = hash(other.data(), 4);
  // These two conditions are what the test rests on: the same bucket brings both strings into one
  // chain, and the same top half gets past the quick rejection.
  ASSERT_EQ(h0 >> 16, h1 >> 16);
  ASSERT_EQ(h0 % 1021, h1 % 1021);
  bcache("aaaa", 4, c);
  // Still 0, so the seed string did not cause a miss of its own and the next one must come from
  // the pair.
  EXPECT_EQ(c->half_hash_miss_count, 0u);
  bcache(other.data(), 4, c);
  EXPECT_EQ(c->half_hash_miss_count, 1u);
  EXPECT_EQ(c->unique_count, 3u);
  bcache_xfree(c);
}

TEST(Bcache, StatisticsReport) {
  t::reset_output();
  t::set_screen(UINT_MAX, UINT_MAX);
  struct bcache* c = bcache_xmalloc();
  // A cache without buckets or entries takes the zero-total branch of each percentage and average.
  print_bcache_statistics(c, "empty");
  EXPECT_EQ(t::take_stdout(),
            "  Cached 'empty' statistics:\n"
            "    Total object count:  0\n"
            "    Unique object count: 0\n"
            "    Percentage of duplicates, by count: (not applicable)\n\n"
            "    Total object size:   0\n"
            "    Unique object size:  0\n"
            "    Percentage of duplicates, by size:  (not applicable)\n\n"
            "    Max entry size:     0\n"
            "    Average entry size: (not applicable)\n"
            "    Median entry size:  0\n\n"
            "    Total memory used by bcache, including overhead: 0\n"
            "    Percentage memory overhead: (not applicable)\n"
            "    Net memory savings:         (not applicable)\n\n"
            "    Hash table size:             0\n"
            "    Hash table expands:        0\n"
            "    Hash table hashes:         0\n"
            "    Half hash misses:          0\n"
            "    Hash table population:     (not applicable)\n"
            "    Median hash chain length:    0\n"
            "    Average hash chain length: (not applicable)\n"
            "    Maximum hash chain length:   0\n\n");
  // Three requests of 3 + 3 + 7 = 13 bytes store two strings of 10 bytes. One duplicate in three
  // gives 33%, and 3 bytes of 13 give 23%.
  bcache("abc", 3, c);
  bcache("abc", 3, c);
  bcache("abcdefg", 7, c);
  // The memory total is 1021 * 4 + 2 * 8 + 10 = 4110. Overhead is 4100 against 10 bytes, or
  // 41000%, and savings are (13 - 4110) * 100 / 13, cut to -31515%. The median of the sizes 3 and
  // 7 is the upper one.
  print_bcache_statistics(c, "psymbol");
  EXPECT_EQ(t::take_stdout(),
            "  Cached 'psymbol' statistics:\n"
            "    Total object count:  3\n"
            "    Unique object count: 2\n"
            "    Percentage of duplicates, by count:  33%\n\n"
            "    Total object size:   13\n"
            "    Unique object size:  10\n"
            "    Percentage of duplicates, by size:   23%\n\n"
            "    Max entry size:     7\n"
            "    Average entry size: 5\n"
            "    Median entry size:  7\n\n"
            "    Total memory used by bcache, including overhead: 4110\n"
            "    Percentage memory overhead: 41000%\n"
            "    Net memory savings:         -31515%\n\n"
            "    Hash table size:           1021\n"
            "    Hash table expands:        1\n"
            "    Hash table hashes:         3\n"
            "    Half hash misses:          0\n"
            "    Hash table population:       0%\n"
            "    Median hash chain length:    0\n"
            "    Average hash chain length:   0\n"
            "    Maximum hash chain length:   1\n\n");
  bcache_xfree(c);
}

}  // namespace
