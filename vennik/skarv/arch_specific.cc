// The -A display: build attribute sections (ARM, PowerPC, MIPS) and, for MIPS, the
// library list, options and conflict list the dynamic section points to.
#include <cinttypes>
#include <cstring>

#include "support/byte_reader.h"
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

using attribute_display = const uint8_t* (*)(const uint8_t* p, const uint8_t* end);
using processor_display = const uint8_t* (*)(const uint8_t* p, unsigned tag, const uint8_t* end);

// Reads one number and moves `p` past it through the reference: the bytes 0x85 0x01 give 5 + (1 <<
// 7) = 133 and move `p` by two. The value is narrowed to 32 bits. The attribute printers below
// build on this: each takes a position, consumes what it prints and returns the new position for
// its caller to go on from.
uint32_t uleb(const uint8_t*& p, const uint8_t* end) {
  unsigned n;
  uint32_t v = read_uleb128_value(p, end, &n);
  p += n;
  return v;
}

// A NUL-terminated string inside [p, end), or the bytes up to end.
const uint8_t* print_string(const uint8_t* p, const uint8_t* end) {
  // With `p` equal to `end` nothing is searched or printed, and `end` comes back. When a NUL is
  // found, the result points just behind it.
  const void* nul = memchr(p, 0, end - p);
  size_t n = nul ? static_cast<const uint8_t*>(nul) - p : end - p;
  printf("%.*s", static_cast<int>(n), reinterpret_cast<const char*>(p));
  return nul ? p + n + 1 : end;
}

// The lowest bit of the tag tells how to read a value whose meaning isn't known: tag 67 is taken
// as a string, tag 66 as a number. This lets the caller step over the attribute and go on with the
// next one.
const uint8_t* unknown_attribute(const uint8_t* p, unsigned tag, const uint8_t* end) {
  printf("  Tag_unknown_%d: ", tag);
  if (tag & 1) {
    putchar('"');
    p = print_string(p, end);
    printf("\"\n");
  } else {
    uint32_t v = uleb(p, end);
    printf("%d (0x%x)\n", static_cast<int>(v), v);
  }
  return p;
}

// This attribute holds two values, a number followed by a string, so neither the string nor the
// number form alone would consume it fully.
const uint8_t* compatibility(const uint8_t* p, const uint8_t* end) {
  uint32_t flag = uleb(p, end);
  printf("flag = %d, vendor = ", static_cast<int>(flag));
  p = print_string(p, end);
  printf("\n");
  return p;
}

// One known ARM attribute. `kind` selects how the value is read and shown; `values` is used by
// kind 1 alone and is empty for the others.
struct arm_attribute {
  unsigned tag;
  const char* name;
  int kind;  // 0 string, 1 list, 2 profile, 3 compatibility
  std::initializer_list<const char*> values;
};

