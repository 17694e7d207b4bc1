// The value record, its accessors and the chain of values made by the current command.
// A value is a fixed record on the heap with its contents in a buffer of their own, so
// that growing the contents (a larger enclosing type) leaves every handle to the value
// valid.
#include "dorv/value/value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/arch/registry.h"
#include "dorv/lang/language.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"

struct value {
  lval_type lval;
  int modifiable;
  union {
    CORE_ADDR address;
    internalvar* internalvar;
  } location;
  int offset;
  int bitsize;
  int bitpos;
  frame_id frame_id;
  type* type;
  struct type* enclosing_type;
  int embedded_offset;
  int pointed_to_offset;
  value* next;
  short regnum;
  char lazy;
  char optimized_out;
  int initialized;
  // The whole enclosing object; `contents_size` bytes long.
  unsigned char* contents;
  size_t contents_size;
};

namespace {

value* all_values = nullptr;

// Zeroed storage for the contents of an object of the given type, with the size checked
// before anything is taken.
unsigned char* allocate_contents(type* type, size_t* size) {
  int length = TYPE_LENGTH(check_typedef(type));
  if (length < 0 || static_cast<unsigned>(length) > MAX_VALUE_CONTENTS)
    error(_("Value of %u bytes exceeds the limit of %u bytes."), static_cast<unsigned>(length), MAX_VALUE_CONTENTS);
  *size = static_cast<size_t>(length);
  // One byte more so that an empty object still has an address of its own.
  return static_cast<unsigned char*>(xzalloc(*size + 1));
}

}  // namespace

value* allocate_value(type* type) {
  size_t size;
  unsigned char* contents = allocate_contents(type, &size);
  auto* v = static_cast<value*>(xzalloc(sizeof(value)));
  v->lval = not_lval;
  v->modifiable = 1;
  v->frame_id = null_frame_id;
  v->type = type;
  v->enclosing_type = type;
  v->regnum = -1;
  v->initialized = 1;
  v->contents = contents;
  v->contents_size = size;
  v->next = all_values;
  all_values = v;
  return v;
}

value* allocate_repeat_value(type* type, int count) {
  int low = current_language_string_lower_bound();
  struct type* range = create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, low,
                                  low + count - 1);
  return allocate_value(create_array_type(nullptr, type, range));
}

value* value_copy(value* arg) {
  type* encl = value_enclosing_type(arg);
  value* v = allocate_value(encl);
  v->type = arg->type;
  v->lval = arg->lval;
  v->location = arg->location;
  v->offset = arg->offset;
  v->bitpos = arg->bitpos;
  v->bitsize = arg->bitsize;
  v->frame_id = arg->frame_id;
  v->regnum = arg->regnum;
  v->lazy = arg->lazy;
  v->optimized_out = arg->optimized_out;
  v->embedded_offset = arg->embedded_offset;
  v->pointed_to_offset = arg->pointed_to_offset;
  v->modifiable = arg->modifiable;
  if (!v->lazy) memcpy(v->contents, arg->contents, std::min(v->contents_size, arg->contents_size));
  return v;
}

value* value_change_enclosing_type(value* v, type* new_type) {
  int length = TYPE_LENGTH(check_typedef(new_type));
  if (length > TYPE_LENGTH(check_typedef(v->enclosing_type)) && static_cast<size_t>(length) > v->contents_size) {
    size_t size;
    unsigned char* contents = allocate_contents(new_type, &size);
    memcpy(contents, v->contents, v->contents_size);
    xfree(v->contents);
    v->contents = contents;
    v->contents_size = size;
  }
  v->enclosing_type = new_type;
  return v;
}

void value_free(value* v) {
  if (v == nullptr) return;
  xfree(v->contents);
  xfree(v);
}

