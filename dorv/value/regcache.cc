// The register cache: a layout per architecture (offsets and sizes of every raw and pseudo
// register, from their types), and caches that hold the bytes in target order.
#include "dorv/value/regcache.h"

#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/utils.h"

namespace {

struct regcache_descr {
  dorvarch* dorvarch;
  int nr_raw_registers;
  int nr_cooked_registers;
  int sizeof_registers;
  int* register_offset;
  int* sizeof_register;
  type** register_type;
};

dorvarch_data_key* regcache_descr_handle = nullptr;

void* init_regcache_descr(dorvarch* dorvarch) {
  auto* descr = static_cast<regcache_descr*>(dorvarch_obstack_zalloc(dorvarch, sizeof(regcache_descr)));
  descr->dorvarch = dorvarch;
  descr->nr_raw_registers = dorvarch_num_regs(dorvarch);
  descr->nr_cooked_registers = descr->nr_raw_registers + dorvarch_num_pseudo_regs(dorvarch);
  int n = descr->nr_cooked_registers;
  descr->register_type = static_cast<type**>(dorvarch_obstack_zalloc(dorvarch, n * sizeof(type*)));
  descr->register_offset = static_cast<int*>(dorvarch_obstack_zalloc(dorvarch, n * sizeof(int)));
  descr->sizeof_register = static_cast<int*>(dorvarch_obstack_zalloc(dorvarch, n * sizeof(int)));
  int offset = 0;
  for (int i = 0; i < n; i++) {
    descr->register_type[i] = dorvarch_register_type(dorvarch, i);
    descr->sizeof_register[i] = TYPE_LENGTH(descr->register_type[i]);
    dorv_assert(MAX_REGISTER_SIZE >= descr->sizeof_register[i]);
    descr->register_offset[i] = offset;
    offset += descr->sizeof_register[i];
  }
  descr->sizeof_registers = offset;
  return descr;
}

regcache_descr* descr_of(dorvarch* dorvarch) {
  return static_cast<regcache_descr*>(dorvarch_data(dorvarch, regcache_descr_handle));
}

}  // namespace

struct regcache {
  regcache_descr* descr;
  unsigned char* registers;
  unsigned char* register_valid_p;
  int readonly_p;
};

type* register_type(dorvarch* dorvarch, int regnum) {
  regcache_descr* descr = descr_of(dorvarch);
  dorv_assert(regnum >= 0 && regnum < descr->nr_cooked_registers);
  return descr->register_type[regnum];
}

int register_size(dorvarch* dorvarch, int regnum) {
  regcache_descr* descr = descr_of(dorvarch);
  dorv_assert(regnum >= 0 && regnum < descr->nr_cooked_registers);
  return descr->sizeof_register[regnum];
}

regcache* regcache_xmalloc(dorvarch* dorvarch) {
  dorv_assert(dorvarch != NULL);
  regcache_descr* descr = descr_of(dorvarch);
  auto* cache = static_cast<regcache*>(xzalloc(sizeof(regcache)));
  cache->descr = descr;
  cache->registers = static_cast<unsigned char*>(xzalloc(descr->sizeof_registers + 1));
  cache->register_valid_p = static_cast<unsigned char*>(xzalloc(descr->nr_cooked_registers + 1));
  cache->readonly_p = 1;
  return cache;
}

regcache* regcache_xmalloc_live(dorvarch* dorvarch) {
  regcache* cache = regcache_xmalloc(dorvarch);
  cache->readonly_p = 0;
  return cache;
}

void regcache_xfree(regcache* cache) {
  if (cache == nullptr) return;
  xfree(cache->registers);
  xfree(cache->register_valid_p);
  xfree(cache);
}

dorvarch* get_regcache_arch(const regcache* cache) { return cache->descr->dorvarch; }

namespace {

void check_raw(const regcache* cache, int regnum) {
  dorv_assert(cache != NULL);
  dorv_assert(regnum >= 0 && regnum < cache->descr->nr_raw_registers);
}

unsigned char* register_buffer(const regcache* cache, int regnum) {
  return cache->registers + cache->descr->register_offset[regnum];
}

}  // namespace

void regcache_raw_read(regcache* cache, int regnum, unsigned char* buf) {
  check_raw(cache, regnum);
  dorv_assert(buf != NULL);
  memcpy(buf, register_buffer(cache, regnum), cache->descr->sizeof_register[regnum]);
}

void regcache_raw_write(regcache* cache, int regnum, const unsigned char* buf) {
  check_raw(cache, regnum);
  dorv_assert(buf != NULL);
  dorv_assert(!cache->readonly_p);
  if (dorvarch_cannot_store_register(cache->descr->dorvarch, regnum)) return;
  memcpy(register_buffer(cache, regnum), buf, cache->descr->sizeof_register[regnum]);
  cache->register_valid_p[regnum] = 1;
}

void regcache_raw_supply(regcache* cache, int regnum, const void* buf) {
  check_raw(cache, regnum);
  int size = cache->descr->sizeof_register[regnum];
  if (buf != nullptr)
    memcpy(register_buffer(cache, regnum), buf, size);
  else
    memset(register_buffer(cache, regnum), 0, size);
  cache->register_valid_p[regnum] = 1;
}

