// Where stabs are found: the a.out symbol-file reader (its string table and hooks), and
// the entries of the ELF, COFF and named-section containers, which read the string table
// and the entries and then run the common first pass.
#include <algorithm>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/stabs/stream.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/text/utils.h"
#include "zel/aout/aout.h"
#include "zel/flags.h"
#include "zel/zel.h"

void read_dbx_symtab(objfile* objfile);
void read_dbx_dynamic_symtab(objfile* objfile);

using namespace ixo::stabs;

namespace {

bool target_name_is_function_relative(const char* name) {
  for (const char* prefix : {"elf", "som", "coff", "pe", "epoc-pe", "nlm"})
    if (strncmp(name, prefix, strlen(prefix)) == 0) return true;
  // The EFI vectors are PE images too.
  for (const char* efi : {"efi-app-ia32", "efi-bsdrv-ia32", "efi-rtdrv-ia32"})
    if (strcmp(name, efi) == 0) return true;
  return false;
}

// The string table of SIZE bytes at file position OFFSET, with a final NUL of its own.
void read_string_table(objfile* objfile, stabs_file_info* info, file_ptr offset, unsigned int size) {
  zel* file = objfile->ozel;
  file_ptr file_size = zel_get_size(file);
  if (size > static_cast<uint64_t>(std::max<file_ptr>(file_size, 0)) || size > INT32_MAX)
    error(_("ridiculous string table size: %d bytes"), static_cast<int>(size));
  info->stringtab = static_cast<char*>(obstack_alloc(&objfile->objfile_obstack, size + 1));
  info->stringtab_size = static_cast<int>(size);
  info->stringtab[size] = '\0';
  if (size == 0) return;
  if (zel_seek(file, offset, SEEK_SET) != 0) perror_with_name(objfile->name);
  if (zel_bread(info->stringtab, size, file) != size) perror_with_name(objfile->name);
  objfile->stats.sz_strtab += static_cast<int>(size);
}

void reset_stabs_modules() {
  stabsread_new_init();
  buildsym_new_init();
  free_header_files();
  init_header_files();
}

void free_stabs_data(void*) {
  xfree(const_cast<uint8_t*>(stabs_data));
  stabs_data = nullptr;
  stabs_data_size = 0;
}

void dbx_new_init(objfile*) {
  stabsread_new_init();
  buildsym_new_init();
  init_header_files();
}

void dbx_symfile_init(objfile* objfile) {
  zel* file = objfile->ozel;
  stabs_file_info* info = stabs_make_file_info(objfile);
  info->text_section = zel_get_section_by_name(file, ".text");
  info->data_section = zel_get_section_by_name(file, ".data");
  info->bss_section = zel_get_section_by_name(file, ".bss");
  if (info->text_section == nullptr) error(_("Can't find .text section in symbol file"));
  info->text_addr = info->text_section->vma;
  info->text_size = static_cast<int>(info->text_section->size);
  aout_file_info* aout = adata(file);
  info->symbol_size = static_cast<int>(aout->symbol_entry_size != 0 ? aout->symbol_entry_size : AOUT_SYMESZ);
  info->symtab_offset = file->origin + aout->sym_filepos;
  // A count beyond the file's end would only size tables for entries that are not there.
  file_ptr room = std::max<file_ptr>(zel_get_size(file) - info->symtab_offset, 0);
  info->symcount = static_cast<int>(std::min<file_ptr>(exec_hdr(file)->a_syms, room) / info->symbol_size);
  file_ptr str_pos = aout->str_filepos;
  if (str_pos == 0) return;
  if (zel_seek(file, str_pos, SEEK_SET) != 0) perror_with_name(objfile->name);
  unsigned char size_bytes[4];
  zel_size_type got = zel_bread(size_bytes, 4, file);
  if (got == 0) return;
  if (got != 4) perror_with_name(objfile->name);
  int32_t size = static_cast<int32_t>(zel_get_32(file, size_bytes));
  if (size < 4 || size > zel_get_size(file)) error(_("ridiculous string table size (%d bytes)."), size);
  info->stringtab = static_cast<char*>(obstack_alloc(&objfile->objfile_obstack, size + 1));
  info->stringtab_size = size;
  info->stringtab[size] = '\0';
  if (zel_seek(file, str_pos, SEEK_SET) != 0) perror_with_name(objfile->name);
  if (zel_bread(info->stringtab, size, file) != static_cast<zel_size_type>(size)) perror_with_name(objfile->name);
}

void dbx_symfile_finish(objfile* objfile) {
  free_stabs_header_files(objfile);
  free_header_files();
}

sym_fns aout_sym_fns = {
    zel_target_aout_flavour, dbx_new_init, dbx_symfile_init, dbx_symfile_read, dbx_symfile_finish,
    default_symfile_offsets, default_symfile_segments, nullptr, nullptr,
};

// The lowest start and highest end of the sections with code.
void find_text_range(zel* file, objfile* objfile, stabs_file_info* info) {
  bool found = false;
  CORE_ADDR start = 0, end = 0;
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next)
    if ((sec->flags & SEC_CODE) != 0) {
      CORE_ADDR s = sec->vma, e = sec->vma + sec->size;
      if (!found || s < start) start = s;
      if (!found || e > end) end = e;
      found = true;
    }
  if (!found) error(_("Can't find any code sections in symbol file"));
  (void)objfile;
  info->text_addr = start;
  info->text_size = static_cast<int>(end - start);
}

}  // namespace

