// The dynamic section: its entries and the tag values later displays use, the dynamic
// symbols and strings found through DT_SYMTAB / DT_STRTAB when no section supplied them,
// the symbol information table and the -d listing; also the SHT_REZ_LIBLIST display.
#include <cinttypes>
#include <cstring>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

// The decoded entries of the current object, up to and including the first DT_NULL.
// process_syminfo_section indexes them by si_boundto, so they must stay in file order.
std::vector<dynamic_entry> dynamic_entries;
// Value of DT_REZ_HASH, or zero when no such entry was seen. process_dynamic_section resets it
// before decoding, so that the address of an earlier object cannot linger.
uint64_t rez_hash_address;

namespace {

// One decoded symbol information entry. si_boundto is either one of the markers 0xfffe and 0xffff
// or an index into dynamic_entries; si_flags is a bit set that process_syminfo_section prints by
// name.
struct syminfo_entry {
  uint16_t si_boundto, si_flags;
};
// Element i describes dynamic symbol i. process_dynamic_section fills this only while it is empty,
// so free_dynamic_info has to run between objects or the old entries would be kept.
std::vector<syminfo_entry> dynamic_syminfo;
uint64_t dynamic_syminfo_offset;

// Indexed directly by tag value, so position matters: element 5 is STRTAB. The nullptr holds the
// place of tag 31, which has no name here, and keeps PREINIT_ARRAY at 32.
const char* const generic_tag_names[] = {
    "NULL", "NEEDED", "PLTRELSZ", "PLTGOT", "HASH", "STRTAB", "SYMTAB", "RELA", "RELASZ",
    "RELAENT", "STRSZ", "SYMENT", "INIT", "FINI", "SONAME", "RPATH", "SYMBOLIC", "REL",
    "RELSZ", "RELENT", "PLTREL", "DEBUG", "TEXTREL", "JMPREL", "BIND_NOW", "INIT_ARRAY",
    "FINI_ARRAY", "INIT_ARRAYSZ", "FINI_ARRAYSZ", "RUNPATH", "FLAGS", nullptr, "PREINIT_ARRAY",
    "PREINIT_ARRAYSZ"};

const char* mips_dynamic_tag_name(uint64_t tag) {
  static const char* const names[] = {
      nullptr, "MIPS_RLD_VERSION", "MIPS_TIME_STAMP", "MIPS_ICHECKSUM", "MIPS_IVERSION",
      "MIPS_FLAGS", "MIPS_BASE_ADDRESS", "MIPS_MSYM", "MIPS_CONFLICT", "MIPS_LIBLIST",
      "MIPS_LOCAL_GOTNO", "MIPS_CONFLICTNO", nullptr, nullptr, nullptr, nullptr,
      "MIPS_LIBLISTNO", "MIPS_SYMTABNO", "MIPS_UNREFEXTNO", "MIPS_GOTSYM", "MIPS_HIPAGENO",
      nullptr, "MIPS_RLD_MAP", "MIPS_DELTA_CLASS", "MIPS_DELTA_CLASS_NO",
      "MIPS_DELTA_INSTANCE", "MIPS_DELTA_INSTANCE_NO", "MIPS_DELTA_RELOC",
      "MIPS_DELTA_RELOC_NO", "MIPS_DELTA_SYM", "MIPS_DELTA_SYM_NO", "MIPS_DELTA_CLASSSYM",
      "MIPS_DELTA_CLASSSYM_NO", "MIPS_CXX_FLAGS", "MIPS_PIXIE_INIT", "MIPS_SYMBOL_LIB",
      "MIPS_LOCALPAGE_GOTIDX", "MIPS_LOCAL_GOTIDX", "MIPS_HIDDEN_GOTIDX",
      "MIPS_PROTECTED_GOTIDX", "MIPS_OPTIONS", "MIPS_INTERFACE", "MIPS_DYNSTR_ALIGN",
      "MIPS_INTERFACE_SIZE", "MIPS_RLD_TEXT_RESOLVE_ADDR", "MIPS_PERF_SUFFIX",
      "MIPS_COMPACT_SIZE", "MIPS_GP_VALUE", "MIPS_AUX_DYNAMIC"};
  // For a tag below the base the unsigned subtraction wraps to a huge number, so one comparison
  // rejects tags on both sides of the table. Tag 0x70000006 gives index 6, MIPS_BASE_ADDRESS. A
  // nullptr gap gives the caller the same answer as a tag outside the table.
  uint64_t i = tag - 0x70000000;
  return i < std::size(names) ? names[i] : nullptr;
}

// The same number means different things on different processors, so the machine is chosen first:
// 0x70000000 is PPC_GOT on EM_PPC but PPC64_GLINK on EM_PPC64. A nullptr result makes
// dynamic_tag_name fall back to its numeric text.
const char* processor_dynamic_tag_name(uint64_t tag) {
  switch (elf_header.e_machine) {
    case EM_MIPS:
    case EM_MIPS_RS3_LE: return mips_dynamic_tag_name(tag);
    case EM_PPC: return tag == 0x70000000 ? "PPC_GOT" : nullptr;
    case EM_PPC64:
      if (tag == 0x70000000) return "PPC64_GLINK";
      if (tag == 0x70000001) return "PPC64_OPD";
      if (tag == 0x70000002) return "PPC64_OPDSZ";
      return nullptr;
    case EM_SPARCV9: return tag == 0x70000001 ? "SPARC_REGISTER" : nullptr;
    case EM_IA_64: return tag == 0x70000000 ? "IA_64_PLT_RESERVE" : nullptr;
    case EM_SCORE: {
      static const char* const names[] = {"SCORE_BASE_ADDRESS", "SCORE_LOCAL_GOTNO",
                                          "SCORE_SYMTABNO",     "SCORE_GOTSYM",
                                          "SCORE_UNREFEXTNO",   "SCORE_HIPAGENO"};
      // This table starts at 0x70000001, hence the shifted index: 0x70000003 picks element 2,
      // SCORE_SYMTABNO.
      if (tag >= 0x70000001 && tag <= 0x70000006) return names[tag - 0x70000001];
      return nullptr;
    }
    case EM_ALPHA: return tag == 0x70000000 ? "ALPHA_PLTRO" : nullptr;
  }
  return nullptr;
}

const char* parisc_os_tag_name(uint64_t tag) {
  static const char* const names[] = {
      "HP_LOAD_MAP", "HP_DLD_FLAGS", "HP_DLD_HOOK", "HP_UX10_INIT", "HP_UX10_INITSZ",
      "HP_PREINIT", "HP_PREINITSZ", "HP_NEEDED", "HP_TIME_STAMP", "HP_CHECKSUM",
      "HP_GST_SIZE", "HP_GST_VERSION", "HP_GST_HASHVAL", "HP_GST_EPLTREL",
      "HP_GST_EPLTRELSZ", "HP_FILTERED", "HP_FILTER_TLS", "HP_COMPAT_FILTERED",
      "HP_LAZYLOAD", "HP_BIND_NOW_COUNT", "PLT", "PLT_SIZE", "DLT", "DLT_SIZE"};
  // Tags below 0x60000000 wrap and miss the table, as in the MIPS lookup. Tag 0x60000014 gives
  // index 20, PLT.
  uint64_t i = tag - 0x60000000;
  return i < std::size(names) ? names[i] : nullptr;
}

bool is_string(uint64_t value) { return dynamic_strings.has(value); }

// Loads the dynamic symbols through DT_SYMTAB: they run from there to the object's end.
void load_symbols_from_tag(FILE* file, uint64_t value) {
  uint64_t offset = vaddr_to_file_offset(file, value, 0);
  // The symbol count is not known here, so the rest of the file serves as an upper bound, and the
  // array can run past the real symbols into other data. An offset at or past the end gives 0
  // instead of an unsigned wrap. In a 64-bit file of 1000 bytes, offset 520 leaves 480 bytes,
  // hence 20 symbols of 24 bytes.
  uint64_t length = offset < current_file_size ? current_file_size - offset : 0;
  const unsigned entsize = file_is_32bit ? 16 : 24;
  uint64_t count = length / entsize;
  if (count == 0) {
    error("Unable to determine the number of symbols to load\n");
    return;
  }
  // A made-up section header lets read_symbols do the work although no section describes the
  // table. Its size is a whole number of entries, so odd bytes at the end of the file are left
  // out.
  section_record s{};
  s.sh_type = SHT_DYNSYM;
  s.sh_offset = offset;
  s.sh_size = count * entsize;
  s.sh_entsize = entsize;
  if (read_symbols(file, s, dynamic_symbols)) {
    have_dynamic_symbols = true;
    dynamic_symbol_count = dynamic_symbols.size();
  }
}

bool load_strings_from_tag(FILE* file, uint64_t value) {
  uint64_t offset = vaddr_to_file_offset(file, value, 0);
  uint64_t length = offset < current_file_size ? current_file_size - offset : 0;
  // Returning false makes process_dynamic_section go on to the next DT_STRTAB entry, if there is
  // one.
  if (length == 0) {
    error("Unable to determine the length of the dynamic string table\n");
    return false;
  }
  dynamic_strings.data = read_file_data(file, offset, 1, length, "dynamic string table");
  dynamic_strings.size = dynamic_strings.data ? length : 0;
  return true;
}

// Names the low count bits and prints whatever is left as one hex number, so that unnamed bits
// stay visible. With the two DT_FEATURE names, value 5 prints PARINIT and then 4. No newline is
// written, as the caller adds it. count must be below 64 for the shift to be defined.
void print_flags_list(uint64_t value, const char* const* names, unsigned count) {
  printf("Flags:");
  if (value == 0) {
    printf(" None");
    return;
  }
  for (unsigned i = 0; i < count; ++i)
    if (value & (uint64_t{1} << i)) printf(" %s", names[i]);
  uint64_t rest = value & ~((uint64_t{1} << count) - 1);
  if (rest) printf(" %" PRIx64, rest);
}

void print_mips_dynamic(const dynamic_entry& e) {
  switch (e.d_tag) {
    case 0x70000001: case 0x7000000a: case 0x7000000b: case 0x70000010: case 0x70000011:
    case 0x70000012: case 0x70000014: case 0x70000018: case 0x7000001a: case 0x7000001c:
    case 0x7000001e: case 0x70000021: case 0x7000002f:
      printf("%" PRId64 "\n", e.d_val);
      return;
    case 0x70000002: printf("Time Stamp: %s\n", utc_time_text(e.d_val)); return;
    case 0x70000004:
      if (is_string(e.d_val))
        printf("Interface Version: %s\n", dynamic_strings.at(e.d_val));
      else
        printf("<corrupt: %" PRId64 ">\n", e.d_val);
      return;
    case 0x70000005: {
      static const char* const names[] = {
          "QUICKSTART", "NOTPOT", "NO_LIBRARY_REPLACEMENT", "NO_MOVE", "SGI_ONLY",
          "GUARANTEE_INIT", "DELTA_C_PLUS_PLUS", "GUARANTEE_START_INIT", "PIXIE",
          "DEFAULT_DELAY_LOAD", "REQUICKSTART", "REQUICKSTARTED", "CORD", "NO_UNRES_UNDEF",
          "RLD_ORDER_SAFE"};
      if (e.d_val == 0) {
        printf("NONE\n");
        return;
      }
      bool first = true;
      // Value 6 has bits 1 and 2 set and prints NOTPOT NO_LIBRARY_REPLACEMENT; the first flag
      // keeps a separator from leading the line.
      for (unsigned i = 0; i < 15; ++i)
        if (e.d_val & (1u << i)) {
          printf("%s%s", first ? "" : " ", names[i]);
          first = false;
        }
      printf("\n");
      return;
    }
  }
  printf("%#" PRIx64 "\n", e.d_val);
}

void print_parisc_dynamic(const dynamic_entry& e) {
  // Tag 0x60000001, which parisc_os_tag_name calls HP_DLD_FLAGS, holds a bit set. Other tags that
  // get here are printed as one hex value.
  if (e.d_tag != 0x60000001) {
    print_address_value(e.d_val, hex_0x);
    printf("\n");
    return;
  }
  static const char* const names[] = {
      "HP_DEBUG_PRIVATE", "HP_DEBUG_CALLBACK", "HP_DEBUG_CALLBACK_BOR", "HP_NO_ENVVAR",
      "HP_BIND_NOW", "HP_BIND_NONFATAL", "HP_BIND_VERBOSE", "HP_BIND_RESTRICTED",
      "HP_BIND_SYMBOLIC", "HP_RPATH_FIRST", "HP_BIND_DEPTH_FIRST", "HP_GST",
      "HP_SHLIB_FIXED", "HP_MERGE_SHLIB_SEG", "HP_NODELETE", "HP_GROUP",
      "HP_PROTECT_LINKAGE_TABLE"};
  uint64_t v = e.d_val;
  bool first = true;
  for (unsigned i = 0; i < std::size(names); ++i)
    if (v & (1u << i)) {
      printf("%s%s", first ? "" : " ", names[i]);
      first = false;
      // Named bits are cleared so that v ends up holding just the unnamed ones. For 0x20010 the
      // loop prints HP_BIND_NOW and leaves 0x20000, which is printed after it. A value of zero is
      // printed as a number too, so that the line is not left blank.
      v &= ~uint64_t{1u << i};
    }
  if (v || e.d_val == 0) {
    if (!first) printf(" ");
    print_address_value(v, hex_plain);
  }
  printf("\n");
}

// Prints the value and ends the line. Generic tags are handled first and return; what that switch
// leaves goes on to the processor part. The order matters for DT_AUXILIARY and DT_FILTER, which
// lie above 0x70000000 and would otherwise be taken for MIPS tags on that machine.
void print_entry_value(const dynamic_entry& e) {
  const uint64_t v = e.d_val;
  switch (e.d_tag) {
    case DT_FLAGS: {
      bool first = true;
      uint64_t f = v;
      while (f) {
        // Isolates the lowest set bit, so the loop runs once per set bit, from low to high: 9
        // gives ORIGIN, then BIND_NOW. A bit without a name prints its own "unknown", and a value
        // of zero prints just the newline.
        uint64_t bit = f & -f;
        f &= ~bit;
        const char* name = bit == 1 ? "ORIGIN" : bit == 2 ? "SYMBOLIC" : bit == 4 ? "TEXTREL"
                           : bit == 8 ? "BIND_NOW" : bit == 0x10 ? "STATIC_TLS" : "unknown";
        printf("%s%s", first ? "" : " ", name);
        first = false;
      }
      printf("\n");
      return;
    }
    case DT_AUXILIARY: case DT_FILTER: case DT_CONFIG: case DT_DEPAUDIT: case DT_AUDIT: {
      const char* what = e.d_tag == DT_AUXILIARY ? "Auxiliary library"
                         : e.d_tag == DT_FILTER  ? "Filter library"
                         : e.d_tag == DT_CONFIG  ? "Configuration file"
                         : e.d_tag == DT_DEPAUDIT ? "Dependency audit library"
                                                  : "Audit library";
      printf("%s", what);
      if (is_string(v)) {
        printf(": [%s]\n", dynamic_strings.at(v));
      } else {
        printf(": ");
        print_address_value(v, hex_0x);
        printf("\n");
      }
      return;
    }
    case DT_FEATURE: {
      static const char* const n[] = {"PARINIT", "CONFEXP"};
      print_flags_list(v, n, 2);
      printf("\n");
      return;
    }
    case DT_POSFLAG_1: {
      static const char* const n[] = {"LAZYLOAD", "GROUPPERM"};
      print_flags_list(v, n, 2);
      printf("\n");
      return;
    }
    case DT_FLAGS_1: {
      static const char* const n[] = {"NOW",    "GLOBAL",   "GROUP",     "NODELETE", "LOADFLTR",
                                      "INITFIRST", "NOOPEN", "ORIGIN",   "DIRECT",   "TRANS",
                                      "INTERPOSE", "NODEFLIB", "NODUMP", "CONLFAT"};
      print_flags_list(v, n, 14);
      printf("\n");
      return;
    }
    // The value of this entry is itself a tag, 7 for RELA or 17 for REL, so the tag lookup can
    // name it.
    case DT_PLTREL: printf("%s\n", dynamic_tag_name(v)); return;
    case DT_NULL: case DT_NEEDED: case DT_PLTGOT: case DT_HASH: case DT_STRTAB:
    case DT_SYMTAB: case DT_RELA: case DT_INIT: case DT_FINI: case DT_SONAME: case DT_RPATH:
    case DT_SYMBOLIC: case DT_REL: case DT_DEBUG: case DT_TEXTREL: case DT_JMPREL:
    case DT_RUNPATH:
      // The tag test is needed beside is_string because an address or small number under one of
      // the other tags could pass as a string offset by chance. A string tag whose offset does not
      // fit is shown in hex instead.
      if (is_string(v) && (e.d_tag == DT_SONAME || e.d_tag == DT_NEEDED ||
                           e.d_tag == DT_RPATH || e.d_tag == DT_RUNPATH)) {
        const char* s = dynamic_strings.at(v);
        switch (e.d_tag) {
          case DT_SONAME: printf("Library soname: [%s]", s); break;
          case DT_NEEDED:
            printf("Shared library: [%s]", s);
            if (strcmp(s, program_interpreter) == 0) printf(" program interpreter");
            break;
          case DT_RPATH: printf("Library rpath: [%s]", s); break;
          case DT_RUNPATH: printf("Library runpath: [%s]", s); break;
        }
      } else {
        print_address_value(v, hex_0x);
      }
      printf("\n");
      return;
    case DT_PLTRELSZ: case DT_RELASZ: case DT_RELAENT: case DT_STRSZ: case DT_SYMENT:
    case DT_RELSZ: case DT_RELENT: case DT_INIT_ARRAYSZ: case DT_FINI_ARRAYSZ:
    case DT_REZ_CONFLICTSZ: case DT_REZ_LIBLISTSZ: case DT_PLTPADSZ: case DT_MOVEENT:
    case DT_MOVESZ:
      print_address_value(v, unsigned_decimal);
      printf(" (bytes)\n");
      return;
    // The presence of this tag is the whole message, so its value is not printed.
    case DT_BIND_NOW: printf("\n"); return;
    case DT_USED:
      // An empty name, or a value that is no string offset, drops through to the plain hex form.
      if (is_string(v) && *dynamic_strings.at(v)) {
        printf("Not needed object: [%s]\n", dynamic_strings.at(v));
        return;
      }
      [[fallthrough]];
    case DT_INIT_ARRAY: case DT_FINI_ARRAY: case DT_SYMINSZ: case DT_SYMINENT:
    case DT_SYMINFO: case DT_REZ_HASH:
      print_address_value(v, hex_0x);
      printf("\n");
      return;
    case DT_REZ_PRELINKED: printf("%s\n", utc_time_text(v)); return;
    case DT_VERDEFNUM: case DT_VERNEEDNUM: case DT_RELACOUNT: case DT_RELCOUNT:
      print_address_value(v, unsigned_decimal);
      printf("\n");
      return;
  }
  switch (elf_header.e_machine) {
    case EM_MIPS:
    case EM_MIPS_RS3_LE:
      if (e.d_tag > 0x70000000) {
        print_mips_dynamic(e);
        return;
      }
      break;
    case EM_PARISC: print_parisc_dynamic(e); return;
    case EM_IA_64:
      // Shows the value and the address 24 bytes after it, so 0x4000 is followed by 0x4018.
      if (e.d_tag == 0x70000000) {
        print_address_value(v, hex_0x);
        printf(" -- ");
        print_address_value(v + 24, hex_0x);
        printf("\n");
        return;
      }
      break;
  }
  if (elf_header.e_machine == EM_MIPS || elf_header.e_machine == EM_MIPS_RS3_LE) {
    printf("%#" PRIx64 "\n", v);
    return;
  }
  print_address_value(v, hex_0x);
  printf("\n");
}

// Keeps the values that other displays look up later. dynamic_tag_values is indexed by the tag
// itself, and the cases listed reach up to 23, DT_JMPREL, so it needs at least 24 elements. If a
// tag occurs twice, the later value wins.
void record_value(const dynamic_entry& e) {
  switch (e.d_tag) {
    case DT_NULL: case DT_NEEDED: case DT_PLTGOT: case DT_HASH: case DT_STRTAB:
    case DT_SYMTAB: case DT_RELA: case DT_INIT: case DT_FINI: case DT_SONAME: case DT_RPATH:
    case DT_SYMBOLIC: case DT_REL: case DT_DEBUG: case DT_TEXTREL: case DT_JMPREL:
    case DT_PLTRELSZ: case DT_RELASZ: case DT_RELAENT: case DT_STRSZ: case DT_SYMENT:
    case DT_RELSZ: case DT_RELENT: case DT_PLTREL:
      dynamic_tag_values[e.d_tag] = e.d_val;
      return;
    case DT_REZ_HASH: rez_hash_address = e.d_val; return;
  }
  // These sixteen tags are stored counting down from the top: DT_VERNEEDNUM goes to element 0,
  // DT_VERNEED to 1 and DT_VERSYM to 15. Readers of the array must use the same mirrored index.
  if (e.d_tag >= 0x6ffffff0 && e.d_tag <= 0x6fffffff)
    version_tag_values[0x6fffffff - e.d_tag] = e.d_val;
}

}  // namespace

