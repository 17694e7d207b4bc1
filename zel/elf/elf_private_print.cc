// The dumper's listing of an ELF file's private data: program headers, the dynamic
// section and the version tables; and access to the program headers for the debugger.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zel/elf/elf_internal.h"

// Returns null for an unknown type, and the caller then prints the number instead.
const char* get_segment_type(unsigned p_type) {
  switch (p_type) {
    case PT_NULL: return "NULL";
    case PT_LOAD: return "LOAD";
    case PT_DYNAMIC: return "DYNAMIC";
    case PT_INTERP: return "INTERP";
    case PT_NOTE: return "NOTE";
    case PT_SHLIB: return "SHLIB";
    case PT_PHDR: return "PHDR";
    case PT_TLS: return "TLS";
    case PT_REZ_EH_FRAME: return "EH_FRAME";
    case PT_REZ_STACK: return "STACK";
    case PT_REZ_RELRO: return "RELRO";
    default: return nullptr;
  }
}

namespace {

// When string is set, the entry's value is an offset into the string table linked to the dynamic
// section and is printed as text; otherwise it is printed in hex.
struct DynTag {
  uint32_t tag;
  const char* name;
  bool string;
};

// Searched from the front by find_tag, so the order carries no meaning. A tag that is absent here
// still gets printed, as a hex number with a hex value.
const DynTag dyn_tags[] = {
    {DT_NEEDED, "NEEDED", true}, {DT_PLTRELSZ, "PLTRELSZ", false}, {DT_PLTGOT, "PLTGOT", false},
    {DT_HASH, "HASH", false}, {DT_STRTAB, "STRTAB", false}, {DT_SYMTAB, "SYMTAB", false},
    {DT_RELA, "RELA", false}, {DT_RELASZ, "RELASZ", false}, {DT_RELAENT, "RELAENT", false},
    {DT_STRSZ, "STRSZ", false}, {DT_SYMENT, "SYMENT", false}, {DT_INIT, "INIT", false},
    {DT_FINI, "FINI", false}, {DT_SONAME, "SONAME", true}, {DT_RPATH, "RPATH", true},
    {DT_SYMBOLIC, "SYMBOLIC", false}, {DT_REL, "REL", false}, {DT_RELSZ, "RELSZ", false},
    {DT_RELENT, "RELENT", false}, {DT_PLTREL, "PLTREL", false}, {DT_DEBUG, "DEBUG", false},
    {DT_TEXTREL, "TEXTREL", false}, {DT_JMPREL, "JMPREL", false}, {DT_BIND_NOW, "BIND_NOW", false},
    {DT_INIT_ARRAY, "INIT_ARRAY", false}, {DT_FINI_ARRAY, "FINI_ARRAY", false},
    {DT_INIT_ARRAYSZ, "INIT_ARRAYSZ", false}, {DT_FINI_ARRAYSZ, "FINI_ARRAYSZ", false},
    {DT_RUNPATH, "RUNPATH", true}, {DT_FLAGS, "FLAGS", false},
    {DT_PREINIT_ARRAY, "PREINIT_ARRAY", false}, {DT_PREINIT_ARRAYSZ, "PREINIT_ARRAYSZ", false},
    {DT_CHECKSUM, "CHECKSUM", false}, {DT_PLTPADSZ, "PLTPADSZ", false}, {DT_MOVEENT, "MOVEENT", false},
    {DT_MOVESZ, "MOVESZ", false}, {DT_FEATURE, "FEATURE", false}, {DT_POSFLAG_1, "POSFLAG_1", false},
    {DT_SYMINSZ, "SYMINSZ", false}, {DT_SYMINENT, "SYMINENT", false}, {DT_REZ_HASH, "REZ_HASH", false},
    {DT_CONFIG, "CONFIG", true}, {DT_DEPAUDIT, "DEPAUDIT", true}, {DT_AUDIT, "AUDIT", true},
    {DT_PLTPAD, "PLTPAD", false}, {DT_MOVETAB, "MOVETAB", false}, {DT_SYMINFO, "SYMINFO", false},
    {DT_VERSYM, "VERSYM", false}, {DT_RELACOUNT, "RELACOUNT", false}, {DT_RELCOUNT, "RELCOUNT", false},
    {DT_FLAGS_1, "FLAGS_1", false}, {DT_VERDEF, "VERDEF", false}, {DT_VERDEFNUM, "VERDEFNUM", false},
    {DT_VERNEED, "VERNEED", false}, {DT_VERNEEDNUM, "VERNEEDNUM", false},
    {DT_AUXILIARY, "AUXILIARY", true}, {DT_USED, "USED", false}, {DT_FILTER, "FILTER", true},
};

const DynTag* find_tag(uint32_t tag) {
  for (const DynTag& d : dyn_tags)
    if (d.tag == tag) return &d;
  return nullptr;
}

// Expects program_headers to be set when e_phnum is not zero; the caller tests the pointer first.
void print_program_headers(zel* file, FILE* f) {
  elf_object_data* t = elf_tdata(file);
  std::fprintf(f, "\nProgram Header:\n");
  for (unsigned i = 0; i < t->elf_header.e_phnum; ++i) {
    const elf_phdr& p = t->program_headers[i];
    // Declared inside the loop because pt may point to it until the line is printed. It holds
    // "0x", up to 16 hex digits and the terminator, 19 bytes in all.
    char buf[20];
    const char* pt = get_segment_type(p.p_type);
    if (!pt) {
      std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(p.p_type));
      pt = buf;
    }
    std::fprintf(f, "%8s off    0x", pt);
    zel_fprintf_vma(file, f, p.p_offset);
    std::fprintf(f, " vaddr 0x");
    zel_fprintf_vma(file, f, p.p_vaddr);
    std::fprintf(f, " paddr 0x");
    zel_fprintf_vma(file, f, p.p_paddr);
    // Alignment is shown as a power of two, so 0x1000 prints as 2**12.
    std::fprintf(f, " align 2**%u\n", zel_log2(p.p_align));
    std::fprintf(f, "         filesz 0x");
    zel_fprintf_vma(file, f, p.p_filesz);
    std::fprintf(f, " memsz 0x");
    zel_fprintf_vma(file, f, p.p_memsz);
    std::fprintf(f, " flags %c%c%c", (p.p_flags & PF_R) ? 'r' : '-', (p.p_flags & PF_W) ? 'w' : '-',
                 (p.p_flags & PF_X) ? 'x' : '-');
    // Flag bits beyond read, write and execute follow as one hex number: flags 0x100005 print as
    // "r-x 100000".
    if (p.p_flags & ~(PF_R | PF_W | PF_X))
      std::fprintf(f, " %lx", static_cast<unsigned long>(p.p_flags & ~(PF_R | PF_W | PF_X)));
    std::fprintf(f, "\n");
  }
}

