/*
 * Keeps assembler symbols reachable in two ways: a hash table from a name to its current symbol,
 * and a doubly linked chain that fixes their order. A symbol can be in both, in one, or in
 * neither, as temporaries are. Its value is an expression over other symbols plus an offset in a
 * frag, and resolving walks those operands recursively, with a flag bit to catch loops. Before
 * symbols_set_final(true) the results are provisional and errors stay quiet; afterwards results
 * are written back into the symbols and problems are reported.
 */
#include "kwel/symbols.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kwel/config/obj_elf.h"
#include "kwel/frags.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/settings.h"
#include "zel/zel.h"

namespace {

// The keys are views of the symbols' own names, so a name must outlive its entry and must not be
// changed in place.
std::unordered_map<std::string_view, asm_symbol*> table;
// Both ends are null when the chain is empty.
asm_symbol* root = nullptr;
asm_symbol* last = nullptr;
bool final_values = false;
// How many times each numeric label has been defined; a number not met before reads as 0.
std::unordered_map<long, long> fb_instances;
unsigned temp_counter = 0;

}  // namespace

void symbols_init() {
  table.reserve(4051);
}

void symbols_set_final(bool f) { final_values = f; }
bool symbols_final() { return final_values; }

// The name is duplicated, so callers may pass a stack buffer. The symbol enters neither the chain
// nor the table.
asm_symbol* symbol_create(const char* name, zel_section* section, uint32_t value, frag* f) {
  asm_symbol* s = notes_new<asm_symbol>();
  s->bsym = zel_make_empty_symbol(stdoutput);
  if (!s->bsym) report_fatal("can't make symbol `%s': %s", name, zel_errmsg(zel_get_error()));
  s->bsym->name = notes_strdup(name);
  s->bsym->section = section;
  s->value.op = op_constant;
  // Values are 32-bit patterns kept in a signed field: 0xffffffff is stored as -1 and cast back
  // when read.
  s->value.add_number = static_cast<int32_t>(value);
  s->value.is_unsigned = true;
  s->sy_frag = f;
  return s;
}

// Links s after the given symbol, or at the head when that is null. The old links of s are
// overwritten, so s must not be in the chain already.
void symbol_append(asm_symbol* s, asm_symbol* after) {
  s->flags |= SYMF_IN_CHAIN;
  if (!after) {
    s->prev = nullptr;
    s->next = root;
    if (root) root->prev = s;
    root = s;
    if (!last) last = s;
    return;
  }
  s->prev = after;
  s->next = after->next;
  if (after->next) after->next->prev = s;
  else last = s;
  after->next = s;
}

// The flag decides membership, because the only symbol of a chain has two null links just like one
// outside it.
void symbol_remove(asm_symbol* s) {
  if (!(s->flags & SYMF_IN_CHAIN)) return;
  if (s->prev) s->prev->next = s->next;
  else root = s->next;
  if (s->next) s->next->prev = s->prev;
  else last = s->prev;
  s->next = s->prev = nullptr;
  s->flags &= ~SYMF_IN_CHAIN;
}

asm_symbol* symbol_new(const char* name, zel_section* section, uint32_t value, frag* f) {
  asm_symbol* s = symbol_create(name, section, value, f);
  if (last) symbol_append(s, last);
  else symbol_append(s, nullptr);
  return s;
}

asm_symbol* symbol_root() { return root; }
asm_symbol* symbol_next(asm_symbol* s) { return s->next; }

// An entry of the same name is replaced. This is how a redefinition becomes the current symbol
// while older expressions still point at the previous one.
void symbol_table_insert(asm_symbol* s) { table[std::string_view(s->bsym->name)] = s; }

asm_symbol* symbol_lookup(const char* name) {
  auto it = table.find(std::string_view(name));
  return it == table.end() ? nullptr : it->second;
}

// A name not seen yet becomes an undefined symbol of value 0, in the chain and the table, so a
// later definition fills in the same object that earlier uses hold.
asm_symbol* symbol_find_or_make(const char* name) {
  asm_symbol* s = symbol_lookup(name);
  if (!s) {
    s = symbol_new(name, &zel_und_section, 0, &zero_address_frag);
    symbol_table_insert(s);
  }
  return s;
}