const char* dynamic_tag_name(uint64_t tag) {
  // Shared by the calls that format a number, so such a result is valid only until the next one.
  // Use or copy it before asking for another tag.
  static char buf[64];
  // A tag whose slot is nullptr goes on to the tests below; 31 ends up as "<unknown>: 1f".
  if (tag < std::size(generic_tag_names) && generic_tag_names[tag]) return generic_tag_names[tag];
  // Exact values are tried before the ranges below, because DT_AUXILIARY, DT_USED and DT_FILTER
  // also lie in the processor range and would otherwise lose their names.
  switch (tag) {
    case DT_REZ_PRELINKED: return "REZ_PRELINKED";
    case DT_REZ_CONFLICTSZ: return "REZ_CONFLICTSZ";
    case DT_REZ_LIBLISTSZ: return "REZ_LIBLISTSZ";
    case DT_CHECKSUM: return "CHECKSUM";
    case DT_PLTPADSZ: return "PLTPADSZ";
    case DT_MOVEENT: return "MOVEENT";
    case DT_MOVESZ: return "MOVESZ";
    case DT_FEATURE: return "FEATURE";
    case DT_POSFLAG_1: return "POSFLAG_1";
    case DT_SYMINSZ: return "SYMINSZ";
    case DT_SYMINENT: return "SYMINENT";
    case DT_ADDRRNGLO: return "ADDRRNGLO";
    case DT_REZ_HASH: return "REZ_HASH";
    case DT_TLSDESC_PLT: return "TLSDESC_PLT";
    case DT_TLSDESC_GOT: return "TLSDESC_GOT";
    case DT_REZ_CONFLICT: return "REZ_CONFLICT";
    case DT_REZ_LIBLIST: return "REZ_LIBLIST";
    case DT_CONFIG: return "CONFIG";
    case DT_DEPAUDIT: return "DEPAUDIT";
    case DT_AUDIT: return "AUDIT";
    case DT_PLTPAD: return "PLTPAD";
    case DT_MOVETAB: return "MOVETAB";
    case DT_SYMINFO: return "SYMINFO";
    case DT_VERSYM: return "VERSYM";
    case DT_RELACOUNT: return "RELACOUNT";
    case DT_RELCOUNT: return "RELCOUNT";
    case DT_FLAGS_1: return "FLAGS_1";
    case DT_VERDEF: return "VERDEF";
    case DT_VERDEFNUM: return "VERDEFNUM";
    case DT_VERNEED: return "VERNEED";
    case DT_VERNEEDNUM: return "VERNEEDNUM";
    case DT_AUXILIARY: return "AUXILIARY";
    case DT_USED: return "USED";
    case DT_FILTER: return "FILTER";
  }
  if (tag >= 0x70000000 && tag <= 0x7fffffff) {
    if (const char* name = processor_dynamic_tag_name(tag)) return name;
    snprintf(buf, sizeof buf, "Processor Specific: %" PRIx64, tag);
  } else if ((tag >= 0x6000000d && tag <= 0x6ffff000) ||
             (elf_header.e_machine == EM_PARISC && tag >= 0x60000000 && tag <= 0x6fffffff)) {
    // On EM_PARISC the whole range from 0x60000000 to 0x6fffffff arrives here and the name table
    // is tried first. On other machines the range begins at 0x6000000d and the number alone is
    // shown.
    const char* name = elf_header.e_machine == EM_PARISC ? parisc_os_tag_name(tag) : nullptr;
    if (name) return name;
    snprintf(buf, sizeof buf, "Operating System specific: %" PRIx64, tag);
  } else {
    snprintf(buf, sizeof buf, "<unknown>: %" PRIx64, tag);
  }
  return buf;
}

