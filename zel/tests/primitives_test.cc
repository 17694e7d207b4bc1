// Byte order, LEB128, the heap allocators, the string hash tables and string tables.
#include <cstring>
#include <vector>

#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

TEST(ByteOrder, SignedAndUnsignedAccessors) {
  // Both 16-bit reads take the same two bytes, ff fe. High byte first they make 0xfffe, which is
  // -2 as a signed number. Low byte first they make 0xfeff, or 65279 - 65536 = -257.
  const uint8_t b[] = {0xff, 0xfe, 0x01, 0x80, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(zel_getb_signed_16(b), -2);
  EXPECT_EQ(zel_getl_signed_16(b), -257);
  EXPECT_EQ(zel_getb16(b), 0xfffeu);
  EXPECT_EQ(zel_getl32(b + 2), 0x8001u);
  EXPECT_EQ(zel_getb_signed_32(b), static_cast<int32_t>(0xfffe0180));
  EXPECT_EQ(zel_getb64(b), 0xfffe018000000001ull);
  EXPECT_EQ(zel_getl_signed_64(b), static_cast<int64_t>(0x01000000'8001feffull));
  uint8_t out[8];
  zel_putb32(0x11223344, out);
  // The big-endian store fills the first four bytes and the little-endian one the last four, so a
  // single memcmp shows both orders side by side.
  zel_putl32(0x11223344, out + 4);
  EXPECT_EQ(0, memcmp(out, "\x11\x22\x33\x44\x44\x33\x22\x11", 8));
  // Stored low byte first and read back high byte first, the number comes out with its bytes
  // reversed.
  zel_putl64(0x0102030405060708ull, out);
  EXPECT_EQ(zel_getb64(out), 0x0807060504030201ull);
}

TEST(ByteOrder, GetAndPutBits) {
  const uint8_t b[] = {1, 2, 3};
  EXPECT_EQ(zel_get_bits(b, 24, true), 0x10203u);
  EXPECT_EQ(zel_get_bits(b, 24, false), 0x30201u);
  uint8_t out[3];
  zel_put_bits(0x30201, out, 24, false);
  EXPECT_EQ(0, memcmp(out, b, 3));
  // A width of 12 is not a whole number of bytes. The call ends the process with status 1, so the
  // check has to run in a child process.
  EXPECT_EXIT(zel_get_bits(b, 12, true), testing::ExitedWithCode(1), "internal error");
}

TEST(Leb128, TableOfEncodings) {
  // The first row works out as 0x65 + (0x0e << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485.
  // For 0x80 0x7f the payload is 16256, and since bit 6 of the last byte is set, it is
  // sign-extended: 16256 - 16384 = -128.
  const struct {
    std::vector<uint8_t> bytes;
    bool is_signed;
    int64_t value;
    unsigned int count;
  } cases[] = {
      {{0xe5, 0x8e, 0x26}, false, 624485, 3},
      {{0x7f}, true, -1, 1},
      {{0x80, 0x7f}, true, -128, 2},
      {{0xff, 0xff, 0xff, 0xff, 0x0f}, false, 0xffffffff, 5},
      // A sixth continuation group adds nothing.
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, false, 0xffffffff, 6},
      {{0x02}, false, 2, 1},
  };
  for (const auto& c : cases) {
    unsigned int n = 0;
    // Each branch widens to int64_t by itself. If the conditional mixed a signed and an unsigned
    // 32-bit result directly, -1 would turn into 4294967295.
    int64_t v = c.is_signed ? int64_t{read_signed_leb128(nullptr, c.bytes.data(), &n)}
                            : int64_t{read_unsigned_leb128(nullptr, c.bytes.data(), &n)};
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(n, c.count);
  }
}

TEST(Leb128, BoundedFormStopsAtTheEnd) {
  // Each byte has its continuation bit set and a zero payload, so nothing in the data ends the
  // number. The end pointer alone stops the read, after three bytes.
  const uint8_t b[] = {0x80, 0x80, 0x80};
  unsigned int n = 0;
  EXPECT_EQ(read_unsigned_leb128_bounded(b, b + 3, &n), 0u);
  EXPECT_EQ(n, 3u);
  // An empty range reads nothing, yet the count must still be written: n holds 3 from the call
  // before.
  EXPECT_EQ(read_unsigned_leb128_bounded(b, b, &n), 0u);
  EXPECT_EQ(n, 0u);
}

TEST(Heap, OverflowAndZeroSizes) {
  zel_set_error(zel_error_none);
  // The product is 2^32, one more than 32 bits can hold. Wrapped, it would be 0 and pass for an
  // empty request, which is not an error, as the zero-size call below shows.
  EXPECT_EQ(zel_malloc2(0x10000, 0x10000), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_memory_exhausted);
  zel_set_error(zel_error_none);
  free(zel_malloc(0));
  EXPECT_EQ(zel_get_error(), zel_error_none);
  auto* z = static_cast<uint8_t*>(zel_zmalloc2(4, 4));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0);
  // A new size of 0 gives null, and z is not used or freed again after this.
  EXPECT_EQ(zel_realloc_or_free(z, 0), nullptr);
  // This product wraps to 0x10000 in 32 bits, which looks like an ordinary request, so a check for
  // a zero product alone would miss it.
  EXPECT_EQ(zel_realloc2(nullptr, 0x10000, 0x10001), nullptr);
}

TEST(GenericOps, ByteOrdersOfInputAndOutputMustMatch) {
  // Builds a file with nothing but a name and a vector, without opening anything on disk. The name
  // is what the mismatch message prints.
  auto file = [](const char* name, const char* target) {
    zel* f = _zel_new_zel();
    f->filename = name;
    f->target = zel_find_target(target, nullptr);
    return f;
  };
  zel* big = file("big.o", "elf32-big");
  zel* little = file("little.o", "elf32-little");
  zel* text = file("image.srec", "srec");  // no byte order of its own
  testing::internal::CaptureStderr();
  EXPECT_FALSE(_zel_generic_verify_endian_match(big, little));
  EXPECT_EQ(zel_get_error(), zel_error_wrong_format);
  EXPECT_FALSE(_zel_generic_verify_endian_match(little, big));
  EXPECT_TRUE(_zel_generic_verify_endian_match(little, little));
  EXPECT_TRUE(_zel_generic_verify_endian_match(text, big));
  EXPECT_TRUE(_zel_generic_verify_endian_match(big, text));
  // The text is compared whole, so it also shows that the three accepted pairs print nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ZEL: big.o: compiled for a big endian system and target is little endian\n"
            "ZEL: little.o: compiled for a little endian system and target is big endian\n");
  for (zel* f : {big, little, text}) _zel_delete_zel(f);
}