void regcache_raw_collect(const regcache* cache, int regnum, void* buf) {
  check_raw(cache, regnum);
  dorv_assert(buf != NULL);
  memcpy(buf, register_buffer(cache, regnum), cache->descr->sizeof_register[regnum]);
}

int regcache_valid_p(const regcache* cache, int regnum) {
  dorv_assert(regnum >= 0 && regnum < cache->descr->nr_cooked_registers);
  return cache->register_valid_p[regnum];
}

void regcache_invalidate(regcache* cache, int regnum) {
  check_raw(cache, regnum);
  cache->register_valid_p[regnum] = 0;
}

void regcache_cooked_read(regcache* cache, int regnum, unsigned char* buf) {
  dorv_assert(regnum >= 0 && regnum < cache->descr->nr_cooked_registers);
  if (regnum < cache->descr->nr_raw_registers)
    regcache_raw_read(cache, regnum, buf);
  else if (cache->readonly_p && cache->register_valid_p[regnum])
    memcpy(buf, register_buffer(cache, regnum), cache->descr->sizeof_register[regnum]);
  else
    dorvarch_pseudo_register_read(cache->descr->dorvarch, cache, regnum, buf);
}

void regcache_cooked_write(regcache* cache, int regnum, const unsigned char* buf) {
  dorv_assert(regnum >= 0 && regnum < cache->descr->nr_cooked_registers);
  if (regnum < cache->descr->nr_raw_registers)
    regcache_raw_write(cache, regnum, buf);
  else
    dorvarch_pseudo_register_write(cache->descr->dorvarch, cache, regnum, buf);
}

#define REGCACHE_INTEGER_ACCESS(kind)                                                                  \
  void regcache_##kind##_read_signed(regcache* cache, int regnum, LONGEST* val) {                     \
    unsigned char buf[MAX_REGISTER_SIZE];                                                              \
    regcache_##kind##_read(cache, regnum, buf);                                                        \
    *val = extract_signed_integer(buf, cache->descr->sizeof_register[regnum]);                         \
  }                                                                                                    \
  void regcache_##kind##_read_unsigned(regcache* cache, int regnum, ULONGEST* val) {                  \
    unsigned char buf[MAX_REGISTER_SIZE];                                                              \
    regcache_##kind##_read(cache, regnum, buf);                                                        \
    *val = extract_unsigned_integer(buf, cache->descr->sizeof_register[regnum]);                       \
  }                                                                                                    \
  void regcache_##kind##_write_signed(regcache* cache, int regnum, LONGEST val) {                     \
    unsigned char buf[MAX_REGISTER_SIZE];                                                              \
    store_signed_integer(buf, cache->descr->sizeof_register[regnum], val);                             \
    regcache_##kind##_write(cache, regnum, buf);                                                       \
  }                                                                                                    \
  void regcache_##kind##_write_unsigned(regcache* cache, int regnum, ULONGEST val) {                  \
    unsigned char buf[MAX_REGISTER_SIZE];                                                              \
    store_unsigned_integer(buf, cache->descr->sizeof_register[regnum], val);                           \
    regcache_##kind##_write(cache, regnum, buf);                                                       \
  }
REGCACHE_INTEGER_ACCESS(raw)
REGCACHE_INTEGER_ACCESS(cooked)

ULONGEST extract_unsigned_integer(const void* addr, int len) {
  const auto* p = static_cast<const unsigned char*>(addr);
  bool big = dorvarch_byte_order(current_dorvarch) == 0;
  ULONGEST v = 0;
  for (int i = 0; i < len; i++) v = (v << 8) | p[big ? i : len - 1 - i];
  return v;
}

LONGEST extract_signed_integer(const void* addr, int len) {
  ULONGEST v = extract_unsigned_integer(addr, len);
  if (len > 0 && len < 8) {
    ULONGEST sign = ULONGEST{1} << (8 * len - 1);
    if (v & sign) v |= ~((sign << 1) - 1);
  }
  return static_cast<LONGEST>(v);
}

void store_unsigned_integer(void* addr, int len, ULONGEST val) {
  auto* p = static_cast<unsigned char*>(addr);
  bool big = dorvarch_byte_order(current_dorvarch) == 0;
  for (int i = 0; i < len; i++) p[big ? len - 1 - i : i] = i < 8 ? static_cast<unsigned char>(val >> (8 * i)) : 0;
}

void store_signed_integer(void* addr, int len, LONGEST val) {
  auto* p = static_cast<unsigned char*>(addr);
  bool big = dorvarch_byte_order(current_dorvarch) == 0;
  ULONGEST v = static_cast<ULONGEST>(val);
  for (int i = 0; i < len; i++) {
    p[big ? len - 1 - i : i] = static_cast<unsigned char>(v);
    v = i < 7 ? v >> 8 : (val < 0 ? ~ULONGEST{0} : 0);
  }
}

void _initialize_regcache() { regcache_descr_handle = dorvarch_data_register_post_init(init_regcache_descr); }
