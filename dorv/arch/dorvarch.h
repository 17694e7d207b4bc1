// The architecture vector: everything the debugger asks about the target machine as one
// program sees it (type sizes, float formats, registers, prologues, breakpoints, return
// values, calls, unwinding, disassembly). One vector exists per architecture record, byte
// order, OS ABI and target description; an architecture's initialiser builds it with
// dorvarch_alloc and the setters, and after the registry accepted it it never changes.
#pragma once

#include <cstddef>

#include "dorv/arch/dorvarch_components.h"
#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"
#include "zel/arch.h"
#include "zel/target.h"

struct dorvarch;
struct dorvarch_info;
struct dorvarch_list;
struct floatformat;
struct regcache;
struct frame_info;
struct type;
struct value;
struct ui_file;
struct bp_target_info;
struct objfile;
struct target_ops;
struct disassemble_info;
struct zel;
struct zel_symbol;
struct minimal_symbol;
struct reggroup;
struct regset;
struct obj_section;
struct target_desc;
struct objalloc;
typedef uint32_t zel_vma;

// Where the value of a returning function is found.
enum return_value_convention {
  RETURN_VALUE_REGISTER_CONVENTION = 0,  // in registers
  RETURN_VALUE_STRUCT_CONVENTION = 1,    // in memory, address unknown
  RETURN_VALUE_ABI_RETURNS_ADDRESS = 2,  // in memory, the address comes back in a register
  RETURN_VALUE_ABI_PRESERVES_ADDRESS = 3,
};

// Where an inferior call returns to (`call_dummy_location`).
enum { ON_STACK = 1, AT_ENTRY_POINT = 4, AT_SYMBOL = 5 };

// The methods' function types, dorvarch_NAME_ftype.
#define DORVARCH_UNPAREN(...) __VA_ARGS__
#define DORVARCH_FTYPE_VEC(params) (dorvarch * dorvarch, DORVARCH_UNPAREN params)
#define DORVARCH_FTYPE_NOVEC(params) params
#define DORVARCH_DECLARE_VALUE(type, name, def, dump, verify, check)
#define DORVARCH_DECLARE_FTYPE(ret, name, vec, kind, def, params, args) \
  typedef ret dorvarch_##name##_ftype DORVARCH_FTYPE_##vec(params);
DORVARCH_COMPONENTS(DORVARCH_DECLARE_VALUE, DORVARCH_DECLARE_FTYPE)
#undef DORVARCH_DECLARE_VALUE
#undef DORVARCH_DECLARE_FTYPE

// The vector. Zero-filled on its own arena; the components follow the header.
struct dorvarch {
  int initialized_p;
  // The vector's own arena: the record, its data slots and everything hung on it.
  objalloc* obstack;
  const struct zel_arch_info* zel_arch_info;
  int byte_order;
  int osabi;
  const struct target_desc* target_desc;
  void* tdep;
  void (*dump_tdep)(dorvarch* dorvarch, ui_file* file);
  unsigned nr_data;
  void** data;
#define DORVARCH_FIELD_VALUE(type, name, def, dump, verify, check) type name;
#define DORVARCH_FIELD_METHOD(ret, name, vec, kind, def, params, args) dorvarch_##name##_ftype* name;
  DORVARCH_COMPONENTS(DORVARCH_FIELD_VALUE, DORVARCH_FIELD_METHOD)
#undef DORVARCH_FIELD_VALUE
#undef DORVARCH_FIELD_METHOD
};

typedef void dorvarch_dump_tdep_ftype(dorvarch* dorvarch, ui_file* file);

// Readers, setters and predicates of every component.
#define DORVARCH_API_VALUE(type, name, def, dump, verify, check) \
  type dorvarch_##name(dorvarch* dorvarch);                     \
  void set_dorvarch_##name(dorvarch* dorvarch, type name);
#define DORVARCH_PREDICATE_OPTIONAL(name) int dorvarch_##name##_p(dorvarch* dorvarch);
#define DORVARCH_PREDICATE_REQUIRED(name)
#define DORVARCH_PREDICATE_PLAIN(name)
#define DORVARCH_API_METHOD(ret, name, vec, kind, def, params, args)       \
  ret dorvarch_##name(dorvarch* dorvarch, DORVARCH_UNPAREN params);         \
  void set_dorvarch_##name(dorvarch* dorvarch, dorvarch_##name##_ftype* name); \
  DORVARCH_PREDICATE_##kind(name)
DORVARCH_COMPONENTS(DORVARCH_API_VALUE, DORVARCH_API_METHOD)
#undef DORVARCH_API_VALUE
#undef DORVARCH_API_METHOD

// Header readers (there are no header setters).
void* dorvarch_tdep(dorvarch* dorvarch);
const zel_arch_info* dorvarch_zel_arch_info(dorvarch* dorvarch);
int dorvarch_byte_order(dorvarch* dorvarch);
int dorvarch_osabi(dorvarch* dorvarch);
const target_desc* dorvarch_target_desc(dorvarch* dorvarch);

dorvarch* dorvarch_alloc(const dorvarch_info* info, void* tdep);
void dorvarch_free(dorvarch* arch);
void* dorvarch_obstack_zalloc(dorvarch* arch, size_t size);
void verify_dorvarch(dorvarch* dorvarch);
void dorvarch_dump(dorvarch* dorvarch, ui_file* file);

// The architecture-debugging level (`set debug arch`).
extern int dorvarch_debug;
