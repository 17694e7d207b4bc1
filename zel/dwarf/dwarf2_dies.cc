// The DWARF 2 reader's DIEs: abbreviation tables, attribute values, range lists, and the
// scan of a unit's DIEs for its functions (with their inlined callers) and variables.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/dwarf/dwarf2_records.h"
#include "zel/link/link.h"

namespace ixo::dwarf2 {

// Decodes the DIEs of a DWARF 2 unit into function and variable records. Sections are loaded once
// into state shared by the units, and a unit's abbreviations must be read before its DIEs, since
// they give the order and form of each DIE's attributes. The symbol scan then decodes the
// attributes in sequence, gathers address ranges and follows references to borrow names from other
// DIEs. Values have no common size, so even unwanted ones must be decoded to reach the next.
// Damage is reported through a handler that also sets the bad-value error, with messages cut to
// fit 512 bytes.
void dwarf_error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char text[512];
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  _zel_error_handler("%s", text);
  zel_set_error(zel_error_bad_value);
}

// Loads a whole section once: relocated, or plain for .debug_str.
bool load_section(dwarf2_debug& st, const char* name, bool relocate, bool& loaded,
                  uint8_t*& data, zel_size_type& size) {
  // After the first attempt the answer rests on the data pointer alone, so a missing section is
  // reported once and later calls fail quietly.
  if (loaded) return data != nullptr;
  loaded = true;
  zel_section* sec = zel_get_section_by_name(st.owner, name);
  if (sec == nullptr) {
    dwarf_error("Dwarf Error: Can't find %s section.", name);
    return false;
  }
  zel_size_type n = zel_section_disk_size(sec);
  // A damaged header may claim more than the file holds: refuse it before allocating.
  if (!_zel_size_fits_file(st.owner, std::max(sec->size, n))) return false;
  if (relocate) {
    data = zel_simple_get_relocated_section_contents(st.owner, sec, nullptr, st.syms);
  } else {
    // The extra byte takes a null, so a string at the very end of .debug_str is terminated even
    // when the section itself does not end in one.
    data = static_cast<uint8_t*>(zel_malloc(n + 1));
    if (data && !zel_get_section_contents(st.owner, sec, data, 0, n)) {
      std::free(data);
      data = nullptr;
    }
    if (data) data[n] = 0;
  }
  if (data == nullptr) return false;
  size = n;
  return true;
}

// ---------------------------------------------------------------------------------------
// Address ranges.

void arange_add(arange* first, zel_vma low, zel_vma high) {
  if (first->high == 0) {
    first->low = low;
    first->high = high;
    return;
  }
  for (arange* a = first; a; a = a->next) {
    if (a->high == low) {
      a->high = high;
      return;
    }
    if (a->low == high) {
      a->low = low;
      return;
    }
  }
  // Ranges live as long as the stash; a small heap record per extra range, owned by the
  // unit's allocation list below.
  auto* n = new arange{first->next, low, high};
  // Linked in right after the first record, so the list is not in address order and lookups have
  // to walk it.
  first->next = n;
}

// Deletes only the heap records. The first belongs to its owner and keeps its own range.
void arange_free(arange* first) {
  arange* a = first->next;
  while (a) {
    arange* n = a->next;
    delete a;
    a = n;
  }
  first->next = nullptr;
}

// An empty first record has high 0, so it matches no address.
bool arange_contains(const arange* first, zel_vma addr) {
  for (const arange* a = first; a; a = a->next)
    if (a->low <= addr && addr < a->high) return true;
  return false;
}

