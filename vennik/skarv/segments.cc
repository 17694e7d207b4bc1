// Program headers: the -l listing, the program interpreter, the section-to-segment
// mapping, and locating the dynamic section for the dynamic display.
#include <cinttypes>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

// Lists the program headers and, on the way, records where the dynamic section lies and which
// interpreter the file asks for. process_segment_table resets these globals, reads the headers,
// then handles each segment in file order; a PT_DYNAMIC or PT_INTERP entry fills them even when no
// listing is wanted. The section mapping is printed afterwards by testing each section against
// each segment. The section table should be processed first, because both the dynamic lookup and
// the mapping draw on it.
uint64_t dynamic_offset, dynamic_size;
// Holds a name of up to 4096 characters and its terminator, matching the bound in
// read_interpreter.
char program_interpreter[4097];

namespace {

// Holds both OS and processor numbers, so segment_type_name calls it from either range. Null means
// no name, and the caller then prints an offset from the range base.
const char* segment_type_name_parisc(uint32_t t) {
  switch (t) {
    case 0x60000000: return "HP_TLS";
    case 0x60000001: return "HP_CORE_NONE";
    case 0x60000002: return "HP_CORE_VERSION";
    case 0x60000003: return "HP_CORE_KERNEL";
    case 0x60000004: return "HP_CORE_COMM";
    case 0x60000005: return "HP_CORE_PROC";
    case 0x60000006: return "HP_CORE_LOADABLE";
    case 0x60000007: return "HP_CORE_STACK";
    case 0x60000008: return "HP_CORE_SHM";
    case 0x60000009: return "HP_CORE_MMF";
    case 0x60000010: return "HP_PARALLEL";
    case 0x60000011: return "HP_FASTBIND";
    case 0x60000012: return "HP_OPT_ANNOT";
    case 0x60000013: return "HP_HSL_ANNOT";
    case 0x60000014: return "HP_STACK";
    case 0x60000015: return "HP_CORE_UTSNAME";
    case 0x70000000: return "PARISC_ARCHEXT";
    case 0x70000001: return "PARISC_UNWIND";
    case 0x70000002: return "PARISC_WEAKORDER";
  }
  return nullptr;
}

const char* segment_type_name_ia64(uint32_t t) {
  switch (t) {
    case 0x60000000: return "HP_TLS";
    case 0x60000012: return "HP_OPT_ANNOT";
    case 0x60000013: return "HP_HSL_ANNOT";
    case 0x60000014: return "HP_STACK";
    case 0x70000000: return "IA_64_ARCHEXT";
    case 0x70000001: return "IA_64_UNWIND";
  }
  return nullptr;
}

// Tries the common numbers first, then the names for the machine, then a range offset. 0x70000003
// on ARM becomes LOPROC+3. A formatted result lives in a static buffer until the next such call.
const char* segment_type_name(uint32_t t) {
  switch (t) {
    case 0: return "NULL";
    case 1: return "LOAD";
    case 2: return "DYNAMIC";
    case 3: return "INTERP";
    case 4: return "NOTE";
    case 5: return "SHLIB";
    case 6: return "PHDR";
    case 7: return "TLS";
    // These three lie inside the OS range, so they are settled here before the range test; the
    // next number, 0x6474e553, would come out as LOOS+474e553.
    case 0x6474e550: return "REZ_EH_FRAME";
    case 0x6474e551: return "REZ_STACK";
    case 0x6474e552: return "REZ_RELRO";
  }
  static char buf[32];
  const unsigned m = elf_header.e_machine;
  const char* name = nullptr;
  if (t >= 0x70000000 && t <= 0x7fffffff) {
    switch (m) {
      case EM_MIPS:
      case EM_MIPS_RS3_LE:
        if (t == 0x70000000) name = "REGINFO";
        if (t == 0x70000001) name = "RTPROC";
        if (t == 0x70000002) name = "OPTIONS";
        break;
      case EM_PARISC: name = segment_type_name_parisc(t); break;
      case EM_ARM: if (t == 0x70000001) name = "EXIDX"; break;
      case EM_IA_64: name = segment_type_name_ia64(t); break;
    }
    if (name) return name;
    snprintf(buf, sizeof buf, "LOPROC+%x", t - 0x70000000);
    return buf;
  }
  if (t >= 0x60000000 && t <= 0x6fffffff) {
    if (m == EM_PARISC) name = segment_type_name_parisc(t);
    if (m == EM_IA_64) name = segment_type_name_ia64(t);
    if (name) return name;
    snprintf(buf, sizeof buf, "LOOS+%x", t - 0x60000000);
    return buf;
  }
  snprintf(buf, sizeof buf, "<unknown>: %x", t);
  return buf;
}

void print_segment_columns(const segment_record& p) {
  // A missing permission leaves a blank, not a gap, so each letter keeps its column: flags 5 give
  // "R E". The final zero ends the string.
  char flags[4] = {p.p_flags & 4 ? 'R' : ' ', p.p_flags & 2 ? 'W' : ' ',
                   p.p_flags & 1 ? 'E' : ' ', 0};
  if (file_is_32bit) {
    printf("0x%6.6" PRIx64 " 0x%8.8" PRIx64 " 0x%8.8" PRIx64 " 0x%5.5" PRIx64 " 0x%5.5" PRIx64
           " %s %#" PRIx64,
           p.p_offset, p.p_vaddr, p.p_paddr, p.p_filesz, p.p_memsz, flags, p.p_align);
  } else if (wide_output) {
    // Wide output uses a short form for values that fit in 32 bits and the full address form above
    // that, so usual files keep narrow columns without larger values being cut.
    if (p.p_offset <= UINT32_MAX) {
      printf("0x%6.6" PRIx64 " ", p.p_offset);
    } else {
      print_address_value(p.p_offset, hex_0x_padded);
      printf(" ");
    }
    print_address_value(p.p_vaddr, hex_0x_padded);
    printf(" ");
    print_address_value(p.p_paddr, hex_0x_padded);
    printf(" ");
    if (p.p_filesz <= UINT32_MAX) {
      printf("0x%6.6" PRIx64 " ", p.p_filesz);
    } else {
      print_address_value(p.p_filesz, hex_0x_padded);
      printf(" ");
    }
    if (p.p_memsz <= UINT32_MAX)
      printf("0x%6.6" PRIx64, p.p_memsz);
    else
      print_address_value(p.p_memsz, hex_0x_padded);
    printf(" %s ", flags);
    if (p.p_align <= UINT32_MAX)
      printf("%#" PRIx64, p.p_align);
    else
      print_address_value(p.p_align, hex_0x);
  } else {
    print_address_value(p.p_offset, hex_0x_padded);
    printf(" ");
    print_address_value(p.p_vaddr, hex_0x_padded);
    printf(" ");
    print_address_value(p.p_paddr, hex_0x_padded);
    printf("\n                 ");
    print_address_value(p.p_filesz, hex_0x_padded);
    printf(" ");
    print_address_value(p.p_memsz, hex_0x_padded);
    printf("  %s    ", flags);
    print_address_value(p.p_align, hex_plain);
  }
}

// Prefers the .dynamic section over the segment bounds, which serve only when there is no section
// table. If another dynamic segment follows it is reported but still processed, so its result
// replaces the earlier one.
void locate_dynamic_section(const segment_record& p, bool& seen) {
  if (seen) error("more than one dynamic segment\n");
  seen = true;
  if (!have_section_table) {
    dynamic_offset = p.p_offset;
    dynamic_size = p.p_filesz;
    return;
  }
  const section_record* s = find_section_by_name(".dynamic");
  if (!s || s->sh_size == 0) {
    error("no .dynamic section in the dynamic segment\n");
    return;
  }
  // Such a section has no bytes in the file, so the offset and size keep the values they had and
  // no dynamic data is pointed to here.
  if (s->sh_type == SHT_NOBITS) return;
  dynamic_offset = s->sh_offset;
  dynamic_size = s->sh_size;
  // Either warning leaves the section's values in force. For a segment at 0x1000 with 0x200 bytes,
  // a section at 0x1300 gets the first warning and one at 0x1010 the second.
  if (dynamic_offset < p.p_offset || dynamic_offset > p.p_offset + p.p_filesz)
    warn("the .dynamic section is not contained within the dynamic segment\n");
  else if (dynamic_offset > p.p_offset)
    warn("the .dynamic section is not the first section in the dynamic segment.\n");
}

void read_interpreter(FILE* file, const segment_record& p) {
  program_interpreter[0] = 0;
  if (!seek_object(file, p.p_offset)) {
    error("Unable to find program interpreter name\n");
    return;
  }
  // One white-space-delimited word of at most 4096 characters, within the object.
  uint64_t limit = p.p_offset < current_file_size ? current_file_size - p.p_offset : 0;
  // Twice the longest name, so a full one still fits after as many as 4096 leading blanks.
  char raw[8192];
  size_t got = fread(raw, 1, std::min<uint64_t>(limit, sizeof raw), file);
  size_t k = 0, n = 0;
  while (k < got && isspace(static_cast<unsigned char>(raw[k]))) ++k;
  // A zero byte is not white space, so it is copied like any other; uses of the result as a C
  // string end there, which is how a normally terminated path is cut off.
  while (k < got && n < 4096 && !isspace(static_cast<unsigned char>(raw[k])))
    program_interpreter[n++] = raw[k++];
  program_interpreter[n] = 0;
  if (n == 0) {
    error("Unable to read program interpreter name\n");
    return;
  }
  if (want_segments) printf("\n      [Requesting program interpreter: %s]", program_interpreter);
}

// Decides membership by thread-local kind, then by file range, then by memory range. Empty
// sections are left out, since they would otherwise match at the boundary of neighbouring
// segments.
bool section_in_segment(const section_record& s, const segment_record& p) {
  if (s.sh_size == 0) return false;
  const bool tls = s.sh_flags & SHF_TLS;
  if (tls) {
    // Thread-local data with file contents may appear in both the TLS and the load segment, but
    // thread-local NOBITS sections belong to the TLS segment alone, as they take no room in the
    // load image.
    if (s.sh_type == SHT_NOBITS ? p.p_type != PT_TLS : p.p_type != PT_TLS && p.p_type != PT_LOAD)
      return false;
  } else if (p.p_type == PT_TLS) {
    return false;
  }
  // NOBITS sections skip the file test because they occupy no file bytes. With p_vaddr 0x401000,
  // p_filesz 0x500 and p_memsz 0x800, a .bss at 0x401500 of size 0x300 ends at 0x401800 and is
  // accepted by the memory test.
  if (s.sh_type != SHT_NOBITS &&
      !(p.p_offset <= s.sh_offset && s.sh_offset + s.sh_size <= p.p_offset + p.p_filesz))
    return false;
  if ((s.sh_flags & SHF_ALLOC) &&
      !(p.p_vaddr <= s.sh_addr && s.sh_addr + s.sh_size <= p.p_vaddr + p.p_memsz))
    return false;
  return true;
}

}  // namespace