TEST(Heap, Log2) {
  // The result is rounded down, so 3 gives 1. Zero has no logarithm and gives 0, the same as 1.
  const std::pair<zel_vma, unsigned> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {4096, 12}};
  for (auto [x, r] : cases) EXPECT_EQ(zel_log2(x), r) << x;
}

TEST(HashTable, HashValues) {
  // Fixed numbers pin the hash function itself. A different mixing step would fail here even if
  // the tables still worked.
  EXPECT_EQ(zel_hash_string(""), 0u);
  EXPECT_EQ(zel_hash_string("a"), 13213796u);
}

TEST(HashTable, DuplicatesAndGrowth) {
  zel_hash_table t;
  // The size is given outright because the growth check below depends on it: three quarters of 251
  // is 188.25, so 188 entries fit and the next one does not.
  ASSERT_TRUE(zel_hash_table_init_n(&t, zel_hash_newfunc, sizeof(zel_hash_entry), 251));
  uint32_t h = zel_hash_string("dup");
  // Insertion does not look for an existing entry, so the same string can go in twice. A lookup
  // then meets the newer entry first.
  zel_hash_entry* first = zel_hash_insert(&t, "dup", h);
  zel_hash_entry* second = zel_hash_insert(&t, "dup", h);
  EXPECT_NE(first, second);
  EXPECT_EQ(zel_hash_lookup(&t, "dup", false, false), second);

  std::vector<std::string> names;
  // With the two "dup" entries, 186 names bring the table to exactly 188.
  for (int i = 0; i < 186; ++i) names.push_back("sym" + std::to_string(i));
  for (auto& n : names) ASSERT_NE(zel_hash_lookup(&t, n.c_str(), true, true), nullptr);
  EXPECT_EQ(t.size, 251u);  // 188 entries fit
  ASSERT_NE(zel_hash_lookup(&t, "one_more", true, true), nullptr);
  EXPECT_EQ(t.size, 2039u);  // the 189th grows the table
  // Growing moves the entries to new buckets, so the older names are looked up again without the
  // create argument; a lost one would come back as null.
  for (auto& n : names) EXPECT_NE(zel_hash_lookup(&t, n.c_str(), false, false), nullptr) << n;
  // Entries of one hash stay together and in order.
  EXPECT_EQ(zel_hash_lookup(&t, "dup", false, false), second);
  EXPECT_EQ(second->next, first);
  zel_hash_table_free(&t);
}

