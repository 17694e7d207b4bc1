// The IEEE-695 writer's byte lists and encodings, and its type callbacks: each type the
// traversal hands over is pushed as a type index, builtin (below 256) or defined by an
// NN and a TY record in the unit's types (local) or the global types. Derived types of
// global types are defined once and found again through `modified`; structs, enums and
// typedefs through their tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vennik/debug/ieee_write.h"

namespace ieee_write {

// Every callback gets the writer as an untyped pointer, so p must be the address of a live writer;
// the cast checks nothing.
writer& W(void* p) { return *static_cast<writer*>(p); }

// Ends the process instead of returning false: it is for callbacks made in an impossible order,
// such as a field with no open struct. Unsupported input, like an odd integer size, is reported
// through a false return instead.
void consistency(const char* what) {
  fprintf(stderr, "IEEE writer: assertion failed: %s\n", what);
  abort();
}

// Finds the name's entries, making an empty list when the name is new. Pointers to an
// unordered_map's keys survive rehashing, so both `order` and the caller's key stay usable as the
// table grows, and type names may point into them.
std::vector<named_type>& name_table::get(const char* name, const std::string** key) {
  auto [it, added] = map.try_emplace(name);
  if (added) order.push_back(&it->first);
  *key = &it->first;
  return it->second;
}

// The pool owns the nodes and the lists hold plain pointers. Growing the pool moves the
// unique_ptrs but not the nodes, so links between nodes stay valid.
static node* new_node(writer& w) {
  w.pool.push_back(std::make_unique<node>());
  return w.pool.back().get();
}

// Makes the list the target of the emit functions. An empty list gets its first node here, because
// emit_byte writes through the tail; a list therefore stops being empty() as soon as it is used,
// even with no bytes in it.
void use(writer& w, buflist* list) {
  if (list->empty()) list->head = list->tail = new_node(w);
  w.current = list;
}

// Links the nodes of one list after another and empties the source, so that a node belongs to one
// list at a time. A partly filled tail stays as it is in the middle of the result, so a reader of
// the list must go by each node's count.
void append(buflist* to, buflist* from) {
  if (from->empty()) return;
  if (to->empty()) {
    *to = *from;
  } else {
    to->tail->next = from->head;
    to->tail = from->tail;
  }
  *from = buflist{};
}

// Writes to the current list's tail and adds a node when that one is full. The current list is
// cleared whenever a type is popped, so a caller must choose a list again after take_type or
// drop_type.
bool emit_byte(writer& w, unsigned byte) {
  if (w.current == nullptr) consistency("info->current != NULL");
  node* n = w.current->tail;
  if (n->count == NODE_BYTES) {
    n->next = new_node(w);
    n = w.current->tail = n->next;
  }
  n->data[n->count++] = static_cast<uint8_t>(byte);
  return true;
}

// Values below 0x80 take one byte. Larger ones take 0x80 plus a byte count, then the value with
// its high byte first in the fewest bytes: 0x7f is 7f, 0x80 is 81 80, and 300 is 82 01 2c.
bool emit_number(writer& w, uint32_t value) {
  if (value < 0x80) return emit_byte(w, value);
  int n = value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffff ? 3 : 4;
  emit_byte(w, 0x80 + n);
  for (int i = n - 1; i >= 0; --i) emit_byte(w, (value >> (8 * i)) & 0xff);
  return true;
}

// Writes a length and then the characters. Up to 127 the length is a single byte; 200 characters
// start with de c8 and 300 with df 01 2c. A null text is written as an empty name, and one longer
// than 65535 bytes fails before any byte goes out.
bool emit_id(writer& w, const char* text) {
  size_t len = text != nullptr ? std::strlen(text) : 0;
  if (len < 0x80) {
    emit_byte(w, len);
  } else if (len < 0x100) {
    emit_byte(w, 0xde);
    emit_byte(w, len);
  } else if (len <= 0xffff) {
    emit_byte(w, 0xdf);
    emit_byte(w, len >> 8);
    emit_byte(w, len & 0xff);
  } else {
    fprintf(stderr, "IEEE string length overflow: %u\n", static_cast<unsigned>(len));
    return false;
  }
  for (size_t i = 0; i < len; ++i) emit_byte(w, static_cast<unsigned char>(text[i]));
  return true;
}

bool emit_two(writer& w, unsigned code) { return emit_byte(w, code >> 8) && emit_byte(w, code & 0xff); }

// One assignment record: the code, the variable index and a value. The class code counts these
// calls in misc_count, so adding one there means changing the count too.
bool emit_asn(writer& w, unsigned index, uint32_t value) {
  return emit_two(w, 0xe2ce) && emit_number(w, index) && emit_number(w, value);
}

// One attribute record carrying a string. Like emit_asn, it counts as one record in a class's
// misc_count.
bool emit_atn65(writer& w, unsigned index, const char* text) {
  return emit_two(w, 0xf1ce) && emit_number(w, index) && emit_number(w, 0) &&
         emit_number(w, 65) && emit_id(w, text);
}

bool emit_bb(writer& w, unsigned type, const char* name) {
  return emit_byte(w, 0xf8) && emit_byte(w, type) && emit_number(w, 0) && emit_id(w, name);
}

// Opens the global type block on first use and makes it current. Emptiness has to be read before
// use(), which gives the list a node and would make the header look already written.
bool emit_global_header(writer& w) {
  bool was_empty = w.global_types.empty();
  use(w, &w.global_types);
  return !was_empty || emit_bb(w, 2, "");
}

// The same for the types of the current unit, whose block carries the unit's name. It too must
// test for emptiness before use().
bool emit_unit_header(writer& w) {
  bool was_empty = w.unit_types.empty();
  use(w, &w.unit_types);
  return !was_empty || emit_bb(w, 1, w.unit_name.c_str());
}

void stack_type(writer& w, unsigned index, unsigned size, bool unsignedp, bool localp) {
  wtype t;
  t.index = index;
  t.size = size;
  t.is_unsigned = unsignedp;
  t.localp = localp;
  w.stack.push_back(t);
}

// Pushes the type and writes the start of its record; the caller adds the type code and operands.
// A negative index takes the next free one, while a given index completes a type that was referred
// to earlier. With no name, name index 32 and type index 256, the bytes are f0 20 00 f2 82 01 00
// ce 20.
bool begin_type(writer& w, const char* name, long index, unsigned size, bool unsignedp,
                bool localp, target_list target, buflist* explicit_list) {
  unsigned type_index = index < 0 ? w.next_type_index++ : static_cast<unsigned>(index);
  unsigned name_index = w.next_name_index++;
  stack_type(w, type_index, size, unsignedp, localp);
  wtype& t = w.stack.back();
  // Function and struct records go into lists inside the stack entry, not straight to a block. The
  // deque keeps that entry in place, so the list stays current while the caller finishes the
  // record.
  if (explicit_list != nullptr) {
    use(w, explicit_list);
  } else if (target == target_list::fndef) {
    use(w, &t.fndef);
  } else if (target == target_list::strdef) {
    use(w, &t.strdef);
  } else if (localp) {
    if (!emit_unit_header(w)) return false;
  } else if (!emit_global_header(w)) {
    return false;
  }
  return emit_byte(w, 0xf0) && emit_number(w, name_index) && emit_id(w, name) &&
         emit_byte(w, 0xf2) && emit_number(w, type_index) && emit_byte(w, 0xce) &&
         emit_number(w, name_index);
}

bool begin_unnamed_type(writer& w, unsigned size, bool unsignedp, bool localp) {
  return begin_type(w, nullptr, -1, size, unsignedp, localp);
}

wtype& top(writer& w) {
  if (w.stack.empty()) consistency("info->type_stack != NULL");
  return w.stack.back();
}

// Pops the top type and returns its index. A function type's record is still held in the entry,
// and only a used one is spliced into the unit or global types; a dropped one stays out of the
// output. The current list is cleared since it may have been inside the popped entry.
static unsigned pop_type_used(writer& w, bool used) {
  wtype& t = top(w);
  if (used && !t.fndef.empty()) {
    if (t.localp ? emit_unit_header(w) : emit_global_header(w)) append(w.current, &t.fndef);
  }
  unsigned index = t.index;
  w.stack.pop_back();
  w.current = nullptr;
  return index;
}

unsigned take_type(writer& w) { return pop_type_used(w, true); }
unsigned drop_type(writer& w) { return pop_type_used(w, false); }

// If two entries held the same nodes, both could splice them into the output, so the copy starts
// with empty lists. It also loses the class pointer, so a pushed copy is not taken for the open
// class.
wtype table_copy(const wtype& t) {
  wtype c = t;
  c.fndef = buflist{};
  c.strdef = buflist{};
  c.cls = nullptr;
  return c;
}

// Keeps the list sorted and its ranges apart. An end of all ones bits, or two equal ends, adds
// nothing. Ranges that only touch are merged: 0x100-0x200 followed by 0x200-0x300 leaves
// 0x100-0x300.
void note_range(writer& w, bool global, debug_addr low, debug_addr high) {
  if (low == ~debug_addr{0} || high == ~debug_addr{0} || low == high) return;
  std::vector<range>& list = global ? w.all_ranges : w.unit_ranges;
  for (size_t i = 0; i < list.size(); ++i) {
    range& r = list[i];
    if (high >= r.low && low <= r.high) {
      r.low = std::min(r.low, low);
      r.high = std::max(r.high, high);
      // The widened range may now reach the ones after it, so those are absorbed and erased
      // together. Without this the list could hold overlapping entries.
      size_t j = i + 1;
      while (j < list.size() && list[j].low <= r.high) {
        r.high = std::max(r.high, list[j].high);
        ++j;
      }
      list.erase(list.begin() + static_cast<long>(i) + 1, list.begin() + static_cast<long>(j));
      return;
    }
  }
  // Nothing overlaps or touches the new range here, so entries whose low is not above its high lie
  // wholly below it, and the first other one marks the place to insert.
  size_t at = 0;
  while (at < list.size() && list[at].low <= high) ++at;
  list.insert(list.begin() + static_cast<long>(at), range{low, high});
}

// Grows the table by doubling from 16, so index 256 in an empty table gives 512 entries. Growth
// moves the entries, so a reference must not be kept across a call with another index; the callers
// look the entry up again.
modified_entry& modified_of(writer& w, unsigned index) {
  if (index >= w.modified.size()) {
    size_t n = w.modified.empty() ? 16 : w.modified.size();
    while (n <= index) n *= 2;
    w.modified.resize(n);
  }
  return w.modified[index];
}

unsigned visibility_flags(debug_visibility v) {
  switch (v) {
    case DEBUG_VISIBILITY_PROTECTED: return 2;
    case DEBUG_VISIBILITY_PRIVATE: return 1;
    default: return 0;  // public, and members the reader marked to be ignored
  }
}

bool empty_type(void* p) {
  stack_type(W(p), 0, 0, false, false);
  return true;
}

bool void_type(void* p) {
  stack_type(W(p), 1, 0, false, false);
  return true;
}

// Signed types have the even index and unsigned ones the next: size 4 gives 6 or 7. The record is
// builtin, so nothing is written.
bool int_type(void* p, unsigned size, bool unsignedp) {
  unsigned index;
  switch (size) {
    case 1: index = 2; break;
    case 2: index = 4; break;
    case 4: index = 6; break;
    case 8: index = 8; break;
    default:
      fprintf(stderr, "IEEE unsupported integer type size %u\n", size);
      return false;
  }
  stack_type(W(p), index + (unsignedp ? 1 : 0), size, unsignedp, false);
  return true;
}

bool float_type(void* p, unsigned size) {
  unsigned index;
  switch (size) {
    case 4: index = 10; break;
    case 8: index = 11; break;
    case 12: index = 12; break;
    case 16: index = 13; break;
    default:
      fprintf(stderr, "IEEE unsupported float type size %u\n", size);
      return false;
  }
  stack_type(W(p), index, size, false, false);
  return true;
}

// Defined on first use and found again through the two saved indices. Sizes 8, 12 and 16 share one
// index, while the stack entry carries twice the size asked for, which a struct field or array
// around it reads.
bool complex_type(void* p, unsigned size) {
  writer& w = W(p);
  unsigned* known;
  char code;
  switch (size) {
    case 4: known = &w.complex4_index; code = 'c'; break;
    case 8:
    case 12:
    case 16: known = &w.complex8_index; code = 'd'; break;
    default:
      fprintf(stderr, "IEEE unsupported complex type size %u\n", size);
      return false;
  }
  if (*known != 0) {
    stack_type(w, *known, size * 2, false, false);
    return true;
  }
  if (!begin_unnamed_type(w, size * 2, false, false) || !emit_number(w, code) || !emit_id(w, ""))
    return false;
  *known = top(w).index;
  return true;
}

bool bool_type(void* p, unsigned size) { return int_type(p, size, true); }

// A matching enum is reused by index. A tag seen before its definition already has an index, and
// the record is written under that one. A tag defined earlier with other names or values makes
// this one local to the unit.
bool enum_type(void* p, const char* tag, const char** names, debug_saddr* values) {
  writer& w = W(p);
  enum_entry* found = nullptr;
  bool localp = false;
  size_t count = 0;
  while (names != nullptr && names[count] != nullptr) ++count;
  for (enum_entry& e : w.enums) {
    if (e.tagged != (tag != nullptr) || (tag != nullptr && e.tag != tag)) continue;
    if (!e.defined) {
      found = &e;
      break;
    }
    // For untagged enums a mismatch just moves on to the next entry, since without a tag there is
    // no clash of names.
    bool same = e.has_names == (names != nullptr) && e.names.size() == count;
    for (size_t i = 0; same && i < count; ++i)
      same = e.names[i] == names[i] && e.values[i] == values[i];
    if (same) {
      stack_type(w, e.index, 0, true, false);
      return true;
    }
    if (tag != nullptr) {
      localp = true;
      break;
    }
  }
  // Values that run 0, 1, 2 and so on need only the names and use the E form; any gap or other
  // start, such as 1, 2, 4, needs the N form with a value after each name.
  bool simple = true;
  for (size_t i = 0; i < count; ++i) simple = simple && values[i] == static_cast<debug_saddr>(i);
  if (!begin_type(w, tag, found != nullptr ? static_cast<long>(found->index) : -1, 0, true, localp))
    return false;
  if (simple) {
    if (!emit_number(w, 'E') || !emit_number(w, 4)) return false;
  } else if (!emit_number(w, 'N')) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!emit_id(w, names[i])) return false;
    if (!simple && !emit_number(w, static_cast<uint32_t>(values[i]))) return false;
  }
  // A local enum is not entered in the table, so a later lookup of the tag still finds the global
  // one.
  if (localp) return true;
  if (found == nullptr) {
    // `found` has to be taken again from the vector, as push_back may move the entries.
    w.enums.push_back({top(w).index, false, tag != nullptr, tag ? tag : "", false, {}, {}});
    found = &w.enums.back();
  }
  found->defined = true;
  found->has_names = names != nullptr;
  found->names.assign(names, names + count);
  found->values.assign(values, values + count);
  return true;
}