// False means there are no segments to use, either because the file has none or because reading
// them failed; only the first case prints its own message here.
bool process_segment_table(FILE* file) {
  dynamic_offset = dynamic_size = 0;
  program_interpreter[0] = 0;
  if (elf_header.e_phnum == 0) {
    if (want_segments) printf("\nThere are no program headers in this file.\n");
    return false;
  }
  if (want_segments && !want_file_header) {
    printf("\nElf file type is %s\n", file_type_name(elf_header.e_type));
    printf("Entry point ");
    print_address_value(elf_header.e_entry, hex_0x);
    printf("\nThere are %d program headers, starting at offset ",
           static_cast<int>(elf_header.e_phnum));
    print_address_value(elf_header.e_phoff, signed_decimal);
    printf("\n");
  }
  if (!read_program_headers(file)) return false;
  if (want_segments) {
    printf("\nProgram Headers:\n");
    if (file_is_32bit)
      printf("  Type           Offset   VirtAddr   PhysAddr   FileSiz MemSiz  Flg Align\n");
    else if (wide_output)
      printf("  Type           Offset   VirtAddr           PhysAddr           FileSiz  MemSiz   "
             "Flg Align\n");
    else
      printf("  Type           Offset             VirtAddr           PhysAddr\n"
             "                 FileSiz            MemSiz              Flags  Align\n");
  }
  // Lives across the loop so that locate_dynamic_section can notice a second dynamic segment.
  bool seen_dynamic = false;
  for (const segment_record& p : segment_table) {
    if (want_segments) {
      printf("  %-14.14s ", segment_type_name(p.p_type));
      print_segment_columns(p);
    }
    if (p.p_type == PT_DYNAMIC) locate_dynamic_section(p, seen_dynamic);
    if (p.p_type == PT_INTERP) read_interpreter(file, p);
    // The row is ended only now, because the interpreter note starts with its own line break and
    // leaves the line open.
    if (want_segments) printf("\n");
  }
  // The mapping is a list of names, so it is left out when the section names are not loaded.
  if (want_segments && have_section_table && section_names.data) {
    printf("\n Section to Segment mapping:\n");
    printf("  Segment Sections...\n");
    for (size_t i = 0; i < segment_table.size(); ++i) {
      printf("   %2.2d     ", static_cast<int>(i));
      // Starts at 1 because section 0 is the reserved null entry. A section may be listed under
      // several segments, for example a load segment and the dynamic one.
      for (size_t j = 1; j < section_table.size(); ++j)
        if (section_in_segment(section_table[j], segment_table[i]))
          printf("%s ", section_name_text(&section_table[j]));
      printf("\n");
    }
  }
  return true;
}

}  // namespace skarv
