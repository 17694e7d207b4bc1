// The IEEE-695 record stream: numbers, names and postfix expressions, and the loop over
// NN (name a variable), TY (define a type), BB/BE (blocks: units, functions, source
// files, nested blocks) and ATN (attributes of variables: where they live, line numbers,
// miscellaneous records) that fills the model.
#include <cstdio>
#include <cstring>

#include "vennik/debug/ieee.h"
#include "vennik/debug/ieee_read.h"
#include "zel/arch.h"
#include "zel/zel.h"

namespace ieee {

namespace {

const char* file_name(const reader& r) {
  return r.file != nullptr && r.file->filename != nullptr ? r.file->filename : "";
}

}  // namespace

// The message carries the offset from the start of the stream and the byte found there. With a
// null cursor it carries neither.
void error(reader& r, cursor at, const char* message) {
  if (at == nullptr) {
    fprintf(stderr, "%s: %s\n", file_name(r), message);
    return;
  }
  // At the end of the data there is no byte to show, so 0 is printed instead of reading past the
  // buffer.
  unsigned byte = at < r.end ? *at : 0;
  fprintf(stderr, "%s: 0x%lx: %s (0x%x)\n", file_name(r), static_cast<unsigned long>(at - r.bytes),
          message, byte);
}

void eof(reader& r) { error(r, nullptr, "unexpected end of debugging information"); }

// Names in the stream have no terminator and belong to the input, so whatever the model keeps is
// copied into its arena. A null name becomes an empty string.
char* copy_name(reader& r, const char* name, size_t len) {
  return r.m->arena.copy(name != nullptr ? name : "", name != nullptr ? len : 0);
}

bool same_name(const char* a, size_t alen, const char* b, size_t blen) {
  // The length test comes first, and memcmp is not called for length 0, so either pointer may then
  // be null.
  return alen == blen && (alen == 0 || std::memcmp(a, b, alen) == 0);
}

// A number: one byte below 0x80, or 0x80+n and n bytes (n up to 8) of which the low four
// count. Other bytes are no number: absent for the optional form, an error otherwise.
static bool read_number(reader& r, cursor* pp, uint32_t* v, bool* present) {
  cursor p = *pp;
  if (p >= r.end) {
    // A null `present` marks the required form. The end of the data is an error for it and simply
    // "absent" for the optional form; in neither case does the cursor move.
    if (present == nullptr) {
      eof(r);
      return false;
    }
    *present = false;
    return true;
  }
  unsigned b = *p;
  if (b < 0x80) {
    *v = b;
    *pp = p + 1;
  } else if (b <= 0x88) {
    size_t n = b - 0x80;
    // The lead byte and n more are needed: with 3 bytes left, n = 2 passes and n = 3 fails.
    if (static_cast<size_t>(r.end - p) <= n) {
      eof(r);
      return false;
    }
    uint32_t value = 0;
    // Big-endian. The bytes 82 01 2C give n = 2, then 1, then 1 << 8 | 0x2C = 300, and the cursor
    // moves on by 3. With more than four bytes the earlier ones are shifted out.
    for (size_t i = 1; i <= n; ++i) value = value << 8 | p[i];
    *v = value;
    *pp = p + 1 + n;
  } else {
    // The cursor stays on the byte, so the caller of the optional form can examine it as an
    // operator or a record code.
    if (present == nullptr) {
      error(r, p, "invalid number");
      return false;
    }
    *present = false;
    return true;
  }
  if (present != nullptr) *present = true;
  return true;
}

bool get_number(reader& r, cursor* pp, uint32_t* v) { return read_number(r, pp, v, nullptr); }

bool get_optional_number(reader& r, cursor* pp, uint32_t* v, bool* present) {
  return read_number(r, pp, v, present);
}

// A name: its length (below 0x80; 0xDE and one byte; 0xDF and two bytes), then the text.
static bool read_id(reader& r, cursor* pp, const char** name, size_t* len, bool* present) {
  cursor p = *pp;
  // Unlike a number, a name that would start at the end of the data is an error even in the
  // optional form.
  if (p >= r.end) {
    eof(r);
    return false;
  }
  size_t n;
  cursor text;
  unsigned b = *p;
  if (b < 0x80) {
    n = b;
    text = p + 1;
  } else if (b == 0xde) {
    if (r.end - p < 2) {
      eof(r);
      return false;
    }
    n = p[1];
    text = p + 2;
  } else if (b == 0xdf) {
    if (r.end - p < 3) {
      eof(r);
      return false;
    }
    // DF 01 04 announces 260 bytes of text, which begins three bytes after the lead byte.
    n = static_cast<size_t>(p[1]) << 8 | p[2];
    text = p + 3;
  } else {
    if (present == nullptr) {
      error(r, p, "invalid string length");
      return false;
    }
    *present = false;
    return true;
  }
  // The text must lie wholly inside the stream, because the result points straight into it and is
  // not copied.
  if (static_cast<size_t>(r.end - text) < n) {
    eof(r);
    return false;
  }
  *name = reinterpret_cast<const char*>(text);
  *len = n;
  *pp = text + n;
  if (present != nullptr) *present = true;
  return true;
}

bool get_id(reader& r, cursor* pp, const char** name, size_t* len) {
  return read_id(r, pp, name, len, nullptr);
}

bool get_optional_id(reader& r, cursor* pp, const char** name, size_t* len, bool* present) {
  return read_id(r, pp, name, len, present);
}

// A postfix expression over a stack of ten values: numbers, section addresses (0xD2 and
// the section's number), sums (0xA5) and differences (0xA6), up to a comma (0x90), a
// record code (0xE0 and above) or the end of the data.
bool get_expression(reader& r, cursor* pp, uint32_t* v) {
  constexpr int DEPTH = 10;
  uint32_t stack[DEPTH];
  int n = 0;
  cursor start = *pp;
  for (;;) {
    cursor at = *pp;
    uint32_t value;
    bool present;
    if (!get_optional_number(r, pp, &value, &present)) return false;
    if (present) {
      if (n == DEPTH) {
        error(r, at, "expression stack overflow");
        return false;
      }
      stack[n++] = value;
      continue;
    }
    // A record code is left in place for the next read, whereas the comma below is consumed. Both
    // end the expression.
    if (*pp >= r.end || **pp >= 0xe0) break;
    unsigned op = *(*pp)++;
    if (op == 0x90) break;
    if (op == 0xd2) {
      uint32_t index;
      if (!get_number(r, pp, &index)) return false;
      // Sections are numbered from 1 in the file's order.
      zel_section* s = r.file != nullptr ? r.file->sections : nullptr;
      while (s != nullptr && static_cast<uint32_t>(s->index) + 1 != index) s = s->next;
      if (s == nullptr) {
        error(r, at, "unknown section");
        return false;
      }
      if (n == DEPTH) {
        error(r, at, "expression stack overflow");
        return false;
      }
      // Values are 32 bits wide, so the upper half of a longer section address is dropped.
      stack[n++] = static_cast<uint32_t>(s->vma);
    } else if (op == 0xa5 || op == 0xa6) {
      if (n < 2) {
        error(r, at, "expression stack underflow");
        return false;
      }
      // The value on top is the right operand: 10, 3, A6 leaves 10 - 3 = 7. Sums and differences
      // wrap modulo 2^32.
      uint32_t top = stack[--n];
      stack[n - 1] = op == 0xa5 ? stack[n - 1] + top : stack[n - 1] - top;
    } else {
      error(r, at, "unsupported IEEE expression operator");
    }
  }
  // An expression with no value at all fails here too, as does one whose operators leave more than
  // one value.
  if (n != 1) {
    error(r, start, "expression stack mismatch");
    return false;
  }
  *v = stack[0];
  return true;
}

// Both bytes must match before the cursor moves, so a failed call leaves it at the start of the
// record.
static bool expect_code(reader& r, cursor* pp, uint8_t first, const char* message) {
  cursor p = *pp;
  if (r.end - p < 2 || p[0] != first || p[1] != 0xce) {
    error(r, p, message);
    return false;
  }
  *pp = p + 2;
  return true;
}

// The record's index is read to get past it and then ignored; the value is the expression that
// follows.
bool expect_asn(reader& r, cursor* pp, uint32_t* v) {
  uint32_t index;
  return expect_code(r, pp, 0xe2, "missing required ASN") && get_number(r, pp, &index) &&
         get_expression(r, pp, v);
}

// After the index, which is ignored, the type must be 0 and the code 65. F1 CE 20 00 41 03
// followed by "abc" gives the name abc.
bool expect_atn65(reader& r, cursor* pp, const char** name, size_t* len) {
  cursor start = *pp;
  if (!expect_code(r, pp, 0xf1, "missing required ATN65")) return false;
  uint32_t index, type, code;
  if (!get_number(r, pp, &index) || !get_number(r, pp, &type) || !get_number(r, pp, &code))
    return false;
  if (type != 0 || code != 65) {
    error(r, start, "bad ATN65 record");
    return false;
  }
  return get_id(r, pp, name, len);
}

// Indices come from the stream, so a table never grows past what a stream of this length
// could define: every record takes more than one byte.
static bool index_fits(const reader& r, size_t slot) {
  return slot <= static_cast<size_t>(r.end - r.bytes);
}

// Doubles from 4 until the slot fits: an empty table asked for slot 9 goes 4, 8, 16. Growth may
// move the elements, so a pointer or reference into the table must be taken again afterwards.
template <typename T>
static void grow(std::vector<T>& table, size_t slot) {
  if (slot < table.size()) return;
  size_t n = table.empty() ? 4 : table.size();
  while (n <= slot) n *= 2;
  table.resize(n);
}

bool reserve_var(reader& r, cursor at, size_t slot) {
  if (!index_fits(r, slot)) {
    error(r, at, "illegal variable index");
    return false;
  }
  grow(r.vars, slot);
  return true;
}

// With `make`, a type that is used before it is defined gets an indirect type over an empty slot.
// Uses can hold on to that type while the definition is still to come.
bool reserve_type_slot(reader& r, cursor at, size_t slot, bool make) {
  if (!index_fits(r, slot)) {
    error(r, at, "illegal type index");
    return false;
  }
  grow(r.types, slot);
  reader_type& t = r.types[slot];
  if (make && t.type == nullptr) {
    // The slot comes from the arena rather than the table, so its address holds when the table
    // grows or is copied.
    t.slot = r.m->arena.array<debug_type*>(1);
    t.type = debug_make_indirect_type(r.m, t.slot, nullptr);
  }
  return true;
}

// Indices below 256 are builtin types. The others count from 256, so index 258 is slot 2 of the
// table.
bool get_type_index(reader& r, cursor* pp, debug_type** type) {
  cursor at = *pp;
  uint32_t index;
  if (!get_number(r, pp, &index)) return false;
  if (index < 256) {
    *type = builtin_type(r, at, index);
    return *type != nullptr;
  }
  if (!reserve_type_slot(r, at, index - 256, true)) return false;
  *type = r.types[index - 256].type;
  return true;
}

}  // namespace ieee

