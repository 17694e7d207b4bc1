// The data cache: 64 lines of 32 bytes of target memory, filled a line at a time and
// written back at the end of each write. Lines leave in the order they came in.
#include "dorv/target/dcache.h"

#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/output/pager.h"
#include "dorv/target/memattr.h"
#include "dorv/target/memory.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

int dcache_enabled_p;

namespace {

constexpr int LINE_SIZE_POWER = 5;
constexpr int LINE_SIZE = 1 << LINE_SIZE_POWER;
constexpr CORE_ADDR LINE_SIZE_MASK = LINE_SIZE - 1;
constexpr int DCACHE_SIZE = 64;

// Byte states.
constexpr unsigned char ENTRY_BAD = 0;
constexpr unsigned char ENTRY_DIRTY = 1;
constexpr unsigned char ENTRY_OK = 2;

}  // namespace

struct dcache_block {
  dcache_block* p;  // the list link
  CORE_ADDR addr;
  unsigned char data[LINE_SIZE];
  unsigned char state[LINE_SIZE];
  int anydirty;
  int refs;
};

struct dcache_struct {
  dcache_block* free_head;
  dcache_block* free_tail;
  dcache_block* valid_head;  // oldest
  dcache_block* valid_tail;  // newest
  dcache_block* the_cache;
};

namespace {

DCACHE* last_cache;

dcache_block* dcache_hit(DCACHE* dcache, CORE_ADDR addr) {
  for (dcache_block* db = dcache->valid_head; db != nullptr; db = db->p)
    if ((addr & ~LINE_SIZE_MASK) == db->addr) {
      db->refs++;
      return db;
    }
  return nullptr;
}

// Walks the line region by region: fn(offset, length, region) for each part.
template <typename Fn>
bool for_each_region_part(dcache_block* db, Fn&& fn) {
  int off = 0;
  while (off < LINE_SIZE) {
    CORE_ADDR addr = db->addr + off;
    mem_region* region = lookup_mem_region(addr);
    int reg_len = LINE_SIZE - off;
    if (region->hi != 0 && region->hi > addr && region->hi - addr < static_cast<CORE_ADDR>(reg_len))
      reg_len = static_cast<int>(region->hi - addr);
    if (!fn(off, reg_len, region)) return false;
    off += reg_len;
  }
  return true;
}

bool dcache_write_line(dcache_block* db) {
  if (!db->anydirty) return true;
  bool ok = for_each_region_part(db, [db](int off, int len, mem_region* region) {
    if (!region->attrib.cache || region->attrib.mode == MEM_RO) return true;
    int end = off + len;
    while (off < end) {
      while (off < end && db->state[off] != ENTRY_DIRTY) off++;
      int run = off;
      while (run < end && db->state[run] == ENTRY_DIRTY) run++;
      if (run > off) {
        LONGEST n = target_write(&current_target, TARGET_OBJECT_RAW_MEMORY, nullptr, db->data + off,
                                 db->addr + off, run - off);
        if (n != run - off) return false;
        std::memset(db->state + off, ENTRY_OK, run - off);
      }
      off = run;
    }
    return true;
  });
  if (!ok) return false;
  db->anydirty = 0;
  return true;
}

bool dcache_read_line(dcache_block* db) {
  if (db->anydirty && !dcache_write_line(db)) return false;
  bool ok = for_each_region_part(db, [db](int off, int len, mem_region* region) {
    if (!region->attrib.cache || region->attrib.mode == MEM_WO) return true;
    return target_read(&current_target, TARGET_OBJECT_RAW_MEMORY, nullptr, db->data + off, db->addr + off,
                       len) == len;
  });
  if (!ok) return false;
  std::memset(db->state, ENTRY_OK, sizeof db->state);
  db->anydirty = 0;
  return true;
}

dcache_block* dcache_alloc(DCACHE* dcache, CORE_ADDR addr) {
  dcache_block* db = dcache->free_head;
  if (db != nullptr) {
    dcache->free_head = db->p;
  } else {
    // Reuse the oldest line, after writing it back.
    db = dcache->valid_head;
    if (!dcache_write_line(db)) return nullptr;
    dcache->valid_head = db->p;
  }
  db->addr = addr & ~LINE_SIZE_MASK;
  db->refs = 0;
  db->anydirty = 0;
  std::memset(db->state, ENTRY_BAD, sizeof db->state);
  db->p = nullptr;
  if (dcache->valid_head == nullptr)
    dcache->valid_head = db;
  else
    dcache->valid_tail->p = db;
  dcache->valid_tail = db;
  return db;
}

bool dcache_peek_byte(DCACHE* dcache, CORE_ADDR addr, unsigned char* ptr) {
  dcache_block* db = dcache_hit(dcache, addr);
  if (db == nullptr && (db = dcache_alloc(dcache, addr)) == nullptr) return false;
  if (db->state[addr & LINE_SIZE_MASK] == ENTRY_BAD && !dcache_read_line(db)) return false;
  *ptr = db->data[addr & LINE_SIZE_MASK];
  return true;
}

bool dcache_poke_byte(DCACHE* dcache, CORE_ADDR addr, unsigned char* ptr) {
  dcache_block* db = dcache_hit(dcache, addr);
  if (db == nullptr && (db = dcache_alloc(dcache, addr)) == nullptr) return false;
  db->data[addr & LINE_SIZE_MASK] = *ptr;
  db->state[addr & LINE_SIZE_MASK] = ENTRY_DIRTY;
  db->anydirty = 1;
  return true;
}

bool dcache_writeback(DCACHE* dcache) {
  for (dcache_block* db = dcache->valid_head; db != nullptr; db = db->p)
    if (!dcache_write_line(db)) return false;
  return true;
}

void dcache_info(char*, int) {
  printf_filtered(_("Dcache line width %d, depth %d\n"), LINE_SIZE, DCACHE_SIZE);
  if (last_cache == nullptr) return;
  printf_filtered(_("Cache state:\n"));
  for (dcache_block* p = last_cache->valid_head; p != nullptr; p = p->p) {
    printf_filtered(_("Line at %s, referenced %d times\n"), paddr(p->addr), p->refs);
    for (int j = 0; j < LINE_SIZE; j++) printf_filtered("%02x", p->data[j] & 0xff);
    printf_filtered("\n");
    for (int j = 0; j < LINE_SIZE; j++) printf_filtered("%2x", p->state[j]);
    printf_filtered("\n");
  }
}

void show_dcache_enabled_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Cache use for remote targets is %s.\n"), value);
}

}  // namespace