// Emptying dynamic_syminfo is what allows process_dynamic_section to load the entries of another
// object. The dynamic symbols, the dynamic strings and the recorded tag values are not touched
// here.
void free_dynamic_info() {
  dynamic_entries.clear();
  dynamic_syminfo.clear();
  dynamic_syminfo_offset = 0;
  rez_hash_address = 0;
}

// Decodes the entries, uses them to find symbols, strings and symbol information, and then records
// and lists them. The strings must come before the listing, which prints names out of them. An
// object without a dynamic section counts as success; false means that the section or its symbol
// information could not be read.
bool process_dynamic_section(FILE* file) {
  dynamic_entries.clear();
  rez_hash_address = 0;
  if (dynamic_size == 0) {
    if (want_dynamic) printf("\nThere is no dynamic section in this file.\n");
    return true;
  }
  Data raw = read_file_data(file, dynamic_offset, 1, dynamic_size, "dynamic section");
  if (!raw) return false;
  const unsigned w = file_is_32bit ? 4 : 8;
  // An entry is a tag and a value of w bytes each, and only whole entries count: in a 64-bit file,
  // 100 bytes hold six entries of 16 bytes and the last four bytes are ignored.
  uint64_t fit = raw.size() / (2 * w);
  uint64_t count = 0;
  while (count < fit) {
    uint64_t tag = read_target_value(raw.get() + count * 2 * w, w);
    // Counted before the test, so that the closing DT_NULL is kept and listed. If there is none,
    // the scan ends at fit.
    ++count;
    if (tag == DT_NULL) break;
  }
  dynamic_entries.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    dynamic_entries[i].d_tag = read_target_value(raw.get() + i * 2 * w, w);
    dynamic_entries[i].d_val = read_target_value(raw.get() + i * 2 * w + w, w);
  }

  // Symbols that are already loaded are kept, since load_symbols_from_tag can only estimate how
  // many there are. If one DT_SYMTAB entry yields nothing, the next is tried.
  if (!have_dynamic_symbols) {
    for (const dynamic_entry& e : dynamic_entries) {
      if (e.d_tag != DT_SYMTAB) continue;
      dynamic_tag_values[DT_SYMTAB] = e.d_val;
      load_symbols_from_tag(file, e.d_val);
      if (have_dynamic_symbols) break;
    }
  }
  if (!dynamic_strings.data) {
    for (const dynamic_entry& e : dynamic_entries) {
      if (e.d_tag != DT_STRTAB) continue;
      dynamic_tag_values[DT_STRTAB] = e.d_val;
      if (load_strings_from_tag(file, e.d_val)) break;
    }
  }
  if (dynamic_syminfo.empty()) {
    uint64_t syminsz = 0;
    bool bad_entsize = false;
    dynamic_syminfo_offset = 0;
    for (const dynamic_entry& e : dynamic_entries) {
      if (e.d_tag == DT_SYMINSZ) syminsz = e.d_val;
      if (e.d_tag == DT_SYMINFO)
        dynamic_syminfo_offset = vaddr_to_file_offset(file, e.d_val, syminsz);
      if (e.d_tag == DT_SYMINENT && e.d_val != 4) bad_entsize = true;
    }
    if (bad_entsize && dynamic_syminfo_offset && syminsz) {
      // Only 4-byte entries are defined; another size is not decoded at all.
      error("Symbol information entries of a size other than 4 are not supported\n");
    } else if (dynamic_syminfo_offset && syminsz) {
      Data si = read_file_data(file, dynamic_syminfo_offset, 1, syminsz, "symbol information");
      if (!si) return false;
      // Rounds down, so that up to three trailing bytes are left out and the loop stays within the
      // bytes read.
      dynamic_syminfo.resize(syminsz / 4);
      for (size_t i = 0; i < dynamic_syminfo.size(); ++i)
        dynamic_syminfo[i] = {static_cast<uint16_t>(read_target_value(si.get() + 4 * i, 2)),
                              static_cast<uint16_t>(read_target_value(si.get() + 4 * i + 2, 2))};
    }
  }

  if (want_dynamic) {
    if (dynamic_offset)
      printf("\nDynamic section at offset 0x%" PRIx64 " contains %u entries:\n", dynamic_offset,
             static_cast<unsigned>(count));
    printf("  Tag        Type                         Name/Value\n");
  }
  for (const dynamic_entry& e : dynamic_entries) {
    // Done even when no listing was asked for, because the recorded values serve other displays.
    record_value(e);
    if (!want_dynamic) continue;
    printf(" ");
    print_address_value(e.d_tag, hex_0x_padded);
    const char* name = dynamic_tag_name(e.d_tag);
    // Fills the type column: in a 64-bit file NEEDED has 6 letters and gets 13 blanks. The name
    // must be printed before print_entry_value runs, since that may call dynamic_tag_name again
    // and overwrite the buffer behind it.
    int pad = (file_is_32bit ? 27 : 19) - static_cast<int>(strlen(name));
    // A negative width left-justifies: the blanks then number its absolute value.
    printf(" (%s)%*s", name, pad, " ");
    print_entry_value(e);
  }
  return true;
}