// Prints entries up to DT_NULL or the end of the section. On failure it returns false, and what
// was already printed stays in the output.
bool print_dynamic(zel* file, FILE* f, zel_section* s) {
  std::fprintf(f, "\nDynamic Section:\n");
  // The section's range is checked against the file before its contents are read, so a size that
  // lies is reported as truncation and not tried as a read.
  if (!elf_range_in_file(file, s->contents_position, s->size)) {
    zel_set_error(zel_error_file_truncated);
    return false;
  }
  uint8_t* raw = nullptr;
  bool read = zel_malloc_and_get_section(file, s, &raw);
  // Takes ownership before the result is tested, so the buffer is freed on each return below, the
  // failed read included.
  std::unique_ptr<uint8_t, decltype(&std::free)> buf(raw, &std::free);
  if (!read) return false;
  const elf_section_data* d = elf_section_data_of(s);
  // Without a section header of its own the section has no sh_link, and so no string table to look
  // names up in.
  if (!d || d->this_index == 0) return false;
  unsigned link = d->this_header.sh_link;
  const elf_backend_data* bed = get_elf_backend_data(file);
  unsigned esize = bed->size_info->sizeof_dyn;
  // Steps by the entry size of the file's ELF class and ignores a partial entry at the end: with
  // 8-byte entries, a 20-byte section yields those at 0 and 8 and leaves the last 4 bytes.
  for (uint32_t off = 0; off + esize <= s->size; off += esize) {
    elf_dyn dyn;
    bed->size_info->swap_dyn_in(file, buf.get() + off, &dyn);
    if (dyn.d_tag == DT_NULL) break;
    const DynTag* tag = find_tag(dyn.d_tag);
    char name[20];
    if (tag) {
      std::snprintf(name, sizeof name, "%s", tag->name);
    } else {
      std::snprintf(name, sizeof name, "0x%lx", static_cast<unsigned long>(dyn.d_tag));
    }
    std::fprintf(f, "  %-11s ", name);
    if (tag && tag->string) {
      const char* str = zel_elf_string_from_elf_section(file, link, dyn.d_val);
      // A string that can't be found ends the whole listing with an error, in the middle of its
      // line.
      if (!str) return false;
      std::fprintf(f, "%s", str);
    } else {
      std::fprintf(f, "0x%lx", static_cast<unsigned long>(dyn.d_val));
    }
    std::fprintf(f, "\n");
  }
  return true;
}

}  // namespace

