// Complex relocations: symbols of type STT_RELC (unsigned) and STT_SRELC (signed) whose
// names are prefix expressions over symbols, sections, constants and the place being
// relocated. The final link evaluates each one and makes the symbol absolute with the
// result; a back end whose addends describe their own bit fields applies them with
// zel_elf_perform_complex_relocation.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "zel/elf/elf_complex_reloc.h"
#include "zel/libzel/libzel.h"
#include "zel/reloc.h"

namespace {

// Computes symbol values from prefix expressions and stores values into bit fields of section
// contents. eval_symbol is the recursive core: it consumes text through a moving pointer, looks
// names up with resolve_symbol and resolve_section, and hands operands to apply. Two drivers call
// it for the symbols that a section's relocations use: elf_evaluate_complex_symbols works on raw
// ELF relocations and stores through set_symbol_value, while
// zel_elf_get_relocated_section_contents works on canonical ones and must finish before the
// generic code reads the symbols. Separately, zel_elf_perform_complex_relocation unpacks a field
// description from an addend, then reads, patches and rewrites the word.
constexpr size_t kMaxExpression = 4096;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void undefined_reference(const char* kind, const char* name) {
  _zel_error_handler(ZEL_TEXT("undefined %s reference in complex symbol: %s"), kind, name);
}

// A shift by the full width or more moves every bit out (an arithmetic right shift of a
// negative value leaves all ones); the count is the operand modulo 32 only below that.
zel_vma shift_left(zel_vma a, zel_vma b) { return b >= 32 ? 0 : a << b; }
// Below 32 the signed form copies the sign bit in: 0xfffffff0 shifted by 2 gives 0xfffffffc, where
// the unsigned form gives 0x3ffffffc.
zel_vma shift_right(zel_vma a, zel_vma b, bool is_signed) {
  if (!is_signed) return b >= 32 ? 0 : a >> b;
  int32_t s = static_cast<int32_t>(a);
  if (b >= 32) return s < 0 ? ~zel_vma{0} : 0;
  return static_cast<zel_vma>(s >> b);
}

// Division and remainder: a zero divisor fails; the one signed quotient that overflows
// (the most negative value by -1) wraps.
bool divide(zel_vma a, zel_vma b, bool is_signed, bool remainder, zel_vma* out) {
  if (b == 0) return false;
  if (!is_signed) {
    *out = remainder ? a % b : a / b;
    return true;
  }
  int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
  // Handled apart because C++ leaves the most negative value divided by -1 undefined, for the
  // remainder as well. Unsigned negation wraps instead: 0x80000000 gives 0x80000000 again. The
  // remainder by -1 is 0 for every x.
  if (y == -1) {
    *out = remainder ? 0 : zel_vma{0} - a;
    return true;
  }
  *out = static_cast<zel_vma>(remainder ? x % y : x / y);
  return true;
}

// The operator is one character, with 'l' for <= and 'g' for >=. Signedness changes the answer:
// 0xffffffff < 1 is true when signed (-1 < 1) and false when unsigned.
bool compare(zel_vma a, zel_vma b, bool is_signed, int op) {
  if (is_signed) {
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    switch (op) {
      case '<': return x < y;
      case '>': return x > y;
      case 'l': return x <= y;
      default: return x >= y;
    }
  }
  switch (op) {
    case '<': return a < b;
    case '>': return a > b;
    case 'l': return a <= b;
    default: return a >= b;
  }
}

// One operator spelling and its operand count, 1 or 2. eval_symbol takes the first entry whose
// text is a prefix of the input, so the order of the table matters.
struct operator_entry {
  const char* text;
  int arity;
};

// Two-character operators first, so that "<<" is never read as a less-than sign.
const operator_entry kOperators[] = {
    {"0-", 1}, {"<<", 2}, {">>", 2}, {"==", 2}, {"!=", 2}, {"<=", 2}, {">=", 2}, {"&&", 2},
    {"||", 2}, {"~", 1},  {"!", 1},  {"*", 2},  {"/", 2},  {"%", 2},  {"^", 2},  {"|", 2},
    {"&", 2},  {"+", 2},  {"-", 2},  {"<", 2},  {">", 2},
};

// Only shifts right, divisions and orderings look at is_signed; the other operators give the same
// 32 bits either way. For a unary operator b is unused. The last branch takes whatever is left as
// "-", so an operator added to kOperators needs its own branch here or it will subtract.
bool apply(const char* op, zel_vma a, zel_vma b, bool is_signed, zel_vma* out) {
  std::string o = op;
  if (o == "0-") *out = zel_vma{0} - a;
  else if (o == "~") *out = ~a;
  else if (o == "!") *out = a == 0;
  else if (o == "<<") *out = shift_left(a, b);
  else if (o == ">>") *out = shift_right(a, b, is_signed);
  else if (o == "==") *out = a == b;
  else if (o == "!=") *out = a != b;
  else if (o == "<=") *out = compare(a, b, is_signed, 'l');
  else if (o == ">=") *out = compare(a, b, is_signed, 'g');
  else if (o == "<" || o == ">") *out = compare(a, b, is_signed, o[0]);
  else if (o == "&&") *out = a && b;
  else if (o == "||") *out = a || b;
  else if (o == "*") *out = a * b;
  else if (o == "/" || o == "%") {
    if (!divide(a, b, is_signed, o == "%", out)) {
      _zel_error_handler(ZEL_TEXT("division by zero in complex symbol"));
      return false;
    }
  } else if (o == "^") *out = a ^ b;
  else if (o == "|") *out = a | b;
  else if (o == "&") *out = a & b;
  else if (o == "+") *out = a + b;
  else *out = a - b;  // "-"
  return true;
}

}  // namespace