// Pointers to types below 32 are builtin at the target's index plus 32: int at 6 gives 38. Others
// get a P record, so a pointer to 38 is written out. Global ones are remembered by target; local
// ones are not, because a unit's types cannot serve other units.
bool pointer_type(void* p) {
  writer& w = W(p);
  bool localp = top(w).localp;
  unsigned target = take_type(w);
  if (target < 32) {
    stack_type(w, target + 32, 0, false, false);
    return true;
  }
  if (!localp && modified_of(w, target).pointer_index != 0) {
    stack_type(w, modified_of(w, target).pointer_index, 4, true, false);
    return true;
  }
  if (!begin_unnamed_type(w, 4, true, localp) || !emit_number(w, 'P') || !emit_number(w, target))
    return false;
  if (!localp) modified_of(w, target).pointer_index = top(w).index;
  return true;
}

// Arguments were pushed in order, so the last is on top and they are popped into `args` from the
// end; the return type lies under them. One local part makes the function type local.
bool function_type(void* p, int argcount, bool varargs) {
  writer& w = W(p);
  bool localp = false;
  std::vector<unsigned> args(argcount > 0 ? static_cast<size_t>(argcount) : 0);
  for (size_t i = args.size(); i-- > 0;) {
    localp = localp || top(w).localp;
    args[i] = take_type(w);
  }
  if (argcount < 0) varargs = false;
  localp = localp || top(w).localp;
  unsigned rtype = take_type(w);
  // The cache is keyed by return type alone, so it serves only functions whose arguments are
  // unknown (a negative count). Known argument lists would need comparing.
  bool cached = argcount < 0 && !localp;
  if (cached && modified_of(w, rtype).function_index != 0) {
    stack_type(w, modified_of(w, rtype).function_index, 0, true, false);
    return true;
  }
  // The record is held in fndef and reaches the output when take_type uses the type. Varargs
  // counts as one more argument, of type 33, the index pointer_type gives for a pointer to void:
  // two arguments plus varargs writes a count of 3.
  if (!begin_type(w, nullptr, -1, 0, true, localp, target_list::fndef) || !emit_number(w, 'x') ||
      !emit_number(w, 0x41) || !emit_number(w, 0) || !emit_number(w, 0) ||
      !emit_number(w, rtype) || !emit_number(w, static_cast<uint32_t>(argcount + (varargs ? 1 : 0))))
    return false;
  for (unsigned a : args)
    if (!emit_number(w, a)) return false;
  if (varargs && !emit_number(w, 33)) return false;
  if (!emit_number(w, 0)) return false;
  if (cached) modified_of(w, rtype).function_index = top(w).index;
  return true;
}

