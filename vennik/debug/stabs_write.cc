// The stabs writer: the traversal's callbacks build each type as a stab type text on a
// stack (a number, or a number defined by "N=..."), and emit the entries for definitions,
// variables, functions, blocks and lines as they come.
#include "vennik/debug/stabs_write.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vennik/common/common.h"
#include "vennik/debug/debug_write.h"
#include "zel/zel.h"

namespace {

// Turns a debug_model into two malloc'd buffers: a run of 12-byte stab entries and the string
// table they index. The entry point hands stab_write_ops to debug_write_all, and the callbacks
// share one stab_writer through their void* argument. Component types are pushed first; the
// callback for a compound type pops their texts and pushes its own, and definitions, variables and
// functions pop the finished text into an entry. A text that defines a number has to reach an
// entry, because later uses write the bare number, so the defines flag travels with it. The
// leading file entry and function entries go out with value 0 and are patched when a block opens.
constexpr int N_GSYM = 0x20, N_FUN = 0x24, N_STSYM = 0x26, N_RSYM = 0x40, N_SLINE = 0x44,
              N_SO = 0x64, N_LSYM = 0x80, N_SOL = 0x84, N_PSYM = 0xa0, N_LBRAC = 0xc0,
              N_RBRAC = 0xe0;

// One type under construction. For a struct or class the later members collect its parts
// separately, because they are written in a fixed order (bases, fields, methods, virtual-table
// holder) when the type ends.
struct stab_type_entry {
  std::string text;
  long index = 0;  // the type number the text is or defines; 0 when neither
  unsigned size = 0;
  bool defines = false;  // the text defines a number that must reach the output
  std::string fields;
  std::vector<std::string> bases;
  // Unset until the first method name arrives; the variant and end callbacks abort if it is still
  // unset.
  std::optional<std::string> methods;
  std::optional<std::string> vptr_text;
};

struct stab_struct_entry {
  long index = 0;
  const char* tag = nullptr;
  debug_type_kind kind = DEBUG_KIND_ILLEGAL;
  unsigned size = 0;
};

// State shared by the callbacks for one output. Type numbers come from a single counter, so a
// number cached in one table is never reused by another.
struct stab_writer {
  zel* file;
  const char* name;  // the output's name, as the user gave it
  std::vector<uint8_t> entries;
  // Strings in the order of their offsets. The pointers refer to keys of string_offsets, which
  // stay put when an unordered_map rehashes.
  std::vector<const std::string*> string_list;
  // Starts at 1 because offset 0 is taken by a lone NUL, the offset used by entries without a
  // string.
  size_t string_table_size = 1;
  std::unordered_map<std::string, long> string_offsets;
  std::vector<stab_type_entry> type_stack;
  long next_type_number = 1;
  long void_type = 0;
  long int_types[2][8] = {};  // by signedness (unsigned second), size 1-8
  // Indexed by size - 1, like the second index of int_types; 0 means not yet defined.
  long float_types[16] = {};
  // Indexed by the number of the type pointed to, returned or referred to; the value is the
  // derived type's number, 0 when there is none yet.
  std::vector<long> pointer_types, function_types, reference_types;
  // Indexed by class id, so a reference and the definition share a number whichever comes first.
  std::vector<stab_struct_entry> structs;
  std::unordered_map<std::string, long> enum_numbers;  // tagged enumerations written
  // The number and the size in bytes, so that a use of the typedef can push both.
  std::unordered_map<std::string, std::pair<long, unsigned>> typedef_numbers;
  // Byte offset in entries of the leading N_SO whose value awaits the first block's address; -1
  // once patched.
  long pending_so = -1;
  // Byte offset of the N_FUN entry awaiting its address, or -1 when no function is waiting.
  long fun_offset = -1;
  // Highest address seen in line entries and block ends; it becomes the value of the closing N_SO.
  debug_addr highest_address = 0;
  int nesting = 0;
  // Start of the current function's outermost block; bracket and line entries hold offsets from
  // it.
  debug_addr function_address = 0;
  // Start offset of a block whose N_LBRAC is held back so that the block's variables are emitted
  // ahead of it.
  std::optional<debug_addr> pending_lbrac;
  std::optional<std::string> lineno_filename;
};

// Stops the program when callbacks arrive in an order the writer cannot represent, such as a pop
// from an empty type stack.
[[noreturn]] void consistency(const char* what) {
  fprintf(stderr, "stabs writer: assertion failed: %s\n", what);
  abort();
}

stab_writer& W(void* p) { return *static_cast<stab_writer*>(p); }

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// vasprintf allocates the buffer, so it is copied and freed here. A formatting failure yields an
// empty string.
std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char* s = nullptr;
  int n = vasprintf(&s, fmt, ap);
  va_end(ap);
  if (n < 0) return {};
  std::string out(s, n);
  free(s);
  return out;
}

// Numbers in stab texts are written from 32-bit values.
long L(debug_saddr v) { return static_cast<long>(static_cast<int32_t>(v)); }

