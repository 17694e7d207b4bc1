// The -u display: unwind tables of the processors that keep them in sections of their
// own, PA-RISC (.PARISC.unwind, flags in the entries) and IA-64 (SHT_IA_64_UNWIND, with
// descriptor records in an unwind information section). Tables of relocatable objects are
// relocated by hand from their segment-relative relocations.
#include <cinttypes>
#include <cstring>
#include <string>

#include "support/byte_reader.h"
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

// Reads the unwind tables of two processors and prints, for each code region, the nearest
// function, the address range and the unwind details. process_unwind picks the path by machine.
// Both paths load symbol names, find the segment base, add it to each table entry, apply
// relocations and only then print, since names depend on the relocated addresses. A section of 0
// in an address means no relocation has tied it to one. For IA-64 the details are variable-length
// records, decoded one at a time, where the body flag and the region length carry over from one
// record to the next.
struct section_address {
  uint32_t section;
  uint64_t offset;
};

// The symbol table used to name regions: the last SHT_SYMTAB with a valid string link.
struct name_table {
  // The two fields form a pair: st_name in these symbols is an offset into these strings.
  std::vector<symbol_record> symbols;
  StringTable strings;
};

name_table load_names(FILE* file) {
  name_table t;
  for (const section_record& s : section_table) {
    if (s.sh_type != SHT_SYMTAB || section_number_to_index(s.sh_link) >= section_table.size())
      continue;
    std::vector<symbol_record> syms;
    // A table that cannot be read leaves the earlier one in place, since t is replaced only after
    // success.
    if (!read_symbols(file, s, syms)) continue;
    t.symbols = std::move(syms);
    const section_record& str = *section_by_number(s.sh_link);
    t.strings = {};
    t.strings.data = read_file_data(file, str.sh_offset, 1, str.sh_size, "string table");
    t.strings.size = t.strings.data ? str.sh_size : 0;
  }
  return t;
}

// Picks the closest function that starts at or before the address. With functions at 0x1000 and
// 0x1200, address 0x1210 gives the second and distance 0x10. The result points into t, so t must
// outlive it.
const char* nearest_function_symbol(const name_table& t, section_address a, uint64_t& distance) {
  const symbol_record* best = nullptr;
  // Acts as both the cutoff and the best distance so far: a function 0x100000 or more bytes away
  // is not used, and each hit shrinks the limit, so a later symbol must be strictly closer.
  uint64_t limit = 0x100000;
  for (const symbol_record& s : t.symbols) {
    if ((s.st_info & 0xf) != STT_FUNC || s.st_name == 0) continue;
    // Relocated addresses count from a section, so only that section's symbols compare; with
    // section 0 the address is compared with symbols of every section.
    if (a.section != 0 && a.section != s.st_shndx) continue;
    // The first comparison keeps the unsigned subtraction from wrapping.
    if (a.offset < s.st_value || a.offset - s.st_value >= limit) continue;
    best = &s;
    limit = a.offset - s.st_value;
    if (limit == 0) break;
  }
  if (!best) {
    distance = a.offset;
    return nullptr;
  }
  distance = limit;
  return t.strings.has(best->st_name) ? t.strings.at(best->st_name) : "<corrupt>";
}

// Leaves the bracket open after the end address; the PA-RISC and IA-64 callers close it with their
// own text.
void print_region_start(const name_table& t, section_address start, section_address end) {
  uint64_t distance;
  const char* name = nearest_function_symbol(t, start, distance);
  printf("\n<");
  if (name) {
    printf("%s", name);
    if (distance) printf("+%" PRIx64, distance);
  }
  printf(">: [");
  print_address_value(start.offset, hex_0x);
  printf("-");
  print_address_value(end.offset, hex_0x);
}

// The segment base of an unwind section: the start of the PT_LOAD segment that holds it.
void find_segment_base(FILE* file, const section_record& s, uint64_t& base, bool& ok) {
  ok = true;
  // Without program headers base keeps the caller's value, which starts at zero, and this still
  // counts as success.
  if (elf_header.e_phnum == 0) return;
  if (!read_program_headers(file)) {
    ok = false;
    return;
  }
  for (const segment_record& p : segment_table)
    if (p.p_type == PT_LOAD && s.sh_addr >= p.p_vaddr && s.sh_addr + s.sh_size <= p.p_vaddr + p.p_memsz) {
      base = p.p_vaddr;
      return;
    }
}