// Written as a pointer; the flag lives only in the stack entry, where struct_field reads it to add
// a reference record for class members.
bool reference_type(void* p) {
  if (!pointer_type(p)) return false;
  top(W(p)).is_reference = true;
  return true;
}

// The base is copied before it is popped because the new type takes over its size, sign and
// locality.
bool range_type(void* p, debug_saddr lower, debug_saddr upper) {
  writer& w = W(p);
  wtype base = table_copy(top(w));
  drop_type(w);
  return begin_unnamed_type(w, base.size, base.is_unsigned, base.localp) && emit_number(w, 'R') &&
         emit_number(w, static_cast<uint32_t>(lower)) && emit_number(w, static_cast<uint32_t>(upper)) &&
         emit_number(w, base.is_unsigned ? 0 : 1) && emit_number(w, base.size);
}

// The index type is on top and the element under it. The size is the element's times the length:
// 4-byte elements over 0 to 9 give 40. The upper bound is written plus one, so here 10, and a
// lower bound of zero selects the shorter Z form.
bool array_type(void* p, debug_saddr lower, debug_saddr upper, bool) {
  writer& w = W(p);
  drop_type(w);  // the index type
  unsigned size = top(w).size;
  bool localp = top(w).localp;
  unsigned elem = take_type(w);
  if (lower < upper) size *= static_cast<unsigned>(int64_t{upper} - lower + 1);
  if (!localp)
    for (const array_entry& a : modified_of(w, elem).arrays)
      if (a.lower == lower && a.upper == upper) {
        stack_type(w, a.index, size, false, false);
        return true;
      }
  if (!begin_unnamed_type(w, size, false, localp)) return false;
  if (lower == 0) {
    if (!emit_number(w, 'Z') || !emit_number(w, elem)) return false;
  } else if (!emit_number(w, 'C') || !emit_number(w, elem) ||
             !emit_number(w, static_cast<uint32_t>(lower))) {
    return false;
  }
  if (!emit_number(w, static_cast<uint32_t>(upper) + 1)) return false;
  if (!localp) modified_of(w, elem).arrays.push_back({top(w).index, lower, upper});
  return true;
}