DCACHE* dcache_init() {
  auto* dcache = static_cast<DCACHE*>(xzalloc(sizeof(DCACHE)));
  dcache->the_cache = static_cast<dcache_block*>(xzalloc(sizeof(dcache_block) * DCACHE_SIZE));
  dcache_invalidate(dcache);
  last_cache = dcache;
  return dcache;
}

void dcache_free(DCACHE* dcache) {
  if (last_cache == dcache) last_cache = nullptr;
  xfree(dcache->the_cache);
  xfree(dcache);
}

void dcache_invalidate(DCACHE* dcache) {
  dcache->free_head = nullptr;
  dcache->free_tail = nullptr;
  dcache->valid_head = nullptr;
  dcache->valid_tail = nullptr;
  for (int i = 0; i < DCACHE_SIZE; i++) {
    dcache_block* db = dcache->the_cache + i;
    db->p = nullptr;
    if (dcache->free_head == nullptr)
      dcache->free_head = db;
    else
      dcache->free_tail->p = db;
    dcache->free_tail = db;
  }
}

int dcache_xfer_memory(DCACHE* dcache, CORE_ADDR memaddr, unsigned char* myaddr, int len, int should_write) {
  for (int i = 0; i < len; i++) {
    bool ok = should_write ? dcache_poke_byte(dcache, memaddr + i, myaddr + i)
                           : dcache_peek_byte(dcache, memaddr + i, myaddr + i);
    if (!ok) return 0;
  }
  // A failed write-back is reported, so that the caller raises the memory error instead of
  // the bytes being lost at the next invalidation.
  if (should_write && !dcache_writeback(dcache)) return 0;
  return len;
}

void _initialize_dcache() {
  add_setshow_boolean_cmd("remotecache", class_support, &dcache_enabled_p, _("Set cache use for remote targets."),
                          _("Show cache use for remote targets."),
                          _("When on, use data caching for remote targets.  For many remote targets\n"
                            "this option can offer better throughput for reading target memory.\n"
                            "Unfortunately, dorv does not currently know anything about volatile\n"
                            "registers and thus data caching will produce incorrect results with\n"
                            "volatile registers are in use.  By default, this option is off."),
                          nullptr, show_dcache_enabled_p, &setlist, &showlist);
  add_info("dcache", dcache_info, _("Print information on the dcache performance."));
}