// Applies the segment-relative relocations of a table: fields addressed by entry and
// field number take the symbol's section and value plus the addend.
template <typename Entry>
bool relocate_table(FILE* file, const section_record& unwind, std::vector<Entry>& table,
                    const name_table& names, unsigned entry_size, bool parisc) {
  // The index comes from pointer arithmetic, so unwind must refer to an element of section_table
  // itself, not to a copy.
  const size_t unwind_index = &unwind - section_table.data();
  for (const section_record& r : section_table) {
    if (r.sh_type != SHT_RELA || !valid_section_number(r.sh_info) ||
        section_number_to_index(r.sh_info) != unwind_index)
      continue;
    std::vector<relocation_record> rels;
    if (!read_relocation_entries(file, r.sh_offset, r.sh_size, rels)) return false;
    for (const relocation_record& e : rels) {
      // A 32-bit r_info keeps the type in the low 8 bits and the symbol above them, so 0x502 is
      // type 2 for symbol 5. The 64-bit form splits at bit 32.
      uint32_t type = file_is_32bit ? e.r_info & 0xff : static_cast<uint32_t>(e.r_info);
      uint64_t sym = file_is_32bit ? e.r_info >> 8 : e.r_info >> 32;
      const char* name = parisc ? parisc_reloc_type_name(type) : ia64_reloc_type_name(type);
      const char* prefix = parisc ? "R_PARISC_SEGREL" : "R_IA64_SEGREL";
      // Comparing only the prefix accepts the segment-relative types of every width and byte
      // order.
      if (!name || strncmp(name, prefix, strlen(prefix)) != 0) {
        char unknown[32];
        snprintf(unknown, sizeof unknown, "unrecognized: %x", type);
        warn("Skipping unexpected relocation type %s\n", name ? name : unknown);
        continue;
      }
      // The offset picks the entry and then the field. With 8-byte IA-64 addresses an entry is 24
      // bytes, so offset 32 is entry 1, field (32 / 8) % 3 = 1, its end address.
      uint64_t i = e.r_offset / entry_size;
      unsigned field = parisc ? (e.r_offset % 16) / frame_address_size
                              : (e.r_offset / frame_address_size) % 3;
      // Entries and symbols the tables do not hold are passed over.
      if (i >= table.size() || sym >= names.symbols.size()) continue;
      const symbol_record& s = names.symbols[sym];
      // PA-RISC fields past the end address are flag words, which take no address, so they yield
      // null and are skipped.
      section_address* a = field == 0 ? &table[i].start : field == 1 ? &table[i].end
                         : (!parisc && field == 2) ? table[i].info_address() : nullptr;
      if (!a) continue;
      a->section = s.st_shndx;
      // Adds to what the table already held instead of replacing it, and the section set above
      // limits the later name search to the symbol's section.
      a->offset += s.st_value + e.r_addend;
    }
  }
  return true;
}

// ---- PA-RISC ----

struct parisc_entry {
  section_address start, end;
  uint32_t w1, w2;
  // Exists so that relocate_table compiles for both entry types; a PA-RISC entry keeps its details
  // in w1 and w2 and has no info address.
  section_address* info_address() { return nullptr; }
};

// Bits are numbered from the least significant. A w1 of 0x00430008 prints Entry_FR=2, Entry_GR=3
// and Save_RP; fields and flags that are zero print nothing.
void print_parisc_flags(uint32_t w1, uint32_t w2) {
  auto bit = [](uint32_t w, int n) { return (w >> n) & 1; };
  auto flag = [](bool on, const char* name) {
    if (on) printf("%s ", name);
  };
  flag(bit(w1, 31), "Cannot_unwind");
  flag(bit(w1, 30), "Millicode");
  flag(bit(w1, 29), "Millicode_save_sr0");
  flag(bit(w1, 25), "Entry_SR");
  if (unsigned fr = (w1 >> 21) & 0xf) printf("Entry_FR=%d ", fr);
  if (unsigned gr = (w1 >> 16) & 0x1f) printf("Entry_GR=%d ", gr);
  flag(bit(w1, 15), "Args_stored");
  flag(bit(w1, 14), "Variable_Frame");
  flag(bit(w1, 13), "Separate_Package_Body");
  flag(bit(w1, 12), "Frame_Extension_Millicode");
  flag(bit(w1, 11), "Stack_Overflow_Check");
  flag(bit(w1, 10), "Two_Instruction_SP_Increment");
  flag(bit(w1, 9), "Ada_Region");
  flag(bit(w1, 8), "cxx_info");
  flag(bit(w1, 7), "cxx_try_catch");
  flag(bit(w1, 6), "sched_entry_seq");
  flag(bit(w1, 4), "Save_SP");
  flag(bit(w1, 3), "Save_RP");
  flag(bit(w1, 2), "Save_MRP_in_frame");
  flag(bit(w1, 1), "extn_ptr_defined");
  flag(bit(w1, 0), "Cleanup_defined");
  flag(bit(w2, 31), "MPE_XL_interrupt_marker");
  flag(bit(w2, 30), "HP_UX_interrupt_marker");
  flag(bit(w2, 29), "Large_frame");
  flag(bit(w2, 28), "Pseudo_SP_Set");
  if (unsigned size = w2 & 0x7ffffff) printf("Total_frame_size=%d ", size);
}