namespace {

using namespace ieee;

// Variable indices start at 32, so index 32 is slot 0. Naming a variable again replaces its name
// and leaves its type, kind and slot as they were.
bool parse_nn(reader& r, cursor* pp) {
  cursor at = *pp;
  uint32_t index;
  const char* name;
  size_t len;
  if (!get_number(r, pp, &index) || !get_id(r, pp, &name, &len)) return false;
  if (index < 32) {
    error(r, at, "illegal variable index");
    return false;
  }
  if (!reserve_var(r, at, index - 32)) return false;
  r.vars[index - 32].name = name;
  r.vars[index - 32].namlen = len;
  return true;
}

bool parse_ty(reader& r, cursor* pp) {
  cursor at = *pp;
  uint32_t typeindex, varindex;
  if (!get_number(r, pp, &typeindex)) return false;
  if (typeindex < 256) {
    error(r, at, "illegal type index");
    return false;
  }
  // No indirect type is made here, since this record is itself the definition; the table just has
  // to be large enough for parse_ty_code.
  if (!reserve_type_slot(r, at, typeindex - 256, false)) return false;
  if (*pp >= r.end) {
    eof(r);
    return false;
  }
  if (**pp != 0xce) {
    error(r, *pp, "unknown TY code");
    return false;
  }
  ++*pp;
  at = *pp;
  if (!get_number(r, pp, &varindex)) return false;
  if (varindex < 32) {
    error(r, at, "illegal variable index");
    return false;
  }
  size_t varslot = varindex - 32;
  // A type definition takes its name from a variable slot, so the NN record must come before it.
  if (varslot >= r.vars.size() || r.vars[varslot].name == nullptr) {
    error(r, at, "undefined variable in TY");
    return false;
  }
  return parse_ty_code(r, pp, typeindex - 256, varslot);
}

// The function type a BB4 or BB6 names: a defined type (its return type when it is a
// function type) or a builtin.
bool block_function_type(reader& r, cursor at, uint32_t index, debug_type** type, long* fnindex) {
  if (index >= 256) {
    if (!reserve_type_slot(r, at, index - 256, true)) return false;
    *type = r.types[index - 256].type;
    // The model records a function by its return type, while fnindex keeps the slot of the whole
    // type for parse_defaults to find the parameters.
    if (debug_get_type_kind(r.m, *type) == DEBUG_KIND_FUNCTION)
      *type = debug_get_return_type(r.m, *type);
    *fnindex = static_cast<long>(index - 256);
  } else {
    *type = builtin_type(r, at, index);
    *fnindex = -1;
  }
  return *type != nullptr;
}

// The numbers are trailing and optional, so the first one absent ends the run.
bool skip_optional_numbers(reader& r, cursor* pp, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t v;
    bool present;
    if (!get_optional_number(r, pp, &v, &present)) return false;
    if (!present) break;
  }
  return true;
}