asm_symbol* symbol_lookup_or_create(const char* name) { return symbol_find_or_make(name); }

// Goes into the chain but not the table, so a lookup of the name won't return it.
asm_symbol* symbol_make_undefined(const char* name) {
  return symbol_new(name, &zel_und_section, 0, &zero_address_frag);
}

// The \001 in the name makes S_IS_LOCAL treat the symbol as local. It stays undefined until the
// caller gives it a value; the counter is shared with symbol_temp_here, which keeps the names
// distinct.
asm_symbol* symbol_temp_make() {
  char name[32];
  snprintf(name, sizeof name, "L0\001%u", ++temp_counter);
  return symbol_create(name, &zel_und_section, 0, &zero_address_frag);
}

asm_symbol* symbol_temp_here() {
  char name[32];
  snprintf(name, sizeof name, "L0\001%u", ++temp_counter);
  return symbol_create(name, now_seg, frag_current_offset(), frag_now);
}

// Duplicates the library symbol too, so changing the copy's section or binding leaves the original
// alone; the name pointer and the pending size expression are shared. With replace, the copy takes
// over the original's place in the chain and the table, while expressions that hold the original
// keep its old value.
asm_symbol* symbol_copy(asm_symbol* s, bool replace) {
  asm_symbol* c = notes_new<asm_symbol>();
  *c = *s;
  c->bsym = zel_make_empty_symbol(stdoutput);
  *c->bsym = *s->bsym;
  // The struct copy brought the original's links and chain flag along; left in place, removing the
  // copy would unlink the original's neighbours.
  c->next = c->prev = nullptr;
  c->flags &= ~SYMF_IN_CHAIN;
  if (replace) {
    if (s->flags & SYMF_IN_CHAIN) {
      // The copy is linked in first, since it needs the position that removal wipes out.
      symbol_append(c, s);
      symbol_remove(s);
    }
    symbol_table_insert(c);
  }
  return c;
}

// Refreshes the operands, descends into them when s is itself an expression symbol, and copies s
// only if it is a forward reference or an operand changed. Once a forward reference is met, the
// forcing carries down to everything below it.
asm_symbol* symbol_copy_forward_refs(asm_symbol* s, bool forced) {
  if (!s) return s;
  bool forward = (s->flags & SYMF_FORWARD_REF) != 0;
  forced = forced || forward;
  asm_symbol* add = s->value.add_symbol;
  asm_symbol* op = s->value.op_symbol;
  if (forced) {
    // A redefinition of a volatile symbol made a new symbol of its name; the value
    // still holds the old one.
    auto current = [](asm_symbol* x) {
      if (!x || !(x->flags & SYMF_VOLATILE)) return x;
      asm_symbol* now = symbol_lookup(symbol_name_of(x));
      return now ? now : x;
    };
    add = current(add);
    op = current(op);
  }
  // The resolving bit guards against values that lead back to themselves.
  if (symbol_section_of(s) == expr_section && !(s->flags & SYMF_RESOLVING)) {
    s->flags |= SYMF_RESOLVING;
    add = symbol_copy_forward_refs(add, forced);
    op = symbol_copy_forward_refs(op, forced);
    s->flags &= ~SYMF_RESOLVING;
  }
  if (!forward && add == s->value.add_symbol && op == s->value.op_symbol) return s;
  asm_symbol* c = symbol_copy(s, false);
  c->value.add_symbol = add;
  c->value.op_symbol = op;
  return c;
}

// The number stored is an offset within the current frag, not an address; the frag's address is
// added when the value is resolved.
void symbol_set_here(asm_symbol* s) {
  S_SET_SEGMENT(s, now_seg);
  s->value.op = op_constant;
  s->value.add_number = static_cast<int32_t>(frag_current_offset());
  s->value.add_symbol = s->value.op_symbol = nullptr;
  s->sy_frag = frag_now;
}

// True when s already marks this very spot. label_define then accepts the repeated definition
// without a message.
static bool already_here(asm_symbol* s) {
  return s->sy_frag == frag_now && symbol_section_of(s) == now_seg && s->value.op == op_constant &&
         static_cast<uint32_t>(s->value.add_number) == frag_current_offset();
}

