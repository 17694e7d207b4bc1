// Memory maps read into regions, and the documents that are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dorv/tdesc/memory_map.h"
#include "dorv/tests/test_env.h"

namespace {

using ixo::dorv::test::reset_output;
using ixo::dorv::test::take_stderr;

// Feeds memory map documents to parse_memory_map and checks the regions and warnings that come
// out. The helper flattens each result into strings, so one table can hold both accepted and
// refused documents. A null map becomes "(null)", which keeps a refusal apart from a map that
// merely has no regions. Captured output is shared state, so it is reset before each document and
// collected right after the parse.
struct map_result {
  std::string regions;  // "lo-hi mode blocksize;" per region, or "(null)"
  std::string err;
};

map_result parse(const char* text) {
  reset_output();
  // The caller owns the returned vector; the smart pointer frees it on both return paths.
  std::unique_ptr<std::vector<mem_region>> map(parse_memory_map(text));
  map_result r{"", take_stderr()};
  if (map == nullptr) {
    r.regions = "(null)";
    return r;
  }
  for (const mem_region& m : *map) {
    char line[80];
    snprintf(line, sizeof line, "%x-%x %d %d;", m.lo, m.hi, static_cast<int>(m.attrib.mode), m.attrib.blocksize);
    r.regions += line;
    // Checked here because the string leaves the flag out.
    EXPECT_TRUE(m.enabled_p);
  }
  return r;
}

TEST(MemoryMap, RegionsAndErrors) {
  struct Case {
    const char* text;
    const char* regions;
    const char* err;
  };
  // In the first row 0x80000 plus 4096 bytes ends at 81000, so hi is one past the last byte.
  // "FLASH" matches whatever its case, the ram region keeps block size -1 because none was given,
  // and the unknown "colour" property is skipped without a warning. A flash region differs: a
  // missing or zero block size refuses the whole map.
  const Case cases[] = {
      {"<memory-map><memory type='ram' start='0x80000' length='4096'/>"
       "<memory type='FLASH' start='0' length='0x80000'><property name='blocksize'>0x10000</property></memory>"
       "<memory type='rom' start='0x90000' length='0x100'><property name='blocksize'>16</property>"
       "<property name='colour'>red</property></memory></memory-map>",
       "80000-81000 1 -1;0-80000 4 65536;90000-90100 2 16;", ""},
      {"<memory-map>\n<memory type='flash' start='0' length='0x1000'/>\n</memory-map>", "(null)",
       "warning: while parsing target memory map (at line 2): Flash block size is not set\n"},
      {"<memory-map><memory type='flash' start='0' length='0x1000'><property name='blocksize'>0</property>"
       "</memory></memory-map>",
       "(null)", "warning: while parsing target memory map (at line 1): Flash block size is not set\n"},
      {"<memory-map><memory type='ram' start='0' length='0x1000'><property name='blocksize'>big</property>"
       "</memory></memory-map>",
       "(null)", "warning: while parsing target memory map (at line 1): Can't convert \"big\" to an integer\n"},
      {"<memory-map>\n</memory-map>", "(null)",
       "warning: while parsing target memory map (at line 2): Required element <memory> is missing\n"},
      {"<memory-map><memory type='disk' start='0' length='1'/></memory-map>", "(null)",
       "warning: while parsing target memory map (at line 1): Unknown attribute value type=\"disk\"\n"},
      {"<memory-map><memory type='ram' length='1'/></memory-map>", "(null)",
       "warning: while parsing target memory map (at line 1): Required attribute \"start\" of <memory> not "
       "specified\n"},
      {"<memory-map><memory type='ram' start='0' length='1'/></memory-map><x/>", "(null)",
       "warning: while parsing target memory map: junk after document element\n"},
      // Another root element: a map without regions.
      {"<map><memory type='ram' start='0' length='1'/></map>", "", ""},
  };
  for (const Case& c : cases) {
    map_result r = parse(c.text);
    EXPECT_EQ(r.regions, c.regions) << c.text;
    EXPECT_EQ(r.err, c.err) << c.text;
  }
}

}  // namespace
