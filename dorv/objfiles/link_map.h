// The dynamic linker's records in the program's memory: the layout of `r_debug` and
// `link_map`, and the walk along a chain of `link_map` records, bounded so that a
// corrupted or cyclic list in a core file or in memory ends it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dorv/shell/defs.h"

struct link_map_offsets {
  int r_version_offset, r_version_size;
  int r_map_offset;
  int r_brk_offset;
  int r_ldsomap_offset;
  int link_map_size;
  int l_addr_offset;
  int l_ld_offset;
  int l_next_offset;
  int l_prev_offset;
  int l_name_offset;
};

link_map_offsets* svr4_ilp32_fetch_link_map_offsets();

// Reads LEN bytes of the program at ADDR: 0 or an error number.
using memory_reader = std::function<int(CORE_ADDR addr, unsigned char* buf, int len)>;

// A target pointer of PTR_SIZE bytes in the given byte order (0 big, 1 little).
CORE_ADDR extract_link_map_pointer(const unsigned char* buf, int ptr_size, bool little_endian);

struct link_map_record {
  CORE_ADDR address;
  std::vector<unsigned char> bytes;  // link_map_size bytes
};

// The chain of records from FIRST, in order. It stops at a null `l_next`; at an address
// already visited, a record that cannot be read, an `l_prev` that does not point back, or
// after 4096 records, with one warning naming CHAIN. REPORTED keeps the warning that the
// last walk of this chain gave: the same damage found again is not reported again (a core
// file's list is read several times as it is opened), and a sound walk forgets it.
std::vector<link_map_record> walk_link_map(CORE_ADDR first, const char* chain, const link_map_offsets& lmo,
                                           int ptr_size, bool little_endian, const memory_reader& read,
                                           std::string* reported);

// A NUL-terminated string of at most MAX bytes at ADDR; false when a byte cannot be read
// before the end (ERRNUM set).
bool read_link_map_string(CORE_ADDR addr, int max, const memory_reader& read, std::string* out, int* errnum);

constexpr int kMaxLinkMapEntries = 4096;