// Defines a label at the current location. The cases run from redefinable symbols through defined
// and undefined ones to commons, and their order matters: a common symbol counts as defined, so it
// has to be excluded from the second test to reach its own branches.
asm_symbol* label_define(const char* name) {
  asm_symbol* s = symbol_lookup(name);
  if (s) {
    s->flags &= ~SYMF_WEAKREF_ALIAS;
    if ((s->flags & SYMF_VOLATILE)) {
      // Expressions read earlier keep the old symbol and its value; the name now belongs to the
      // copy.
      s = symbol_copy(s, true);
      s->flags &= ~SYMF_VOLATILE;
      symbol_set_here(s);
    } else if ((symbol_is_defined(s) || symbol_is_equated(s)) && !symbol_is_common(s)) {
      if (!already_here(s)) {
        report_error("symbol `%s' is already defined", local_label_display_name(name));
        // After the error the location goes to a copy outside the chain and table, so the first
        // definition stands and the caller still gets a usable symbol.
        s = symbol_copy(s, false);
        symbol_set_here(s);
      }
    } else if (s->value.add_number == 0 || symbol_section_of(s) == &zel_und_section) {
      symbol_set_here(s);
    } else if (symbol_is_common(s) && S_IS_EXTERNAL(s) && now_seg == data_section) {
      symbol_set_here(s);
    } else if (symbol_is_common(s) && now_seg == bss_section) {
      // A label in bss on a common symbol only enlarges it: with size 16 and the current offset at
      // 24, the size becomes 24. The symbol stays common.
      uint32_t here = frag_current_offset();
      if (here > static_cast<uint32_t>(s->value.add_number)) s->value.add_number = static_cast<int32_t>(here);
    } else {
      report_error("symbol `%s' is already defined as \"%s\"/%s%ld", name, symbol_section_of(s)->name, "",
                   static_cast<long>(s->value.add_number));
    }
  } else {
    s = symbol_new(name, now_seg, frag_current_offset(), frag_now);
    symbol_table_insert(s);
  }
  if (mri_common_symbol) {
    // A label inside an MRI common area stands for its offset in the area.
    expr_rec e{};
    // This overrides whatever location was set above. If the area has grown to 8 bytes, the label
    // becomes the area's symbol plus 8, and the flag makes resolving return just that 8.
    e.op = op_symbol;
    e.add_symbol = mri_common_symbol;
    e.add_number = mri_common_symbol->value.add_number;
    symbol_assign_expr(s, e);
    s->sy_frag = &zero_address_frag;
    S_SET_SEGMENT(s, expr_section);
    s->flags |= SYMF_MRI_COMMON;
  }
  obj_elf_label_hook(s);
  return s;
}

const char* symbol_name_of(const asm_symbol* s) { return s->bsym->name; }
zel_section* symbol_section_of(const asm_symbol* s) { return s->bsym->section; }

void S_SET_SEGMENT(asm_symbol* s, zel_section* section) {
  // A section symbol stands for its own section, so it may be set to the same section again but
  // never moved.
  if ((s->bsym->flags & SYM_SECTION_SYM) && s->bsym->section != section) kwel_abort();
  s->bsym->section = section;
}

// Replaces the whole expression but leaves section and frag alone, so callers set those
// themselves. Clearing the alias flag means a weakref must set it after assigning.
void symbol_assign_value(asm_symbol* s, uint32_t v) {
  s->value = expr_rec{};
  s->value.op = op_constant;
  s->value.add_number = static_cast<int32_t>(v);
  s->flags &= ~SYMF_WEAKREF_ALIAS;
}

void symbol_assign_expr(asm_symbol* s, const expr_rec& e) {
  s->value = e;
  s->flags &= ~SYMF_WEAKREF_ALIAS;
}

// Everything outside the undefined section counts, common and expression symbols included. An
// equate to an undefined symbol does not, which is why callers often ask symbol_is_equated as
// well.
bool symbol_is_defined(const asm_symbol* s) { return symbol_section_of(s) != &zel_und_section; }
bool symbol_is_common(const asm_symbol* s) { return zel_is_com_section(symbol_section_of(s)); }