// Overwrites 4 bytes of an entry already emitted. Callers pass the entry's offset plus 8, where
// the value field lies. Offsets are kept instead of pointers because entries may move as it grows.
void put_entry_word(stab_writer& w, size_t at, uint32_t value) {
  zel_put_32(w.file, value, w.entries.data() + at);
}

// Appends one entry: string offset in bytes 0-3, type in 4, zero in 5, desc in 6-7, value in 8-11.
// Equal strings share one copy in the table. With "ab" first and "c" second, "ab" gets offset 1
// and "c" offset 4, counting the NUL; a second "ab" gets 1 again.
bool stab_emit_symbol(stab_writer& w, int type, int desc, debug_addr value, const char* string) {
  long strx = 0;
  if (string != nullptr) {
    auto [it, added] = w.string_offsets.try_emplace(string, static_cast<long>(w.string_table_size));
    if (added) {
      w.string_list.push_back(&it->first);
      w.string_table_size += it->first.size() + 1;
    }
    strx = it->second;
  }
  size_t at = w.entries.size();
  // Doubles the capacity ahead of the resize, so that appending stays cheap. This relies on the
  // capacity being at least 12 beforehand, which the initial reserve of 500 ensures.
  if (w.entries.capacity() < at + 12) w.entries.reserve(w.entries.capacity() * 2);
  w.entries.resize(at + 12);
  uint8_t* e = w.entries.data() + at;
  zel_put_32(w.file, static_cast<uint32_t>(strx), e);
  e[4] = static_cast<uint8_t>(type);
  e[5] = 0;
  zel_put_16(w.file, static_cast<uint16_t>(desc), e + 6);
  zel_put_32(w.file, static_cast<uint32_t>(value), e + 8);
  return true;
}

bool emit(stab_writer& w, int type, const std::string& s, debug_addr value = 0) {
  return stab_emit_symbol(w, type, 0, value, s.c_str());
}

bool stab_push_type_string(stab_writer& w, const std::string& text, long index, bool definition,
                           unsigned size) {
  stab_type_entry e;
  e.text = text;
  e.index = index;
  e.defines = definition;
  e.size = size;
  w.type_stack.push_back(std::move(e));
  return true;
}

bool stab_push_type_number(stab_writer& w, long index, unsigned size) {
  return stab_push_type_string(w, format("%ld", index), index, false, size);
}

// The reference is good until the next push or pop, so callers that need a field afterwards copy
// it first.
stab_type_entry& top(stab_writer& w) {
  if (w.type_stack.empty()) consistency("info->type_stack != NULL");
  return w.type_stack.back();
}

// Pops the top type: its text, and whether it carries a definition.
std::string stab_pop_type(stab_writer& w, bool* defines = nullptr) {
  stab_type_entry& t = top(w);
  // Adds to the caller's flag instead of overwriting it, so one flag can gather several pops. The
  // caller must start it at false.
  if (defines != nullptr) *defines = *defines || t.defines;
  std::string s = std::move(t.text);
  w.type_stack.pop_back();
  return s;
}

long new_number(stab_writer& w) { return w.next_type_number++; }

// A type made by prefixing one character ('*', '&', 'f', 'k', 'B') to the top type; the
// derived type of a numbered type is defined once per output when there is a cache.
bool stab_modify_type(stab_writer& w, char mod, unsigned size, std::vector<long>* cache) {
  // Index 0 or below means there is no number to key a cache by. Pointing to the type -16 then
  // gives the plain text "*-16", which passes on whatever definition the inner text carries.
  stab_type_entry& t = top(w);
  if (t.index <= 0 || cache == nullptr) {
    bool defines = t.defines;
    std::string text = stab_pop_type(w);
    return stab_push_type_string(w, mod + text, 0, defines, size);
  }
  size_t targ = static_cast<size_t>(t.index);
  if (cache->size() <= targ) {
    // Grows by doubling from 10 until the index fits: for number 25 an empty cache goes 10, 20,
    // 40. New slots are 0, meaning unknown.
    size_t n = cache->empty() ? 10 : cache->size();
    while (n <= targ) n *= 2;
    cache->resize(n, 0);
  }
  // A known number may replace the text only if the text defines nothing, since dropping it would
  // lose that definition. A first pointer to type 3 might give "7=*3" and the next one just "7".
  if ((*cache)[targ] != 0 && !t.defines) {
    long known = (*cache)[targ];
    w.type_stack.pop_back();
    return stab_push_type_number(w, known, size);
  }
  long n = new_number(w);
  // The number is taken before the inner text is wrapped, and the result is flagged as a
  // definition whatever the inner text was, because "n=" itself must now reach the output.
  std::string text = stab_pop_type(w);
  (*cache)[targ] = n;
  return stab_push_type_string(w, format("%ld=%c%s", n, mod, text.c_str()), n, true, size);
}

// Serves both of the first two slots of stab_write_ops. It emits N_SOL, not a new N_SO, so type
// numbers carry on across units, and it records the name that stab_lineno compares against.
bool stab_start_compilation_unit(void* p, const char* filename) {
  stab_writer& w = W(p);
  w.lineno_filename = filename;
  return emit(w, N_SOL, filename);
}