// Looks through the input's own local symbols first, so a local name hides a global one of the
// same spelling. Returns false without reporting, which lets eval_symbol try a section next.
bool resolve_symbol(const char* name, zel* input, zel_link_info* info, zel_vma* result,
                    elf_sym* isymbuf, zel_section** local_sections, size_t locsymcount) {
  elf_shdr* symtab = &elf_tdata(input)->symtab_header;
  for (size_t i = 0; i < locsymcount; ++i) {
    elf_sym* sym = &isymbuf[i];
    // The array can also hold symbols that are not local; those are left to the hash lookup below.
    if (ELF_ST_BIND(sym->st_info) != STB_LOCAL) continue;
    const char* candidate = zel_elf_sym_name(input, symtab, sym, nullptr);
    if (!candidate || strcmp(candidate, name) != 0) continue;
    zel_section* sec = local_sections[i];
    *result = sym->st_value + (sec ? elf_section_address(sec) : 0);
    return true;
  }
  auto* h = reinterpret_cast<elf_link_hash_entry*>(
      zel_link_hash_lookup(info->hash, name, false, false, true));
  if (!h) return false;
  h = elf_real_entry(h);
  // An undefined, weak undefined or common symbol has no address to compute with, so it counts as
  // not found.
  if (h->root.type != zel_link_entry_defined && h->root.type != zel_link_entry_weak_defined)
    return false;
  zel_section* sec = h->root.u.def.section;
  *result = h->root.u.def.value + (sec && !zel_is_abs_section(sec) ? elf_section_address(sec) : 0);
  return true;
}

// The exact names are tried over the whole list before any ".end" form, so a section really called
// "x.end" wins over the end of "x". With .text at 0x1000 and size 0x200, ".text.end" gives 0x1200.
bool resolve_section(const char* name, zel_section* sections, zel_vma* result) {
  for (zel_section* s = sections; s; s = s->next)
    if (strcmp(s->name, name) == 0) {
      *result = s->vma;
      return true;
    }
  // NAME.end is the end of section NAME.
  for (zel_section* s = sections; s; s = s->next) {
    size_t len = strlen(s->name);
    // A match over len characters proves that name is at least that long, so name + len stays
    // inside the string.
    if (strncmp(s->name, name, len) == 0 && strcmp(name + len, ".end") == 0) {
      *result = s->vma + s->size;
      return true;
    }
  }
  return false;
}