const arm_attribute arm_attributes[] = {
    {4, "CPU_raw_name", 0, {}},
    {5, "CPU_name", 0, {}},
    {6, "CPU_arch", 1, {"Pre-v4", "v4", "v4T", "v5T", "v5TE", "v5TEJ", "v6", "v6KZ", "v6T2", "v6K", "v7"}},
    {7, "CPU_arch_profile", 2, {}},
    {8, "ARM_ISA_use", 1, {"No", "Yes"}},
    {9, "THUMB_ISA_use", 1, {"No", "Thumb-1", "Thumb-2"}},
    {10, "VFP_arch", 1, {"No", "VFPv1", "VFPv2", "VFPv3"}},
    {11, "WMMX_arch", 1, {"No", "WMMXv1"}},
    {12, "NEON_arch", 1, {"No", "NEONv1"}},
    {13, "ABI_PCS_config", 1, {"None", "Bare platform", "Linux application", "Linux DSO",
                               "PalmOS 2004", "PalmOS (reserved)", "SymbianOS 2004",
                               "SymbianOS (reserved)"}},
    {14, "ABI_PCS_R9_use", 1, {"V6", "SB", "TLS", "Unused"}},
    {15, "ABI_PCS_RW_data", 1, {"Absolute", "PC-relative", "SB-relative", "None"}},
    {16, "ABI_PCS_RO_DATA", 1, {"Absolute", "PC-relative", "None"}},
    {17, "ABI_PCS_GOT_use", 1, {"None", "direct", "GOT-indirect"}},
    {18, "ABI_PCS_wchar_t", 1, {"None", "??? 1", "2", "??? 3", "4"}},
    {19, "ABI_FP_rounding", 1, {"Unused", "Needed"}},
    {20, "ABI_FP_denormal", 1, {"Unused", "Needed"}},
    {21, "ABI_FP_exceptions", 1, {"Unused", "Needed"}},
    {22, "ABI_FP_user_exceptions", 1, {"Unused", "Needed"}},
    {23, "ABI_FP_number_model", 1, {"Unused", "Finite", "RTABI", "IEEE 754"}},
    {24, "ABI_align8_needed", 1, {"No", "Yes", "4-byte"}},
    {25, "ABI_align8_preserved", 1, {"No", "Yes, except leaf SP", "Yes"}},
    {26, "ABI_enum_size", 1, {"Unused", "small", "int", "forced to int"}},
    {27, "ABI_HardFP_use", 1, {"As Tag_VFP_arch", "SP only", "DP only", "SP and DP"}},
    {28, "ABI_VFP_args", 1, {"AAPCS", "VFP registers", "custom"}},
    {29, "ABI_WMMX_args", 1, {"AAPCS", "WMMX registers", "custom"}},
    {30, "ABI_optimization_goals", 1, {"None", "Prefer Speed", "Aggressive Speed", "Prefer Size",
                                       "Aggressive Size", "Prefer Debug", "Aggressive Debug"}},
    {31, "ABI_FP_optimization_goals", 1, {"None", "Prefer Speed", "Aggressive Speed",
                                          "Prefer Size", "Aggressive Size", "Prefer Accuracy",
                                          "Aggressive Accuracy"}},
    {32, "compatibility", 3, {}},
};

const uint8_t* display_arm_attribute(const uint8_t* p, const uint8_t* end) {
  unsigned tag = uleb(p, end);
  // The table is searched by tag, so its entries need not be consecutive. A tag that isn't in it
  // falls through to the odd and even rule of unknown_attribute.
  for (const arm_attribute& a : arm_attributes) {
    if (a.tag != tag) continue;
    printf("  Tag_%s: ", a.name);
    switch (a.kind) {
      case 0:
        putchar('"');
        p = print_string(p, end);
        printf("\"\n");
        return p;
      case 1: {
        uint32_t v = uleb(p, end);
        if (v < a.values.size())
          printf("%s\n", a.values.begin()[v]);
        else
          printf("??? (%d)\n", static_cast<int>(v));
        return p;
      }
      case 2: {
        uint32_t v = uleb(p, end);
        // The profile is stored as the character code of its letter, so 65 means 'A'. That is why
        // it can't use a list of texts as kind 1 does.
        switch (v) {
          case 0: printf("None\n"); break;
          case 'A': printf("Application\n"); break;
          case 'M': printf("Microcontroller\n"); break;
          case 'R': printf("Realtime\n"); break;
          default: printf("??? (%d)\n", static_cast<int>(v)); break;
        }
        return p;
      }
      default: return compatibility(p, end);
    }
  }
  return unknown_attribute(p, tag, end);
}

// Only tag 4 is known here. The bound in the test below must match the number of names, as the
// value comes straight from the file.
const uint8_t* display_mips_attribute(const uint8_t* p, unsigned tag, const uint8_t* end) {
  if (tag != 4) return unknown_attribute(p, tag, end);
  uint32_t v = uleb(p, end);
  printf("  Tag_REZ_MIPS_ABI_FP: ");
  static const char* const names[] = {"Hard or soft float", "Hard float (-mdouble-float)",
                                      "Hard float (-msingle-float)", "Soft float"};
  if (v < 4)
    printf("%s\n", names[v]);
  else
    printf("??? (%d)\n", static_cast<int>(v));
  return p;
}

// Handles tags 4 and 8 and passes the others on. Each bound must match the length of its own
// array, three names for the first and four for the second.
const uint8_t* display_power_attribute(const uint8_t* p, unsigned tag, const uint8_t* end) {
  if (tag == 4) {
    uint32_t v = uleb(p, end);
    printf("  Tag_REZ_Power_ABI_FP: ");
    static const char* const names[] = {"Hard or soft float", "Hard float", "Soft float"};
    if (v < 3) printf("%s\n", names[v]); else printf("??? (%d)\n", static_cast<int>(v));
    return p;
  }
  if (tag == 8) {
    uint32_t v = uleb(p, end);
    printf("  Tag_REZ_Power_ABI_Vector: ");
    static const char* const names[] = {"Any", "Generic", "AltiVec", "SPE"};
    if (v < 4) printf("%s\n", names[v]); else printf("??? (%d)\n", static_cast<int>(v));
    return p;
  }
  return unknown_attribute(p, tag, end);
}