bool set_type(void* p, bool) {
  writer& w = W(p);
  bool localp = top(w).localp;
  unsigned elem = take_type(w);
  return begin_unnamed_type(w, 0, true, localp) && emit_number(w, 's') && emit_number(w, 4) &&
         emit_number(w, elem);
}

// Pops the two types that make up the offset and stands a 4-byte unsigned integer in for them.
bool offset_type(void* p) {
  writer& w = W(p);
  drop_type(w);
  drop_type(w);
  return int_type(p, 4, true);
}

// The class, when given, is on top and has to go first; the rest is then an ordinary function
// type.
bool method_type(void* p, bool domainp, int argcount, bool varargs) {
  if (domainp) drop_type(W(p));
  return function_type(p, argcount, varargs);
}

// Shared by const and volatile, with `cache` choosing which saved index to use. The qualified type
// keeps the size and sign of the type below, so fields and arrays of it are measured alike.
static bool qualified_type(writer& w, unsigned qualifier, unsigned modified_entry::*cache) {
  wtype t = table_copy(top(w));
  unsigned index = take_type(w);
  if (!t.localp && modified_of(w, index).*cache != 0) {
    stack_type(w, modified_of(w, index).*cache, t.size, t.is_unsigned, false);
    return true;
  }
  if (!begin_unnamed_type(w, t.size, t.is_unsigned, t.localp) || !emit_number(w, 'n') ||
      !emit_number(w, qualifier) || !emit_number(w, index))
    return false;
  if (!t.localp) modified_of(w, index).*cache = top(w).index;
  return true;
}