// Undefined and common symbols have no final address here, so they always qualify; strict adds
// weak and global ones.
bool symbol_must_keep_reloc(const asm_symbol* s, bool strict) {
  uint32_t f = s->bsym->flags;
  return (strict && (f & (SYM_WEAK | SYM_GLOBAL))) || !symbol_is_defined(s) || symbol_is_common(s);
}

bool S_IS_EXTERNAL(const asm_symbol* s) {
  uint32_t f = s->bsym->flags;
  if ((f & SYM_LOCAL) && (f & SYM_GLOBAL)) kwel_abort();
  return (f & SYM_GLOBAL) != 0;
}

// The order of the tests matters: generated names with \001 or \002 are local even under
// keep_locals, while names that merely look like local labels are local only without it.
bool S_IS_LOCAL(const asm_symbol* s) {
  uint32_t f = s->bsym->flags;
  const char* name = s->bsym->name;
  if (symbol_section_of(s) == reg_section) return true;
  if (settings.strip_local_absolute && !(f & (SYM_GLOBAL | SYM_FILE)) && symbol_section_of(s) == &zel_abs_section)
    return true;
  if (!name || !*name || (f & SYM_DEBUGGING)) return false;
  if (strchr(name, '\001') || strchr(name, '\002')) return true;
  if (settings.keep_locals) return false;
  if (!(f & (SYM_GLOBAL | SYM_WEAK | SYM_SECTION_SYM | SYM_FILE)) && zel_is_local_label_name(stdoutput, name))
    return true;
  if (settings.mri && name[0] == '?' && name[1] == '?') return true;
  return false;
}

// An alias has no binding of its own to report, so the answer comes from the end of its chain of
// targets.
bool symbol_is_weak(const asm_symbol* s) {
  if (s->flags & SYMF_WEAKREF_ALIAS) {
    const asm_symbol* t = s->value.add_symbol;
    if (t) return symbol_is_weak(t);
  }
  return (s->bsym->flags & SYM_WEAK) != 0;
}

bool symbol_is_section_symbol(const asm_symbol* s) { return (s->bsym->flags & SYM_SECTION_SYM) != 0; }
bool symbol_is_equated(const asm_symbol* s) { return s->value.op == op_symbol; }

// Tells whether s still names another symbol instead of holding a number. Final resolving leaves
// the target in op_symbol as the marker for this.
bool symbol_is_expression_equate(const asm_symbol* s) {
  return s->value.op == op_symbol &&
         (((s->flags & SYMF_RESOLVED) && s->value.op_symbol) || !symbol_is_defined(s) || symbol_is_common(s));
}

// A use of an alias is also a use of its target. The walk stops at the first symbol that is not an
// alias, so alias chains must not form a loop.
void symbol_note_use(asm_symbol* s) {
  while (s) {
    s->flags |= SYMF_USED;
    if (!(s->flags & SYMF_WEAKREF_ALIAS)) break;
    s = s->value.add_symbol;
  }
}

void symbol_make_global(asm_symbol* s) {
  uint32_t& f = s->bsym->flags;
  // Weak wins: making a weak symbol global afterwards changes nothing.
  if (f & SYM_WEAK) return;
  if (f & SYM_SECTION_SYM) {
    report_warning("section symbols are already global");
    return;
  }
  f = (f | SYM_GLOBAL) & ~(SYM_LOCAL | SYM_WEAK);
}

void symbol_make_nonglobal(asm_symbol* s) {
  uint32_t& f = s->bsym->flags;
  if (f & SYM_WEAK) return;
  f = (f | SYM_LOCAL) & ~(SYM_GLOBAL | SYM_WEAK);
}

// Unlike the global and nonglobal setters, this overrides any earlier binding.
void symbol_make_weak(asm_symbol* s) {
  uint32_t& f = s->bsym->flags;
  f = (f | SYM_WEAK) & ~(SYM_GLOBAL | SYM_LOCAL);
}

void symbol_make_volatile(asm_symbol* s) { s->flags |= SYMF_VOLATILE; }

