// The PE export reader. It reads the image's headers and export directory straight from
// the file: the DOS header's pointer to the PE header, the data directories of the optional
// header, the section table (which section holds the directory, and the relative ranges of
// .text, .data and .bss), then the directory's name, ordinal and address tables. Every
// read is bounded: a header or directory outside the file gives no exports at all, and an
// entry outside its table is skipped while the others are still read.
#include "dorv/coff/coff_pe_read.h"

#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "zel/zel.h"

namespace {

enum pe_section_kind { PE_SECTION_TEXT = 0, PE_SECTION_DATA = 1, PE_SECTION_BSS = 2, PE_SECTION_COUNT = 3 };

struct pe_section_data {
  CORE_ADDR load_offset;
  uint32_t start_rva;
  uint32_t end_rva;
  minimal_symbol_type symbol_kind;
};

uint32_t pe_as16(const uint8_t* b) { return b[0] | (b[1] << 8); }
uint32_t pe_as32(const uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Reads N bytes at POS; false when they do not all lie inside the file.
bool pe_read(zel* file, file_ptr pos, uint8_t* buf, uint32_t n) {
  file_ptr size = zel_get_size(file);
  if (pos < 0 || size <= 0 || pos > size || n > size - pos) return false;
  if (zel_seek(file, pos, SEEK_SET) != 0) return false;
  return zel_bread(buf, n, file) == n;
}
bool pe_get16(zel* file, file_ptr pos, uint32_t* out) {
  uint8_t b[2];
  if (!pe_read(file, pos, b, 2)) return false;
  *out = pe_as16(b);
  return true;
}
bool pe_get32(zel* file, file_ptr pos, uint32_t* out) {
  uint8_t b[4];
  if (!pe_read(file, pos, b, 4)) return false;
  *out = pe_as32(b);
  return true;
}

// 0, 1 or 2 for ".text", ".data", ".bss"; -1 for any other name.
int read_pe_section_index(const char* section_name) {
  if (strcmp(section_name, ".text") == 0) return PE_SECTION_TEXT;
  if (strcmp(section_name, ".data") == 0) return PE_SECTION_DATA;
  if (strcmp(section_name, ".bss") == 0) return PE_SECTION_BSS;
  return -1;
}

// The DLL name up to its first full stop.
void read_pe_truncate_name(char* dll_name) {
  if (char* dot = strchr(dll_name, '.')) *dot = '\0';
}

struct sections_vmas {
  pe_section_data* sections;
};

void get_section_vmas(zel*, zel_section* sectp, void* context) {
  auto* vmas = static_cast<sections_vmas*>(context);
  int kind = read_pe_section_index(sectp->name);
  if (kind >= 0) vmas->sections[kind].load_offset = sectp->vma - vmas->sections[kind].start_rva;
}

void add_pe_exported_sym(const char* sym_name, uint32_t func_rva, const pe_section_data& section,
                         const char* dll_name, objfile* objfile) {
  CORE_ADDR vma = func_rva + section.load_offset;
  std::string qualified = std::string(dll_name) + "!" + sym_name;
  prim_record_minimal_symbol(qualified.c_str(), vma, section.symbol_kind, objfile);
  prim_record_minimal_symbol(sym_name, vma, section.symbol_kind, objfile);
}

// The NUL-terminated string at OFFSET of the directory buffer, or null when it does not end
// inside the buffer.
char* string_in(std::vector<uint8_t>& buf, uint32_t offset) {
  if (offset >= buf.size()) return nullptr;
  const void* nul = memchr(buf.data() + offset, 0, buf.size() - offset);
  return nul != nullptr ? reinterpret_cast<char*>(buf.data() + offset) : nullptr;
}

}  // namespace

bool pe_export_target_p(const zel* file) {
  const char* name = file->target->name;
  for (const char* pe : {"pe-i386", "pei-i386", "efi-app-ia32", "efi-bsdrv-ia32", "efi-rtdrv-ia32"})
    if (strcmp(name, pe) == 0) return true;
  return false;
}

void read_pe_exported_syms(objfile* objfile) {
  zel* dll = objfile->ozel;
  if (!pe_export_target_p(dll)) return;

  pe_section_data section_data[PE_SECTION_COUNT] = {
      {0, 1, 0, mst_text}, {0, 1, 0, mst_data}, {0, 1, 0, mst_bss}};

  uint32_t pe_header_offset, opthdr_size, num_sections, num_entries;
  uint32_t export_rva, export_size;
  if (!pe_get32(dll, 0x3c, &pe_header_offset)) return;
  file_ptr opthdr_ofs = file_ptr{pe_header_offset} + 4 + 20;
  if (!pe_get32(dll, opthdr_ofs + 92, &num_entries) || num_entries < 1) return;
  if (!pe_get32(dll, opthdr_ofs + 96, &export_rva) || !pe_get32(dll, opthdr_ofs + 100, &export_size) ||
      !pe_get16(dll, file_ptr{pe_header_offset} + 6, &num_sections) ||
      !pe_get16(dll, file_ptr{pe_header_offset} + 20, &opthdr_size))
    return;
  file_ptr secptr = opthdr_ofs + opthdr_size;

  // The section that holds the directory, and the ranges of the three kinds.
  file_ptr expptr = 0;
  bool found = false;
  for (uint32_t i = 0; i < num_sections; i++) {
    uint8_t header[40];
    if (!pe_read(dll, secptr + 40 * file_ptr{i}, header, sizeof header)) return;
    uint32_t vsize = pe_as32(header + 8), vaddr = pe_as32(header + 12);
    uint32_t fsize = pe_as32(header + 16), fptr = pe_as32(header + 20);
    if (!found && vaddr <= export_rva && export_rva - vaddr < fsize) {
      expptr = file_ptr{fptr} + (export_rva - vaddr);
      if (export_size > fsize - (export_rva - vaddr)) export_size = fsize - (export_rva - vaddr);
      found = true;
    }
    char name[9];
    memcpy(name, header, 8);
    name[8] = '\0';
    int kind = read_pe_section_index(name);
    if (kind >= 0) {
      section_data[kind].start_rva = vaddr;
      section_data[kind].end_rva = vaddr + vsize;
    }
  }
  if (!found || export_size == 0) return;

  std::vector<uint8_t> expdata(export_size);
  if (!pe_read(dll, expptr, expdata.data(), export_size) || export_size < 40) return;
  uint32_t nexp = pe_as32(expdata.data() + 24);
  uint32_t name_rvas = pe_as32(expdata.data() + 32) - export_rva;
  uint32_t ordinals = pe_as32(expdata.data() + 36) - export_rva;
  uint32_t exp_funcbase = pe_as32(expdata.data() + 28) - export_rva;
  char* dll_name = string_in(expdata, pe_as32(expdata.data() + 12) - export_rva);
  if (dll_name == nullptr) return;

  sections_vmas vmas = {section_data};
  zel_map_over_sections(dll, get_section_vmas, &vmas);
  CORE_ADDR text_offset = objfile_section_offset(objfile, SECT_OFF_TEXT(objfile));
  for (pe_section_data& s : section_data) s.load_offset += text_offset;

  read_pe_truncate_name(dll_name);

  // Both tables run in step, so the first entry past either ends the walk.
  uint64_t size = expdata.size();
  for (uint32_t i = 0; i < nexp; i++) {
    if (uint64_t{name_rvas} + 4 * uint64_t{i} + 4 > size || uint64_t{ordinals} + 2 * uint64_t{i} + 2 > size) break;
    const char* sym_name = string_in(expdata, pe_as32(expdata.data() + name_rvas + 4 * i) - export_rva);
    uint32_t ordinal = pe_as16(expdata.data() + ordinals + 2 * i);
    uint64_t func_entry = uint64_t{exp_funcbase} + 4 * uint64_t{ordinal};
    if (sym_name == nullptr || func_entry + 4 > size) continue;
    uint32_t func_rva = pe_as32(expdata.data() + func_entry);
    for (const pe_section_data& s : section_data) {
      if (func_rva >= s.start_rva && func_rva < s.end_rva) {
        add_pe_exported_sym(sym_name, func_rva, s, dll_name, objfile);
        break;
      }
    }
  }
}