// Reads one expression and leaves *symp just after it, which is how the caller finds the second
// operand. For "+:s3:foo:#10" the operator is matched, "s3:foo" yields foo's address, the colon is
// skipped and "#10" yields hexadecimal 16; with foo at 0x2000 the result is 0x2010. On failure
// *symp is not dependable, since a name that is not found has already advanced it.
bool eval_symbol(zel_vma* result, const char** symp, zel* input, zel_link_info* info,
                 zel_vma dot, elf_sym* isymbuf, zel_section** local_sections,
                 size_t locsymcount, bool signed_p) {
  const char* sym = *symp;
  size_t len = strlen(sym);
  if (len < 1 || len > kMaxExpression) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  switch (*sym) {
    case '.':
      *result = dot;
      *symp = sym + 1;
      return true;
    case '#': {
      const char* p = sym + 1;
      zel_vma v = 0;
      // Digits are hexadecimal in either case, as OR with 0x20 turns 'A' into 'a': "#1F" gives 1 *
      // 16 + 15 = 31. A '#' with no digits gives 0.
      for (; is_hex_digit(*p); ++p)
        v = v * 16 + static_cast<zel_vma>(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
      *result = v;
      *symp = p;
      return true;
    }
    case 'S':
    case 's': {
      // Both letters search symbols and sections; the case only sets which is tried first and
      // which word the error message uses.
      bool section_first = *sym == 'S';
      const char* p = sym + 1;
      size_t n = 0;
      while (*p >= '0' && *p <= '9') {
        n = n * 10 + static_cast<size_t>(*p++ - '0');
        // Stops before a long run of digits can overflow n; the check below then rejects the
        // value.
        if (n > kMaxExpression) break;
      }
      // The separator, then exactly n characters of name inside the text.
      size_t left = len - static_cast<size_t>(p - sym);
      // For "s3:foo", len is 6 and two characters are consumed, so left is 4: one separator and
      // room for 3. The count, not a delimiter, ends the name, so a name may itself contain colons
      // or operator characters.
      if (n + 1 > kMaxExpression || left < 1 || n > left - 1) {
        zel_set_error(zel_error_invalid_operation);
        return false;
      }
      std::string name(p + 1, n);
      *symp = p + 1 + n;
      bool found = section_first
                       ? resolve_section(name.c_str(), info->output_file->sections, result) ||
                             resolve_symbol(name.c_str(), input, info, result, isymbuf,
                                            local_sections, locsymcount)
                       : resolve_symbol(name.c_str(), input, info, result, isymbuf,
                                        local_sections, locsymcount) ||
                             resolve_section(name.c_str(), info->output_file->sections, result);
      if (!found) {
        undefined_reference(section_first ? "section" : "symbol", name.c_str());
        zel_set_error(zel_error_invalid_operation);
      }
      return found;
    }
    default: break;
  }
  for (const operator_entry& op : kOperators) {
    size_t n = strlen(op.text);
    if (strncmp(sym, op.text, n) != 0) continue;
    const char* p = sym + n;
    if (*p == ':') ++p;
    zel_vma a = 0, b = 0;
    // The operand is read with the same dot and signedness, so one signed_p holds for the whole
    // expression tree.
    if (!eval_symbol(&a, &p, input, info, dot, isymbuf, local_sections, locsymcount, signed_p))
      return false;
    if (op.arity == 2) {
      // The text ended where a second operand must follow; stepping over the terminator would read
      // past the string.
      if (*p == '\0') {
        zel_set_error(zel_error_invalid_operation);
        return false;
      }
      ++p;  // the separator
      if (!eval_symbol(&b, &p, input, info, dot, isymbuf, local_sections, locsymcount, signed_p))
        return false;
    }
    if (!apply(op.text, a, b, signed_p, result)) {
      zel_set_error(zel_error_invalid_operation);
      return false;
    }
    *symp = p;
    return true;
  }
  _zel_error_handler(ZEL_TEXT("unknown operator '%c' in complex symbol"), *sym);
  zel_set_error(zel_error_invalid_operation);
  return false;
}

void set_symbol_value(zel* input, elf_sym* isymbuf, zel_section** local_sections,
                      size_t locsymcount, size_t symidx, zel_vma val) {
  // The local case changes only the caller's arrays. The section becomes the absolute one along
  // with the value, since the value is already a final address and must not have a section address
  // added again.
  if (symidx < locsymcount && ELF_ST_BIND(isymbuf[symidx].st_info) == STB_LOCAL) {
    isymbuf[symidx].st_shndx = SHN_ABS;
    isymbuf[symidx].st_value = val;
    local_sections[symidx] = &zel_abs_section;
    return;
  }
  elf_link_file_data* ld = elf_link_data(input);
  // This subtraction wraps when symidx is below locsymcount, so the next test checks that case
  // before k is used as an index.
  size_t k = symidx - locsymcount;
  if (!ld || symidx < locsymcount || k >= ld->sym_hash_count || !ld->sym_hashes[k]) return;
  elf_link_hash_entry* h = elf_real_entry(ld->sym_hashes[k]);
  h->root.type = zel_link_entry_defined;
  h->root.u.def.value = val;
  h->root.u.def.section = &zel_abs_section;
}

namespace {

// A field description unpacked from an addend: start and length count bits, word_size and
// chunk_size count bytes. With lsb0, start names the field's top bit counted from the least
// significant; otherwise it is the first bit counted from the most significant.
struct complex_addend {
  unsigned start, length, word_size, chunk_size;
  bool lsb0, is_signed, truncate;
};

// The addend 0x9100207 decodes to start 7, length 8, a 4-byte word in one 4-byte chunk, and lsb0
// set. Six-bit fields can reach 63 and the sizes 15, so the caller has to check the ranges.
complex_addend decode_complex_addend(uint32_t addend) {
  return {addend & 0x3f,         (addend >> 6) & 0x3f,       (addend >> 18) & 0xf,
          (addend >> 22) & 0xf,  ((addend >> 27) & 1) != 0,  ((addend >> 28) & 1) != 0,
          ((addend >> 29) & 1) != 0};
}

uint64_t get_chunk(zel* input, unsigned size, const uint8_t* p) {
  switch (size) {
    case 1: return *p;
    case 2: return zel_get_16(input, p);
    default: return zel_get_32(input, p);
  }
}

// The casts drop the bits above the chunk, which lets put_value pass the whole remaining word.
void put_chunk(zel* input, unsigned size, uint64_t v, uint8_t* p) {
  switch (size) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: zel_put_16(input, static_cast<uint16_t>(v), p); break;
    default: zel_put_32(input, static_cast<uint32_t>(v), p); break;
  }
}

}  // namespace