// farg must be a FILE*. A file with no program headers, no .dynamic section or no version data
// just omits that part; a .dynamic section that can't be printed fails the call before the version
// tables are reached.
bool _zel_elf_print_private_zel_data(zel* file, void* farg) {
  auto* f = static_cast<FILE*>(farg);
  elf_object_data* t = elf_tdata(file);
  if (t->program_headers) print_program_headers(file, f);
  if (zel_section* s = zel_get_section_by_name(file, ".dynamic"); s && !print_dynamic(file, f, s))
    return false;
  // A nonzero section index with no table behind it means that the versions haven't been read yet.
  // They are loaded here, ahead of the printing below that needs them, and a second call finds
  // them in place.
  if ((t->verdef_index != 0 && !t->verdefs) || (t->verneed_index != 0 && !t->verneeds)) {
    if (!_zel_elf_slurp_version_tables(file, false)) return false;
  }
  if (t->verdef_count != 0) {
    std::fprintf(f, "\nVersion definitions:\n");
    elf_print_version_definitions(file, f);
  }
  if (t->verneed_count != 0) {
    std::fprintf(f, "\nVersion References:\n");
    elf_print_version_needs(file, f);
  }
  return true;
}

// Gives the size in bytes, not the number of headers, of the buffer that zel_get_elf_phdrs fills.
// The flavour is tested first because elf_tdata is meaningful only for ELF files; others get -1
// and zel_error_wrong_format.
long zel_get_elf_phdr_upper_bound(zel* file) {
  if (file->target->flavour != zel_target_elf_flavour) {
    zel_set_error(zel_error_wrong_format);
    return -1;
  }
  return static_cast<long>(elf_tdata(file)->elf_header.e_phnum * sizeof(elf_phdr));
}

// Copies the headers in their internal form, not as laid out in the file, and returns their
// number. The caller must provide at least the bytes given by zel_get_elf_phdr_upper_bound, as no
// buffer size is passed in to check against.
int zel_get_elf_phdrs(zel* file, void* phdrs) {
  if (file->target->flavour != zel_target_elf_flavour) {
    zel_set_error(zel_error_wrong_format);
    return -1;
  }
  elf_object_data* t = elf_tdata(file);
  unsigned n = t->elf_header.e_phnum;
  if (n && t->program_headers) std::memcpy(phdrs, t->program_headers, n * sizeof(elf_phdr));
  return static_cast<int>(n);
}
