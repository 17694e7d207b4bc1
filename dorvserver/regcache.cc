/*
 * Keeps each thread's registers in one block of bytes whose layout is given by reg_defs.
 * set_register_cache has to run before new_register_cache, which sizes the block from
 * register_bytes. get_regcache fills a block from the back end when it is first needed, and the
 * invalidate functions write valid blocks back and give them up. Back-end calls work on
 * current_inferior, so it is switched for the call and restored afterwards, also when the call
 * throws.
 */
#include "dorvserver/regcache.h"

#include <cstdlib>
#include <cstring>

#include "dorvserver/encoding.h"
#include "dorvserver/errors.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/target.h"

register_desc* reg_defs;
int num_registers;
int register_bytes;
const char** dorv_expedite_regs;

register_cache* new_register_cache() {
  auto* cache = static_cast<register_cache*>(std::calloc(1, sizeof(register_cache)));
  // At least one byte is asked for, because calloc may return null for size 0 and that would be
  // taken as a failure.
  if (cache != nullptr) cache->registers = static_cast<unsigned char*>(std::calloc(1, register_bytes > 0 ? register_bytes : 1));
  if (cache == nullptr || cache->registers == nullptr) fatal("Could not allocate register cache.");
  return cache;
}

void free_register_cache(register_cache* cache) {
  if (cache == nullptr) return;
  std::free(cache->registers);
  std::free(cache);
}

// Sizes of 32, 32 and 64 bits give offsets 0, 32 and 64 and a block of 16 bytes. The rows are kept
// by pointer, so they must outlive the caches.
void set_register_cache(register_desc* rows, int count) {
  int offset = 0;
  for (int i = 0; i < count; ++i) {
    rows[i].offset = offset;
    offset += rows[i].size;
  }
  reg_defs = rows;
  num_registers = count;
  register_bytes = offset / 8;
}

int registers_length() { return 2 * register_bytes; }

register_cache* get_regcache(server_thread* thread, int fetch) {
  auto* cache = thread->regcache_data;
  if (cache == nullptr) fatal("no register cache");
  if (fetch && !cache->registers_valid) {
    server_thread* saved = current_inferior;
    current_inferior = thread;
    try {
      the_target->fetch_registers(-1);
    } catch (...) {
      current_inferior = saved;
      throw;
    }
    current_inferior = saved;
    // Set only after the fetch succeeded, so a failed one is tried again at the next read.
    cache->registers_valid = 1;
  }
  return cache;
}

void regcache_invalidate_one(server_thread* thread) {
  auto* cache = thread->regcache_data;
  if (cache == nullptr || !cache->registers_valid) return;
  server_thread* saved = current_inferior;
  current_inferior = thread;
  // The cache is given up even when the write fails, so that the next read asks again.
  try {
    the_target->store_registers(-1);
  } catch (...) {
    cache->registers_valid = 0;
    current_inferior = saved;
    throw;
  }
  cache->registers_valid = 0;
  current_inferior = saved;
}

void regcache_invalidate() {
  for (server_thread* t = first_thread(); t != nullptr; t = next_thread(t))
    regcache_invalidate_one(t);
}

unsigned char* register_data(register_cache* cache, int n) {
  return cache->registers + reg_defs[n].offset / 8;
}

void registers_to_string(char* buf) {
  register_cache* cache = get_regcache(current_inferior, 1);
  convert_int_to_ascii(cache->registers, buf, register_bytes);
}

void registers_from_string(const char* hex) {
  int len = static_cast<int>(std::strlen(hex));
  // The fetch fills in the registers that a short packet leaves out. It also marks the block
  // valid, without which regcache_invalidate_one would not write the new values back.
  register_cache* cache = get_regcache(current_inferior, 1);
  if (len != 2 * register_bytes) {
    warning("Wrong sized register packet (expected %d bytes, got %d)", 2 * register_bytes, len);
    if (len > 2 * register_bytes) len = 2 * register_bytes;
  }
  convert_ascii_to_int(hex, cache->registers, len / 2);
}

register_desc* find_register_by_name(const char* name) {
  for (int i = 0; i < num_registers; ++i)
    if (std::strcmp(name, reg_defs[i].name) == 0) return &reg_defs[i];
  fatal("Unknown register %s requested", name);
}

int find_regno(const char* name) {
  return static_cast<int>(find_register_by_name(name) - reg_defs);
}

register_desc* find_register_by_number(int n) { return &reg_defs[n]; }

int register_size(int n) { return reg_defs[n].size / 8; }

void supply_register(int n, const void* buf) {
  // No fetch is asked for: the back end can supply values during fetch_registers, when the block
  // is not yet valid, and a fetch here would start over.
  std::memcpy(register_data(get_regcache(current_inferior, 0), n), buf, register_size(n));
}

void supply_register_by_name(const char* name, const void* buf) {
  supply_register(find_regno(name), buf);
}

void collect_register(int n, void* buf) {
  std::memcpy(buf, register_data(get_regcache(current_inferior, 1), n), register_size(n));
}

void collect_register_as_string(int n, char* buf) {
  convert_int_to_ascii(register_data(get_regcache(current_inferior, 1), n), buf,
                       register_size(n));
}

void collect_register_by_name(const char* name, void* buf) {
  collect_register(find_regno(name), buf);
}