TEST(HashTable, TraverseStopsAndDefaultSizes) {
  zel_hash_table t;
  ASSERT_TRUE(zel_hash_table_init_n(&t, zel_hash_newfunc, sizeof(zel_hash_entry), 251));
  for (const char* s : {"a", "b", "c"}) zel_hash_lookup(&t, s, true, false);
  int visits = 0;
  // The callback returns whether to go on. The first visit gives 1 < 2 and continues, the second
  // gives 2 < 2 and stops, so the third entry is not visited. The frozen count must be back at 0
  // even after an early stop.
  zel_hash_traverse(
      &t, [](zel_hash_entry*, void* d) { return ++*static_cast<int*>(d) < 2; }, &visits);
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(t.frozen, 0u);
  zel_hash_table_free(&t);

  // A request is rounded up to the next size on offer: 3000 becomes 4051, and 4051 stays. Requests
  // above the largest size get 32749.
  const std::pair<uint32_t, uint32_t> sizes[] = {{3000, 4051}, {1, 251}, {100000, 32749}, {4051, 4051}};
  for (auto [asked, got] : sizes) {
    zel_hash_set_default_size(asked);
    EXPECT_EQ(zel_hash_get_default_size(), got);
  }
  // The default size is shared by the whole process, so the test leaves 4051 behind whatever the
  // last row of the table is.
  zel_hash_set_default_size(4051);
}

// What a string table writes, through a big-endian in-memory output.
std::string emitted(zel_strtab_hash* tab) {
  zel* out = _zel_new_zel();
  out->target = zel_find_target("srec", nullptr);  // big-endian accessors
  std::string written;
  // If either step fails, the result stays empty and the caller's comparison fails.
  if (zel_make_writable(out) && _zel_stringtab_emit(out, tab)) {
    auto* bim = static_cast<zel_in_memory*>(out->stream);
    // The length is passed because the output contains NUL bytes, at which a plain C string copy
    // would stop.
    written.assign(reinterpret_cast<char*>(bim->buffer), bim->size);
  }
  // The buffer and its record are freed by hand, and the stream is cleared before the file is
  // deleted so that no dangling pointer is left in it.
  if (auto* bim = static_cast<zel_in_memory*>(out->stream)) {
    free(bim->buffer);
    free(bim);
    out->stream = nullptr;
  }
  _zel_delete_zel(out);
  return written;
}

TEST(StringTable, OffsetsSizesAndEmission) {
  for (bool prefix : {false, true}) {
    zel_strtab_hash* tab = prefix ? _zel_xcoff_stringtab_init() : _zel_stringtab_init();
    ASSERT_NE(tab, nullptr);
    // Plain offsets are 0 for "abc" and 4 for "de", ending at 7. With two length bytes before each
    // string, the offset points past them: "abc" is at 2 and ends at 6, "de" is at 8 and ends at
    // 11.
    uint32_t a = _zel_stringtab_add(tab, "abc", true, false);
    uint32_t b = _zel_stringtab_add(tab, "de", true, true);
    uint32_t c = _zel_stringtab_add(tab, "abc", true, false);
    EXPECT_EQ(a, prefix ? 2u : 0u);
    EXPECT_EQ(b, prefix ? 8u : 4u);
    EXPECT_EQ(c, a);
    EXPECT_EQ(_zel_stringtab_size(tab), prefix ? 11u : 7u);
    // Unhashed strings are never shared.
    EXPECT_NE(_zel_stringtab_add(tab, "abc", false, false), a);

    std::string written = emitted(tab);
    if (prefix)
      EXPECT_EQ(written, std::string("\0\4abc\0\0\3de\0\0\4abc\0", 17));
    else
      EXPECT_EQ(written, std::string("abc\0de\0abc\0", 11));
    _zel_stringtab_free(tab);
  }
}

// A table of many strings is written in runs: every byte as a write per string would
// give it, across the runs' ends and past a string longer than a run.
TEST(StringTable, LargeTablesEmitEveryByteInOrder) {
  for (bool prefix : {false, true}) {
    zel_strtab_hash* tab = prefix ? _zel_xcoff_stringtab_init() : _zel_stringtab_init();
    ASSERT_NE(tab, nullptr);
    std::vector<std::string> strings;
    // The numbers all differ, so no two strings are shared and the expected output is a plain
    // concatenation in order of adding.
    for (int i = 0; i < 12000; ++i) strings.push_back("symbol_" + std::to_string(i * 7919));
    strings.insert(strings.begin() + 5000, std::string(70000, 'x'));
    std::string expected;
    for (const std::string& str : strings) {
      ASSERT_NE(_zel_stringtab_add(tab, str.c_str(), true, true), 0xffffffffu);
      if (prefix) {
        // The length counts the NUL and keeps just its low 16 bits. For the long string, 70001 is
        // 0x11171, so the prefix bytes are 0x11 and 0x71.
        size_t len = str.size() + 1;
        expected += static_cast<char>(len >> 8 & 0xff);
        expected += static_cast<char>(len & 0xff);
      }
      expected.append(str.c_str(), str.size() + 1);
    }
    ASSERT_EQ(_zel_stringtab_size(tab), expected.size());
    std::string written = emitted(tab);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings; the size is
    // reported instead.
    EXPECT_TRUE(written == expected) << "prefix " << prefix << ": " << written.size() << " bytes";
    _zel_stringtab_free(tab);
  }
}

}  // namespace