// The first chunk in memory becomes the most significant, whatever the byte order inside a chunk.
// A 4-byte word in 2-byte chunks 0x1234, 0x5678 reads as 0x12345678.
uint64_t get_value(unsigned word_size, unsigned chunk_size, zel* input, const uint8_t* place) {
  uint64_t x = 0;
  for (unsigned at = 0; at < word_size; at += chunk_size)
    x = x << (8 * chunk_size) | get_chunk(input, chunk_size, place + at);
  return x;
}

// Mirrors get_value by going from the last chunk to the first, writing the low bits and shifting
// them out. A chunk_size of 0 would never end the loop, so callers must check it first.
void put_value(unsigned word_size, unsigned chunk_size, zel* input, uint64_t x, uint8_t* place) {
  for (unsigned at = word_size; at >= chunk_size; at -= chunk_size) {
    put_chunk(input, chunk_size, x, place + at - chunk_size);
    x >>= 8 * chunk_size;
  }
}

zel_reloc_status zel_elf_perform_complex_relocation(zel* input, zel_section* sec, uint8_t* contents,
                                                    const elf_rela* rel, zel_vma relocation) {
  complex_addend a = decode_complex_addend(static_cast<uint32_t>(rel->r_addend));
  // Fields that cannot be placed: chunks other than 1, 2 and 4 bytes, a word that is not
  // whole chunks or longer than 8 bytes, no bits or more than a value holds, or a field
  // that does not lie inside its word.
  bool chunk_ok = a.chunk_size == 1 || a.chunk_size == 2 || a.chunk_size == 4;
  // With lsb0 the field runs down from start, so 8 bits need a start of at least 7; otherwise it
  // runs on from start and its end must not pass the word's last bit.
  if (!chunk_ok || a.word_size == 0 || a.word_size > 8 || a.word_size % a.chunk_size != 0 ||
      a.length == 0 || a.length > 32 || a.length > 8 * a.word_size ||
      a.start >= 8 * a.word_size || (a.lsb0 ? a.start + 1 < a.length
                                            : a.start + a.length > 8 * a.word_size))
    return zel_reloc_not_supported;
  zel_size_type size = zel_section_disk_size(sec);
  // The offset is compared first so that the subtraction cannot wrap. In a 16-byte section, a
  // 4-byte word at offset 14 fails because only 2 bytes remain.
  if (rel->r_offset > size || a.word_size > size - rel->r_offset) return zel_reloc_out_of_range;
  // Sets the low length bits: length 8 gives (127 << 1) | 1 = 255.
  uint64_t mask = (((uint64_t{1} << (a.length - 1)) - 1) << 1) | 1;
  // Distance of the field's lowest bit from bit 0 of the word. Start 7 and length 8 with lsb0 give
  // 0; start 0 and length 8 in a 4-byte word without it give 32 - 8 = 24.
  unsigned shift = a.lsb0 ? a.start + 1 - a.length : 8 * a.word_size - (a.start + a.length);
  uint8_t* place = contents + rel->r_offset;
  uint64_t x = get_value(a.word_size, a.chunk_size, input, place);
  zel_reloc_status status =
      a.truncate ? zel_reloc_ok
                 : zel_check_overflow(a.is_signed ? zel_overflow_signed : zel_overflow_unsigned,
                                      a.length, 0, 8 * a.word_size, relocation);
  // Only the field's bits change. The masked value is stored even when the overflow check failed,
  // and the status reports that to the caller.
  x = (x & ~(mask << shift)) | ((relocation & mask) << shift);
  put_value(a.word_size, a.chunk_size, input, x, place);
  return status;
}