void process_parisc_unwind(FILE* file) {
  // These sections are recognised by name alone, so without the name table there is nothing to
  // look for.
  if (!section_names.data) return;
  bool any = false;
  name_table names = load_names(file);
  uint64_t base = 0;
  for (const section_record& s : section_table) {
    if (strcmp(section_name_text(&s), ".PARISC.unwind") != 0) continue;
    any = true;
    printf("\nUnwind section '%s' at offset 0x%" PRIx64 " contains %" PRIu64 " entries:\n",
           section_name_text(&s), s.sh_offset, s.sh_size / (2 * frame_address_size + 8));
    bool ok;
    find_segment_base(file, s, base, ok);
    if (!ok) continue;
    Data d = read_file_data(file, s.sh_offset, 1, s.sh_size, "unwind table");
    if (!d) continue;
    // An entry is 16 bytes: start, end and two flag words. The division drops a partial entry at
    // the end.
    std::vector<parisc_entry> table(d.size() / 16);
    for (size_t i = 0; i < table.size(); ++i) {
      const uint8_t* e = d.get() + 16 * i;
      // The table holds offsets from the segment, so adding base makes them addresses that can be
      // compared with symbol values. Section 0 stands until a relocation sets one.
      table[i] = {{0, read_target_value(e, 4) + base}, {0, read_target_value(e + 4, 4) + base},
                  static_cast<uint32_t>(read_target_value(e + 8, 4)),
                  static_cast<uint32_t>(read_target_value(e + 12, 4))};
    }
    if (!relocate_table(file, s, table, names, 16, true)) continue;
    for (const parisc_entry& e : table) {
      print_region_start(names, e.start, e.end);
      printf("]\n\t");
      print_parisc_flags(e.w1, e.w2);
    }
    if (!table.empty()) printf("\n");
  }
  if (!any) printf("\nThere are no unwind sections in this file.\n");
}

// ---- IA-64 ----

struct ia64_entry {
  section_address start, end, info;
  section_address* info_address() { return &info; }
};

// The length of the current region, set by the R1, R2 and R3 records and read by a later P4
// record, whose own bytes do not tell how many slots it describes.
uint64_t unwind_region_length;

// Reads one unsigned LEB128 number of up to 64 bits; the bytes past end read as ending.
uint64_t leb(const uint8_t*& p, const uint8_t* end) {
  uint64_t v = 0;
  unsigned shift = 0;
  while (p < end) {
    uint8_t b = *p++;
    // Each byte adds seven bits, lowest first: 0x85 0x02 is 5 + 2 * 128 = 261. Bits from position
    // 64 on are dropped, as such a shift is undefined, but their bytes are still consumed.
    if (shift < 64) v |= static_cast<uint64_t>(b & 0x7f) << shift;
    shift += 7;
    if (!(b & 0x80)) break;
  }
  return v;
}

// Past the end it gives 0 and leaves p alone, so a record that is cut short still decodes and p
// does not pass end.
uint8_t byte(const uint8_t*& p, const uint8_t* end) { return p < end ? *p++ : 0; }

// Lists registers from the lowest bit up, with one optional jump in the numbering. With first 2,
// first_high 16 and high_from 4, mask 0x11 becomes "f2,f16". The default of 100 puts the jump
// beyond any bit.
std::string mask_text(unsigned mask, unsigned bits, const char* prefix, unsigned first,
                      unsigned first_high = 0, unsigned high_from = 100) {
  std::string s;
  for (unsigned i = 0; i < bits; ++i) {
    if (!(mask & (1u << i))) continue;
    if (!s.empty()) s += ',';
    char buf[16];
    unsigned n = i >= high_from ? first_high + (i - high_from) : first + i;
    snprintf(buf, sizeof buf, "%s%u", prefix, n);
    s += buf;
  }
  return s;
}