// Reads the block's header, tells the model about it and pushes an entry that parse_be later uses
// to close it. The block's size is read but not used.
bool parse_bb(reader& r, cursor* pp) {
  if (*pp >= r.end) {
    eof(r);
    return false;
  }
  cursor typepos = *pp;
  int kind = *(*pp)++;
  uint32_t size;
  const char* name;
  size_t len;
  if (!get_number(r, pp, &size) || !get_id(r, pp, &name, &len)) return false;
  block_entry e{kind, nullptr, -1, false};
  switch (kind) {
    case 1: {
      if (!debug_set_filename(r.m, copy_name(r, name, len))) return false;
      r.unit_named = true;
      // Indices are local to a unit, so the tables start afresh. The types of the global unit are
      // put back in, while its variables stay in saved_vars, where parse_reference looks second.
      r.vars.clear();
      r.types.clear();
      if (r.have_saved) r.types = r.saved_types;
      break;
    }
    case 2:
      if (!debug_set_filename(r.m, "*global*")) return false;
      r.unit_named = true;
      break;
    case 3:
      break;
    case 4:
    case 6: {
      uint32_t stack, index, addr;
      cursor at = *pp;
      if (!get_number(r, pp, &stack)) return false;
      // Taken again after the stack number, so that a message about the type index points at that
      // index.
      at = *pp;
      if (!get_number(r, pp, &index) || !get_expression(r, pp, &addr)) return false;
      // A block of kind 6 without a name is a scope inside a function. Its entry gets a kind of
      // its own so that parse_be ends a block and not a function.
      if (kind == 6 && len == 0) {
        if (!debug_start_block(r.m, addr)) return false;
        e.kind = BLOCK_NESTED;
        break;
      }
      if (kind == 6 && len <= 8 && std::memcmp(name, "__XRYCPP", len) == 0) {
        // No function is started in the model, so this flag keeps parse_be from ending one and
        // makes in_function answer false.
        e.skip = true;
        break;
      }
      debug_type* type;
      if (!block_function_type(r, at, index, &type, &e.fnindex)) return false;
      if (!debug_record_function(r.m, copy_name(r, name, len), type, kind == 4, addr))
        return false;
      break;
    }
    case 5:
      if (!skip_optional_numbers(r, pp, 6)) return false;
      // Kept in the entry so that parse_be can return to this source file when a file nested in it
      // ends.
      e.filename = copy_name(r, name, len);
      if (!debug_start_source(r.m, e.filename)) return false;
      break;
    case 10: {
      // Names the unit when no block of kind 1 or 2 has done so before; the other fields are read
      // just to get past them.
      if (!r.unit_named) {
        if (!debug_set_filename(r.m, copy_name(r, name, len))) return false;
        r.unit_named = true;
      }
      const char* input;
      const char* version;
      size_t ilen, vlen;
      uint32_t tool;
      bool present;
      if (!get_id(r, pp, &input, &ilen) || !get_number(r, pp, &tool) ||
          !get_optional_id(r, pp, &version, &vlen, &present) || !skip_optional_numbers(r, pp, 6))
        return false;
      break;
    }
    case 11: {
      uint32_t sectype, secindex, addr, extra;
      bool present;
      if (!get_number(r, pp, &sectype) || !get_number(r, pp, &secindex) ||
          !get_expression(r, pp, &addr) || !get_optional_number(r, pp, &extra, &present))
        return false;
      break;
    }
    default:
      error(r, typepos, "unknown BB type");
      return false;
  }
  if (r.nblocks == MAX_BLOCKS) {
    error(r, nullptr, "stack overflow");
    return false;
  }
  // The entry is pushed last, so a block whose header failed is never on the stack.
  r.blocks[r.nblocks++] = e;
  return true;
}