stabs_file_info* stabs_make_file_info(objfile* objfile) {
  auto* info = static_cast<stabs_file_info*>(obstack_alloc(&objfile->objfile_obstack, sizeof(stabs_file_info)));
  memset(info, 0, sizeof *info);
  objfile->deprecated_sym_stab_info = info;
  return info;
}

stabs_file_info* stabs_file_info_of(objfile* objfile) {
  return objfile != nullptr ? static_cast<stabs_file_info*>(objfile->deprecated_sym_stab_info) : nullptr;
}

void free_stabs_header_files(objfile* objfile) {
  if (stabs_file_info* info = stabs_file_info_of(objfile)) {
    for (int i = 0; i < info->n_header_files; i++) {
      xfree(info->header_files[i].name);
      xfree(info->header_files[i].vector);
    }
    xfree(info->header_files);
    info->header_files = nullptr;
    info->n_header_files = info->n_allocated_header_files = 0;
  }
}

void _initialize_dbxread() { add_symtab_fns(&aout_sym_fns); }

void dbx_symfile_read(objfile* objfile, int mainline) {
  zel* sym_zel = objfile->ozel;
  stabs_file_info* info = stabs_file_info_of(objfile);
  symfile_relocatable = (sym_zel->flags & HAS_RELOC) != 0;
  block_address_function_relative = target_name_is_function_relative(sym_zel->target->name);
  if (stabs_data == nullptr && zel_seek(sym_zel, info->symtab_offset, SEEK_SET) != 0)
    perror_with_name(objfile->name);
  if (mainline || (objfile->global_psymbols.size == 0 && objfile->static_psymbols.size == 0))
    init_psymbol_list(objfile, info->symcount);
  symbol_size = info->symbol_size;
  symbol_table_offset = info->symtab_offset;
  if (symbol_size < 12) error(_("Premature end of file reading symbol table"));
  // The pending blocks live on the objfile's obstack: only the list is forgotten.
  pending_blocks = nullptr;
  cleanup* back_to = make_cleanup(really_free_pendings, nullptr);
  init_minimal_symbol_collection();
  make_cleanup_discard_minimal_symbols();
  symbuf_read = 0;
  read_dbx_symtab(objfile);
  read_dbx_dynamic_symtab(objfile);
  install_minimal_symbols(objfile);
  do_cleanups(back_to);
}