// Bits 5 and 6 choose the class and the rest the number: 0x24 is f4. In class 3 the low four bits
// index the special names, so 0x63 is rp.
std::string register_text(unsigned a) {
  static const char* const special[] = {"pr", "psp", "@priunat", "rp", "ar.bsp", "ar.bspstore",
                                        "ar.rnat", "ar.unat", "ar.fpsr", "ar.pfs", "ar.lc",
                                        "Unknown11", "Unknown12", "Unknown13", "Unknown14",
                                        "Unknown15"};
  char buf[16];
  switch ((a >> 5) & 3) {
    case 0: snprintf(buf, sizeof buf, "r%u", a & 0x1f); return buf;
    case 1: snprintf(buf, sizeof buf, "f%u", a & 0x1f); return buf;
    case 2: snprintf(buf, sizeof buf, "b%u", a & 0x1f); return buf;
  }
  return special[a & 0xf];
}

// The class is split over two bytes: x is the top bit of one and bit 7 of y supplies the other
// half. x = 1 with y = 5 makes 2, branch register b5.
std::string target_text(unsigned x, unsigned y) {
  char buf[16];
  switch (x * 2 + (y >> 7)) {
    case 0: snprintf(buf, sizeof buf, "r%u", y & 0x1f); break;
    case 1: snprintf(buf, sizeof buf, "f%u", y & 0x1f); break;
    case 2: snprintf(buf, sizeof buf, "b%u", y & 0x1f); break;
    default: snprintf(buf, sizeof buf, "?%u", y & 0x1f); break;
  }
  return buf;
}

// Decodes the four record shapes that prologues and bodies share; name is the label to print. The
// shapes with a qualifying predicate (3 and 4) are the first two with one more leading byte.
void x_record(unsigned which, const char* name, const uint8_t*& p, const uint8_t* end) {
  switch (which) {
    case 1: {
      uint8_t b = byte(p, end);
      // The two numbers lie in this order in the record, and separate declarators are evaluated
      // left to right. As arguments of one call they could be read in either order.
      uint64_t t = leb(p, end), off = leb(p, end);
      std::string r = register_text(b & 0x7f);
      // The top bit selects the base, stack pointer or previous stack pointer. Offsets are stored
      // in 4-byte units, so 3 prints as 0xc.
      if (b & 0x80)
        printf("\t%s:spill_sprel(reg=%s,t=%lu,spoff=0x%lx)\n", name, r.c_str(),
               static_cast<unsigned long>(t), static_cast<unsigned long>(4 * off));
      else
        printf("\t%s:spill_psprel(reg=%s,t=%lu,pspoff=0x10-0x%lx)\n", name, r.c_str(),
               static_cast<unsigned long>(t), static_cast<unsigned long>(4 * off));
      return;
    }
    case 2: {
      uint8_t b1 = byte(p, end), b2 = byte(p, end);
      uint64_t t = leb(p, end);
      std::string r = register_text(b1 & 0x7f);
      unsigned x = b1 >> 7;
      // A target of all zero bits means the register is restored, so this must be tested before
      // target_text would call it r0.
      if (x == 0 && b2 == 0)
        printf("\t%s:restore(t=%lu,reg=%s)\n", name, static_cast<unsigned long>(t), r.c_str());
      else
        printf("\t%s:spill_reg(t=%lu,reg=%s,treg=%s)\n", name, static_cast<unsigned long>(t),
               r.c_str(), target_text(x, b2).c_str());
      return;
    }
    case 3: {
      uint8_t b1 = byte(p, end), b2 = byte(p, end);
      uint64_t t = leb(p, end), off = leb(p, end);
      std::string r = register_text(b2 & 0x7f);
      if (b1 & 0x80)
        printf("\t%s:spill_sprel_p(qp=p%u,t=%lu,reg=%s,spoff=0x%lx)\n", name, b1 & 0x3f,
               static_cast<unsigned long>(t), r.c_str(), static_cast<unsigned long>(4 * off));
      else
        printf("\t%s:spill_psprel_p(qp=p%u,t=%lu,reg=%s,pspoff=0x10-0x%lx)\n", name, b1 & 0x3f,
               static_cast<unsigned long>(t), r.c_str(), static_cast<unsigned long>(4 * off));
      return;
    }
    case 4: {
      uint8_t b1 = byte(p, end), b2 = byte(p, end), b3 = byte(p, end);
      uint64_t t = leb(p, end);
      std::string r = register_text(b2 & 0x7f);
      unsigned x = b2 >> 7;
      if (x == 0 && b3 == 0)
        printf("\t%s:restore_p(qp=p%u,t=%lu,reg=%s)\n", name, b1 & 0x3f,
               static_cast<unsigned long>(t), r.c_str());
      else
        printf("\t%s:spill_reg_p(qp=p%u,t=%lu,reg=%s,treg=%s)\n", name, b1 & 0x3f,
               static_cast<unsigned long>(t), r.c_str(), target_text(x, b3).c_str());
      return;
    }
  }
}