// Adds the pairs of one range list to target, up to a 0,0 pair or the end of the section. Offsets
// count from the unit's base address: base 0x1000 and pair 0x10, 0x20 add 0x1010-0x1020. Ranges
// added before a truncated pair stay.
void read_rangelist(comp_unit& u, arange* target, uint64_t offset) {
  dwarf2_debug& st = *u.stash;
  if (!load_section(st, ".debug_ranges", true, st.ranges_loaded, st.ranges, st.ranges_size))
    return;
  if (offset >= st.ranges_size) return;
  ixo::ByteReader r = reader_over(st, st.ranges, st.ranges_size);
  r.seek(offset);
  unsigned size = u.addr_size == 4 ? 4 : 8;
  uint64_t all_ones = size == 4 ? 0xffffffffu : ~uint64_t{0};
  zel_vma base = u.base_address;
  for (;;) {
    uint64_t low, high;
    if (!r.get_uint(size, low) || !r.get_uint(size, high)) return;
    if (low == 0 && high == 0) return;
    // An entry whose low half is all ones holds no range; its high half replaces the base for the
    // pairs after it.
    if (low == all_ones && high != all_ones) {
      base = static_cast<zel_vma>(high);
      continue;
    }
    arange_add(target, base + static_cast<zel_vma>(low), base + static_cast<zel_vma>(high));
  }
}

// ---------------------------------------------------------------------------------------
// Abbreviations and attributes.

bool read_abbrevs(comp_unit& u, uint64_t offset) {
  dwarf2_debug& st = *u.stash;
  if (!load_section(st, ".debug_abbrev", true, st.abbrev_loaded, st.abbrev, st.abbrev_size))
    return false;
  if (offset >= st.abbrev_size) {
    dwarf_error("Dwarf Error: Abbrev offset (%lu) greater than or equal to .debug_abbrev size (%lu).",
                static_cast<unsigned long>(offset), static_cast<unsigned long>(st.abbrev_size));
    return false;
  }
  abbrev_table& t = u.abbrevs;
  // The value -1 marks an empty chain, since 0 is a valid index into entries.
  t.bucket_head.assign(kAbbrevBuckets, -1);
  ixo::ByteReader r = reader_over(st, st.abbrev, st.abbrev_size);
  r.seek(offset);
  for (;;) {
    uint64_t number;
    if (!r.get_uleb(number) || number == 0) break;
    // Numbers beyond 32 bits would be cut by the cast, and a repeated number would give two
    // entries for one key, so either ends the table.
    if (number > 0xffffffffu || t.find(static_cast<unsigned>(number))) break;
    abbrev_info a;
    a.number = static_cast<unsigned>(number);
    uint64_t tag;
    uint8_t children;
    if (!r.get_uleb(tag) || !r.get_u8(children)) break;
    a.tag = static_cast<unsigned>(tag);
    a.has_children = children != 0;
    bool complete = false;
    for (;;) {
      uint64_t name, form;
      if (!r.get_uleb(name) || !r.get_uleb(form)) break;
      // The attribute list ends with a pair whose name is 0; its form has already been consumed by
      // this point.
      if (name == 0) {
        complete = true;
        break;
      }
      a.attrs.push_back({static_cast<unsigned>(name), static_cast<unsigned>(form)});
    }
    // Chains are kept as indexes, which stay valid when entries grows. entries and next_in_bucket
    // must grow together. Numbers 3 and 3 + kAbbrevBuckets share a bucket: the second becomes the
    // head and links to the index of the first.
    int idx = static_cast<int>(t.entries.size());
    unsigned b = a.number % kAbbrevBuckets;
    t.entries.push_back(std::move(a));
    t.next_in_bucket.push_back(t.bucket_head[b]);
    t.bucket_head[b] = idx;
    // A list cut short is kept with the attributes it has, but nothing after it can be read.
    if (!complete) break;
  }
  return true;
}