bool parse_be(reader& r, cursor* pp) {
  if (r.nblocks == 0) {
    error(r, *pp, "stack underflow");
    return false;
  }
  block_entry e = r.blocks[--r.nblocks];
  uint32_t addr;
  switch (e.kind) {
    // The end of the global unit. Its tables are kept for the units that follow; the copies share
    // the arena slots, so a later reference record still reaches the original variables.
    case 2:
      r.saved_vars = r.vars;
      r.saved_types = r.types;
      r.have_saved = true;
      break;
    case 4:
    case 6:
      if (!get_expression(r, pp, &addr)) return false;
      // The record holds the last address of the function and the model is given the one after it:
      // 0x10ff becomes 0x1100.
      if (!e.skip && !debug_end_function(r.m, addr + 1)) return false;
      break;
    case 5:
      // The ended file is already off the stack, so the nearest entry of kind 5 is the file that
      // enclosed it. If there is none, the source file is left alone.
      for (int i = r.nblocks - 1; i >= 0; --i)
        if (r.blocks[i].kind == 5) {
          if (!debug_start_source(r.m, r.blocks[i].filename)) return false;
          break;
        }
      break;
    case 11:
      if (!get_expression(r, pp, &addr)) return false;
      break;
    case BLOCK_NESTED:
      if (!get_expression(r, pp, &addr) || !debug_end_block(r.m, addr + 1)) return false;
      break;
    // The remaining kinds carry nothing after the BE code.
    default:
      break;
  }
  return true;
}