// Form 0 is a time, 1 an offset from the stack pointer, and the rest an offset from the previous
// stack pointer. Only the offsets are scaled by 4.
void register_line(const char* name, const char* reg, int form, uint64_t t) {
  unsigned long v = static_cast<unsigned long>(t);
  switch (form) {
    case 0: printf("\t%s:%s_when(t=%lu)\n", name, reg, v); break;
    case 1: printf("\t%s:%s_sprel(spoff=0x%lx)\n", name, reg, 4 * v); break;
    default: printf("\t%s:%s_psprel(pspoff=0x10-0x%lx)\n", name, reg, 4 * v); break;
  }
}

// Decodes one record and returns where the next begins. It consumes at least one byte when p is
// before end, which is what lets the caller's loop finish. Codes below 0x80 open a region and set
// the mode; higher codes mean different things in a prologue and in a body, so body must be kept
// between calls.
const uint8_t* decode_unwind_descriptor(const uint8_t* p, const uint8_t* end, bool& body) {
  const uint8_t code = byte(p, end);
  char name[8];
  switch (code >> 5) {
    case 0:
    case 1: {
      strcpy(name, "R1");
      // Bit 5 is the mode and the low five bits the length: 0x25 opens a body of 5 slots.
      body = code & 0x20;
      unwind_region_length = code & 0x1f;
      printf("    %s:%s(rlen=%lu)\n", name, body ? "body" : "prologue",
             static_cast<unsigned long>(unwind_region_length));
      return p;
    }
    case 2: {
      strcpy(name, "R2");
      uint8_t b = byte(p, end);
      uint64_t rlen = leb(p, end);
      body = false;
      unwind_region_length = rlen;
      // The four-bit mask straddles two bytes. Code 0x45 followed by 0xa0 gives 5 * 2 + 1 = 11,
      // printed as rp,psp,pr, and the low seven bits give r32.
      unsigned mask = (code & 7) * 2 + (b >> 7);
      std::string m;
      static const char* const names[] = {"pr", "psp", "ar.pfs", "rp"};
      for (int bit = 3; bit >= 0; --bit)
        if (mask & (1u << bit)) {
          if (!m.empty()) m += ',';
          m += names[bit];
        }
      printf("    %s:prologue_gr(mask=[%s],grsave=r%u,rlen=%lu)\n", name, m.c_str(), b & 0x7f,
             static_cast<unsigned long>(rlen));
      return p;
    }
    case 3: {
      strcpy(name, "R3");
      uint64_t rlen = leb(p, end);
      body = (code & 3) == 1;
      unwind_region_length = rlen;
      printf("    %s:%s(rlen=%lu)\n", name, body ? "body" : "prologue",
             static_cast<unsigned long>(rlen));
      return p;
    }
  }
  if (!body) {
    if ((code & 0xe0) == 0x80) {
      printf("\tP1:br_mem(brmask=[%s])\n", mask_text(code & 0x1f, 5, "b", 1).c_str());
    } else if ((code & 0xf0) == 0xa0) {
      uint8_t b = byte(p, end);
      printf("\tP2:br_gr(brmask=[%s],gr=r%u)\n",
             mask_text((code & 0xf) * 2 + (b >> 7), 5, "b", 1).c_str(), b & 0x7f);
    } else if ((code & 0xf8) == 0xb0) {
      uint8_t b = byte(p, end);
      // The register selector is split like the R2 mask. Values 6 and 11 have wording of their
      // own, which is why the table has a null at 6 and stops at 10.
      unsigned r = (code & 7) * 2 + (b >> 7), d = b & 0x7f;
      static const char* const regs[] = {"psp", "rp", "pfs", "pr", "unat", "lc", nullptr,
                                         "rnat", "bsp", "bspstore", "fpsr"};
      if (r == 6)
        printf("\tP3:rp_br(reg=b%u)\n", d);
      else if (r == 11)
        printf("\tP3:priunat_gr(reg=r%u)\n", d);
      else if (r < 11)
        printf("\tP3:%s_gr(reg=r%u)\n", regs[r], d);
      else
        printf("Unknown code 0x%02x\n", r);
    } else if (code == 0xb8) {
      printf("\tP4:spill_mask(imask=[");
      uint8_t mask = 0;
      // Each slot takes two bits, highest pair first, so a byte is fetched every four slots while
      // a comma follows every three. Byte 0x1b over four slots prints "-fr,b". Running out of
      // bytes ends the loop even when the region is longer.
      for (uint64_t i = 0; i < unwind_region_length; ++i) {
        if ((i & 3) == 0) {
          if (p >= end) break;
          mask = *p++;
        }
        if (i > 0 && i % 3 == 0) putchar(',');
        putchar("-frb"[(mask >> (2 * (3 - (i & 3)))) & 3]);
      }
      printf("])\n");
    } else if (code == 0xb9) {
      uint8_t b1 = byte(p, end), b2 = byte(p, end), b3 = byte(p, end);
      // Twenty mask bits: four from the low half of b1, then b2 and b3. The high half of b1 is the
      // separate mask for r4 to r7.
      unsigned fr = (b1 & 0xf) * 65536 + b2 * 256 + b3;
      printf("\tP5:frgr_mem(grmask=[%s],frmask=[%s])\n", mask_text(b1 >> 4, 4, "r", 4).c_str(),
             mask_text(fr, 20, "f", 2, 16, 4).c_str());
    } else if (code >= 0xba && code <= 0xbf) {
      printf("Unknown code 0x%02x\n", code);
    } else if ((code & 0xe0) == 0xc0) {
      if (code & 0x10)
        printf("\tP6:gr_mem(grmask=[%s])\n", mask_text(code & 0xf, 4, "r", 4).c_str());
      else
        printf("\tP6:fr_mem(frmask=[%s])\n", mask_text(code & 0xf, 20, "f", 2, 16, 4).c_str());
    } else if ((code & 0xf0) == 0xe0) {
      uint64_t t = leb(p, end);
      static const char* const regs[] = {"psp", "rp", "rp", "pfs", "pfs", "pr", "pr", "lc",
                                         "lc", "unat", "unat", "fpsr", "fpsr"};
      // Runs parallel to regs and gives the form for register_line. Code 0xe5 has r = 5, so index
      // 2 selects rp with form 2, an offset from the previous stack pointer.
      static const int forms[] = {1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2};
      unsigned r = code & 0xf;
      if (r == 0)
        printf("\tP7:mem_stack_f(t=%lu,size=%lu)\n", static_cast<unsigned long>(t),
               static_cast<unsigned long>(16 * leb(p, end)));
      else if (r == 1)
        printf("\tP7:mem_stack_v(t=%lu)\n", static_cast<unsigned long>(t));
      else if (r == 2)
        printf("\tP7:spill_base(pspoff=0x10-0x%lx)\n", static_cast<unsigned long>(4 * t));
      else
        register_line("P7", regs[r - 3], forms[r - 3] == 1 ? 1 : forms[r - 3], t);
    } else if (code == 0xf0) {
      unsigned r = byte(p, end);
      uint64_t t = leb(p, end);
      static const char* const regs[] = {"rp", "pfs", "pr", "lc", "unat", "fpsr"};
      if (r >= 1 && r <= 6)
        register_line("P8", regs[r - 1], 1, t);
      else if (r >= 7 && r <= 15) {
        static const char* const groups[] = {"bsp", "bspstore", "rnat"};
        static const int forms[] = {0, 2, 1};
        // Nine codes cover three registers in three forms. For r = 11 the difference is 4, so 4 /
        // 3 = 1 is bspstore and 4 % 3 = 1 selects form 2.
        register_line("P8", groups[(r - 7) / 3], forms[(r - 7) % 3], t);
      } else if (r == 16)
        printf("\tP8:priunat_when_gr(t=%lu)\n", static_cast<unsigned long>(t));
      else if (r == 17)
        printf("\tP8:priunat_psprel(pspoff=0x10-0x%lx)\n", static_cast<unsigned long>(4 * t));
      else if (r == 18)
        printf("\tP8:priunat_sprel(spoff=0x%lx)\n", static_cast<unsigned long>(4 * t));
      else if (r == 19)
        printf("\tP8:priunat_when_mem(t=%lu)\n", static_cast<unsigned long>(t));
      else
        printf("Unknown code 0x%02x\n", r);
    } else if (code == 0xf1) {
      uint8_t b1 = byte(p, end), b2 = byte(p, end);
      printf("\tP9:gr_gr(grmask=[%s],r%u)\n", mask_text(b1 & 0xf, 4, "r", 4).c_str(), b2 & 0x7f);
    } else if (code == 0xff) {
      uint8_t abi = byte(p, end), context = byte(p, end);
      static const char* const abis[] = {"@svr4", "@hpux", "@nt"};
      char buf[16];
      if (abi < 3)
        snprintf(buf, sizeof buf, "%s", abis[abi]);
      else
        snprintf(buf, sizeof buf, "0x%x", abi);
      printf("\tP10:unwabi(abi=%s,context=0x%02x)\n", buf, context);
    } else if (code >= 0xf9 && code <= 0xfc) {
      // Codes 0xf9 to 0xfc become X1 to X4. Only this range is used in a prologue, because 0xf1 is
      // already P9 there.
      char xname[4] = {'X', static_cast<char>('0' + (code & 0xf) - 8), 0, 0};
      x_record((code & 0xf) - 8, xname, p, end);
    } else {
      printf("Unknown code 0x%02x\n", code);
    }
    return p;
  }
  // Body mode.
  if ((code & 0xc0) == 0x80) {
    // Bit 5 separates copying a saved state from labelling the current one; the low five bits are
    // the label in both cases.
    if (code & 0x20)
      printf("\tB1:copy_state(label=%lu)\n", static_cast<unsigned long>(code & 0x1f));
    else
      printf("\tB1:label_state(label=%lu)\n", static_cast<unsigned long>(code & 0x1f));
  } else if ((code & 0xe0) == 0xc0) {
    uint64_t t = leb(p, end);
    printf("\tB2:epilogue(t=%lu,ecount=%lu)\n", static_cast<unsigned long>(t),
           static_cast<unsigned long>(code & 0x1f));
  } else if ((code & 0xf0) == 0xe0) {
    // The time precedes the epilogue count in the record, so the order of these declarators
    // matters.
    uint64_t t = leb(p, end), ecount = leb(p, end);
    printf("\tB3:epilogue(t=%lu,ecount=%lu)\n", static_cast<unsigned long>(t),
           static_cast<unsigned long>(ecount));
  } else if (code == 0xf0 || code == 0xf8) {
    uint64_t label = leb(p, end);
    if (code & 8)
      printf("\tB4:copy_state(label=%lu)\n", static_cast<unsigned long>(label));
    else
      printf("\tB4:label_state(label=%lu)\n", static_cast<unsigned long>(label));
  } else if ((code >= 0xf1 && code <= 0xf4) || (code >= 0xf9 && code <= 0xfc)) {
    // In a body both 0xf1 to 0xf4 and 0xf9 to 0xfc are X records; masking with 7 maps 0xf2 and
    // 0xfa alike to X2.
    char xname[4] = {'X', static_cast<char>('0' + (code & 7)), 0, 0};
    x_record(code & 7, xname, p, end);
  } else {
    printf("Unknown code 0x%02x\n", code);
  }
  return p;
}