const uint8_t* display_rez_attribute(const uint8_t* p, const uint8_t* end, processor_display proc) {
  unsigned tag = uleb(p, end);
  // Must be tested before the processor's own tags: 32 has bit 2 clear, so it would otherwise go
  // to `proc`, which doesn't know its number and string form.
  if (tag == 32) return compatibility(p, end);
  // Tags with bit 2 set, such as 6, skip the processor's printer, while 4 and 8 reach it. `proc`
  // is null for ARM, where the remaining tags are shown as unknown.
  if (!(tag & 2) && proc) return proc(p, tag, end);
  return unknown_attribute(p, tag, end);
}

// Walks three nested levels: the section, which starts with 'A'; its subsections, each with a
// 4-byte length, a NUL-terminated name and blocks; and the blocks, each with a tag byte, a 4-byte
// size and attributes. A block is decoded by `public_display` if the subsection bears
// `public_name`, or by the common rules and `proc` if it is named "rez".
void process_attribute_sections(FILE* file, uint32_t proc_type, const char* public_name,
                                attribute_display public_display, processor_display proc) {
  for (const section_record& s : section_table) {
    if (s.sh_type != proc_type && s.sh_type != SHT_REZ_ATTRIBUTES) continue;
    Data d = read_file_data(file, s.sh_offset, 1, s.sh_size, "attributes");
    if (!d) continue;
    const uint8_t* p = d.get();
    const uint8_t* const end = p + d.size();
    if (*p != 'A') {
      printf("Unknown format '%c'\n", *p);
      continue;
    }
    ++p;
    // From here on `len` equals the distance from `p` to `end`, at each turn of the loop. It holds
    // because `len` drops by section_len and `p` moves to `sub_end`, the same distance.
    uint64_t len = d.size() - 1;
    while (len > 0 && end - p >= 4) {
      // The length counts its own four bytes. One that claims more than is left is reported and
      // cut to the rest of the section.
      uint64_t section_len = read_target_value(p, 4);
      if (section_len > len) {
        printf("ERROR: Bad section length (%d > %d)\n", static_cast<int>(section_len),
               static_cast<int>(len));
        section_len = len;
      }
      // A subsection too short for its own length field ends the walk.
      if (section_len < 4) break;
      len -= section_len;
      const uint8_t* sub_end = p + section_len;
      const uint8_t* name = p + 4;
      // The name must end inside the subsection, because the printf and strcmp calls below read up
      // to its NUL.
      const void* nul = memchr(name, 0, sub_end - name);
      if (!nul) break;
      printf("Attribute Section: %s\n", reinterpret_cast<const char*>(name));
      bool is_public = public_name && strcmp(reinterpret_cast<const char*>(name), public_name) == 0;
      bool is_rez = strcmp(reinterpret_cast<const char*>(name), "rez") == 0;
      p = static_cast<const uint8_t*>(nul) + 1;
      // Five bytes are the tag and the size field; fewer can't hold another block and are skipped.
      while (sub_end - p >= 5) {
        const uint8_t* tag_at = p;
        unsigned tag = *p++;
        uint64_t size = read_target_value(p, 4);
        p += 4;
        // The size counts from the tag byte, so it is compared with the distance from `tag_at`,
        // not from `p`. A block of size 12 has 5 header bytes and 7 bytes of content.
        if (size > static_cast<uint64_t>(sub_end - tag_at)) {
          printf("ERROR: Bad subsection length (%d > %d)\n", static_cast<int>(size),
                 static_cast<int>(sub_end - tag_at));
          size = sub_end - tag_at;
        }
        // A block shorter than its own header is taken as reaching the subsection's end.
        const uint8_t* block_end = size >= 5 ? tag_at + size : sub_end;
        switch (tag) {
          case 1: printf("File Attributes\n"); break;
          case 2:
          case 3:
            printf(tag == 2 ? "Section Attributes:" : "Symbol Attributes:");
            // The numbers of the sections or symbols concerned come first, ended by a 0: the bytes
            // 1, 2, 0 print " 1 2". The attributes follow, and `p` is left at their start.
            for (;;) {
              if (p >= block_end) break;
              uint32_t v = uleb(p, block_end);
              if (v == 0) break;
              printf(" %d", static_cast<int>(v));
            }
            printf("\n");
            break;
          default:
            printf("Unknown tag: %d\n", tag);
            // The flag belongs to the subsection, not the block, so clearing it also stops public
            // decoding of the blocks after this one.
            is_public = false;
            break;
        }
        // Both loops below end only because each call moves `p` forward, so a new printer must
        // consume at least its tag.
        if (is_public && public_display) {
          while (p < block_end) p = public_display(p, block_end);
        } else if (is_rez) {
          while (p < block_end) p = display_rez_attribute(p, block_end, proc);
        } else {
          printf("  Unknown section contexts\n");
          is_public = false;
        }
        // Restarts from the computed end, whatever the printers consumed, so one unreadable block
        // doesn't shift the next.
        p = block_end;
      }
      p = sub_end;
    }
  }
}