bool const_type(void* p) { return qualified_type(W(p), 1, &modified_entry::const_index); }
bool volatile_type(void* p) { return qualified_type(W(p), 2, &modified_entry::volatile_index); }

// The made-up name is kept in a deque, whose strings stay put as more are added, so the returned
// pointer remains valid. The id keeps two untagged types apart: id 7 becomes __anon7.
static const char* anon_name(writer& w, const char* tag, unsigned id) {
  if (tag != nullptr) return tag;
  char buf[32];
  snprintf(buf, sizeof buf, "__anon%u", id);
  w.names.push_back(buf);
  return w.names.back().c_str();
}

// Opens a struct whose record collects in strdef until end_struct_type. A reference by id may
// already have reserved its index, which is then reused. If another id has a global type of the
// same tag, a new entry is made local.
bool start_struct_type(void* p, const char* tag, unsigned id, bool structp, unsigned size) {
  writer& w = W(p);
  const std::string* key;
  std::vector<named_type>& list = w.tags.get(anon_name(w, tag, id), &key);
  named_type* entry = nullptr;
  bool localp = false, ignored = false;
  for (named_type& nt : list) {
    if (nt.id == id)
      entry = &nt;
    else if (!nt.type.localp)
      localp = true;
  }
  if (entry != nullptr) {
    // A global type already defined under this id is not written twice. Its callbacks still run so
    // that the stack stays in step, but the record is thrown away and the table entry is left
    // alone.
    ignored = entry->kind == DEBUG_KIND_ILLEGAL && !entry->type.localp;
  } else {
    named_type nt{id, {}, DEBUG_KIND_ILLEGAL};
    nt.type.index = w.next_type_index++;
    nt.type.name = key->c_str();
    nt.type.localp = localp;
    list.push_back(nt);
    entry = &list.back();
  }
  entry->kind = DEBUG_KIND_ILLEGAL;
  if (!begin_type(w, tag, entry->type.index, size, true, localp, target_list::strdef) ||
      !emit_number(w, structp ? 'S' : 'U') || !emit_number(w, size))
    return false;
  wtype& t = top(w);
  if (!ignored) {
    const char* name = entry->type.name;
    entry->type = table_copy(t);
    entry->type.name = name;
  }
  t.name = tag;
  t.ignored = ignored;
  return true;
}