// relocs must hold sec->relocation_count entries. Stops at the first expression that fails,
// leaving the symbols set before it as they are.
bool elf_evaluate_complex_symbols(zel* input, zel_link_info* info, zel_section* sec,
                                  const elf_rela* relocs, elf_sym* isymbuf,
                                  zel_section** local_sections, size_t locsymcount) {
  elf_shdr* symtab = &elf_tdata(input)->symtab_header;
  elf_link_file_data* ld = elf_link_data(input);
  bool globals = elf_hash_table(info)->complex_symbols;
  for (const elf_rela* rel = relocs; rel < relocs + sec->relocation_count; ++rel) {
    size_t idx = ELF32_R_SYM(rel->r_info);
    // Index 0 is the null symbol of an ELF table, so there is no expression to read.
    if (idx == 0) continue;
    unsigned type;
    const char* name;
    if (idx < locsymcount) {
      type = ELF_ST_TYPE(isymbuf[idx].st_info);
      name = type == STT_RELC || type == STT_SRELC
                 ? zel_elf_sym_name(input, symtab, &isymbuf[idx], nullptr)
                 : nullptr;
    } else {
      size_t k = idx - locsymcount;
      // Global symbols are looked at only when the link's table is flagged as having complex
      // symbols.
      if (!globals || !ld || k >= ld->sym_hash_count || !ld->sym_hashes[k]) continue;
      elf_link_hash_entry* h = elf_real_entry(ld->sym_hashes[k]);
      type = h->type;
      name = h->root.root.string;
    }
    if (type != STT_RELC && type != STT_SRELC) continue;
    if (!name) {
      zel_set_error(zel_error_invalid_operation);
      return false;
    }
    // The place being relocated, as an address in the output; this is what '.' yields.
    zel_vma value, dot = rel->r_offset + elf_section_address(sec);
    const char* at = name;
    if (!eval_symbol(&value, &at, input, info, dot, isymbuf, local_sections, locsymcount,
                     type == STT_SRELC))
      return false;
    set_symbol_value(input, isymbuf, local_sections, locsymcount, idx, value);
  }
  return true;
}