// Relies on process_dynamic_section having run, which loads both the entries and the
// dynamic_entries they refer to. Having nothing to show is success; false means that the symbols
// or strings needed for the names are absent.
bool process_syminfo_section() {
  if (dynamic_syminfo.empty() || !want_dynamic) return true;
  if (!have_dynamic_symbols || !dynamic_strings.data) return false;
  if (dynamic_offset)
    printf("\nDynamic info segment at offset 0x%" PRIx64 " contains %d entries:\n",
           dynamic_syminfo_offset, static_cast<int>(dynamic_syminfo.size()));
  printf(" Num: Name                           BoundTo     Flags\n");
  for (size_t i = 0; i < dynamic_syminfo.size(); ++i) {
    printf("%4d: ", static_cast<int>(i));
    // The table may hold more entries than there are symbols, so the index is checked before
    // st_name is read.
    if (i >= dynamic_symbols.size())
      printf("%-30s", "<no symbol>");
    else if (dynamic_strings.has(dynamic_symbols[i].st_name))
      print_fixed_width_symbol(30, dynamic_strings.at(dynamic_symbols[i].st_name));
    else
      printf("<corrupt: %19" PRId64 ">", static_cast<int64_t>(dynamic_symbols[i].st_name));
    printf(" ");
    // Apart from the two markers, the value selects a dynamic entry whose own value is a string
    // offset: 3 prints the string at dynamic_entries[3].d_val. Zero, or an index or offset that
    // does not fit, is printed as a number.
    uint16_t b = dynamic_syminfo[i].si_boundto;
    if (b == 0xfffe) {
      printf("PARENT     ");
    } else if (b == 0xffff) {
      printf("SELF       ");
    } else if (b > 0 && b < dynamic_entries.size() &&
               dynamic_strings.has(dynamic_entries[b].d_val)) {
      print_fixed_width_symbol(10, dynamic_strings.at(dynamic_entries[b].d_val));
      printf(" ");
    } else {
      printf("%-10d ", b);
    }
    uint16_t f = dynamic_syminfo[i].si_flags;
    if (f & 1) printf(" DIRECT");
    if (f & 2) printf(" PASSTHRU");
    if (f & 4) printf(" COPY");
    if (f & 8) printf(" LAZYLOAD");
    printf("\n");
  }
  return true;
}

