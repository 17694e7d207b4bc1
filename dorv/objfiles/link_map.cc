// Walking the dynamic linker's chain of link_map records.
#include "dorv/objfiles/link_map.h"

#include <set>

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"

namespace {

// Warns of the damage unless it is the damage the last walk of the chain reported.
void corrupt(const char* chain, const char* what, CORE_ADDR addr, std::string* reported) {
  char* text = xstrprintf(_("Corrupted shared library list: %s at 0x%s in the %s chain"), what, paddr_nz(addr), chain);
  if (*reported != text) {
    *reported = text;
    warning("%s", text);
  }
  xfree(text);
}

}  // namespace

link_map_offsets* svr4_ilp32_fetch_link_map_offsets() {
  static link_map_offsets lmo = {0, 4, 4, 8, 20, 20, 0, 8, 12, 16, 4};
  return &lmo;
}

CORE_ADDR extract_link_map_pointer(const unsigned char* buf, int ptr_size, bool little_endian) {
  CORE_ADDR value = 0;
  for (int i = 0; i < ptr_size; i++) {
    unsigned char byte = little_endian ? buf[ptr_size - 1 - i] : buf[i];
    value = (value << 8) | byte;
  }
  return value;
}

std::vector<link_map_record> walk_link_map(CORE_ADDR first, const char* chain, const link_map_offsets& lmo,
                                           int ptr_size, bool little_endian, const memory_reader& read,
                                           std::string* reported) {
  std::vector<link_map_record> records;
  std::set<CORE_ADDR> seen;
  CORE_ADDR prev = 0;
  for (CORE_ADDR addr = first; addr != 0;) {
    if (records.size() >= static_cast<size_t>(kMaxLinkMapEntries)) {
      corrupt(chain, "more than 4096 entries, the last", addr, reported);
      return records;
    }
    if (!seen.insert(addr).second) {
      corrupt(chain, "an entry seen before", addr, reported);
      return records;
    }
    link_map_record record{addr, std::vector<unsigned char>(lmo.link_map_size)};
    if (read(addr, record.bytes.data(), lmo.link_map_size) != 0) {
      corrupt(chain, "an unreadable entry", addr, reported);
      return records;
    }
    const unsigned char* lm = record.bytes.data();
    if (!records.empty() && lmo.l_prev_offset >= 0 &&
        extract_link_map_pointer(lm + lmo.l_prev_offset, ptr_size, little_endian) != prev) {
      corrupt(chain, "an entry whose l_prev does not point back", addr, reported);
      return records;
    }
    prev = addr;
    addr = extract_link_map_pointer(lm + lmo.l_next_offset, ptr_size, little_endian);
    records.push_back(std::move(record));
  }
  reported->clear();
  return records;
}

bool read_link_map_string(CORE_ADDR addr, int max, const memory_reader& read, std::string* out, int* errnum) {
  out->clear();
  // Reads in small blocks, falling back to single bytes near an unreadable end.
  constexpr int kBlock = 64;
  unsigned char buf[kBlock];
  while (static_cast<int>(out->size()) < max) {
    int want = std::min(kBlock, max - static_cast<int>(out->size()));
    int status = read(addr, buf, want);
    if (status != 0) {
      if (want == 1) {
        *errnum = status;
        return false;
      }
      status = read(addr, buf, 1);
      if (status != 0) {
        *errnum = status;
        return false;
      }
      want = 1;
    }
    for (int i = 0; i < want; i++) {
      if (buf[i] == '\0') return true;
      out->push_back(static_cast<char>(buf[i]));
    }
    addr += want;
  }
  return true;
}
