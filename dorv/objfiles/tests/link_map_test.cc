// The walk along the dynamic linker's link_map chain over a fake memory image: a sound
// chain in order, and the corrupted ones (cycles, unreadable or mislinked entries, an
// endless list) that end the walk with one warning.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dorv/objfiles/link_map.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

// Memory of 32-bit little-endian words and strings, readable only where written.
struct Image {
  // An address with no entry here is unreadable, so a readable zero byte has to be stored
  // explicitly.
  std::map<CORE_ADDR, unsigned char> bytes;

  void put32(CORE_ADDR addr, uint32_t v) {
    // The lowest byte goes first: 0x1000 is stored as 00 10 00 00.
    for (int i = 0; i < 4; i++) bytes[addr + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  void put_string(CORE_ADDR addr, const std::string& s) {
    // The loop runs one step past the last character to store the terminating zero; without it a
    // reader would run on into unwritten memory.
    for (size_t i = 0; i <= s.size(); i++) bytes[addr + i] = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
  }
  // A link_map record: l_addr, l_name, l_ld, l_next, l_prev.
  void record(CORE_ADDR at, uint32_t name, uint32_t next, uint32_t prev) {
    // All five words are written, zeros included, because a gap would make part of the record
    // unreadable. A record thus takes 20 bytes from its address.
    put32(at + 0, 0x1000);
    put32(at + 4, name);
    put32(at + 8, 0);
    put32(at + 12, next);
    put32(at + 16, prev);
  }
  memory_reader reader() const {
    // The lambda holds a pointer to this image, so the image must outlive the reader, and later
    // writes to it are seen.
    return [this](CORE_ADDR addr, unsigned char* buf, int len) {
      for (int i = 0; i < len; i++) {
        auto it = bytes.find(addr + i);
        // One missing byte fails the whole read, though buf may already be partly filled. The
        // names test expects this same 5 back as its error.
        if (it == bytes.end()) return 5;
        buf[i] = it->second;
      }
      return 0;
    };
  }
};

std::vector<CORE_ADDR> walk(const Image& image, CORE_ADDR first, std::string* reported) {
  std::vector<CORE_ADDR> out;
  for (const link_map_record& r : walk_link_map(first, "r_map", *svr4_ilp32_fetch_link_map_offsets(), 4, true,
                                                image.reader(), reported))
    out.push_back(r.address);
  return out;
}

TEST(LinkMap, SoundChainIsWalkedInOrderWithoutWarning) {
  t::reset_output();
  Image image;
  image.record(0x100, 0, 0x200, 0);
  // Nothing is written at 0x900 or 0x920, so the silent walk also shows that unreadable names do
  // not count as damage to the chain.
  image.record(0x200, 0x900, 0x300, 0x100);
  image.record(0x300, 0x920, 0, 0x200);
  std::string reported;
  EXPECT_EQ(walk(image, 0x100, &reported), (std::vector<CORE_ADDR>{0x100, 0x200, 0x300}));
  // A zero head is an empty list and gives no warning, unlike a nonzero head that cannot be read.
  EXPECT_EQ(walk(image, 0, &reported), std::vector<CORE_ADDR>{});
  EXPECT_EQ(t::take_stderr(), "");
}

TEST(LinkMap, CorruptChainsEndWithOneWarning) {
  struct Case {
    const char* name;
    void (*build)(Image&);
    // The entries accepted before the damage; the offending one is left out.
    std::vector<CORE_ADDR> expect;
    const char* warning;
  };
  const Case cases[] = {
      {"cycle back to the head",
       [](Image& m) {
         m.record(0x100, 0, 0x200, 0);
         // The head's l_prev is 0, not 0x200, so coming back to it breaks the back link too; the
         // expected warning requires the repeat to be the one reported.
         m.record(0x200, 0, 0x100, 0x100);
       },
       {0x100, 0x200},
       "an entry seen before at 0x100"},
      {"entry pointing at itself",
       [](Image& m) { m.record(0x100, 0, 0x100, 0); },
       {0x100},
       "an entry seen before at 0x100"},
      {"unreadable next entry",
       [](Image& m) { m.record(0x100, 0, 0xdead0, 0); },
       {0x100},
       "an unreadable entry at 0xdead0"},
      {"unreadable head", [](Image&) {}, {}, "an unreadable entry at 0x100"},
      {"l_prev that does not point back",
       [](Image& m) {
         m.record(0x100, 0, 0x200, 0);
         m.record(0x200, 0, 0x300, 0x100);
         // The walk arrives from 0x200 but l_prev names 0x100, so 0x300 is rejected although it is
         // readable.
         m.record(0x300, 0, 0, 0x100);
       },
       {0x100, 0x200},
       "an entry whose l_prev does not point back at 0x300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t::reset_output();
    Image image;
    c.build(image);
    // Fresh for each case: the first two expect the same text, and a remembered report would
    // silence the second.
    std::string reported;
    EXPECT_EQ(walk(image, 0x100, &reported), c.expect);
    std::string err = t::take_stderr();
    EXPECT_EQ(err, std::string("warning: Corrupted shared library list: ") + c.warning + " in the r_map chain\n");
  }
}

// A list is read again at every update: damage seen before stays quiet until the list
// reads soundly or the damage moves.
TEST(LinkMap, TheSameDamageIsReportedOnce) {
  t::reset_output();
  Image image;
  image.record(0x100, 0, 0x200, 0);
  image.record(0x200, 0, 0x100, 0x100);
  std::string reported;
  const std::string cycle =
      "warning: Corrupted shared library list: an entry seen before at 0x100 in the r_map chain\n";
  walk(image, 0x100, &reported);
  EXPECT_EQ(t::take_stderr(), cycle);
  walk(image, 0x100, &reported);
  EXPECT_EQ(t::take_stderr(), "");
  // The cycle is replaced by a link to 0x300, which was never written, so the damage differs and
  // is reported anew.
  image.record(0x200, 0, 0x300, 0x100);
  walk(image, 0x100, &reported);
  EXPECT_EQ(t::take_stderr(),
            "warning: Corrupted shared library list: an unreadable entry at 0x300 in the r_map chain\n");
  // A sound walk empties the remembered report, which is why the same cycle below warns again.
  image.record(0x200, 0, 0, 0x100);
  EXPECT_EQ(walk(image, 0x100, &reported), (std::vector<CORE_ADDR>{0x100, 0x200}));
  EXPECT_EQ(reported, "");
  image.record(0x200, 0, 0x100, 0x100);
  walk(image, 0x100, &reported);
  EXPECT_EQ(t::take_stderr(), cycle);
}

TEST(LinkMap, EndlessListStopsAfterTheLimit) {
  t::reset_output();
  Image image;
  const CORE_ADDR base = 0x10000;
  // Records lie 32 bytes apart, so their 20 bytes never overlap, and each l_prev is right. Ten
  // entries more than the limit exist, so the count ends the walk before the last record's
  // unreadable successor is reached.
  for (int i = 0; i < kMaxLinkMapEntries + 10; i++)
    image.record(base + 32 * i, 0, base + 32 * (i + 1), i == 0 ? 0 : base + 32 * (i - 1));
  std::string reported;
  EXPECT_EQ(walk(image, base, &reported).size(), static_cast<size_t>(kMaxLinkMapEntries));
  std::string err = t::take_stderr();
  EXPECT_NE(err.find("more than 4096 entries"), std::string::npos) << err;
  // The first newline being the last character proves that a single line was printed.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(LinkMap, NamesAreBoundedAndUnreadableNamesFail) {
  Image image;
  image.put_string(0x900, "/lib/libc.so.6");
  std::string long_name(600, 'x');
  image.put_string(0xa00, long_name);
  image.put32(0xe00, 0x61616161);  // "aaaa" then unreadable memory
  std::string out;
  int err = 0;
  EXPECT_TRUE(read_link_map_string(0x900, 511, image.reader(), &out, &err));
  EXPECT_EQ(out, "/lib/libc.so.6");
  // Reaching the limit of 511 before the terminator counts as success, with the name cut there.
  EXPECT_TRUE(read_link_map_string(0xa00, 511, image.reader(), &out, &err));
  EXPECT_EQ(out, std::string(511, 'x'));
  // The four readable characters do not save the call: the byte at 0xe04 is missing before any
  // terminator.
  EXPECT_FALSE(read_link_map_string(0xe00, 511, image.reader(), &out, &err));
  EXPECT_EQ(err, 5);
  EXPECT_FALSE(read_link_map_string(0x5000, 511, image.reader(), &out, &err));
}

}  // namespace