// Uses the void type's number if there is one. Otherwise it makes a number defined as itself,
// without recording it in void_type and without marking the text as a definition.
bool stab_empty_type(void* p) {
  stab_writer& w = W(p);
  if (w.void_type != 0) return stab_push_type_number(w, w.void_type, 0);
  long n = new_number(w);
  return stab_push_type_string(w, format("%ld=%ld", n, n), n, false, 0);
}

// A type defined as itself, such as "1=1", is how stabs express void. The number is remembered, so
// later uses push "1" alone.
bool stab_void_type(void* p) {
  stab_writer& w = W(p);
  if (w.void_type != 0) return stab_push_type_number(w, w.void_type, 0);
  long n = w.void_type = new_number(w);
  return stab_push_type_string(w, format("%ld=%ld", n, n), n, true, 0);
}

// Integers are written as ranges over themselves: a signed 2-byte type numbered 3 becomes
// "3=r3;-32768;32767;". Sizes 1 to 4 and 8 are accepted; others warn and return false with nothing
// pushed.
bool stab_int_type(void* p, unsigned size, bool unsignedp) {
  stab_writer& w = W(p);
  if (size == 0 || size > 8 || (size > 4 && size != 8)) {
    warn_message("stab_int_type: bad size %u", size);
    return false;
  }
  long& cached = w.int_types[unsignedp ? 1 : 0][size - 1];
  if (cached != 0) return stab_push_type_number(w, cached, size);
  long n = cached = new_number(w);
  std::string text = format("%ld=r%ld;", n, n);
  if (unsignedp) {
    text += "0;";
    // For size 2 this gives 65535. The full 4-byte range is written as -1, and the 8-byte bounds
    // are octal literals, since L-style 32-bit decimals cannot hold them.
    if (size < 4) text += format("%ld;", (1L << (size * 8)) - 1);
    else if (size == 4) text += "-1;";
    else text += "01777777777777777777777;";
  } else if (size == 8) {
    text += "01000000000000000000000;0777777777777777777777;";
  } else {
    // Computed in unsigned arithmetic so that size 4 does not overflow: (1 << 31) - 1 is
    // 2147483647. The low bound is then derived as -high - 1, which also stays in range.
    int32_t high = static_cast<int32_t>((static_cast<uint32_t>(1) << (size * 8 - 1)) - 1);
    int32_t low = -high - 1;
    text += format("%ld;%ld;", static_cast<long>(low), static_cast<long>(high));
  }
  return stab_push_type_string(w, text, n, true, size);
}

bool stab_float_type(void* p, unsigned size) {
  stab_writer& w = W(p);
  if (size >= 1 && size <= 16 && w.float_types[size - 1] != 0)
    return stab_push_type_number(w, w.float_types[size - 1], size);
  // A float is a range over the 4-byte int, with the byte size as low bound and 0 as high bound.
  // If the int is new, its definition is nested in the text: with int 1 and an 8-byte float 2 that
  // is "2=r1=r1;-2147483648;2147483647;;8;0;". Once int 1 is known, a 4-byte float 3 is
  // "3=r1;4;0;".
  if (!stab_int_type(p, 4, false)) return false;
  std::string s = stab_pop_type(w);
  long n = new_number(w);
  if (size >= 1 && size <= 16) w.float_types[size - 1] = n;
  return stab_push_type_string(w, format("%ld=r%s;%u;0;", n, s.c_str(), size), n, true, size);
}

// Written as a range over itself, which sets it apart from a float's range over int. The size
// argument covers one part, so the pushed size is doubled. No cache is kept, so each call makes a
// new number.
bool stab_complex_type(void* p, unsigned size) {
  stab_writer& w = W(p);
  long n = new_number(w);
  return stab_push_type_string(w, format("%ld=r%ld;%u;0;", n, n, size), n, true, size * 2);
}

// Booleans use predefined negative type numbers, which need no definition. Since they are not
// above 0, derived types skip the caches and a typedef gives them a number of its own.
bool stab_bool_type(void* p, unsigned size) {
  long index = size == 1 ? -21 : size == 2 ? -22 : size == 8 ? -33 : -16;
  return stab_push_type_number(W(p), index, size);
}

// Null names mean an enumeration known by tag alone, pushed as the cross-reference "xe<tag>:".
// With values, a tagged one is emitted at once, for example "color:T4=ered:0,green:1,;", and 4 is
// pushed; an untagged one stays as text for its user to embed.
bool stab_enum_type(void* p, const char* tag, const char** names, debug_saddr* values) {
  stab_writer& w = W(p);
  if (names == nullptr) {
    if (tag == nullptr) consistency("tag != NULL");
    return stab_push_type_string(w, format("xe%s:", tag), 0, false, 4);
  }
  long n = 0;
  std::string text = "e";
  if (tag != nullptr) {
    n = new_number(w);
    text = format("%s:T%ld=e", tag, n);
  }
  for (int i = 0; names[i] != nullptr; ++i) text += format("%s:%ld,", names[i], L(values[i]));
  text += ";";
  if (tag == nullptr) return stab_push_type_string(w, text, 0, false, 4);
  if (!emit(w, N_LSYM, text)) return false;
  // Recorded after the entry is out, so stab_tag_type can use the number without defining it
  // again.
  w.enum_numbers[tag] = n;
  return stab_push_type_number(w, n, 4);
}

