// The registry of architecture initialisers, the current vector and how requests choose
// one, and the per-architecture data slots other modules hang their tables on.
#pragma once

#include "dorv/arch/dorvarch.h"

// A request for a vector, completed from the object file, the target description and the
// user's settings before an initialiser sees it.
struct dorvarch_info {
  const struct zel_arch_info* zel_arch_info;
  int byte_order;  // 0 big, 1 little, 2 unknown
  zel* azel;
  void* tdep_info;
  int osabi;  // -1: not yet determined
  const struct target_desc* target_desc;
};

struct dorvarch_list {
  dorvarch* dorvarch;
  dorvarch_list* next;
};

typedef dorvarch* dorvarch_init_ftype(dorvarch_info info, dorvarch_list* arches);

struct dorvarch_registration {
  zel_architecture zel_architecture;
  dorvarch_init_ftype* init;
  dorvarch_dump_tdep_ftype* dump_tdep;
  dorvarch_list* arches;
  dorvarch_registration* next;
};

// A per-architecture data slot. Keys are made during module initialisation only, before the
// first vector, so that every vector has room for every key.
typedef void* dorvarch_data_pre_init_ftype(objalloc* obstack);
typedef void* dorvarch_data_post_init_ftype(dorvarch* dorvarch);
struct dorvarch_data_key {
  unsigned index;
  int init_p;
  dorvarch_data_pre_init_ftype* pre_init;
  dorvarch_data_post_init_ftype* post_init;
};

// The current vector; null only while a vector is being found or built.
extern dorvarch* current_dorvarch;

void dorvarch_info_init(dorvarch_info* info);
void dorvarch_info_fill(dorvarch_info* info);
void register_dorvarch_init(zel_architecture architecture, dorvarch_init_ftype* init);
void dorvarch_register(zel_architecture architecture, dorvarch_init_ftype* init,
                       dorvarch_dump_tdep_ftype* dump_tdep);
const char** dorvarch_printable_names();
dorvarch_list* dorvarch_list_lookup_by_info(dorvarch_list* arches, const dorvarch_info* info);
dorvarch* dorvarch_find_by_info(dorvarch_info info);
int dorvarch_update_p(dorvarch_info info);
dorvarch* dorvarch_from_zel(zel* file);
void set_dorvarch_from_file(zel* file);
void deprecated_current_dorvarch_select_hack(dorvarch* new_dorvarch);
void initialize_current_architecture();
const zel_arch_info* choose_architecture_for_target(const zel_arch_info* selected,
                                                    const zel_arch_info* from_target);

dorvarch_data_key* dorvarch_data_register_pre_init(dorvarch_data_pre_init_ftype* pre_init);
dorvarch_data_key* dorvarch_data_register_post_init(dorvarch_data_post_init_ftype* post_init);
void* dorvarch_data(dorvarch* dorvarch, dorvarch_data_key* data);
void deprecated_set_dorvarch_data(dorvarch* dorvarch, dorvarch_data_key* data, void* pointer);
// Gives a new vector its zeroed slots, one per key registered so far.
void alloc_dorvarch_data(dorvarch* dorvarch);