void symbol_make_thread_local(asm_symbol* s, const char* file, unsigned line) {
  uint32_t& f = s->bsym->flags;
  // A common symbol that already carries the mark has had its checks.
  if ((f & SYM_THREAD_LOCAL) && symbol_is_common(s)) return;
  f |= SYM_THREAD_LOCAL;
  if (f & SYM_FUNCTION)
    report_error_at(file, line, "Accessing function `%s' as thread-local object", symbol_name_of(s));
  else if (symbol_is_defined(s) && !(symbol_section_of(s)->flags & SEC_THREAD_LOCAL))
    report_error_at(file, line, "Accessing `%s' as thread-local object", symbol_name_of(s));
}

static void report_operation_error(asm_symbol* s, asm_symbol* left, asm_symbol* right) {
  // A symbol whose value came back to itself has had its message.
  if (s->flags & SYMF_LOOP) return;
  const char* file;
  unsigned line;
  bool origin = expr_symbol_origin(s, &file, &line);
  auto undefined = [](asm_symbol* x) { return x && !symbol_is_defined(x); };
  // Operands are named as written; an expression operand (a constant among them) is
  // left out, as its own operands had their messages.
  const char* ln = left ? symbol_display_name(left) : nullptr;
  const char* rn = right ? symbol_display_name(right) : nullptr;
  const char* set = local_label_display_name(symbol_name_of(s));
  // Undefined operands get a message each, and the complaint about sections is then skipped, since
  // it would only follow from them.
  if (undefined(left) || undefined(right)) {
    for (asm_symbol* x : {left, right}) {
      const char* shown = x ? symbol_display_name(x) : nullptr;
      if (!undefined(x) || !shown) continue;
      if (origin) report_error_at(file, line, "undefined symbol `%s' in operation", shown);
      else report_error("undefined symbol `%s' in operation setting `%s'", shown, set);
    }
    return;
  }
  if (ln && rn) {
    if (origin) report_error_at(file, line, "invalid sections for operation on `%s' and `%s'", ln, rn);
    else report_error("invalid sections for operation on `%s' and `%s' setting `%s'", ln, rn, set);
  } else if (ln || rn) {
    const char* one = ln ? ln : rn;
    if (origin) report_error_at(file, line, "invalid section for operation on `%s'", one);
    else report_error("invalid section for operation on `%s' setting `%s'", one, set);
  }
}

static uint32_t frag_address(const asm_symbol* s) { return s->sy_frag ? s->sy_frag->address : 0; }