type* value_type(value* v) { return v->type; }
void deprecated_set_value_type(value* v, type* type) { v->type = type; }
type* value_enclosing_type(value* v) { return v->enclosing_type; }
int value_offset(value* v) { return v->offset; }
void set_value_offset(value* v, int offset) { v->offset = offset; }
int value_bitpos(value* v) { return v->bitpos; }
void set_value_bitpos(value* v, int bitpos) { v->bitpos = bitpos; }
int value_bitsize(value* v) { return v->bitsize; }
void set_value_bitsize(value* v, int bitsize) { v->bitsize = bitsize; }
int value_embedded_offset(value* v) { return v->embedded_offset; }
void set_value_embedded_offset(value* v, int offset) { v->embedded_offset = offset; }
int value_pointed_to_offset(value* v) { return v->pointed_to_offset; }
void set_value_pointed_to_offset(value* v, int offset) { v->pointed_to_offset = offset; }
int value_lazy(value* v) { return v->lazy; }
void set_value_lazy(value* v, int lazy) { v->lazy = lazy != 0; }
int value_optimized_out(value* v) { return v->optimized_out; }
void set_value_optimized_out(value* v, int optimized_out) { v->optimized_out = optimized_out != 0; }
void error_if_optimized_out(value* v) {
  if (value_lazy(v)) value_fetch_lazy(v);
  if (value_optimized_out(v)) error(_("value has been optimized out"));
}
int value_initialized(value* v) { return v->initialized; }
void set_value_initialized(value* v, int initialized) { v->initialized = initialized; }
int deprecated_value_modifiable(value* v) { return v->modifiable; }
void deprecated_set_value_modifiable(value* v, int modifiable) { v->modifiable = modifiable; }
value* value_next(value* v) { return v->next; }
lval_type* deprecated_value_lval_hack(value* v) { return &v->lval; }
CORE_ADDR* deprecated_value_address_hack(value* v) { return &v->location.address; }
internalvar** deprecated_value_internalvar_hack(value* v) { return &v->location.internalvar; }
frame_id* deprecated_value_frame_id_hack(value* v) { return &v->frame_id; }
short* deprecated_value_regnum_hack(value* v) { return &v->regnum; }

unsigned char* value_contents_raw(value* v) { return v->contents + v->embedded_offset; }
unsigned char* value_contents_all_raw(value* v) { return v->contents; }

const unsigned char* value_contents(value* v) { return value_contents_writeable(v); }
const unsigned char* value_operand_contents(value* v) {
  error_if_optimized_out(v);
  return value_contents(v);
}

unsigned char* value_contents_writeable(value* v) {
  if (v->lazy) value_fetch_lazy(v);
  return value_contents_raw(v);
}

const unsigned char* value_contents_all(value* v) {
  if (v->lazy) value_fetch_lazy(v);
  return v->contents;
}

int value_contents_equal(value* a, value* b) {
  int len = TYPE_LENGTH(check_typedef(value_type(a)));
  if (len != TYPE_LENGTH(check_typedef(value_type(b)))) return 0;
  return memcmp(value_contents(a), value_contents(b), len) == 0;
}

value* value_mark() { return all_values; }

void value_free_to_mark(value* mark) {
  value* next;
  for (value* v = all_values; v != nullptr && v != mark; v = next) {
    next = v->next;
    value_free(v);
  }
  all_values = mark;
}

void free_all_values() { value_free_to_mark(nullptr); }

void release_value(value* v) {
  for (value** link = &all_values; *link != nullptr; link = &(*link)->next) {
    if (*link == v) {
      *link = v->next;
      v->next = nullptr;
      return;
    }
  }
}

value* value_release_to_mark(value* mark) {
  if (mark == all_values) return nullptr;
  value* released = all_values;
  value* last = nullptr;
  for (value* v = all_values; v != nullptr; v = v->next) {
    if (v->next == mark) {
      last = v;
      break;
    }
  }
  if (last == nullptr) {
    // The mark is not on the chain: everything goes.
    all_values = nullptr;
    return released;
  }
  last->next = nullptr;
  all_values = mark;
  return released;
}

int value_bytes_inside(value* v, int offset, int length) {
  if (offset < 0 || length < 0) return 0;
  return static_cast<size_t>(offset) + static_cast<size_t>(length) <= v->contents_size;
}