bool stab_pointer_type(void* p) { return stab_modify_type(W(p), '*', 4, &W(p).pointer_types); }

// The arguments lie above the return type on the stack. They have no place in the 'f' text and are
// dropped, but an argument that defines a number is first emitted as a nameless ":t" entry, since
// later types may refer to that number. The return type left on top is then prefixed.
bool stab_function_type(void* p, int argcount, bool) {
  stab_writer& w = W(p);
  for (int i = 0; i < argcount; ++i) {
    bool defines = false;
    std::string arg = stab_pop_type(w, &defines);
    if (defines && !emit(w, N_LSYM, ":t" + arg)) return false;
  }
  return stab_modify_type(w, 'f', 0, &w.function_types);
}

bool stab_reference_type(void* p) {
  return stab_modify_type(W(p), '&', 4, &W(p).reference_types);
}

bool stab_range_type(void* p, debug_saddr low, debug_saddr high) {
  stab_writer& w = W(p);
  // The range takes the size of its base type, read before the pop discards the entry.
  unsigned size = top(w).size;
  bool defines = false;
  std::string t = stab_pop_type(w, &defines);
  return stab_push_type_string(w, format("r%s;%ld;%ld;", t.c_str(), L(low), L(high)), 0, defines,
                               size);
}

// Expects the index type on top and the element type below it. Bounds 0 to 9 over 4-byte elements
// give size 40; a high bound below the low one gives size 0.
bool stab_array_type(void* p, debug_saddr low, debug_saddr high, bool stringp) {
  stab_writer& w = W(p);
  bool defines = false;
  std::string index = stab_pop_type(w, &defines);
  unsigned element_size = top(w).size;
  std::string element = stab_pop_type(w, &defines);
  std::string text;
  long n = 0;
  // The "@S;" string attribute is written after a number, so a string array gets its own number
  // and counts as a definition even if its parts define nothing.
  if (stringp) {
    n = new_number(w);
    text = format("%ld=@S;", n);
    defines = true;
  }
  text += format("ar%s;%ld;%ld;%s", index.c_str(), L(low), L(high), element.c_str());
  unsigned size = high < low ? 0 : static_cast<unsigned>(high - low + 1) * element_size;
  return stab_push_type_string(w, text, n, defines, size);
}

bool stab_set_type(void* p, bool bitstringp) {
  stab_writer& w = W(p);
  bool defines = false;
  std::string element = stab_pop_type(w, &defines);
  std::string text;
  long n = 0;
  if (bitstringp) {
    n = new_number(w);
    text = format("%ld=@S;", n);
    defines = true;
  }
  return stab_push_type_string(w, text + "S" + element, n, defines, 0);
}

// The member's type is on top and the class it belongs to below, while the text names the class
// first.
bool stab_offset_type(void* p) {
  stab_writer& w = W(p);
  bool defines = false;
  std::string target = stab_pop_type(w, &defines);
  std::string base = stab_pop_type(w, &defines);
  return stab_push_type_string(w, "@" + base + "," + target, 0, defines, 0);
}

// An empty type's text, for the argument lists of method types.
std::string empty_type_text(stab_writer& w, bool* defines) {
  stab_empty_type(&w);
  return stab_pop_type(w, defines);
}

// Stack from the top: domain if domainp, arguments with the last uppermost, return type. Without a
// domain an empty type is pushed to stand in for it. A fixed argument list ends with an empty
// type, so a missing one marks varargs; a negative argcount writes no arguments at all.
bool stab_method_type(void* p, bool domainp, int argcount, bool varargs) {
  stab_writer& w = W(p);
  bool defines = false;
  if (!domainp) stab_empty_type(p);
  std::string domain = stab_pop_type(w, &defines);
  std::vector<std::string> args;
  if (argcount == 0 && !varargs) {
    args.push_back(empty_type_text(w, &defines));
  } else if (argcount > 0) {
    args.resize(argcount);
    // Filled from the back because the last argument is popped first; the text then lists them in
    // declaration order.
    for (int i = argcount - 1; i >= 0; --i) args[i] = stab_pop_type(w, &defines);
    if (!varargs) args.push_back(empty_type_text(w, &defines));
  }
  std::string ret = stab_pop_type(w, &defines);
  std::string text = "#" + domain + "," + ret;
  for (const std::string& a : args) text += "," + a;
  text += ";";
  return stab_push_type_string(w, text, 0, defines, 0);
}

// The 'k' and 'B' forms are given no cache, so the result has no number, and a pointer to it is
// written in full as "*k5".
bool stab_const_type(void* p) { return stab_modify_type(W(p), 'k', top(W(p)).size, nullptr); }

bool stab_volatile_type(void* p) {
  return stab_modify_type(W(p), 'B', top(W(p)).size, nullptr);
}