// The member type is on top with its struct just below. The member is popped first, which clears
// the current list, so each part selects its own list: misc, references or strdef.
bool struct_field(void* p, const char* name, debug_saddr bitpos, debug_saddr bitsize,
                  debug_visibility visibility) {
  writer& w = W(p);
  if (w.stack.size() < 2 || w.stack[w.stack.size() - 2].strdef.empty())
    consistency("info->type_stack->next != NULL && info->type_stack->next->type.strdef != NULL");
  wtype& s = w.stack[w.stack.size() - 2];
  if (s.ignored) {
    drop_type(w);
    return true;
  }
  wtype member = table_copy(top(w));
  unsigned index = take_type(w);
  // Whether a struct is local can change with any field, which is why its record waits in strdef
  // until the end and is not written straight to a block.
  if (member.localp) s.localp = true;
  if (s.cls != nullptr) {
    classdef& c = *s.cls;
    use(w, &c.misc);
    if (!emit_asn(w, c.name_index, 'd') || !emit_asn(w, c.name_index, visibility_flags(visibility)) ||
        !emit_atn65(w, c.name_index, name) || !emit_atn65(w, c.name_index, name))
      return false;
    c.misc_count += 4;
    if (member.is_reference) {
      unsigned r = w.next_name_index++;
      use(w, &c.references);
      if (!emit_byte(w, 0xf0) || !emit_number(w, r) || !emit_id(w, "") || !emit_two(w, 0xf1ce) ||
          !emit_number(w, r) || !emit_number(w, 0) || !emit_number(w, 62) || !emit_number(w, 80) ||
          !emit_number(w, 4) || !emit_asn(w, r, 'R') || !emit_asn(w, r, 3) ||
          !emit_atn65(w, r, s.name) || !emit_atn65(w, r, name))
        return false;
    }
  }
  uint32_t offset;
  // A plain member is placed by byte: bit 32 becomes 4. A real bitfield, say 3 bits of a 4-byte
  // int at bit 35, gets a g type of its own and keeps 35 as a bit offset. Without a known size
  // there is nothing to compare, so the member counts as plain.
  if (member.size == 0 || bitsize == 0 || static_cast<unsigned>(bitsize) == member.size * 8) {
    offset = static_cast<uint32_t>(bitpos) / 8;
  } else {
    if (!begin_unnamed_type(w, 0, member.is_unsigned, s.localp) || !emit_number(w, 'g') ||
        !emit_number(w, member.is_unsigned ? 0 : 1) ||
        !emit_number(w, static_cast<uint32_t>(bitsize)) || !emit_number(w, index))
      return false;
    index = take_type(w);
    offset = static_cast<uint32_t>(bitpos);
  }
  use(w, &s.strdef);
  return emit_id(w, name) && emit_number(w, index) && emit_number(w, offset);
}

// Splices the finished record into the unit or global types, but leaves the type on the stack for
// the callback that names or uses it.
bool end_struct_type(void* p) {
  writer& w = W(p);
  wtype& s = top(w);
  if (s.strdef.empty()) consistency("info->type_stack->type.strdef != NULL");
  if (s.ignored) return true;
  if (!(s.localp ? emit_unit_header(w) : emit_global_header(w))) return false;
  append(w.current, &s.strdef);
  w.current = nullptr;
  return true;
}

// When another class holds the table pointer, that class is on top of the stack and its name is
// copied before it is popped. The class then starts as a struct, with a second record built beside
// it in misc. The three records written here are the 3 that misc_count starts from.
bool start_class_type(void* p, const char* tag, unsigned id, bool structp, unsigned size,
                      bool vptr, bool ownvptr) {
  writer& w = W(p);
  tag = anon_name(w, tag, id);
  std::string holder;
  bool has_holder = false;
  if (vptr && !ownvptr) {
    if (top(w).name == nullptr) consistency("info->type_stack->type.name != NULL");
    holder = top(w).name;
    has_holder = true;
    take_type(w);
  }
  if (!start_struct_type(p, tag, id, structp, size)) return false;
  w.classdefs.emplace_back();
  classdef& c = w.classdefs.back();
  c.name_index = w.next_name_index++;
  c.vptr_holder = holder;
  c.has_holder = has_holder;
  c.own_vptr = ownvptr;
  use(w, &c.misc);
  if (!emit_asn(w, c.name_index, 'T') || !emit_asn(w, c.name_index, structp ? 'o' : 'u') ||
      !emit_atn65(w, c.name_index, tag))
    return false;
  // The class pointer stays valid because classdefs is a deque that only grows at its end.
  top(w).cls = &c;
  return true;
}

static classdef& open_class(writer& w) {
  wtype& t = top(w);
  if (t.cls == nullptr) consistency("info->type_stack->type.classdef != NULL");
  return *t.cls;
}

// A static member has no place in the struct, so only the class record mentions it. Its flags are
// the visibility plus 4: a private one gives 5.
bool class_static_member(void* p, const char* name, const char* physname,
                         debug_visibility visibility) {
  writer& w = W(p);
  drop_type(w);
  classdef& c = open_class(w);
  use(w, &c.misc);
  if (!emit_asn(w, c.name_index, 'd') ||
      !emit_asn(w, c.name_index, visibility_flags(visibility) | 4) ||
      !emit_atn65(w, c.name_index, name) || !emit_atn65(w, c.name_index, physname))
    return false;
  c.misc_count += 4;
  return true;
}