// Maps the stream's register numbers to those of the model for two architectures: on m68k 16
// becomes 18 while 15 stays, and on i960 5 becomes 4.
unsigned convert_register(reader& r, unsigned regno) {
  zel_architecture arch = r.file != nullptr ? zel_get_arch(r.file) : zel_arch_unknown;
  if (arch == zel_arch_m68k && regno >= 16) return regno + 2;
  if (arch == zel_arch_i960) return regno - 1;
  return regno;
}

// Whether the innermost open block is a function or a block inside one.
bool in_function(const reader& r) {
  for (int i = r.nblocks - 1; i >= 0; --i) {
    int k = r.blocks[i].kind;
    if (k == 4 || k == 6) return !r.blocks[i].skip;
    // Nested blocks are looked through; another kind, such as a source file opened inside the
    // function, ends the search with false.
    if (k != BLOCK_NESTED) return false;
  }
  return false;
}

// Type 80 under code 62 goes to the C++ parser. Other miscellaneous records are walked through
// without effect, which still checks that they are well formed.
bool parse_misc(reader& r, cursor* pp, uint32_t code) {
  uint32_t type, count;
  const char* name;
  size_t len;
  bool present;
  if (!get_number(r, pp, &type) || !get_number(r, pp, &count) ||
      !get_optional_id(r, pp, &name, &len, &present))
    return false;
  if (code == 62 && type == 80) {
    if (present) {
      error(r, *pp, "unexpected string in C++ misc");
      return false;
    }
    return parse_cxx_record(r, pp, count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v;
    if (*pp >= r.end) {
      eof(r);
      return false;
    }
    // Each part is either an ASN or an ATN65 record, told apart by the first byte, which the
    // expect functions read again.
    if (**pp == 0xe2) {
      if (!expect_asn(r, pp, &v)) return false;
    } else if (**pp == 0xf1) {
      if (!expect_atn65(r, pp, &name, &len)) return false;
    } else {
      error(r, *pp, "bad misc record");
      return false;
    }
  }
  return true;
}

// Reads the variable index, the type and the code, stores the type in the variable, then lets the
// code decide what is recorded. Index 0 means no variable: v stays null and the name empty.
bool parse_atn(reader& r, cursor* pp) {
  // The main loop has already taken the two bytes of the record code; messages point at its
  // beginning.
  cursor start = *pp - 2;
  uint32_t varindex, code;
  debug_type* type;
  if (!get_number(r, pp, &varindex) || !get_type_index(r, pp, &type)) return false;
  cursor codepos = *pp;
  if (!get_number(r, pp, &code)) return false;
  reader_var* v = nullptr;
  const char* name = "";
  size_t namlen = 0;
  if (varindex >= 1 && varindex < 32) {
    if (code == 9) {
      uint32_t ignored;
      return get_number(r, pp, &ignored);
    }
    error(r, start, "illegal variable index");
    return false;
  }
  if (varindex >= 32) {
    size_t slot = varindex - 32;
    if (slot >= r.vars.size() || r.vars[slot].name == nullptr) {
      // A miscellaneous record may use an index that no NN record has named. The slot then gets an
      // empty name, which is not null and so counts as defined from here on.
      if (code != 62) {
        error(r, start, "undefined variable in ATN");
        return false;
      }
      if (!reserve_var(r, start, slot)) return false;
      r.vars[slot].name = "";
      r.vars[slot].namlen = 0;
    }
    v = &r.vars[slot];
    v->type = type;
    name = v->name;
    namlen = v->namlen;
  }
  // A pointer variable's type goes through a slot, so that a C++ reference record can
  // later make it a reference.
  if (v != nullptr && type != nullptr && debug_get_type_kind(r.m, type) == DEBUG_KIND_POINTER &&
      (code == 1 || code == 2 || code == 3 || code == 5 || code == 8 || code == 10)) {
    // Must come before the variable is recorded: the model then holds the indirect type, and
    // changing the slot later changes what it sees.
    v->slot = r.m->arena.array<debug_type*>(1);
    *v->slot = type;
    type = debug_make_indirect_type(r.m, v->slot, nullptr);
    v->type = type;
  }
  if (type == nullptr) type = debug_make_void_type(r.m);
  auto set_kind = [&](var_kind k) {
    if (v != nullptr) v->kind = k;
  };
  // Captures type by reference and so records the indirect type when one was made above.
  auto record = [&](debug_var_kind kind, uint32_t value) {
    return debug_record_variable(r.m, copy_name(r, name, namlen), type, kind, value);
  };
  uint32_t a, b, value;
  bool present;
  switch (code) {
    case 1:
      if (!get_number(r, pp, &a)) return false;
      set_kind(VAR_LOCAL);
      return record(DEBUG_LOCAL, a);
    case 2:
      if (!get_number(r, pp, &a)) return false;
      set_kind(VAR_LOCAL);
      // Code 2 register numbers are converted for the architecture; those of code 10 below are
      // recorded as they stand.
      return record(DEBUG_REGISTER, convert_register(r, a));
    case 3:
      if (!expect_asn(r, pp, &value)) return false;
      // The same record means a static of the function inside one and a static of the file
      // outside.
      if (in_function(r)) {
        set_kind(VAR_LOCAL);
        return record(DEBUG_LOCAL_STATIC, value);
      }
      set_kind(VAR_STATIC);
      return record(DEBUG_STATIC, value);
    case 4:
    case 5:
      // Nothing is recorded in the model, but the kind lets kind_fits match a reference record of
      // kind 0 to the variable.
      set_kind(VAR_EXTERNAL);
      return true;
    case 7: {
      uint32_t line, column;
      if (!get_number(r, pp, &line) || !get_number(r, pp, &column) ||
          !get_optional_number(r, pp, &a, &present))
        return false;
      // The second optional number can follow only if the first was there. Both are dropped, like
      // the column.
      if (present && !get_optional_number(r, pp, &b, &present)) return false;
      if (!expect_asn(r, pp, &value)) return false;
      return debug_record_line(r.m, line, value);
    }
    case 8:
      if (!expect_asn(r, pp, &value)) return false;
      set_kind(VAR_GLOBAL);
      return record(DEBUG_GLOBAL, value);
    case 9:
      return get_number(r, pp, &a);
    case 10:
      if (!get_number(r, pp, &a) || !get_optional_number(r, pp, &b, &present)) return false;
      set_kind(VAR_LOCAL);
      return record(DEBUG_REGISTER, a);
    case 11:
      error(r, codepos, "unsupported ATN11");
      return true;
    case 12:
      if (!get_number(r, pp, &a) || !get_number(r, pp, &b)) return false;
      // Starts the loop, which then reads up to three further numbers and stops at the first that
      // is absent.
      present = true;
      for (int i = 0; i < 3 && present; ++i)
        if (!get_optional_number(r, pp, &a, &present)) return false;
      error(r, codepos, "unsupported ATN12");
      return true;
    case 16: {
      if (!get_number(r, pp, &a) || !get_optional_number(r, pp, &b, &present)) return false;
      if (present) {
        const char* s;
        size_t slen;
        if (!get_optional_number(r, pp, &b, &present) ||
            !get_optional_id(r, pp, &s, &slen, &present))
          return false;
      }
      // The closing ASN is optional and is recognized by its first byte, with the end of the data
      // checked first.
      if (*pp < r.end && **pp == 0xe2 && !expect_asn(r, pp, &value)) return false;
      return true;
    }
    case 19: {
      if (!get_number(r, pp, &a) || !get_optional_number(r, pp, &b, &present)) return false;
      // An absent number counts as zero, which makes the symbol static.
      bool global = present && b != 0;
      if (!expect_asn(r, pp, &value)) return false;
      // Recorded with the void type, whatever type the record itself named.
      return debug_record_variable(r.m, copy_name(r, name, namlen), debug_make_void_type(r.m),
                                   global ? DEBUG_GLOBAL : DEBUG_STATIC, value);
    }
    case 62:
    case 63:
    case 64:
      return parse_misc(r, pp, code);
    default:
      error(r, codepos, "unknown ATN type");
      return false;
  }
}

}  // namespace