// The number of a struct, union or class by its class id; a definition records the size,
// a reference gets the recorded one.
long stab_lookup_struct_number(stab_writer& w, const char* tag, unsigned id, debug_type_kind kind,
                               unsigned* size) {
  if (w.structs.size() <= id) {
    size_t n = w.structs.empty() ? 10 : w.structs.size();
    while (n <= id) n *= 2;
    w.structs.resize(n);
  }
  stab_struct_entry& e = w.structs[id];
  // Whoever asks first, reference or definition, creates the number. A reference that comes before
  // the definition gets size 0.
  if (e.index == 0) {
    e.index = new_number(w);
    e.tag = tag;
    e.kind = kind;
  }
  if (kind == DEBUG_KIND_ILLEGAL) {
    e.kind = kind;
    e.size = *size;
  } else {
    *size = e.size;
  }
  return e.index;
}

// A nonzero id gives a numbered definition such as "5=s8"; id 0 gives the bare "s8", to be
// embedded where it is used. The entry stays on the stack to collect members until the end
// callback.
bool stab_start_struct_type(void* p, const char* tag, unsigned id, bool structp, unsigned size) {
  stab_writer& w = W(p);
  long n = 0;
  std::string text;
  if (id != 0) {
    n = stab_lookup_struct_number(w, tag, id, DEBUG_KIND_ILLEGAL, &size);
    text = format("%ld=", n);
  }
  text += format("%c%u", structp ? 's' : 'u', size);
  return stab_push_type_string(w, text, n, id != 0, size);
}

const char* field_visibility(debug_visibility v) {
  switch (v) {
    case DEBUG_VISIBILITY_PROTECTED: return "/1";
    case DEBUG_VISIBILITY_PRIVATE: return "/0";
    default: return "";  // public, and members the reader marks as ignored
  }
}

char visibility_char(debug_visibility v) {
  switch (v) {
    case DEBUG_VISIBILITY_PROTECTED: return '1';
    case DEBUG_VISIBILITY_PRIVATE: return '0';
    default: return '2';
  }
}

// The open struct or class below the member type on the stack.
stab_type_entry& open_struct(stab_writer& w) {
  if (w.type_stack.empty()) consistency("info->type_stack != NULL");
  return w.type_stack.back();
}

bool stab_struct_field(void* p, const char* name, debug_saddr bitpos, debug_saddr bitsize,
                       debug_visibility visibility) {
  stab_writer& w = W(p);
  unsigned size = top(w).size;
  bool defines = false;
  std::string t = stab_pop_type(w, &defines);
  // Zero bitsize means the field fills its whole type, so the width comes from the type's size: 4
  // bytes give 32. If that is 0 too, the field is still written, after a warning.
  if (bitsize == 0) {
    bitsize = 8 * static_cast<debug_saddr>(size);
    if (bitsize == 0)
      warn_message("%s: warning: unknown size for field `%s' in struct", w.name, name);
  }
  stab_type_entry& s = open_struct(w);
  s.fields += format("%s:%s%s,%ld,%ld;", name, field_visibility(visibility), t.c_str(), L(bitpos),
                     L(bitsize));
  // The popped field type may hold a definition that now sits inside the struct's text, so the
  // struct inherits the flag.
  s.defines = s.defines || defines;
  return true;
}

// Completes the text in place and leaves it on the stack. Two 4-byte fields of type 1 give
// "5=s8a:1,0,32;b:1,32,32;;", where the last semicolon closes the field list.
bool stab_end_struct_type(void* p) {
  stab_writer& w = W(p);
  stab_type_entry& s = top(w);
  s.text += s.fields + ";";
  s.fields.clear();
  return true;
}

bool stab_start_class_type(void* p, const char* tag, unsigned id, bool structp, unsigned size,
                           bool vptr, bool ownvptr) {
  stab_writer& w = W(p);
  bool holder_defines = false;
  std::string holder;
  // The holder class was pushed before this call, so it must be popped before the new class goes
  // on the stack.
  if (vptr && !ownvptr) holder = stab_pop_type(w, &holder_defines);
  stab_start_struct_type(p, tag, id, structp, size);
  stab_type_entry& c = top(w);
  // The holder of the virtual-table pointer ends with a semicolon, which the reader needs
  // to find the end of its type.
  if (vptr) {
    if (ownvptr) {
      // A class that holds its own virtual-table pointer refers to itself by number, so it needs a
      // nonzero id.
      if (c.index <= 0) consistency("info->type_stack->index > 0");
      c.vptr_text = format("~%%%ld;", c.index);
    } else {
      c.vptr_text = "~%" + holder + ";";
    }
  }
  c.defines = c.defines || holder_defines;
  return true;
}

// The physical name after a second colon takes the place of the position and size that an ordinary
// field has.
bool stab_class_static_member(void* p, const char* name, const char* physname,
                              debug_visibility visibility) {
  stab_writer& w = W(p);
  bool defines = false;
  std::string t = stab_pop_type(w, &defines);
  stab_type_entry& c = open_struct(w);
  c.fields += format("%s:%s%s:%s;", name, field_visibility(visibility), t.c_str(), physname);
  c.defines = c.defines || defines;
  return true;
}

