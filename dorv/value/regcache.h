// The register cache: the registers of one thread for one architecture, raw (as the
// target transfers them) and cooked (raw plus the architecture's pseudo registers).
#pragma once

#include "dorv/defs.h"

struct dorvarch;
struct regcache;
struct type;

constexpr int MAX_REGISTER_SIZE = 16;

type* register_type(dorvarch* dorvarch, int regnum);
int register_size(dorvarch* dorvarch, int regnum);

regcache* regcache_xmalloc(dorvarch* dorvarch);
void regcache_xfree(regcache* regcache);
dorvarch* get_regcache_arch(const regcache* regcache);
// A cache that holds raw registers of the program (not a snapshot).
regcache* regcache_xmalloc_live(dorvarch* dorvarch);

void regcache_raw_read(regcache* regcache, int regnum, unsigned char* buf);
void regcache_raw_write(regcache* regcache, int regnum, const unsigned char* buf);
void regcache_raw_read_signed(regcache* regcache, int regnum, LONGEST* val);
void regcache_raw_read_unsigned(regcache* regcache, int regnum, ULONGEST* val);
void regcache_raw_write_signed(regcache* regcache, int regnum, LONGEST val);
void regcache_raw_write_unsigned(regcache* regcache, int regnum, ULONGEST val);
// Bytes are copied in; null supplies zero bytes. Either way the register becomes valid.
void regcache_raw_supply(regcache* regcache, int regnum, const void* buf);
void regcache_raw_collect(const regcache* regcache, int regnum, void* buf);
int regcache_valid_p(const regcache* regcache, int regnum);
void regcache_invalidate(regcache* regcache, int regnum);

void regcache_cooked_read(regcache* regcache, int regnum, unsigned char* buf);
void regcache_cooked_write(regcache* regcache, int regnum, const unsigned char* buf);
void regcache_cooked_read_signed(regcache* regcache, int regnum, LONGEST* val);
void regcache_cooked_read_unsigned(regcache* regcache, int regnum, ULONGEST* val);
void regcache_cooked_write_signed(regcache* regcache, int regnum, LONGEST val);
void regcache_cooked_write_unsigned(regcache* regcache, int regnum, ULONGEST val);

// Integers of a length in the current architecture's byte order.
ULONGEST extract_unsigned_integer(const void* addr, int len);
LONGEST extract_signed_integer(const void* addr, int len);
void store_unsigned_integer(void* addr, int len, ULONGEST val);
void store_signed_integer(void* addr, int len, LONGEST val);