// The base is written twice: as a struct field holding its position, and in the class record,
// which names that field. For a base B the field is _b$B, or _vb$B when virtual. The base is
// copied before the pop since its name is needed later.
bool class_baseclass(void* p, debug_saddr bitpos, bool is_virtual, debug_visibility visibility) {
  writer& w = W(p);
  if (w.stack.size() < 2) consistency("info->type_stack->next != NULL");
  wtype base = table_copy(top(w));
  wtype& cls = w.stack[w.stack.size() - 2];
  if (base.name == nullptr || cls.cls == nullptr || cls.strdef.empty())
    consistency("bname != NULL && info->type_stack->next->type.classdef != NULL");
  unsigned index = take_type(w);
  std::string field = std::string(is_virtual ? "_vb$" : "_b$") + base.name;
  unsigned flags = is_virtual ? 2 : 0;
  if (!is_virtual && base.localp) cls.localp = true;
  // Virtual bases are named in the struct too: the reader finds every base's position
  // through the struct field the class record names.
  use(w, &cls.strdef);
  if (!emit_id(w, field.c_str()) || !emit_number(w, index) ||
      !emit_number(w, static_cast<uint32_t>(bitpos) / 8))
    return false;
  if (visibility == DEBUG_VISIBILITY_PRIVATE) flags += 1;
  classdef& c = *cls.cls;
  use(w, &c.misc);
  if (!emit_asn(w, c.name_index, 'b') || !emit_asn(w, c.name_index, flags) ||
      !emit_atn65(w, c.name_index, base.name) || !emit_asn(w, c.name_index, 0) ||
      !emit_atn65(w, c.name_index, field.c_str()))
    return false;
  c.misc_count += 5;
  return true;
}

// Only the pointer is kept, so the caller's name must live until class_end_method. Variants
// between the two calls share it.
bool class_start_method(void* p, const char* name) {
  classdef& c = open_class(W(p));
  if (c.method != nullptr) consistency("info->type_stack->type.classdef->method == NULL");
  c.method = name;
  return true;
}

// The method's type is on top, then the context class if there is one, and both must go before the
// open class can be reached. A context or a nonzero table offset makes the method virtual. Flags
// add up: protected and const give 0x22.
static bool method_variant(writer& w, const char* physname, debug_visibility visibility,
                           bool staticp, bool constp, bool volatilep, debug_addr voffset,
                           bool context) {
  drop_type(w);
  if (context) drop_type(w);
  classdef& c = open_class(w);
  if (c.method == nullptr) consistency("info->type_stack->type.classdef->method != NULL");
  unsigned flags = visibility_flags(visibility);
  if (staticp) flags |= 4;
  if (constp) flags |= 0x20;
  if (volatilep) flags |= 0x40;
  bool virtualp = context || voffset != 0;
  use(w, &c.misc);
  if (!emit_asn(w, c.name_index, virtualp ? 'v' : 'm') || !emit_asn(w, c.name_index, flags) ||
      !emit_atn65(w, c.name_index, c.method) || !emit_atn65(w, c.name_index, physname))
    return false;
  // The table offset goes before the closing zero, making six records instead of five. The largest
  // offset is kept for the table record in end_class_type.
  if (virtualp) {
    if (!emit_asn(w, c.name_index, voffset)) return false;
    c.max_vtable_offset = std::max(c.max_vtable_offset, voffset);
    ++c.misc_count;
  }
  if (!emit_asn(w, c.name_index, 0)) return false;
  c.misc_count += 5;
  return true;
}

bool class_method_variant(void* p, const char* physname, debug_visibility visibility, bool constp,
                          bool volatilep, debug_addr voffset, bool context) {
  return method_variant(W(p), physname, visibility, false, constp, volatilep, voffset, context);
}

bool class_static_method_variant(void* p, const char* physname, debug_visibility visibility,
                                 bool constp, bool volatilep) {
  return method_variant(W(p), physname, visibility, true, constp, volatilep, 0, false);
}

bool class_end_method(void* p) {
  open_class(W(p)).method = nullptr;
  return true;
}

// The record count comes before the records themselves, so the header is written now and misc is
// spliced in after it. A class with one base, one field and one non-virtual method has 3 + 5 + 4 +
// 5 = 17. Reference records follow and are not in the count.
bool end_class_type(void* p) {
  writer& w = W(p);
  wtype& t = top(w);
  classdef& c = open_class(w);
  if (t.ignored) return true;
  use(w, &c.misc);
  if (c.has_holder || c.own_vptr) {
    if (!emit_asn(w, c.name_index, 'z') || !emit_atn65(w, c.name_index, "") ||
        !emit_asn(w, c.name_index, c.max_vtable_offset) ||
        !emit_atn65(w, c.name_index, c.own_vptr ? "" : c.vptr_holder.c_str()) ||
        !emit_asn(w, c.name_index, 0))
      return false;
    c.misc_count += 5;
  }
  use(w, &w.cxx);
  if (!emit_byte(w, 0xf0) || !emit_number(w, c.name_index) || !emit_id(w, "") ||
      !emit_two(w, 0xf1ce) || !emit_number(w, c.name_index) || !emit_number(w, 0) ||
      !emit_number(w, 62) || !emit_number(w, 80) || !emit_number(w, c.misc_count))
    return false;
  append(&w.cxx, &c.misc);
  append(&w.cxx, &c.references);
  return end_struct_type(p);
}

// The name must already have been defined in this writer. The newest entry wins, so a later local
// definition hides an earlier one.
bool typedef_type(void* p, const char* name) {
  writer& w = W(p);
  auto it = w.typedefs.map.find(name);
  if (it == w.typedefs.map.end() || it->second.empty())
    consistency("nt != NULL && nt->types != NULL");
  w.stack.push_back(table_copy(it->second.back().type));
  return true;
}