// Each base is stored as a finished piece, because the count has to be written ahead of them. A
// public non-virtual base of type 3 at bit 0 becomes "020,3;".
bool stab_class_baseclass(void* p, debug_saddr bitpos, bool is_virtual,
                          debug_visibility visibility) {
  stab_writer& w = W(p);
  bool defines = false;
  std::string t = stab_pop_type(w, &defines);
  stab_type_entry& c = open_struct(w);
  c.bases.push_back(format("%c%c%ld,%s;", is_virtual ? '1' : '0', visibility_char(visibility),
                           L(bitpos), t.c_str()));
  c.defines = c.defines || defines;
  return true;
}

// Opens a group "name::" that gathers the variants of one method name until stab_class_end_method
// closes it with a semicolon.
bool stab_class_start_method(void* p, const char* name) {
  stab_type_entry& c = top(W(p));
  if (!c.methods) c.methods.emplace();
  *c.methods += format("%s::", name);
  return true;
}

// Shared by static and ordinary variants. The method type is on top, with the context class below
// it when context is set; that marks a virtual method and adds the table offset and class at the
// end. The class receiving the text must lie directly beneath them.
bool stab_class_method_var(stab_writer& w, const char* physname, debug_visibility visibility,
                           bool is_static, bool constp, bool volatilep, debug_addr voffset,
                           bool context) {
  bool defines = false;
  std::string t = stab_pop_type(w, &defines);
  std::string context_text;
  if (context) context_text = stab_pop_type(w, &defines);
  stab_type_entry& c = open_struct(w);
  if (!c.methods) consistency("info->type_stack->methods != NULL");
  char qualifier = constp && volatilep ? 'D' : constp ? 'B' : volatilep ? 'C' : 'A';
  char kind = is_static ? '?' : context ? '*' : '.';
  *c.methods += format("%s:%s;%c%c%c", t.c_str(), physname, visibility_char(visibility),
                       qualifier, kind);
  if (context) *c.methods += format("%ld;%s;", L(static_cast<debug_saddr>(voffset)),
                                    context_text.c_str());
  c.defines = c.defines || defines;
  return true;
}

bool stab_class_method_variant(void* p, const char* physname, debug_visibility visibility,
                               bool constp, bool volatilep, debug_addr voffset, bool context) {
  return stab_class_method_var(W(p), physname, visibility, false, constp, volatilep, voffset,
                               context);
}

bool stab_class_static_method_variant(void* p, const char* physname, debug_visibility visibility,
                                      bool constp, bool volatilep) {
  return stab_class_method_var(W(p), physname, visibility, true, constp, volatilep, 0, false);
}

bool stab_class_end_method(void* p) {
  stab_type_entry& c = top(W(p));
  if (!c.methods) consistency("info->type_stack->methods != NULL");
  *c.methods += ";";
  return true;
}

// Joins the collected parts in the order the format requires: base count and bases, fields,
// methods, a closing semicolon, then the virtual-table holder. The parts are cleared and the
// finished text stays on the stack.
bool stab_end_class_type(void* p) {
  stab_type_entry& c = top(W(p));
  std::string text = c.text;
  if (!c.bases.empty()) {
    text += format("!%u,", static_cast<unsigned>(c.bases.size()));
    for (const std::string& b : c.bases) text += b;
  }
  text += c.fields;
  if (c.methods) text += *c.methods;
  text += ";";
  if (c.vptr_text) text += *c.vptr_text;
  c.text = std::move(text);
  c.fields.clear();
  c.bases.clear();
  c.methods.reset();
  c.vptr_text.reset();
  return true;
}

// The typedef must already have gone through stab_typedef_definition, which records its number; an
// unknown name aborts.
bool stab_typedef_type(void* p, const char* name) {
  stab_writer& w = W(p);
  auto it = w.typedef_numbers.find(name);
  if (it == w.typedef_numbers.end() || it->second.first <= 0)
    consistency("h != NULL && h->index > 0");
  return stab_push_type_number(w, it->second.first, it->second.second);
}

// With a nonzero id this pushes the class's number, reserving one if the definition has not come
// yet.
bool stab_tag_type(void* p, const char* tag, unsigned id, debug_type_kind kind) {
  stab_writer& w = W(p);
  if (id == 0) {
    // A type without class data (an enumeration, or a struct never defined) has no
    // number of its own: a tagged enumeration written earlier is found by its tag, and
    // anything else is a cross-reference by tag that the reader resolves.
    if (tag != nullptr && kind == DEBUG_KIND_ENUM) {
      auto it = w.enum_numbers.find(tag);
      if (it != w.enum_numbers.end()) return stab_push_type_number(w, it->second, 4);
    }
    if (tag != nullptr) {
      char letter = kind == DEBUG_KIND_ENUM ? 'e' : kind == DEBUG_KIND_UNION ? 'u' : 's';
      return stab_push_type_string(w, format("x%c%s:", letter, tag), 0, false,
                                   kind == DEBUG_KIND_ENUM ? 4 : 0);
    }
  }
  unsigned size = 0;
  long n = stab_lookup_struct_number(w, tag, id, kind, &size);
  return stab_push_type_number(w, n, size);
}

