// The abbreviation list and the display of .debug_abbrev.
#include <cstdio>
#include <unordered_map>

#include "vennik/dwarf/display_internal.h"

namespace ixo::dwarf {
namespace {

std::vector<AbbrevEntry> g_abbrevs;
// Number -> first entry with that number, so that each entry of a unit is found in
// constant time however large the table.
std::unordered_map<unsigned long, size_t> g_index;

}  // namespace

const std::vector<AbbrevEntry>& abbrevs() { return g_abbrevs; }

const AbbrevEntry* find_abbrev(unsigned long number) {
  auto it = g_index.find(number);
  return it == g_index.end() ? nullptr : &g_abbrevs[it->second];
}

void free_abbrevs() {
  g_abbrevs.clear();
  g_abbrevs.shrink_to_fit();
  g_index.clear();
}

const uint8_t* parse_abbrevs(const uint8_t* start, const uint8_t* end) {
  if (!g_abbrevs.empty()) return nullptr;
  ByteReader r = reader(start, end);
  while (!r.at_end()) {
    unsigned long number, tag, attribute, form;
    uint8_t children;
    if (!get_uleb32(r, number)) return nullptr;
    if (number == 0) return r.at_end() ? nullptr : r.here();
    if (!get_uleb32(r, tag) || !r.get_u8(children)) return nullptr;
    g_index.emplace(number, g_abbrevs.size());
    g_abbrevs.push_back(AbbrevEntry{number, tag, children, {}});
    for (;;) {
      // Both codes are read before the test, as the table stores them in pairs.
      if (!get_uleb32(r, attribute) || !get_uleb32(r, form)) return nullptr;
      if (attribute == 0) break;
      g_abbrevs.back().attrs.push_back(AbbrevAttr{attribute, form});
    }
  }
  return nullptr;
}

}  // namespace ixo::dwarf

using ixo::ByteReader;
using namespace ixo::dwarf;

bool dwarf_show_abbrev(dwarf_section_slot* row, void*) {
  printf("Contents of the %s section:\n\n", row->name);
  const uint8_t* pos = row->start;
  const uint8_t* end = row->start + row->size;
  while (pos) {
    free_abbrevs();
    pos = parse_abbrevs(pos, end);
    if (abbrevs().empty()) continue;
    printf("  Number TAG\n");
    for (const AbbrevEntry& e : abbrevs()) {
      printf("   %ld      %s    [%s]\n", static_cast<long>(e.number), dwarf_tag_text(e.tag),
             e.children ? "has children" : "no children");
      for (const AbbrevAttr& a : e.attrs)
        printf("    %-18s %s\n", dwarf_attribute_text(a.attribute), dwarf_form_text(a.form));
    }
  }
  printf("\n");
  return true;
}
