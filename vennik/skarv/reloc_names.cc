// Relocation type names by machine, as each processor's ELF supplement spells them.
// A table is a list of runs: a first type number and the names of consecutive types.
#include <cstring>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

struct Run {
  unsigned first;
  std::initializer_list<const char*> names;
};

const char* lookup(const std::initializer_list<Run>& runs, uint32_t type) {
  for (const Run& r : runs)
    if (type >= r.first && type - r.first < r.names.size()) return r.names.begin()[type - r.first];
  return nullptr;
}

const char* i386_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_386_NONE", "R_386_32", "R_386_PC32", "R_386_GOT32", "R_386_PLT32", "R_386_COPY",
           "R_386_GLOB_DAT", "R_386_JUMP_SLOT", "R_386_RELATIVE", "R_386_GOTOFF", "R_386_GOTPC",
           "R_386_32PLT"}},
      {14, {"R_386_TLS_TPOFF", "R_386_TLS_IE", "R_386_TLS_GOTIE", "R_386_TLS_LE", "R_386_TLS_GD",
            "R_386_TLS_LDM", "R_386_16", "R_386_PC16", "R_386_8", "R_386_PC8",
            "R_386_TLS_GD_32", "R_386_TLS_GD_PUSH", "R_386_TLS_GD_CALL", "R_386_TLS_GD_POP",
            "R_386_TLS_LDM_32", "R_386_TLS_LDM_PUSH", "R_386_TLS_LDM_CALL", "R_386_TLS_LDM_POP",
            "R_386_TLS_LDO_32", "R_386_TLS_IE_32", "R_386_TLS_LE_32", "R_386_TLS_DTPMOD32",
            "R_386_TLS_DTPOFF32", "R_386_TLS_TPOFF32"}},
      {39, {"R_386_TLS_GOTDESC", "R_386_TLS_DESC_CALL", "R_386_TLS_DESC"}},
      {200, {"R_386_USED_BY_INTEL_200"}},
      {250, {"R_386_REZ_VTINHERIT", "R_386_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

const char* x86_64_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_X86_64_NONE", "R_X86_64_64", "R_X86_64_PC32", "R_X86_64_GOT32",
           "R_X86_64_PLT32", "R_X86_64_COPY", "R_X86_64_GLOB_DAT", "R_X86_64_JUMP_SLOT",
           "R_X86_64_RELATIVE", "R_X86_64_GOTPCREL", "R_X86_64_32", "R_X86_64_32S",
           "R_X86_64_16", "R_X86_64_PC16", "R_X86_64_8", "R_X86_64_PC8", "R_X86_64_DTPMOD64",
           "R_X86_64_DTPOFF64", "R_X86_64_TPOFF64", "R_X86_64_TLSGD", "R_X86_64_TLSLD",
           "R_X86_64_DTPOFF32", "R_X86_64_GOTTPOFF", "R_X86_64_TPOFF32", "R_X86_64_PC64",
           "R_X86_64_GOTOFF64", "R_X86_64_GOTPC32", "R_X86_64_GOT64", "R_X86_64_GOTPCREL64",
           "R_X86_64_GOTPC64", "R_X86_64_GOTPLT64", "R_X86_64_PLTOFF64"}},
      {34, {"R_X86_64_GOTPC32_TLSDESC", "R_X86_64_TLSDESC_CALL", "R_X86_64_TLSDESC"}},
      {250, {"R_X86_64_REZ_VTINHERIT", "R_X86_64_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

}  // namespace

const char* parisc_reloc_type_name(uint32_t) { return nullptr; }
const char* ia64_reloc_type_name(uint32_t) { return nullptr; }
const char* mips_reloc_type_name(uint32_t) { return nullptr; }

const char* reloc_type_name(unsigned machine, uint32_t type) {
  switch (machine) {
    case EM_386:
    case EM_486: return i386_name(type);
    case EM_X86_64: return x86_64_name(type);
    case EM_MIPS:
    case EM_MIPS_RS3_LE: return mips_reloc_type_name(type);
    case EM_PARISC: return parisc_reloc_type_name(type);
    case EM_IA_64: return ia64_reloc_type_name(type);
  }
  return nullptr;
}

}  // namespace skarv