// ---- MIPS ----

const char* fpe_text(unsigned bits) {
  static char buf[64];
  if (bits == 0) return "0";
  static const char* const names[] = {"INEX", "UFLO", "OFLO", "DIV0", "INVAL"};
  buf[0] = 0;
  for (unsigned i = 0; i < 5; ++i)
    if (bits & (1u << i)) {
      if (buf[0]) strcat(buf, "|");
      strcat(buf, names[i]);
    }
  return buf;
}

void show_mips_liblist(FILE* file, uint64_t offset, uint64_t count) {
  Data d = read_file_data(file, offset, 20, count, "liblist");
  if (!d) return;
  printf("\nSection '.liblist' contains %" PRIu64 " entries:\n", count);
  printf("     Library              Time Stamp          Checksum   Version Flags\n");
  for (uint64_t i = 0; i < count; ++i) {
    // Each entry is five 4-byte values, 20 bytes in all, which is also the element size passed to
    // the read above.
    const uint8_t* e = d.get() + 20 * i;
    uint32_t name = read_target_value(e, 4), stamp = read_target_value(e + 4, 4);
    uint32_t checksum = read_target_value(e + 8, 4), version = read_target_value(e + 12, 4);
    uint32_t flags = read_target_value(e + 16, 4);
    printf("%3" PRIu64 ": ", i);
    // The name is an offset into the dynamic strings. One outside them is printed as a number
    // instead of being followed.
    if (dynamic_strings.has(name))
      print_fixed_width_symbol(20, dynamic_strings.at(name));
    else
      printf("<corrupt: %9" PRId64 ">", static_cast<int64_t>(name));
    printf(" %s %#10x %-7d", utc_time_text(stamp), checksum, static_cast<int>(version));
    if (flags == 0) {
      printf(" NONE");
    } else {
      static const char* const names[] = {"EXACT_MATCH", "IGNORE_INT_VER", "REQUIRE_MINOR",
                                          "EXPORTS",     "DELAY_LOAD",     "DELTA"};
      for (unsigned b = 0; b < 6; ++b)
        if (flags & (1u << b)) printf(" %s", names[b]);
      // Bits beyond the six names are shown together in hexadecimal: flags 0x41 print "
      // EXACT_MATCH 0x40".
      if (flags & ~0x3fu) printf(" %#x", flags & ~0x3fu);
    }
    printf("\n");
  }
}