namespace {

// The value of a symbol whose resolving bit has just been set; clears the bit.
uint32_t resolve_value_expression(asm_symbol* s) {
  // Starts from the symbol's own section and is adjusted by the operands below; it is written back
  // at the end or on an early return.
  zel_section* final_seg = symbol_section_of(s);
  bool resolved = false;
  uint32_t value = 0;
  expr_rec& v = s->value;
  asm_symbol* add = v.add_symbol;
  asm_symbol* op = v.op_symbol;
  switch (v.op) {
    case op_absent:
      v.add_number = 0;
      [[fallthrough]];
    case op_constant:
      // Offset 0x10 in a frag at address 0x400 gives 0x410.
      value = static_cast<uint32_t>(v.add_number) + frag_address(s);
      if (final_seg == expr_section) final_seg = &zel_abs_section;
      resolved = true;
      break;
    case op_register:
      value = static_cast<uint32_t>(v.add_number);
      resolved = true;
      final_seg = reg_section;
      break;
    case op_symbol:
    case op_symbol_rva: {
      if (!add) {
        value = static_cast<uint32_t>(v.add_number);
        resolved = true;
        break;
      }
      uint32_t left = resolve_symbol_value(add);
      // Read only after the operand is resolved, because resolving can move it to another section.
      zel_section* seg_left = symbol_section_of(add);
      if (s->flags & SYMF_MRI_COMMON) {
        // A label in an MRI common area keeps its value, the area's symbol plus its
        // offset, which it gives as its value; the area's symbol is the marker that
        // makes relocations name the area.
        if (final_values) v.op_symbol = add;
        s->flags &= ~SYMF_RESOLVING;
        if (final_values && (add->flags & SYMF_RESOLVED)) s->flags |= SYMF_RESOLVED;
        (void)left;
        return static_cast<uint32_t>(v.add_number);
      }
      // Cleared first, so that only the paths below that keep the equate put the marker back.
      if (final_values) v.op_symbol = nullptr;
      if ((s->flags & SYMF_WEAKREF_ALIAS) && v.add_number == 0) {
        // An alias keeps standing for its target: its own value is never set.
        s->flags &= ~SYMF_RESOLVING;
        S_SET_SEGMENT(s, seg_left);
        return left;
      }
      if (final_values && v.add_number == 0) {
        // A plain equate takes on the target's function or object type; one with a number added,
        // such as f+4, does not.
        s->bsym->flags |= add->bsym->flags & (SYM_FUNCTION | SYM_OBJECT);
        obj_elf_copy_symbol_attributes(s, add);
      }
      if (seg_left == &zel_und_section || zel_is_com_section(seg_left)) {
        // The target has no address yet, so the result is 0 and the expression is kept, with the
        // symbol moved into the target's section.
        if (final_values) {
          v.op_symbol = add;
          final_seg = seg_left;
        }
        resolved = (add->flags & SYMF_RESOLVED) != 0;
        s->flags &= ~SYMF_RESOLVING;
        S_SET_SEGMENT(s, final_seg);
        if (final_values && resolved) s->flags |= SYMF_RESOLVED;
        return 0;
      }
      if (final_values && final_seg == expr_section && seg_left != expr_section) {
        final_seg = seg_left;
        // With the target at 0x400 and a number of 4 this returns 0x404, yet the symbol keeps its
        // expression and is marked resolved.
        value = static_cast<uint32_t>(v.add_number) + frag_address(s) + left;
        v.op_symbol = add;
        s->flags &= ~SYMF_RESOLVING;
        S_SET_SEGMENT(s, final_seg);
        s->flags |= SYMF_RESOLVED;
        // The value stays an equate of the target so that relocations name it.
        return value;
      }
      value = static_cast<uint32_t>(v.add_number) + frag_address(s) + left;
      if (final_seg == expr_section || final_seg == &zel_und_section) final_seg = seg_left;
      resolved = (add->flags & SYMF_RESOLVED) != 0;
      break;
    }
    case op_uminus:
    case op_bit_not:
    case op_logical_not: {
      uint32_t left = resolve_symbol_value(add);
      zel_section* seg_left = symbol_section_of(add);
      // Negation and complement make sense only for absolute numbers; logical not is allowed on an
      // operand from any section.
      if (v.op != op_logical_not && seg_left != &zel_abs_section && final_values)
        report_operation_error(s, add, nullptr);
      if (final_seg == expr_section || final_seg == &zel_und_section) final_seg = &zel_abs_section;
      uint32_t r = v.op == op_uminus ? -left : v.op == op_bit_not ? ~left : !left;
      value = static_cast<uint32_t>(v.add_number) + r + frag_address(s);
      resolved = (add->flags & SYMF_RESOLVED) != 0;
      break;
    }
    default: {
      // Relies on the binary operators being contiguous in the enum. Anything outside the range
      // leaves value 0 and unresolved, which is reported at the end once values are final.
      if (v.op < op_multiply || v.op > op_logical_or) break;
      uint32_t left = resolve_symbol_value(add);
      uint32_t right = resolve_symbol_value(op);
      zel_section* sl = symbol_section_of(add);
      zel_section* sr = symbol_section_of(op);
      if (v.op == op_add && sr == &zel_abs_section) {
        // Adding an absolute operand becomes a symbol plus a number: a+b with b equal to 8 and a
        // number of 2 turns into a+10. The rewrite happens even before values are final. The
        // resolving bit must be cleared before starting over, or the new call would take it for a
        // loop.
        v.add_number += static_cast<int32_t>(right);
        v.op = op_symbol;
        v.op_symbol = nullptr;
        s->flags &= ~SYMF_RESOLVING;
        return resolve_symbol_value(s);
      }
      if (v.op == op_add && sl == &zel_abs_section) {
        v.add_number += static_cast<int32_t>(left);
        v.op = op_symbol;
        v.add_symbol = op;
        v.op_symbol = nullptr;
        s->flags &= ~SYMF_RESOLVING;
        return resolve_symbol_value(s);
      }
      // Equality can be asked across sections. Subtraction and ordering need both operands in one
      // section, and for undefined operands the same symbol, since two undefined symbols have no
      // known distance.
      bool valid = (sl == &zel_abs_section && sr == &zel_abs_section) || v.op == op_eq || v.op == op_ne ||
                   ((v.op == op_subtract || (v.op >= op_lt && v.op <= op_gt)) && sl == sr &&
                    (sl != &zel_und_section || add == op));
      if (!valid && final_values) report_operation_error(s, add, op);
      int32_t r = static_cast<int32_t>(right);
      if ((v.op == op_divide || v.op == op_modulus) && r == 0) {
        if (final_values && sr == &zel_abs_section) {
          const char* file;
          unsigned line;
          if (expr_symbol_origin(s, &file, &line)) report_error_at(file, line, "division by zero");
          else report_error("division by zero when setting `%s'", symbol_name_of(s));
        }
        // A divisor of 1 lets evaluation go on after the message, so 7/0 counts as 7.
        r = 1;
      }
      int32_t result;
      if (v.op == op_eq || v.op == op_ne) {
        // Undefined symbols all resolve to 0 in one section, so for them only identity proves
        // equality. True is -1, all bits set.
        bool eq = left == right && sl == sr && (sl != &zel_und_section || add == op);
        result = (v.op == op_eq) == eq ? -1 : 0;
      } else {
        result = static_cast<int32_t>(expr_fold_binary(v.op, left, static_cast<uint32_t>(r), true));
      }
      value = static_cast<uint32_t>(v.add_number) + static_cast<uint32_t>(result) + frag_address(s);
      if (final_seg == expr_section || final_seg == &zel_und_section) {
        if (sl == &zel_und_section || sr == &zel_und_section) final_seg = &zel_und_section;
        else if (sl == &zel_abs_section) final_seg = sr;
        else final_seg = sl;
        // Within one section a difference or comparison is a plain number: 0x420 - 0x410 is 0x10
        // and absolute, not an address.
        if (valid && (v.op == op_subtract || (v.op >= op_eq && v.op <= op_gt)) && sl == sr)
          final_seg = &zel_abs_section;
      }
      resolved = (add->flags & SYMF_RESOLVED) && (op->flags & SYMF_RESOLVED);
      break;
    }
  }
  s->flags &= ~SYMF_RESOLVING;
  if (final_values) {
    // The frag's address is already part of the value, so the symbol is moved to zero_address_frag
    // as well; on its old frag a later evaluation would add that address again.
    s->value = expr_rec{};
    s->value.op = op_constant;
    s->value.add_number = static_cast<int32_t>(value);
    s->sy_frag = &zero_address_frag;
  }
  S_SET_SEGMENT(s, final_seg);
  if (final_values) {
    if (!resolved && final_seg != expr_section && !(s->flags & SYMF_LOOP))
      report_error("can't resolve value for symbol `%s'", symbol_name_of(s));
    // A result still in the expression section is not marked, so it is evaluated again when next
    // asked for.
    if (final_seg != expr_section) s->flags |= SYMF_RESOLVED;
  }
  return value;
}

}  // namespace