void elfstab_build_psymtabs(objfile* objfile, zel_section* stabsect, file_ptr stabstroffset, unsigned int stabstrsize) {
  zel* file = objfile->ozel;
  stabs_file_info* info = stabs_file_info_of(objfile);
  if (info == nullptr) info = stabs_make_file_info(objfile);
  find_text_range(file, objfile, info);
  info->symbol_size = 12;
  info->symcount = static_cast<int>(zel_section_disk_size(stabsect) / 12);
  info->symtab_offset = stabsect->contents_position;
  info->stab_section = stabsect;
  read_string_table(objfile, info, stabstroffset, stabstrsize);
  reset_stabs_modules();
  processing_acc_compilation = 1;
  symbuf_read = 0;
  file_ptr size = zel_section_disk_size(stabsect);
  if (stabsect->contents_position + size > zel_get_size(file)) error(_("%s: file truncated"), objfile->name);
  auto* buf = static_cast<uint8_t*>(xmalloc(size > 0 ? size : 1));
  stabs_data = buf;
  stabs_data_size = size;
  cleanup* back_to = make_cleanup(free_stabs_data, nullptr);
  uint8_t* relocated = symfile_relocate_debug_section(file, stabsect, buf);
  if (relocated != nullptr && relocated != buf) {
    memcpy(buf, relocated, size);
    xfree(relocated);
  } else if (relocated == nullptr && size > 0 && !zel_get_section_contents(file, stabsect, buf, 0, size)) {
    perror_with_name(objfile->name);
  }
  symbuf_left = size;
  dbx_symfile_read(objfile, 0);
  do_cleanups(back_to);
}

void coffstab_build_psymtabs(objfile* objfile, CORE_ADDR textaddr, unsigned int textsize, stab_section_list* stabsects,
                             file_ptr stabstroffset, unsigned int stabstrsize) {
  stabs_file_info* info = stabs_file_info_of(objfile);
  if (info == nullptr) info = stabs_make_file_info(objfile);
  if (stabsects == nullptr) return;
  info->text_addr = textaddr;
  info->text_size = static_cast<int>(textsize);
  info->symbol_size = 12;
  read_string_table(objfile, info, stabstroffset, stabstrsize);
  reset_stabs_modules();
  processing_acc_compilation = 1;
  stabs_data = nullptr;
  symbuf_read = 0;
  if (stabsects->next == nullptr) {
    info->symcount = static_cast<int>(zel_section_disk_size(stabsects->section) / 12);
    info->symtab_offset = stabsects->section->contents_position;
    symbuf_sections = nullptr;
  } else {
    int64_t count = 0;
    for (stab_section_list* s = stabsects; s != nullptr; s = s->next) count += zel_section_disk_size(s->section) / 12;
    info->symcount = static_cast<int>(std::min<int64_t>(count, INT32_MAX));
    info->symtab_offset = stabsects->section->contents_position;
    symbuf_sections = stabsects->next;
    symbuf_left = zel_section_disk_size(stabsects->section);
  }
  try {
    dbx_symfile_read(objfile, 0);
  } catch (...) {
    symbuf_sections = nullptr;
    throw;
  }
  symbuf_sections = nullptr;
}

void stabsect_build_psymtabs(objfile* objfile, const char* stab_name, const char* stabstr_name, const char* text_name) {
  zel* file = objfile->ozel;
  zel_section* stabsect = zel_get_section_by_name(file, stab_name);
  if (stabsect == nullptr) return;
  zel_section* stabstrsect = zel_get_section_by_name(file, stabstr_name);
  if (stabstrsect == nullptr)
    error(_("stabsect_build_psymtabs:  Found stabs (%s), but not string section (%s)"), stab_name, stabstr_name);
  stabs_file_info* info = stabs_make_file_info(objfile);
  info->text_section = zel_get_section_by_name(file, text_name);
  if (info->text_section == nullptr) error(_("Can't find %s section in symbol file"), text_name);
  info->text_addr = info->text_section->vma;
  info->text_size = static_cast<int>(info->text_section->size);
  info->symbol_size = 12;
  info->symcount = static_cast<int>(zel_section_disk_size(stabsect) / 12);
  info->symtab_offset = stabsect->contents_position;
  unsigned int strsize = zel_section_disk_size(stabstrsect);
  if (strsize > static_cast<uint64_t>(std::max<file_ptr>(zel_get_size(file), 0)) || strsize > INT32_MAX)
    error(_("ridiculous string table size: %d bytes"), static_cast<int>(strsize));
  info->stringtab = static_cast<char*>(obstack_alloc(&objfile->objfile_obstack, strsize + 1));
  info->stringtab_size = static_cast<int>(strsize);
  info->stringtab[strsize] = '\0';
  if (strsize > 0 && !zel_get_section_contents(file, stabstrsect, info->stringtab, 0, strsize))
    perror_with_name(objfile->name);
  reset_stabs_modules();
  processing_acc_compilation = 1;
  stabs_data = nullptr;
  symbuf_read = 0;
  dbx_symfile_read(objfile, 0);
}