namespace {

// Evaluates the complex-relocation symbols of the canonical relocations of `sec` and
// makes each one absolute with its value: the input's own symbol, and for a global one
// its entry in the link.
bool evaluate_canonical_complex_symbols(zel* input, zel_link_info* info, zel_section* sec,
                                        zel_symbol** symbols) {
  long size = zel_get_reloc_upper_bound(input, sec);
  // Zero means there is nothing to evaluate and counts as success; a negative size is an error.
  if (size <= 0) return size == 0;
  std::unique_ptr<zel_reloc_entry*, decltype(&std::free)> relocs(
      static_cast<zel_reloc_entry**>(zel_malloc(static_cast<zel_size_type>(size))), &std::free);
  if (!relocs) return false;
  long count = zel_canonicalize_reloc(input, sec, relocs.get(), symbols);
  if (count < 0) return false;
  std::vector<elf_sym> locals;
  std::vector<zel_section*> local_sections;
  uint32_t nlocal = 0;
  bool read = false;
  for (long i = 0; i < count; ++i) {
    zel_reloc_entry* r = relocs.get()[i];
    zel_symbol* sym = r->symbol_slot ? *r->symbol_slot : nullptr;
    // The owner test must come before the cast below: only a symbol of this ELF input is known to
    // be an elf_symbol with an internal record.
    if (!sym || sym->owner != input || !(sym->flags & (SYM_RELC | SYM_SRELC))) continue;
    const elf_sym& es = reinterpret_cast<elf_symbol*>(sym)->internal_elf_sym;
    unsigned type = ELF_ST_TYPE(es.st_info);
    if (type != STT_RELC && type != STT_SRELC) continue;
    // The local symbols are read once, at the first complex symbol, so a section without one does
    // not pay for it.
    if (!read && !elf_read_local_symbols(input, &locals, &local_sections, &nlocal)) return false;
    read = true;
    zel_vma value, dot = r->address + elf_section_address(sec);
    const char* at = sym->name;
    if (!at || !eval_symbol(&value, &at, input, info, dot, locals.data(), local_sections.data(),
                            nlocal, type == STT_SRELC))
      return false;
    // The canonical symbol is changed in place, so the generic code that runs afterwards picks up
    // the value as an absolute one.
    sym->section = &zel_abs_section;
    sym->value = value;
    // A local symbol has no entry in the link, and looking its name up could hit an unrelated
    // global.
    if (ELF_ST_BIND(es.st_info) == STB_LOCAL) continue;
    zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, sym->name, false, false, true);
    if (!h) continue;
    h->type = zel_link_entry_defined;
    h->u.def.value = value;
    h->u.def.section = &zel_abs_section;
  }
  return true;
}

}  // namespace

// Adds only the evaluation step and leaves the relocating itself to the generic function. The
// flavour and private_data tests come before the evaluation because it reads ELF data of the
// input. A failed evaluation returns null before the generic function is called.
uint8_t* zel_elf_get_relocated_section_contents(zel* output, zel_link_info* info,
                                                zel_link_order* link_order, uint8_t* data,
                                                bool relocatable, zel_symbol** symbols) {
  zel_section* sec = link_order->u.indirect.section;
  zel* input = sec->owner;
  // Only a link has the output sections and symbols an expression may name.
  if (!relocatable && info && info->hash && info->output_file && symbols &&
      input->target->flavour == zel_target_elf_flavour && input->private_data &&
      !(input->flags & DYNAMIC) && (sec->flags & SEC_RELOC) && sec->relocation_count &&
      !evaluate_canonical_complex_symbols(input, info, sec, symbols))
    return nullptr;
  return zel_generic_get_relocated_section_contents(output, info, link_order, data, relocatable,
                                                    symbols);
}