// Takes the position from the dynamic section but the length from the first options section in the
// section table, and so shows nothing when there is no such section. Options are gathered first
// and printed in a second pass, because the heading states their number.
void show_mips_options(FILE* file, uint64_t offset) {
  const section_record* sect = nullptr;
  for (const section_record& s : section_table)
    if (s.sh_type == SHT_MIPS_OPTIONS) {
      sect = &s;
      break;
    }
  if (!sect) return;
  Data d = read_file_data(file, offset, 1, sect->sh_size, "options");
  if (!d) return;
  // `at` is the offset of the option in the data read, which lets the second pass return to its
  // body.
  struct option_record { unsigned kind, size, section; uint32_t info; uint64_t at; };
  std::vector<option_record> options;
  // The test leaves room for the 8-byte header read below. `size` covers header and body, so it
  // leads to the next option; one that runs past the end is still recorded.
  for (uint64_t at = 0; at + 8 <= d.size();) {
    const uint8_t* p = d.get() + at;
    option_record o{p[0], p[1], static_cast<unsigned>(read_target_value(p + 2, 2)),
                    static_cast<uint32_t>(read_target_value(p + 4, 4)), at};
    options.push_back(o);
    // An option of size 0 would never move on: it ends the list.
    if (o.size == 0) break;
    at += o.size;
  }
  printf("\nSection '%s' contains %d entries:\n", section_name_text(sect),
         static_cast<int>(options.size()));
  for (const option_record& o : options) {
    const uint8_t* body = d.get() + o.at;
    // A last option that claims more than the data holds is cut to what is there, which bounds the
    // dump of its body below.
    uint64_t size = std::min<uint64_t>(o.size, d.size() - o.at);
    switch (o.kind) {
      case 0: printf(" NULL       %d %" PRIx32, o.section, o.info); break;
      case 1: {
        printf(" REGINFO    ");
        const bool wide = elf_header.e_machine == EM_MIPS_RS3_LE;
        const uint64_t need = wide ? 8 + 40 : 8 + 24;
        if (size < need) {
          printf("<truncated>\n");
          continue;
        }
        const uint8_t* r = body + 8;
        uint32_t gpr = read_target_value(r, 4);
        // In the wide form the four CPR values start 8 bytes into the body and the GP value has 8
        // bytes; otherwise they start at 4 and GP has 4 bytes. GP follows the 16 bytes of CPR
        // values in both.
        const uint8_t* cpr = r + (wide ? 8 : 4);
        if (wide)
          printf("GPR %08" PRIx32 "  GP 0x%016" PRIx64 "\n", gpr, read_target_value(cpr + 16, 8));
        else
          printf("GPR %08" PRIx32 "  GP 0x%" PRIx64 "\n", gpr, read_target_value(cpr + 16, 4));
        printf("            CPR0 %08" PRIx64 "  CPR1 %08" PRIx64 "  CPR2 %08" PRIx64
               "  CPR3 %08" PRIx64 "\n",
               read_target_value(cpr, 4), read_target_value(cpr + 4, 4),
               read_target_value(cpr + 8, 4), read_target_value(cpr + 12, 4));
        // Both lines are already ended, so the dump of the body and the line end after the switch
        // are skipped.
        continue;
      }
      case 2:
        // The low five bits hold the minimum and bits 8 to 12 the maximum. Info 0x10104 prints
        // fpe_min(OFLO), fpe_max(INEX) and PAGE0. The two texts need separate printf calls because
        // fpe_text reuses its buffer.
        printf(" EXCEPTIONS fpe_min(%s)", fpe_text(o.info & 0x1f));
        printf(" fpe_max(%s)", fpe_text((o.info >> 8) & 0x1f));
        if (o.info & 0x10000) printf(" PAGE0");
        if (o.info & 0x20000) printf(" SMM");
        if (o.info & 0x40000) printf(" FPDBUG");
        if (o.info & 0x80000) printf(" DISMISS");
        break;
      case 3:
        printf(" PAD       ");
        if (o.info & 1) printf(" PREFIX");
        if (o.info & 2) printf(" POSTFIX");
        if (o.info & 4) printf(" SYMBOL");
        break;
      case 4:
        printf(" HWPATCH   ");
        if (o.info & 1) printf(" R4KEOP");
        if (o.info & 2) printf(" R8KPFETCH");
        if (o.info & 4) printf(" R5KEOP");
        if (o.info & 8) printf(" R5KCVTL");
        break;
      case 5: printf(" FILL       "); break;
      case 6: printf(" TAGS       "); break;
      case 7:
      case 8:
        printf(o.kind == 7 ? " HWAND     " : " HWOR      ");
        if (o.info & 1) printf(" R4KEOP_CHECKED");
        if (o.info & 2) printf(" R4KEOP_CLEAN");
        break;
      case 9:
      case 10:
        // Both formats take the same two halves of the info, low 16 bits first: 0x00020010 prints
        // 0x0010 and then 0x0002.
        printf(o.kind == 9 ? " GP_GROUP  %#06" PRIx32 "  self-contained %#06" PRIx32
                           : " IDENT     %#06" PRIx32 "  self-contained %#06" PRIx32,
               o.info & 0xffff, o.info >> 16);
        break;
      default: printf(" %3d ???     %d %" PRIx32, o.kind, o.section, o.info); break;
    }
    // Starts behind the 8-byte header, so an option without a body adds nothing. Bytes that aren't
    // printable ASCII come out in octal, a line end as \012.
    for (uint64_t k = 8; k < size; ++k) {
      uint8_t c = body[k];
      if (c >= 32 && c < 127)
        putchar(c);
      else
        printf("\\%03o", c);
    }
    printf("\n");
  }
}