// Each record parser leaves the cursor at the start of the next record. The first failure ends the
// reading, and what has been recorded by then stays in the model.
bool read_ieee_debug_records(debug_model* m, zel* file, const uint8_t* bytes, size_t length) {
  reader r;
  r.m = m;
  r.file = file;
  r.bytes = bytes;
  r.end = bytes + length;
  cursor p = bytes;
  while (p < r.end) {
    cursor start = p;
    unsigned code = *p++;
    // Attribute records have a two-byte code, joined here into 0xf1ce. A lone 0xf1 as the last
    // byte stays as it is and is refused as an unexpected record.
    if (code == 0xf1 && p < r.end) code = 0xf100 | *p++;
    bool ok;
    // Bytes up to 0x88 begin numbers, so one of them here means that the record before it held
    // more than its parser took.
    if (code <= 0x88) {
      error(r, start, "unexpected number");
      return false;
    }
    switch (code) {
      case 0xf0: ok = parse_nn(r, &p); break;
      case 0xf2: ok = parse_ty(r, &p); break;
      case 0xf8: ok = parse_bb(r, &p); break;
      case 0xf9: ok = parse_be(r, &p); break;
      case 0xf1ce: ok = parse_atn(r, &p); break;
      default:
        error(r, start, "unexpected record type");
        return false;
    }
    if (!ok) return false;
  }
  // Each BB needs its BE; a stream that stops inside a block is refused even though its records
  // were all well formed.
  if (r.nblocks != 0) {
    error(r, nullptr, "blocks left on stack at end");
    return false;
  }
  return true;
}