bool process_liblist_section(FILE* file) {
  // False here means that this display was not requested. Once it is, the result is true, even if
  // single sections had to be passed over.
  if (!want_arch) return false;
  if (!have_section_table) return true;
  for (const section_record& s : section_table) {
    if (s.sh_type != SHT_REZ_LIBLIST || !valid_section_number(s.sh_link)) continue;
    Data list = read_file_data(file, s.sh_offset, 1, s.sh_size, "liblist");
    if (!list) continue;
    const section_record* str = section_by_number(s.sh_link);
    StringTable strings;
    strings.data = read_file_data(file, str->sh_offset, 1, str->sh_size, "liblist string table");
    strings.size = strings.data ? str->sh_size : 0;
    // The loop below reads five 4-byte fields at fixed offsets, so a section with another entry
    // size is passed over.
    if (!strings.data || s.sh_entsize != 20) continue;
    uint64_t count = s.sh_size / 20;
    printf("\nLibrary list section '%s' contains %" PRIu64 " entries:\n", section_name_text(&s),
           count);
    printf("     Library              Time Stamp          Checksum   Version Flags\n");
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = list.get() + i * 20;
      uint32_t name = read_target_value(e, 4);
      uint32_t stamp = read_target_value(e + 4, 4);
      uint32_t checksum = read_target_value(e + 8, 4);
      uint32_t version = read_target_value(e + 12, 4);
      uint32_t flags = read_target_value(e + 16, 4);
      printf("%3" PRIu64 ": ", i);
      const char* n = strings.has(name) ? strings.at(name) : "<corrupt>";
      // Normal output cuts a long name at 20 characters to keep the columns aligned; wide output
      // prints it whole.
      printf(wide_output ? "%-20s" : "%-20.20s", n);
      printf(" %s %#010x %-7d %-7d\n", utc_time_text(stamp), checksum,
             static_cast<int>(version), static_cast<int>(flags));
    }
  }
  return true;
}

}  // namespace skarv