// Each entry is an index into the dynamic symbols, 4 or 8 bytes wide depending on the file's
// class. Without those symbols the list can't be shown, and the false result travels up to the
// caller of process_arch_specific.
bool show_mips_conflicts(FILE* file, uint64_t offset, uint64_t count) {
  if (!have_dynamic_symbols) {
    error("conflict list found without a dynamic symbol table\n");
    return false;
  }
  const unsigned w = file_is_32bit ? 4 : 8;
  Data d = read_file_data(file, offset, w, count, "conflict");
  if (!d) return false;
  printf("\nSection '.conflict' contains %" PRIu64 " entries:\n", count);
  printf("  Num:    Index       Value  Name\n");
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t index = read_target_value(d.get() + w * i, w);
    printf("%5" PRIu64 ": %8" PRIu64 "  ", i, index);
    // The index comes from the file, so it is checked before the symbol is fetched; a bad one
    // costs only its own row.
    if (index >= dynamic_symbols.size()) {
      printf("<no symbol>\n");
      continue;
    }
    const symbol_record& sym = dynamic_symbols[index];
    print_address_value(sym.st_value, hex_0x_padded);
    printf(" ");
    if (dynamic_strings.has(sym.st_name))
      print_fixed_width_symbol(25, dynamic_strings.at(sym.st_name));
    else
      printf("<corrupt: %14" PRId64 ">", static_cast<int64_t>(sym.st_name));
    printf("\n");
  }
  return true;
}

// Gathers positions and counts from the dynamic entries first and shows the tables afterwards, so
// their order on screen doesn't depend on the order of the entries. A file without dynamic entries
// counts as a success.
bool process_mips_specific(FILE* file) {
  if (dynamic_entries.empty()) return true;
  uint64_t liblist_offset = 0, liblist_count = 0, conflict_offset = 0, conflict_count = 0,
           options_offset = 0;
  for (const dynamic_entry& e : dynamic_entries) {
    // DT_NULL ends the dynamic entries, and whatever follows it is ignored.
    if (e.d_tag == DT_NULL) break;
    if (e.d_tag >> 32) continue;
    switch (e.d_tag) {
      case 0x70000010: liblist_count = e.d_val; break;
      case 0x70000009: liblist_offset = vaddr_to_file_offset(file, e.d_val, liblist_count * 20); break;
      case 0x7000000b: conflict_count = e.d_val; break;
      case 0x70000008: conflict_offset = vaddr_to_file_offset(file, e.d_val, conflict_count * 4); break;
      case 0x70000029: options_offset = vaddr_to_file_offset(file, e.d_val, 0); break;
    }
  }
  // An offset or count still at 0 means there is nothing to show. The library list also needs the
  // dynamic display to be asked for, which the other two tables don't.
  if (liblist_offset && liblist_count && want_dynamic)
    show_mips_liblist(file, liblist_offset, liblist_count);
  if (options_offset) show_mips_options(file, options_offset);
  if (conflict_offset && conflict_count) return show_mips_conflicts(file, conflict_offset, conflict_count);
  return true;
}

}  // namespace

// Returns true when the display is off or the machine has nothing to show here; only the MIPS
// conflict list can turn the result false. PowerPC and MIPS pass no public name, so in their
// sections just the "rez" subsections are decoded.
bool process_arch_specific(FILE* file) {
  if (!want_arch) return true;
  switch (elf_header.e_machine) {
    case EM_ARM:
      process_attribute_sections(file, SHT_ARM_ATTRIBUTES, "aeabi", display_arm_attribute, nullptr);
      break;
    case EM_PPC:
      process_attribute_sections(file, SHT_REZ_ATTRIBUTES, nullptr, nullptr, display_power_attribute);
      break;
    case EM_MIPS:
    case EM_MIPS_RS3_LE:
      process_attribute_sections(file, SHT_REZ_ATTRIBUTES, nullptr, nullptr, display_mips_attribute);
      return process_mips_specific(file);
  }
  return true;
}

}  // namespace skarv