bool stab_typedef_definition(void* p, const char* name) {
  stab_writer& w = W(p);
  stab_type_entry& t = top(w);
  long index = t.index;
  unsigned size = t.size;
  std::string text = stab_pop_type(w);
  // A text without a positive number gets one here: a typedef of the type -16 becomes
  // "name:t5=-16". Otherwise the text already is or begins with its number and is used as it
  // stands.
  if (index <= 0) {
    index = new_number(w);
    if (!emit(w, N_LSYM, format("%s:t%ld=%s", name, index, text.c_str()))) return false;
  } else if (!emit(w, N_LSYM, format("%s:t%s", name, text.c_str()))) {
    return false;
  }
  w.typedef_numbers[name] = {index, size};
  return true;
}

// The popped text normally carries the "n=" definition made when the struct or class was started,
// so this entry is what puts that number into the output.
bool stab_tag_definition(void* p, const char* name) {
  stab_writer& w = W(p);
  std::string text = stab_pop_type(w);
  return emit(w, N_LSYM, format("%s:T%s", name, text.c_str()));
}

bool stab_int_constant(void* p, const char* name, debug_addr val) {
  return emit(W(p), N_LSYM, format("%s:c=i%ld", name, L(static_cast<debug_saddr>(val))));
}

// Written as 'r', the letter the reader takes for a floating constant.
bool stab_float_constant(void* p, const char* name, double val) {
  return emit(W(p), N_LSYM, format("%s:c=r%g", name, val));
}

// The type's text comes before the comma and the value after it, as in "red:c=e4,0".
bool stab_typed_constant(void* p, const char* name, debug_addr val) {
  stab_writer& w = W(p);
  std::string t = stab_pop_type(w);
  return emit(w, N_LSYM, format("%s:c=e%s,%ld", name, t.c_str(), L(static_cast<debug_saddr>(val))));
}

// The letter after the colon tells the reader the storage class. Locals have none, so a type text
// starting with a letter would be mistaken for one: "f1" is therefore written as "7=f1".
bool stab_variable(void* p, const char* name, debug_var_kind kind, debug_addr val) {
  stab_writer& w = W(p);
  std::string t = stab_pop_type(w);
  int type = N_LSYM;
  const char* letter = "";
  switch (kind) {
    case DEBUG_GLOBAL: type = N_GSYM; letter = "G"; break;
    case DEBUG_STATIC: type = N_STSYM; letter = "S"; break;
    case DEBUG_LOCAL_STATIC: type = N_STSYM; letter = "V"; break;
    case DEBUG_REGISTER: type = N_RSYM; letter = "r"; break;
    default:
      // A local's type must be numbered: a text that is not a number is defined here.
      if (t.empty() || t[0] < '0' || t[0] > '9') t = format("%ld=%s", new_number(w), t.c_str());
      break;
  }
  return stab_emit_symbol(w, type, 0, val, format("%s:%s%s", name, letter, t.c_str()).c_str());
}

// Pops the return type. The address is not known yet, so the entry's offset is kept for
// stab_start_block to fill in. The check requires the previous function to have opened a block and
// closed all of them.
bool stab_start_function(void* p, const char* name, bool global) {
  stab_writer& w = W(p);
  if (w.nesting != 0 || w.fun_offset != -1)
    consistency("info->nesting == 0 && info->fun_offset == -1");
  std::string r = stab_pop_type(w);
  w.fun_offset = static_cast<long>(w.entries.size());
  return emit(w, N_FUN, format("%s:%c%s", name, global ? 'F' : 'f', r.c_str()));
}

// The value is a register number or a stack offset depending on kind; the entry type and the
// letter together tell the reader which, and whether the parameter is passed by reference.
bool stab_function_parameter(void* p, const char* name, debug_parm_kind kind, debug_addr val) {
  stab_writer& w = W(p);
  std::string t = stab_pop_type(w);
  int type = N_PSYM;
  char letter = 'p';
  switch (kind) {
    case DEBUG_PARM_REG: type = N_RSYM; letter = 'P'; break;
    case DEBUG_PARM_REFERENCE: letter = 'v'; break;
    case DEBUG_PARM_REF_REG: type = N_RSYM; letter = 'a'; break;
    default: break;
  }
  return stab_emit_symbol(w, type, 0, val, format("%s:%c%s", name, letter, t.c_str()).c_str());
}

void emit_pending_lbrac(stab_writer& w) {
  if (!w.pending_lbrac) return;
  stab_emit_symbol(w, N_LBRAC, 0, *w.pending_lbrac, nullptr);
  w.pending_lbrac.reset();
}