// Finds the section holding the descriptors for one unwind table, or null. A grouped table is
// matched only inside its own group, since other groups may hold sections of the same name; the
// rest are matched by a derived name.
const section_record* find_info_section(size_t index) {
  const section_record& u = section_table[index];
  const std::string name = section_name_text(&u);
  if (u.sh_flags & SHF_GROUP) {
    if (index >= section_group_of.size() || section_group_of[index] < 0) return nullptr;
    const section_group& g = section_groups[section_group_of[index]];
    // Members are kept in listing order; the list is walked newest first.
    for (auto it = g.members.rbegin(); it != g.members.rend(); ++it) {
      const section_record* m = section_by_number(*it);
      if (m && strcmp(section_name_text(m), ".IA_64.unwind_info") == 0) return m;
    }
    return nullptr;
  }
  // The info name keeps the table's suffix: .IA_64.unwind.text leads to .IA_64.unwind_info.text,
  // and the linkonce form changes unw to unwi. Any other name falls back to the plain info
  // section.
  std::string wanted;
  const std::string once = ".rez.linkonce.ia64unw.";
  if (name.compare(0, once.size(), once) == 0) {
    wanted = ".rez.linkonce.ia64unwi." + name.substr(once.size());
  } else {
    const std::string plain = ".IA_64.unwind";
    std::string suffix = name.compare(0, plain.size(), plain) == 0 ? name.substr(plain.size()) : "";
    wanted = ".IA_64.unwind_info" + suffix;
  }
  for (const section_record& s : section_table)
    if (section_name_text(&s) == wanted) return &s;
  return nullptr;
}

