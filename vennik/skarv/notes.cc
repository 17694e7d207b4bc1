// The -n display: the notes of every SHT_NOTE section, or of every PT_NOTE segment of a
// core file, one line per note.
#include <cinttypes>
#include <cstring>
#include <string>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

// Walks blocks of ELF notes and prints the owner, data size and type of each note. process_notes
// finds the blocks through the section headers, or through the program headers in a core file, and
// print_note_segment steps through each block and picks a type table by the owner's name. Type
// numbers mean different things to different owners, and the default table also depends on e_type,
// so elf_header must be loaded first. Unknown types are formatted in static buffers that the next
// such call overwrites.
const char* note_type_name(uint32_t type) {
  static char buf[64];
  if (elf_header.e_type == ET_CORE) {
    switch (type) {
      case 1: return "NT_PRSTATUS (prstatus structure)";
      case 2: return "NT_FPREGSET (floating point registers)";
      case 3: return "NT_PRPSINFO (prpsinfo structure)";
      case 4: return "NT_TASKSTRUCT (task structure)";
      case 6: return "NT_AUXV (auxiliary vector)";
      case 10: return "NT_PSTATUS (pstatus structure)";
      case 12: return "NT_FPREGS (floating point registers)";
      case 13: return "NT_PSINFO (psinfo structure)";
      case 16: return "NT_LWPSTATUS (lwpstatus_t structure)";
      case 17: return "NT_LWPSINFO (lwpsinfo_t structure)";
      case 18: return "NT_WIN32PSTATUS (win32_pstatus structure)";
      case 0x46e62b7f: return "NT_PRXFPREG (user_xfpregs structure)";
    }
  } else {
    if (type == 1) return "NT_VERSION (version)";
    if (type == 2) return "NT_ARCH (architecture)";
  }
  snprintf(buf, sizeof buf, "Unknown note type: (0x%08x)", type);
  return buf;
}

const char* rez_note_type_name(uint32_t type) {
  static char buf[64];
  switch (type) {
    case 1: return "NT_REZ_ABI_TAG (ABI version tag)";
    case 2: return "NT_REZ_HWCAP (DSO-supplied software HWCAP info)";
    case 3: return "NT_REZ_BUILD_ID (unique build ID bitstring)";
  }
  snprintf(buf, sizeof buf, "Unknown note type: (0x%08x)", type);
  return buf;
}

const char* netbsd_core_note_type_name(uint32_t type) {
  static char buf[64];
  if (type == 1) return "NetBSD procinfo structure";
  if (type < 32) {
    snprintf(buf, sizeof buf, "Unknown note type: (0x%08x)", type);
    return buf;
  }
  // From 32 up the numbers depend on the machine. Those listed use 32 and 34 for the register
  // notes and the others use 33 and 35, so type 33 is "PT_FIRSTMACH+1" on the former and
  // "PT_GETREGS" on the latter.
  const unsigned m = elf_header.e_machine;
  const bool low = m == EM_SPARC || m == EM_SPARC32PLUS || m == EM_OLD_ALPHA ||
                   m == EM_SPARCV9 || m == EM_ALPHA;
  if (type == (low ? 32u : 33u)) return "PT_GETREGS (reg structure)";
  if (type == (low ? 34u : 35u)) return "PT_GETFPREGS (fpreg structure)";
  snprintf(buf, sizeof buf, "PT_FIRSTMACH+%d", static_cast<int>(type - 32));
  return buf;
}

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay as they are. The size fields hold
// the unpadded lengths, so the step to the next note has to add the padding.
uint64_t pad4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// An empty or unreadable block gives false. A corrupt note ends the walk, because without its
// sizes the next note cannot be found.
bool print_note_segment(FILE* file, uint64_t offset, uint64_t length) {
  if (length == 0) return false;
  Data block = read_file_data(file, offset, 1, length, "notes");
  if (!block) return false;
  printf("\nNotes at offset 0x%08" PRIx64 " with length 0x%08" PRIx64 ":\n", offset, length);
  printf("  Owner\t\tData size\tDescription\n");
  uint64_t at = 0;
  const uint64_t size = block.size();
  while (at < size) {
    const uint8_t* p = block.get() + at;
    uint64_t namesz = 0, descsz = 0, type = 0;
    // Fewer than 12 bytes cannot hold the three header words, so these stay 0 and the check below
    // reports the remainder.
    bool header = size - at >= 12;
    if (header) {
      namesz = read_target_value(p, 4);
      descsz = read_target_value(p + 4, 4);
      type = read_target_value(p + 8, 4);
    }
    // Sizes are 32-bit, so the sums below cannot wrap in 64 bits.
    uint64_t next = at + 12 + pad4(namesz) + pad4(descsz);
    if (!header || next > size) {
      warn("corrupt note found at offset %" PRIx64 " into core notes\n", at);
      warn(" type: %" PRIx64 ", namesize: %08" PRIx64 ", descsize: %08" PRIx64 "\n", type, namesz,
           descsz);
      break;
    }
    // The stored name need not end in a zero, so it is copied with its given length and then cut
    // at the first zero. An owner stored as four bytes, "REZ" and a zero, becomes three
    // characters.
    std::string name(reinterpret_cast<const char*>(p + 12), namesz);
    name.resize(strnlen(name.c_str(), namesz));
    const char* owner = name.c_str();
    const char* text;
    if (namesz == 0) {
      text = note_type_name(type);
      owner = "(NONE)";
    } else if (strncmp(owner, "REZ", 3) == 0) {
      text = rez_note_type_name(type);
    } else if (strncmp(owner, "NetBSD-CORE", 11) == 0) {
      // Eleven characters are compared, the length of the literal, so an owner with more text
      // after that prefix also gets here.
      text = netbsd_core_note_type_name(type);
    } else {
      text = note_type_name(type);
    }
    printf("  %s\t\t0x%08" PRIx64 "\t%s\n", owner, descsz, text);
    // next lies at least 12 bytes further on, even when name and data are empty, so the loop ends.
    at = next;
  }
  return true;
}

}  // namespace

bool process_notes(FILE* file) {
  if (!want_notes) return true;
  // Results are gathered with &=, so the remaining blocks are still printed after one has failed.
  bool result = true;
  if (elf_header.e_type != ET_CORE) {
    for (const section_record& s : section_table)
      if (s.sh_type == SHT_NOTE) result &= print_note_segment(file, s.sh_offset, s.sh_size);
    return result;
  }
  if (elf_header.e_phnum == 0) {
    printf("No note segments present in the core file.\n");
    return true;
  }
  if (!read_program_headers(file)) return false;
  for (const segment_record& p : segment_table)
    if (p.p_type == PT_NOTE) result &= print_note_segment(file, p.p_offset, p.p_filesz);
  return result;
}

}  // namespace skarv