// May come before the type is defined. It then reserves an index that enum_type or
// start_struct_type later completes, which lets types refer to themselves or to each other.
// Structs are matched by id, enums by tag alone.
bool tag_type(void* p, const char* tag, unsigned id, debug_type_kind kind) {
  writer& w = W(p);
  if (kind == DEBUG_KIND_ENUM) {
    if (tag == nullptr) consistency("tag != NULL");
    for (const enum_entry& e : w.enums)
      if (e.tagged && e.tag == tag) {
        stack_type(w, e.index, 0, true, false);
        return true;
      }
    w.enums.push_back({w.next_type_index++, false, true, tag, false, {}, {}});
    stack_type(w, w.enums.back().index, 0, true, false);
    return true;
  }
  const std::string* key;
  std::vector<named_type>& list = w.tags.get(anon_name(w, tag, id), &key);
  bool localp = false;
  for (named_type& nt : list) {
    if (nt.id == id) {
      w.stack.push_back(table_copy(nt.type));
      return true;
    }
    if (!nt.type.localp) localp = true;
  }
  named_type nt{id, {}, kind};
  nt.type.index = w.next_type_index++;
  nt.type.name = key->c_str();
  nt.type.localp = localp;
  list.push_back(nt);
  wtype pushed = table_copy(nt.type);
  w.stack.push_back(pushed);
  return true;
}

namespace {

// A row reads: a typedef of this name over `index` is `builtin` itself. "short" over 4 gives 21.
struct builtin_name {
  unsigned index;
  const char* name;
  unsigned builtin;
};

// The names the reader gives its builtin types, and the other spellings of them.
const builtin_name kBuiltinNames[] = {
    {1, "void", 1},
    {2, "signed char", 2}, {2, "char", 19}, {19, "signed char", 2}, {19, "char", 19},
    {3, "unsigned char", 3},
    {4, "signed short int", 4}, {4, "short", 21}, {4, "short int", 23}, {4, "signed short", 24},
    {5, "unsigned short int", 5}, {5, "short unsigned int", 5}, {5, "unsigned short", 22},
    {6, "signed long", 6}, {6, "int", 16}, {6, "long", 20}, {6, "long int", 20},
    {7, "unsigned long", 7}, {7, "long unsigned int", 7}, {7, "unsigned", 17},
    {7, "unsigned int", 18},
    {8, "signed long long", 8}, {8, "long long int", 8},
    {9, "unsigned long long", 9}, {9, "long long unsigned int", 9},
    {10, "float", 10}, {11, "double", 11}, {12, "long double", 12}, {13, "long long double", 13},
};

// The builtin index a typedef of this name over that index stands for, or 0. Indices
// 16-24 are the same types as 4-7 under the reader's other names.
unsigned builtin_typedef(unsigned index, const char* name) {
  static const unsigned kFamily[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     6, 7, 7, 2, 6, 4, 5, 4, 4};
  // Folding other spellings onto one index first lets a single row serve them: "int" over 20 is
  // looked up as 6 and gives 16.
  if (index >= 16 && index < sizeof kFamily / sizeof kFamily[0]) index = kFamily[index];
  for (const builtin_name& b : kBuiltinNames)
    if (b.index == index && std::strcmp(b.name, name) == 0) return b.builtin;
  return 0;
}

}  // namespace

// Names that match a builtin need no record, only a table entry with the builtin index. Others get
// a T record pointing at the type below. Repeating a global definition does nothing, while the
// same name over a different type becomes local.
bool typedef_definition(void* p, const char* name) {
  writer& w = W(p);
  wtype& t = top(w);
  unsigned builtin = builtin_typedef(t.index, name);
  unsigned id = builtin != 0 ? builtin : t.index;
  const std::string* key;
  std::vector<named_type>& list = w.typedefs.get(name, &key);
  bool localp = t.localp;
  for (const named_type& nt : list) {
    if (nt.id == id && !nt.type.localp) {
      drop_type(w);
      return true;
    }
    if (nt.id != id) localp = true;
  }
  named_type nt{id, table_copy(t), DEBUG_KIND_ILLEGAL};
  nt.type.name = key->c_str();
  nt.type.localp = localp;
  if (builtin != 0) {
    nt.type.index = builtin;
    list.push_back(nt);
    drop_type(w);
    return true;
  }
  // These are saved because take_type pops the entry that t refers to.
  unsigned size = t.size;
  bool unsignedp = t.is_unsigned;
  unsigned target = take_type(w);
  if (!begin_type(w, name, -1, size, unsignedp, localp) || !emit_number(w, 'T') ||
      !emit_number(w, target))
    return false;
  // Later uses of the typedef name the typedef, not the type under it.
  nt.type.index = take_type(w);
  list.push_back(nt);
  return true;
}

// The definition was already written when the struct or enum was finished, so all that remains is
// to take the type off the stack.
bool tag_definition(void* p, const char*) {
  take_type(W(p));
  return true;
}

}  // namespace ieee_write