// Decodes one value and leaves the reader just past it, which is what lets callers go through a
// DIE's attributes in order. False means the rest of the DIE cannot be located.
bool read_attribute_value(attribute& attr, unsigned form, comp_unit& u, ixo::ByteReader& r) {
  dwarf2_debug& st = *u.stash;
  attr.form = form;
  // Kept so that a read failing in this call can put the reader back where it began.
  size_t start = r.offset();
  bool ok = true;
  auto block = [&](uint64_t size) {
    const uint8_t* p;
    if (!r.get_bytes(size, p)) return false;
    attr.is_block = true;
    // Points into the section data without a copy, so the attribute must not outlive that buffer.
    attr.block = p;
    attr.block_size = size;
    return true;
  };
  switch (form) {
    case DW_FORM_addr:
    // DWARF 2 gives this reference form the size of an address, not that of an offset.
    case DW_FORM_ref_addr: ok = r.get_uint(u.addr_size, attr.val); break;
    case DW_FORM_block1: { uint8_t n; ok = r.get_u8(n) && block(n); break; }
    case DW_FORM_block2: { uint16_t n; ok = r.get_u16(n) && block(n); break; }
    case DW_FORM_block4: { uint32_t n; ok = r.get_u32(n) && block(n); break; }
    case DW_FORM_block: { uint64_t n; ok = r.get_uleb(n) && block(n); break; }
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1: ok = r.get_uint(1, attr.val); break;
    case DW_FORM_data2:
    case DW_FORM_ref2: ok = r.get_uint(2, attr.val); break;
    case DW_FORM_data4:
    case DW_FORM_ref4: ok = r.get_uint(4, attr.val); break;
    case DW_FORM_data8:
    case DW_FORM_ref8: ok = r.get_uint(8, attr.val); break;
    // The signed value is mirrored into val, so callers that look only at val also see it.
    case DW_FORM_sdata: ok = r.get_sleb(attr.sval); attr.val = static_cast<uint64_t>(attr.sval); break;
    case DW_FORM_udata:
    case DW_FORM_ref_udata: ok = r.get_uleb(attr.val); break;
    case DW_FORM_string: {
      const char* s;
      ok = r.get_cstring(s);
      attr.is_string = true;
      // An empty string becomes null while is_string stays true, so callers must allow for a null
      // str.
      attr.str = ok && *s ? s : nullptr;
      break;
    }
    case DW_FORM_strp: {
      uint64_t off;
      ok = r.get_uint(u.offset_size, off);
      if (!ok) break;
      attr.is_string = true;
      // A missing string section does not fail the read. The offset has already been consumed, so
      // the DIE's other attributes can still be decoded and only this string is lost.
      if (!load_section(st, ".debug_str", false, st.str_loaded, st.str, st.str_size)) {
        attr.str = nullptr;
        break;
      }
      if (off >= st.str_size) {
        dwarf_error("Dwarf Error: DW_FORM_strp offset (%lu) greater than or equal to .debug_str size (%lu).",
                    static_cast<unsigned long>(off), static_cast<unsigned long>(st.str_size));
        attr.str = nullptr;
        break;
      }
      // The buffer holds a NUL after the section's bytes, so the string ends inside it.
      const char* s = reinterpret_cast<const char*>(st.str + off);
      attr.str = *s ? s : nullptr;
      break;
    }
    case DW_FORM_indirect: {
      uint64_t f;
      ok = r.get_uleb(f);
      // An indirect form naming itself again is damage, not a value.
      if (ok && f != DW_FORM_indirect) return read_attribute_value(attr, static_cast<unsigned>(f), u, r);
      ok = false;
      break;
    }
    // The size of an unknown form is unknown too, so there is no way to step over it.
    default:
      dwarf_error("Dwarf Error: Invalid or unhandled FORM value: %u.", form);
      r.seek(start);
      return false;
  }
  if (!ok) {
    // The value runs past the end of its unit.
    r.seek(start);
    return false;
  }
  return true;
}