// Entry point for resolving: answers at once for a resolved symbol, detects loops, and otherwise
// sets the resolving bit and hands over to resolve_value_expression, which clears it on every way
// out.
uint32_t resolve_symbol_value(asm_symbol* s) {
  if (s->flags & SYMF_RESOLVED) {
    if (s->value.op == op_constant) return static_cast<uint32_t>(s->value.add_number);
    // An expression symbol kept as an equate of a defined symbol (so that relocations
    // name that symbol) has that symbol's value plus its number each time it is asked,
    // as the first time; a copy made for a later use may ask again.
    asm_symbol* target = s->value.add_symbol;
    if (s->value.op == op_symbol && target && target != s && symbol_is_defined(target) && !symbol_is_common(target))
      return static_cast<uint32_t>(s->value.add_number) + frag_address(s) + resolve_symbol_value(target);
    return 0;
  }
  if (s->flags & SYMF_RESOLVING) {
    // For a = b and b = a, resolving a reaches b and then a again. This inner call marks a and
    // returns 0, and the outer call for a sees the mark below and settles it. Before values are
    // final a loop just reads as 0.
    if (final_values && !(s->flags & SYMF_LOOP)) {
      report_error("symbol definition loop encountered at `%s'", symbol_name_of(s));
      s->flags |= SYMF_LOOP;
    }
    return 0;
  }
  s->flags |= SYMF_RESOLVING;
  uint32_t value = resolve_value_expression(s);
  if (s->flags & SYMF_LOOP) {
    // The symbol's value led back to itself: it is 0, and final, so that nothing that
    // follows its value (relocations, other symbols) goes round the loop again.
    s->flags &= ~(SYMF_LOOP | SYMF_RESOLVING);
    s->value = expr_rec{};
    s->value.op = op_constant;
    s->sy_frag = &zero_address_frag;
    if (symbol_section_of(s) == expr_section) S_SET_SEGMENT(s, &zel_abs_section);
    s->flags |= SYMF_RESOLVED;
    return 0;
  }
  return value;
}