void print_unwind_section_name(const section_record& s) {
  if (section_names.data)
    printf("'%s'", section_name_text(&s));
  else
    printf("%d", static_cast<int>(s.sh_name));
}

void process_ia64_unwind(FILE* file) {
  bool any = false;
  name_table names = load_names(file);
  uint64_t base = 0;
  const unsigned fas = frame_address_size;
  for (size_t i = 0; i < section_table.size(); ++i) {
    const section_record& s = section_table[i];
    // Tables are found by section type here, not by name as for PA-RISC.
    if (s.sh_type != SHT_IA_64_UNWIND) continue;
    any = true;
    const section_record* info = find_info_section(i);
    if (!info) {
      printf("\nCould not find unwind info section for ");
      print_unwind_section_name(s);
      continue;
    }
    // A failed read does not stop the section: the regions are still listed, and the check inside
    // the entry loop reports the info as outside.
    Data info_data = read_file_data(file, info->sh_offset, 1, info->sh_size, "unwind info");
    printf("\nUnwind section ");
    print_unwind_section_name(s);
    printf(" at offset 0x%" PRIx64 " contains %" PRIu64 " entries:\n", s.sh_offset,
           s.sh_size / (3 * fas));
    bool ok;
    find_segment_base(file, s, base, ok);
    if (!ok) continue;
    Data d = read_file_data(file, s.sh_offset, 1, s.sh_size, "unwind table");
    if (!d) continue;
    // An entry is three addresses, 12 or 24 bytes depending on the address size.
    std::vector<ia64_entry> table(d.size() / (3 * fas));
    for (size_t k = 0; k < table.size(); ++k) {
      const uint8_t* e = d.get() + 3 * fas * k;
      table[k] = {{0, read_target_value(e, fas) + base}, {0, read_target_value(e + fas, fas) + base},
                  {0, read_target_value(e + 2 * fas, fas) + base}};
    }
    if (!relocate_table(file, s, table, names, 3 * fas, false)) continue;
    for (const ia64_entry& e : table) {
      print_region_start(names, e.start, e.end);
      // Taking base off again shows the info position relative to the segment, as the table stores
      // it.
      printf("], info at +0x%" PRIx64 "\n", e.info.offset - base);
      uint64_t addr = e.info.offset;
      // A relocated info address counts from its section, so the section's address is added to
      // make it comparable with info->sh_addr.
      if (e.info.section != 0) {
        const section_record* sec = valid_section_number(e.info.section)
                                        ? section_by_number(e.info.section) : nullptr;
        if (!sec) continue;
        addr += sec->sh_addr;
      }
      // If the address lies below the info section this wraps to a huge value, which the range
      // check below then turns away.
      uint64_t at = addr - info->sh_addr;
      if (!info_data || !ixo::range_inside(at, 8, info_data.size())) {
        printf("\t<info outside the unwind information section>\n");
        continue;
      }
      const uint8_t* head = info_data.get() + at;
      // The 8-byte header holds version, flags and length from high to low. 0x0001000300000002 is
      // version 1 with both handler flags and 2 words, or 16 bytes when addresses are 8 bytes
      // wide.
      uint64_t stamp = read_target_value(head, 8);
      unsigned version = stamp >> 48;
      unsigned flags = (stamp >> 32) & 0xffff;
      uint64_t length = stamp & 0xffffffff;
      printf("  v%u, flags=0x%lx (%s%s), len=%lu bytes\n", version,
             static_cast<unsigned long>(flags), (flags & 1) ? " ehandler" : "",
             (flags & 2) ? " uhandler" : "", static_cast<unsigned long>(length * fas));
      if (version != 1) {
        printf("\tUnknown version.\n");
        continue;
      }
      const uint8_t* p = head + 8;
      const uint8_t* buffer_end = info_data.get() + info_data.size();
      // The length is compared as a byte count before any pointer is formed, so end stays within
      // the buffer even when the header claims more.
      uint64_t room = static_cast<uint64_t>(buffer_end - p);
      const uint8_t* end = length * fas < room ? p + length * fas : buffer_end;
      // Each entry starts in prologue mode until its first region record says otherwise.
      bool body = false;
      while (p < end) p = decode_unwind_descriptor(p, end, body);
    }
  }
  if (!any) printf("\nThere are no unwind sections in this file.\n");
}

}  // namespace

// Returns true in every case: a table that cannot be read is skipped in the functions above and
// does not fail the display.
bool process_unwind(FILE* file) {
  if (!want_unwind) return true;
  switch (elf_header.e_machine) {
    case EM_IA_64: process_ia64_unwind(file); break;
    case EM_PARISC: process_parisc_unwind(file); break;
    default: printf("\nThere are no unwind sections in this file.\n"); break;
  }
  return true;
}

}  // namespace skarv