// The first block of all also supplies the address of the leading N_SO, and the first block of a
// function that of its N_FUN. The outermost block sets the base address and gets no bracket.
bool stab_start_block(void* p, debug_addr addr) {
  stab_writer& w = W(p);
  if (w.pending_so != -1) {
    put_entry_word(w, w.pending_so + 8, static_cast<uint32_t>(addr));
    w.pending_so = -1;
  }
  if (w.fun_offset != -1) {
    put_entry_word(w, w.fun_offset + 8, static_cast<uint32_t>(addr));
    w.fun_offset = -1;
  }
  ++w.nesting;
  if (w.nesting == 1) {
    w.function_address = addr;
    return true;
  }
  // A previous bracket still waiting belongs to an enclosing block, so it must go out before this
  // one replaces it.
  emit_pending_lbrac(w);
  w.pending_lbrac = addr - w.function_address;
  return true;
}

// Flushing first keeps N_LBRAC ahead of its N_RBRAC even when the block had no inner blocks. The
// outermost block ends without a bracket, matching stab_start_block.
bool stab_end_block(void* p, debug_addr addr) {
  stab_writer& w = W(p);
  if (addr > w.highest_address) w.highest_address = addr;
  emit_pending_lbrac(w);
  if (w.nesting <= 0) consistency("info->nesting > 0");
  --w.nesting;
  if (w.nesting == 0) return true;
  return stab_emit_symbol(w, N_RBRAC, 0, addr - w.function_address, nullptr);
}

// Nothing is left to write: the last stab_end_block has brought nesting back to 0.
bool stab_end_function(void*) { return true; }

bool stab_lineno(void* p, const char* filename, unsigned long lineno, debug_addr addr) {
  stab_writer& w = W(p);
  if (!w.lineno_filename) consistency("info->lineno_filename != NULL");
  if (addr > w.highest_address) w.highest_address = addr;
  if (*w.lineno_filename != filename) {
    if (!stab_emit_symbol(w, N_SOL, 0, addr, filename)) return false;
    w.lineno_filename = filename;
  }
  return stab_emit_symbol(w, N_SLINE, static_cast<int>(lineno & 0xffff), addr - w.function_address,
                          nullptr);
}

// Initialised by position, so the order must match the members of debug_write_ops. Several
// callbacks share a signature, and swapping two of those would still compile.
const debug_write_ops stab_write_ops = {
    stab_start_compilation_unit, stab_start_compilation_unit, stab_empty_type, stab_void_type,
    stab_int_type, stab_float_type, stab_complex_type, stab_bool_type, stab_enum_type,
    stab_pointer_type, stab_function_type, stab_reference_type, stab_range_type,
    stab_array_type, stab_set_type, stab_offset_type, stab_method_type, stab_const_type,
    stab_volatile_type, stab_start_struct_type, stab_struct_field, stab_end_struct_type,
    stab_start_class_type, stab_class_static_member, stab_class_baseclass,
    stab_class_start_method, stab_class_method_variant, stab_class_static_method_variant,
    stab_class_end_method, stab_end_class_type, stab_typedef_type, stab_tag_type,
    stab_typedef_definition, stab_tag_definition, stab_int_constant, stab_float_constant,
    stab_typed_constant, stab_variable, stab_start_function, stab_function_parameter,
    stab_start_block, stab_end_block, stab_end_function, stab_lineno,
};

}  // namespace

// On success the caller receives two malloc'd buffers. If the traversal fails, the output pointers
// and sizes are left untouched.
bool write_stabs_in_sections_debugging_info(zel* file, debug_model* m, uint8_t** symbols,
                                            size_t* symbols_size, uint8_t** strings,
                                            size_t* strings_size, const char* output_name) {
  stab_writer w;
  w.file = file;
  w.name = output_name ? output_name : file->filename;
  w.entries.reserve(500);
  // Reserves the header entry at offset 0, whose value is filled in at the end; the leading N_SO
  // therefore starts at offset 12.
  stab_emit_symbol(w, 0, 0, 0, nullptr);
  w.pending_so = static_cast<long>(w.entries.size());
  stab_emit_symbol(w, N_SO, 0, 0, w.name);
  if (!debug_write_all(m, &stab_write_ops, &w)) return false;
  if (w.pending_lbrac) consistency("info->pending_lbrac == (zel_vma) -1");
  // An N_SO without a name marks the end of the unit's code, with the highest address seen as its
  // value.
  stab_emit_symbol(w, N_SO, 0, w.highest_address, nullptr);
  // Stores the string table's size in the header's value field. This has to wait until no more
  // strings can be added.
  put_entry_word(w, 8, static_cast<uint32_t>(w.string_table_size));

  *symbols_size = w.entries.size();
  *symbols = static_cast<uint8_t*>(malloc(*symbols_size));
  memcpy(*symbols, w.entries.data(), *symbols_size);
  *strings_size = w.string_table_size;
  *strings = static_cast<uint8_t*>(malloc(*strings_size));
  uint8_t* out = *strings;
  *out++ = 0;
  // Copies in insertion order, each string with its NUL, which reproduces the offsets handed out
  // by stab_emit_symbol. Another order would make the entries point at the wrong names.
  for (const std::string* s : w.string_list) {
    memcpy(out, s->c_str(), s->size() + 1);
    out += s->size() + 1;
  }
  return true;
}
