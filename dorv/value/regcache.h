// The register cache: the registers of one thread for one architecture, raw (as the
// target transfers them) and cooked (raw plus the architecture's pseudo registers), and
// read-only snapshots of them.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/target/target.h"
#include "dorv/value/findvar.h"

struct dorvarch;
struct regcache;
struct type;
struct ui_file;

constexpr int MAX_REGISTER_SIZE = 16;

type* register_type(dorvarch* dorvarch, int regnum);
int register_size(dorvarch* dorvarch, int regnum);

regcache* regcache_xmalloc(dorvarch* dorvarch);
void regcache_xfree(regcache* regcache);
struct cleanup* make_cleanup_regcache_xfree(regcache* regcache);
dorvarch* get_regcache_arch(const regcache* regcache);
// A writable cache of no thread: it holds the registers supplied or written to it and
// never asks the target. A thread's cache (get_thread_regcache) fetches and writes through.
regcache* regcache_xmalloc_live(dorvarch* dorvarch);
regcache* get_thread_regcache(ptid_t ptid);
regcache* get_current_regcache();
void registers_changed();

void regcache_raw_read(regcache* regcache, int regnum, unsigned char* buf);
void regcache_raw_write(regcache* regcache, int regnum, const unsigned char* buf);
void regcache_raw_read_signed(regcache* regcache, int regnum, LONGEST* val);
void regcache_raw_read_unsigned(regcache* regcache, int regnum, ULONGEST* val);
void regcache_raw_write_signed(regcache* regcache, int regnum, LONGEST val);
void regcache_raw_write_unsigned(regcache* regcache, int regnum, ULONGEST val);
void regcache_raw_read_part(regcache* regcache, int regnum, int offset, int len, unsigned char* buf);
void regcache_raw_write_part(regcache* regcache, int regnum, int offset, int len, const unsigned char* buf);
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
void regcache_cooked_read_part(regcache* regcache, int regnum, int offset, int len, unsigned char* buf);
void regcache_cooked_write_part(regcache* regcache, int regnum, int offset, int len, const unsigned char* buf);

// Snapshots. The reading function answers 0 for a register it cannot give.
typedef int regcache_cooked_read_ftype(void* src, int regnum, unsigned char* buf);
void regcache_save(regcache* dst, regcache_cooked_read_ftype* cooked_read, void* cooked_read_context);
void regcache_restore(regcache* dst, regcache_cooked_read_ftype* cooked_read, void* cooked_read_context);
void regcache_cpy(regcache* dest, regcache* src);
void regcache_cpy_no_passthrough(regcache* dest, regcache* src);
regcache* regcache_dup(regcache* src);
regcache* regcache_dup_no_passthrough(regcache* src);

CORE_ADDR read_pc_pid(ptid_t ptid);
CORE_ADDR read_pc();
void write_pc_pid(CORE_ADDR pc, ptid_t ptid);
void write_pc(CORE_ADDR pc);

// The target's side of a live cache: fetching one register (-1: all) into it with
// regcache_raw_supply, getting ready to store, and storing one register. The default
// goes to the target stack; tests put a recording target here.
struct regcache_target_ops {
  void (*fetch_registers)(regcache* regcache, int regnum);
  void (*prepare_to_store)(regcache* regcache);
  void (*store_registers)(regcache* regcache, int regnum);
};
extern const regcache_target_ops* regcache_target;

enum regcache_dump_what { regcache_dump_none, regcache_dump_raw, regcache_dump_cooked, regcache_dump_groups };
void regcache_dump(regcache* regcache, ui_file* file, regcache_dump_what what_to_dump);
// The layout as the dump shows it.
int regcache_nr_cooked_registers(const regcache* regcache);
long register_offset_of(const regcache* regcache, int regnum);
// The cache's commands ("flushregs" and the register dumps), from the module's initialiser.
void register_regcache_commands();
