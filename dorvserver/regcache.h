// The per-thread register cache and the description of the register block that 'g' and
// 'G' transfer.
#pragma once

struct server_thread;

struct register_desc {
  const char* name;
  int offset;  // bits from the start of the block; computed by set_register_cache
  int size;    // bits
};

struct register_cache {
  int registers_valid;
  unsigned char* registers;
};

extern register_desc* reg_defs;
extern int num_registers;
extern int register_bytes;
extern const char** dorv_expedite_regs;

register_cache* new_register_cache();
void free_register_cache(register_cache* cache);
void set_register_cache(register_desc* rows, int count);
int registers_length();
register_cache* get_regcache(server_thread* thread, int fetch);
void regcache_invalidate_one(server_thread* thread);
void regcache_invalidate();
void registers_to_string(char* buf);
void registers_from_string(const char* hex);
register_desc* find_register_by_name(const char* name);
int find_regno(const char* name);
register_desc* find_register_by_number(int n);
int register_size(int n);
void supply_register(int n, const void* buf);
void supply_register_by_name(const char* name, const void* buf);
void collect_register(int n, void* buf);
void collect_register_as_string(int n, char* buf);
void collect_register_by_name(const char* name, void* buf);
// The register's bytes inside a cache (no fetch).
unsigned char* register_data(register_cache* cache, int n);