// Reads the abbreviation number of the DIE at the reader's position; null with `number`
// 0 for a null entry, null with `bad` set for an unknown number.
const abbrev_info* read_die_abbrev(comp_unit& u, ixo::ByteReader& r, unsigned& number,
                                   bool& bad) {
  bad = false;
  uint64_t n;
  if (!r.get_uleb(n)) {
    bad = true;
    number = 0;
    return nullptr;
  }
  number = static_cast<unsigned>(n);
  // A null entry closes a list of siblings; bad stays false, so the scan can tell it from damage.
  if (n == 0) return nullptr;
  // The full 64-bit number is checked first; otherwise 0x100000001 would be cut to 1 and match the
  // wrong abbreviation.
  const abbrev_info* a = n <= 0xffffffffu ? u.abbrevs.find(number) : nullptr;
  if (!a) {
    dwarf_error("Dwarf Error: Could not find abbrev number %u.", number);
    bad = true;
  }
  return a;
}

// The reader stops at the end of this unit but begins at the start of the buffer, so callers have
// to seek to a position within the unit before reading.
ixo::ByteReader unit_reader(comp_unit& u) {
  // Positions inside the reader are offsets of the info buffer.
  return reader_over(*u.stash, u.stash->info.data(), u.end);
}

// ---------------------------------------------------------------------------------------
// DIEs.

// The name of the DIE at a unit-relative offset, following DW_AT_specification links.
const char* find_abstract_instance_name(comp_unit& u, uint64_t die_ref, int depth) {
  // Bounds the recursion, so DIEs whose specification links form a loop still come to an end.
  if (depth > kMaxNameDepth) return nullptr;
  if (die_ref >= u.end - u.begin) return nullptr;
  ixo::ByteReader r = unit_reader(u);
  // References count from the start of the unit: a unit at 0x200 and a reference of 0x2d lead to
  // 0x22d.
  r.seek(u.begin + die_ref);
  unsigned number;
  bool bad;
  const abbrev_info* a = read_die_abbrev(u, r, number, bad);
  if (!a) return nullptr;
  const char* name = nullptr;
  for (const abbrev_attr& at : a->attrs) {
    attribute attr;
    attr.name = at.name;
    if (!read_attribute_value(attr, at.form, u, r)) return name;
    switch (at.name) {
      case DW_AT_name:
        // Fills only an empty name, while the linkage name below overwrites. With f and _Z1fv both
        // present, _Z1fv is kept whichever comes first.
        if (!name && attr.is_string) name = attr.str;
        break;
      case DW_AT_MIPS_linkage_name:
        if (attr.is_string) name = attr.str;
        break;
      case DW_AT_specification:
        name = find_abstract_instance_name(u, attr.val, depth + 1);
        break;
    }
  }
  return name;
}