// Before values are final this is the provisional result; afterwards it is the stored number,
// taken from the target for an alias.
uint32_t symbol_value_of(asm_symbol* s) {
  if (!(s->flags & SYMF_RESOLVED)) {
    uint32_t v = resolve_symbol_value(s);
    if (!final_values) return v;
  }
  if (s->flags & SYMF_WEAKREF_ALIAS && s->value.add_symbol) return symbol_value_of(s->value.add_symbol);
  if (s->value.op != op_constant) {
    // Once values are final, only an equate to an undefined or common symbol may lack a constant
    // here; it reads as 0 without a message.
    if (!((s->flags & SYMF_RESOLVED) && s->value.op == op_symbol && (!symbol_is_defined(s) || symbol_is_common(s))))
      report_error("attempt to get value of unresolved symbol `%s'", symbol_name_of(s));
    return 0;
  }
  return static_cast<uint32_t>(s->value.add_number);
}

// Augend 0 names the latest instance of label n and 1 the next: after two bumps of 5 these are
// instances 2 and 3. The result lives in a static buffer that the next call overwrites.
const char* fb_label_name(long n, int augend) {
  static char buf[64];
  if (n < 0 || augend < 0 || augend > 1) kwel_abort();
  long instance = fb_instances[n] + augend;
  snprintf(buf, sizeof buf, "L%ld\002%ld", n, instance);
  return buf;
}

// Moves on to the next instance, so the name that augend 1 gave before is the one augend 0 gives
// now, and earlier forward uses meet their definition.
void fb_label_bump(long n) { ++fb_instances[n]; }

// Undoes fb_label_name for messages: L5, byte 2, then 2 reads as instance number 2 of an fb label
// "5". A name that doesn't match the pattern to its last character comes back as the same pointer.
const char* local_label_display_name(const char* name) {
  if (name[0] != 'L') return name;
  const char* p = name + 1;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == name + 1 || (*p != '\001' && *p != '\002')) return name;
  const char* kind = *p == '\002' ? "fb" : "dollar";
  std::string label(name + 1, p);
  const char* q = p + 1;
  while (*q >= '0' && *q <= '9') ++q;
  if (*q || q == p + 1) return name;
  char buf[128];
  snprintf(buf, sizeof buf, "\"%s\" (instance number %s of a %s label)", label.c_str(), p + 1, kind);
  return notes_strdup(buf);
}

const char* symbol_display_name(const asm_symbol* s) {
  // Temporaries and expression symbols share the fake label name; this target makes no
  // dollar labels, whose names would begin the same way.
  auto fake = [](const asm_symbol* x) { return strncmp(symbol_name_of(x), "L0\001", 3) == 0; };
  while (fake(s) && s->value.op == op_symbol && s->value.add_symbol && s->value.add_symbol != s) s = s->value.add_symbol;
  if (!fake(s)) return local_label_display_name(symbol_name_of(s));
  // A generated symbol with a constant value in a normal section marks a place in the code; an
  // absolute one is just a number and has no name to show.
  if (s->value.op == op_constant && section_is_normal(symbol_section_of(s))) return ".";
  return nullptr;
}

void symbols_print_statistics(FILE* stream) {
  fprintf(stream, "%lu mini local symbols created, %lu converted\n", 0ul, 0ul);
}