// Walks the tree of DIEs in file order, starting at level 1 because first_child lies directly
// below the unit's DIE. A DIE with children raises the level and a null entry lowers it, so the
// null that closes the unit's own children brings it to 0 and ends the loop. Records added before
// a failure remain in the unit.
bool scan_unit_for_symbols(comp_unit& u) {
  dwarf2_debug& st = *u.stash;
  ixo::ByteReader r = unit_reader(u);
  r.seek(u.first_child);
  // Holds, for each open level, the function whose DIE is the latest there, or null when that DIE
  // is not a function.
  std::vector<funcinfo*> nested(32, nullptr);
  unsigned level = 1;
  while (level > 0 && !r.at_end()) {
    unsigned number;
    bool bad;
    const abbrev_info* a = read_die_abbrev(u, r, number, bad);
    // Without its abbreviation a DIE has no known length, so the scan cannot go on.
    if (bad) return false;
    if (!a) {
      --level;
      continue;
    }
    funcinfo* func = nullptr;
    varinfo* var = nullptr;
    if (a->tag == DW_TAG_subprogram || a->tag == DW_TAG_entry_point ||
        a->tag == DW_TAG_inlined_subroutine) {
      u.functions.emplace_back();
      // nested and caller keep pointers to these records, so the container must not move its
      // elements when it grows.
      func = &u.functions.back();
      func->tag = a->tag;
      // Looks outwards for the nearest enclosing function. With a subprogram at level 1, a lexical
      // block at level 2 and this DIE at level 3, nested[2] is null and nested[1] becomes the
      // caller.
      if (a->tag == DW_TAG_inlined_subroutine)
        for (unsigned i = level; i-- > 0;)
          if (nested[i]) {
            func->caller = nested[i];
            break;
          }
      nested[level] = func;
    } else {
      if (a->tag == DW_TAG_variable) {
        u.variables.emplace_back();
        var = &u.variables.back();
        var->tag = a->tag;
        // Assumed to be on the stack until an external flag or a fixed address shows otherwise.
        var->stack = true;
      }
      nested[level] = nullptr;
    }
    // Collected during the loop and joined after it, because the two bounds are separate
    // attributes.
    zel_vma low_pc = 0, high_pc = 0;
    for (const abbrev_attr& at : a->attrs) {
      attribute attr;
      attr.name = at.name;
      if (!read_attribute_value(attr, at.form, u, r)) return false;
      if (func) {
        switch (at.name) {
          // u.lines and u.comp_dir are used here, so they need their final values before the scan
          // starts.
          case DW_AT_call_file: func->call_file = concat_filename(u.lines.get(), u.comp_dir, attr.val); break;
          case DW_AT_call_line: func->call_line = static_cast<unsigned>(attr.val); break;
          case DW_AT_abstract_origin: func->name = find_abstract_instance_name(u, attr.val, 0); break;
          case DW_AT_name:
            if (!func->name && attr.is_string) func->name = attr.str;
            break;
          case DW_AT_MIPS_linkage_name:
            if (attr.is_string) func->name = attr.str;
            break;
          case DW_AT_low_pc: low_pc = static_cast<zel_vma>(attr.val); break;
          case DW_AT_high_pc: high_pc = static_cast<zel_vma>(attr.val); break;
          case DW_AT_ranges: read_rangelist(u, &func->ranges, attr.val); break;
          case DW_AT_decl_file: func->decl_file = concat_filename(u.lines.get(), u.comp_dir, attr.val); break;
          case DW_AT_decl_line: func->decl_line = static_cast<unsigned>(attr.val); break;
        }
      } else if (var) {
        switch (at.name) {
          case DW_AT_name:
            if (attr.is_string) var->name = attr.str;
            break;
          case DW_AT_decl_file: var->file = concat_filename(u.lines.get(), u.comp_dir, attr.val); break;
          case DW_AT_decl_line: var->line = static_cast<unsigned>(attr.val); break;
          case DW_AT_external:
            if (attr.val != 0) var->stack = false;
            break;
          case DW_AT_location:
            // A location that starts with DW_OP_addr names a fixed address, so the variable is not
            // on the stack.
            if (attr.is_block && attr.block_size > 0 && attr.block[0] == DW_OP_addr) {
              var->stack = false;
              // The address is taken only when the opcode and one operand make up the whole block,
              // which is 9 bytes for 8-byte addresses.
              if (attr.block_size == 1 + u.addr_size) {
                ixo::ByteReader b = reader_over(st, attr.block + 1, u.addr_size);
                uint64_t v = 0;
                b.get_uint(u.addr_size, v);
                var->addr = static_cast<zel_vma>(v);
              }
            }
            break;
        }
      }
    }
    // A high_pc of 0 means the attribute was absent. Ranges from DW_AT_ranges have already been
    // added to the same list.
    if (func && high_pc != 0) arange_add(&func->ranges, low_pc, high_pc);
    if (a->has_children) {
      ++level;
      // Grown before the slot is used: reaching level 32 doubles the first 32 slots to 64.
      if (level >= nested.size()) nested.resize(nested.size() * 2, nullptr);
      nested[level] = nullptr;
    }
  }
  return true;
}

}  // namespace ixo::dwarf2
