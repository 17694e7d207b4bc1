// The COFF reader's hooks and its file access: the per-objfile record, the read of a whole
// file (line numbers and string table first, then the symbol pass, stabs, DWARF and
// call-frame information), the raw symbol and auxiliary entries through the back end's
// swap routines, names from the string table, and the section of a symbol. Everything read
// from the file is bounded by what the file holds.
#include "dorv/coff/coffread.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/dwarf/frame_cfi.h"
#include "dorv/stabs/stabsread.h"
#include "support/paths.h"
#include "zel/coff/coff_backend.h"
#include "zel/zel.h"

namespace coffread {

// The read in progress. coff_symfile_read points it at a local record and puts the former value
// back on leaving, so the helpers that use it without a check may be called only during a read.
read_state* state;

// A type word holds a base type in its low bits and derivations above it, the outermost lowest.
// With the usual masks (0xf and 0x30, shifts 4 and 2), 0x24 is a function returning int: its
// derived level is (0x24 & 0x30) >> 4 = 2.
bool sdb_type(unsigned int type) { return (type & (state->btmask | state->tmask)) != 0; }
unsigned int derived_level(unsigned int type) { return (type & state->tmask) >> state->btshft; }
bool isfcn(unsigned int type) { return derived_level(type) == 2; }
// Removes the outermost derivation. The shift pushes derivation bits into the base type's place,
// so these are masked off and the old base put back: 0x94, a pointer to a function returning int,
// becomes 0x24.
unsigned int decref(unsigned int type) {
  return ((type >> state->tshift) & ~state->btmask) | (type & state->btmask);
}

namespace {

// Indexes count auxiliary entries as well as symbols, all symesz bytes apart. The table may hold
// fewer entries than the header announces, and this check turns that into an error.
const uint8_t* raw_entry(int index) {
  size_t at = static_cast<size_t>(index) * state->symesz;
  if (index < 0 || at + state->symesz > state->symtab.size())
    error(_("%s: error reading symbols"), state->file->filename);
  return state->symtab.data() + at;
}

}  // namespace

// Decodes the symbol at state->symnum with its first auxiliary entry, then moves state->symnum to
// the next symbol. Names come from the string table, which must be loaded by then.
void read_one_sym(coff_read_symbol* cs, coff_symbol_entry* sym, coff_aux_entry* aux) {
  const coff_backend_record* be = coff_backend(state->file);
  cs->symnum = state->symnum;
  be->_zel_coff_swap_sym_in(state->file, raw_entry(state->symnum), sym);
  // Auxiliary entries that would run past the table are cut at its end.
  cs->naux = std::min<int>(sym->n_numaux, std::max(0, state->nsyms - state->symnum - 1));
  // The symbol pass reads the entry in places without looking at naux, so a missing one has to
  // read as zeros.
  memset(aux, 0, sizeof *aux);
  if (cs->naux >= 1) {
    be->_zel_coff_swap_aux_in(state->file, raw_entry(state->symnum + 1), sym->n_type, sym->n_sclass, 0, cs->naux,
                              aux);
    // The others are read and skipped.
    raw_entry(state->symnum + cs->naux);
  }
  cs->name = getsymname(sym);
  cs->value = sym->n_value;
  cs->sclass = sym->n_sclass;
  cs->secnum = sym->n_scnum;
  cs->type = sym->n_type;
  // Stray bits outside the two masks do not make a type, and callers can simply test for nonzero.
  if (!sdb_type(cs->type)) cs->type = 0;
  state->symnum += 1 + cs->naux;

  // PE symbol values are relative to their section, so its address is added: 0x20 in a section at
  // 0x401000 becomes 0x401020. Classes not listed keep their value; that of a ".file", for
  // instance, is a symbol index.
  if (state->pe_file && cs->secnum != 0) {
    switch (cs->sclass) {
      case C_EXT: case C_STAT: case C_LABEL: case C_BLOCK: case C_FCN: case 104: case 105:
      case 130: case 131: case 134: case 150: case 151: case C_EFCN:
        if (zel_section* s = cs_to_zel_section(cs)) cs->value += s->vma;
        break;
      default:
        break;
    }
  }
}

namespace {

// A name at OFFSET of the string table; the empty name when it lies outside the table.
std::string string_at(uint32_t offset) {
  const std::vector<char>& t = state->stringtab;
  // Offsets count from the start of the table with its length word, so the first string is at
  // offset 4. The length of a name is bounded by the end of the table.
  if (offset >= t.size()) return {};
  return std::string(t.data() + offset, strnlen(t.data() + offset, t.size() - offset));
}

}  // namespace

std::string getsymname(const coff_symbol_entry* sym) {
  // Four zero bytes in front mean that the name is in the string table. Otherwise it is stored in
  // place and has no terminator when it fills all 8 bytes, hence the bounded length.
  if (sym->n_name_u.n.zeroes == 0) return string_at(static_cast<uint32_t>(sym->n_name_u.n.offset));
  return std::string(sym->n_name_u.n_name, strnlen(sym->n_name_u.n_name, 8));
}

// Works like getsymname with a 14-byte field, and then drops the directory part.
std::string coff_getfilename(const coff_aux_entry* aux) {
  std::string name;
  if (aux->x_file.x_n.x_zeroes == 0)
    name = string_at(aux->x_file.x_n.x_offset);
  else
    name.assign(aux->x_file.x_fname, strnlen(aux->x_file.x_fname, 14));
  return lbasename(name.c_str());
}

// The search does not stop at a match, so the last section with that number wins. The result is
// null when no section has it, and callers have to test for that.
zel_section* cs_to_zel_section(const coff_read_symbol* cs) {
  zel_section* found = nullptr;
  for (zel_section* s = state->file->sections; s != nullptr; s = s->next)
    if (coff_target_index(s) == cs->secnum) found = s;
  return found;
}

int cs_to_section(const coff_read_symbol* cs, objfile* objfile) {
  zel_section* s = cs_to_zel_section(cs);
  // A section the swap routines made after the objfile's table was laid out has no offset.
  if (s == nullptr || s->index >= objfile->num_sections) return SECT_OFF_TEXT(objfile);
  return s->index;
}

}  // namespace coffread

using namespace coffread;

namespace {

coff_file_info* coff_info(objfile* objfile) { return static_cast<coff_file_info*>(objfile->deprecated_sym_private); }

void coff_new_init(objfile*) {}

void coff_symfile_init(objfile* objfile) {
  // Zeroed memory gives an empty stab list, which the first read walks and frees before it fills
  // it.
  objfile->deprecated_sym_private = xzalloc(sizeof(coff_file_info));
  stabs_make_file_info(objfile);
  objfile->flags |= OBJF_REORDERED;
  init_entry_point_info(objfile);
}

// Frees the list nodes only; the sections they point to belong to the file.
void free_stab_sections(coff_file_info* info) {
  for (stab_section_list* s = info->stab_sections; s != nullptr;) {
    stab_section_list* next = s->next;
    xfree(s);
    s = next;
  }
  info->stab_sections = nullptr;
}

void coff_symfile_finish(objfile* objfile) {
  free_stabs_header_files(objfile);
  // The list hangs off the record and has to go first. Clearing the pointer keeps a second call
  // from freeing the record again.
  if (coff_file_info* info = coff_info(objfile)) {
    free_stab_sections(info);
    xfree(info);
    objfile->deprecated_sym_private = nullptr;
  }
  stabsread_clear_cache();
  dwarf2_free_objfile(objfile);
}

// The range of every section's line numbers.
void find_linenos(zel*, zel_section* asect, void* vpinfo) {
  auto* info = static_cast<coff_file_info*>(vpinfo);
  if (asect->line_number_count == 0) return;
  // Widened before the multiplication so that a large entry count cannot overflow 32 bits.
  int64_t size = int64_t{asect->line_number_count} * state->linesz;
  int64_t offset = asect->lines_position;
  // A start of 0 means that none is set yet. With 6-byte entries, 10 at offset 1000 and 5 at 1200
  // give the range 1000 to 1230, gap included.
  if (offset < info->line_numbers_start || info->line_numbers_start == 0) info->line_numbers_start = offset;
  if (offset + size > info->line_numbers_end) info->line_numbers_end = offset + size;
}

// Reads [offset, offset + size) with a zeroed entry after it; false when the file does
// not hold it.
bool init_lineno(zel* file, int64_t offset, int64_t size) {
  state->linetab_offset = offset;
  state->linetab_size = size;
  state->linetab.clear();
  // No line numbers is not a failure: the table stays empty, and enter_linenos returns at once.
  if (size == 0) return true;
  int64_t file_size = zel_get_size(file);
  // The size is compared with what is left after the offset, which avoids a sum that could
  // overflow.
  if (offset < 0 || size < 0 || file_size <= 0 || offset > file_size || size > file_size - offset) return false;
  if (zel_seek(file, offset, SEEK_SET) != 0) return false;
  // The extra entry has line number zero, which stops enter_linenos at the end of the real data.
  state->linetab.assign(static_cast<size_t>(size) + state->linesz, 0);
  return zel_bread(state->linetab.data(), static_cast<zel_size_type>(size), file) == size;
}

// The string table after the symbols: none when the file ends there or its length word is
// below 4; an error when its body cannot be read or does not end in a NUL.
bool init_stringtab(zel* file, int64_t offset) {
  state->stringtab.clear();
  // An offset of 0 comes from a file with neither symbols nor a symbol table position.
  if (offset == 0) return true;
  uint8_t lengthbuf[4];
  if (zel_seek(file, offset, SEEK_SET) != 0) return false;
  if (zel_bread(lengthbuf, sizeof lengthbuf, file) != sizeof lengthbuf) return true;
  // The length counts its own four bytes, so a length of exactly 4 is an empty table.
  uint32_t length = H_GET_32(file, lengthbuf);
  if (length < sizeof lengthbuf) return true;
  int64_t file_size = zel_get_size(file);
  if (file_size <= 0 || length > file_size - offset) return false;
  state->stringtab.assign(length, 0);
  // The length word is kept at the front so that offsets stored in symbols index the table
  // directly.
  memcpy(state->stringtab.data(), lengthbuf, sizeof lengthbuf);
  if (length == sizeof lengthbuf) return true;
  if (zel_bread(state->stringtab.data() + 4, length - 4, file) != length - 4) return false;
  return state->stringtab[length - 1] == '\0';
}

// The raw symbols, as far as the file holds them; entries past its end are the reading
// error of the pass.
void read_symtab_bytes(zel* file, int64_t offset, int nsyms) {
  state->symtab.clear();
  int64_t want = int64_t{nsyms} * state->symesz;
  int64_t file_size = zel_get_size(file);
  if (want == 0 || offset < 0 || offset >= file_size) return;
  // For ten 18-byte entries with 100 bytes left, 100 bytes are kept. Entries 0 to 4 are whole, and
  // asking raw_entry for entry 5 raises the error.
  if (want > file_size - offset) want = file_size - offset;
  if (zel_seek(file, offset, SEEK_SET) != 0) perror_with_name(file->filename);
  state->symtab.resize(static_cast<size_t>(want));
  zel_size_type got = zel_bread(state->symtab.data(), static_cast<zel_size_type>(want), file);
  state->symtab.resize(got);
}

void coff_locate_sections(zel*, zel_section* sectp, void* csip) {
  auto* csi = static_cast<coff_file_info*>(csip);
  const char* name = sectp->name;
  // Only the section named exactly ".text" sets the address; others that begin with ".text" just
  // add to the size.
  if (strcmp(name, ".text") == 0) {
    csi->text_address = sectp->vma;
    csi->text_size += sectp->size;
  } else if (strncmp(name, ".text", 5) == 0) {
    csi->text_size += sectp->size;
  } else if (strcmp(name, ".stabstr") == 0) {
    // Tested before the ".stab" prefix, which this name also has.
    csi->stabstr_section = sectp;
  } else if (strncmp(name, ".stab", 5) == 0) {
    // Accepts ".stab" followed by digits only: ".stab12" is taken, ".stab.index" is not. Matches
    // are appended, so the list follows the order of the sections.
    const char* s = name + 5;
    while (*s >= '0' && *s <= '9') s++;
    if (*s == '\0') {
      auto* n = static_cast<stab_section_list*>(xzalloc(sizeof(stab_section_list)));
      n->section = sectp;
      stab_section_list** tail = &csi->stab_sections;
      while (*tail != nullptr) tail = &(*tail)->next;
      *tail = n;
    }
  }
}

bool pe_file_name(const char* name) {
  return strncmp(name, "pe", 2) == 0 || strncmp(name, "epoc-pe", 7) == 0 || strncmp(name, "efi-app-", 8) == 0 ||
         strncmp(name, "efi-bsdrv-", 10) == 0 || strncmp(name, "efi-rtdrv-", 10) == 0;
}

// Reads everything in dependency order: line numbers, strings and raw symbols first, then the pass
// that uses them, and the other debug formats last.
void coff_symfile_read(objfile* objfile, int mainline) {
  zel* file = objfile->ozel;
  const char* filename = file->filename;
  if (!coff_has_data(file)) error(_("\"%s\": not a COFF file"), filename);
  coff_file_info* info = coff_info(objfile);
  coff_file_data* cdata = coff_data(file);

  read_state st;
  read_state* outer = state;
  state = &st;
  // Puts the former state back on every way out, including an error thrown midway, so that the
  // global never points at a dead local.
  struct restore {
    read_state* outer;
    ~restore() { state = outer; }
  } restore_state{outer};

  // Has to be filled in before the calls below, since find_linenos and the table readers use these
  // sizes through the global.
  st.file = file;
  st.obj = objfile;
  st.btmask = cdata->local_n_btmask;
  st.btshft = cdata->local_n_btshft;
  st.tmask = cdata->local_n_tmask;
  st.tshift = cdata->local_n_tshift;
  st.linesz = cdata->local_linesz;
  st.symesz = cdata->local_symesz;
  st.auxesz = cdata->local_auxesz;
  st.pe_file = pe_file_name(file->target->name);

  // Masking the top bit keeps the count from turning negative as an int.
  int nsyms = static_cast<int>(cdata->raw_syment_count & 0x7fffffff);
  int64_t symtab_offset = cdata->sym_filepos;
  if (nsyms != 0) {
    // find_linenos only widens the range, so one left by an earlier read would distort it.
    info->line_numbers_start = info->line_numbers_end = 0;
    zel_map_over_sections(file, find_linenos, info);
    if (!init_lineno(file, info->line_numbers_start, info->line_numbers_end - info->line_numbers_start))
      error(_("\"%s\": error reading line numbers."), filename);
  }
  // The string table directly follows the last symbol entry.
  int64_t stringtab_offset = symtab_offset + int64_t{nsyms} * st.symesz;
  if (!init_stringtab(file, stringtab_offset)) error(_("\"%s\": can't get string table"), filename);
  read_symtab_bytes(file, symtab_offset, nsyms);

  init_minimal_symbol_collection();
  // If the pass throws, this cleanup drops the collected minimal symbols. On success they are
  // installed before it runs.
  cleanup* back_to = make_cleanup_discard_minimal_symbols();
  coff_symtab_read(symtab_offset, nsyms, objfile);
  install_minimal_symbols(objfile);
  do_cleanups(back_to);

  if (mainline) {
    init_psymbol_list(objfile, 0);
    // Once the partial symbol list is set up, the DWARF step below is passed 0.
    mainline = 0;
  }

  // coff_locate_sections appends to the list and adds to the text size, so whatever an earlier
  // read left must be cleared first.
  free_stab_sections(info);
  info->text_address = 0;
  info->text_size = 0;
  info->stabstr_section = nullptr;
  zel_map_over_sections(file, coff_locate_sections, info);
  if (info->stab_sections != nullptr) {
    if (info->stabstr_section == nullptr)
      error(_("The debugging information in `%s' is corrupted.\nThe file has a `.stabs' section, but no `.stabstr' "
              "section."),
            filename);
    zel_seek(file, zel_tell(file), SEEK_SET);
    coffstab_build_psymtabs(objfile, info->text_address, info->text_size, info->stab_sections,
                            info->stabstr_section->contents_position, zel_section_disk_size(info->stabstr_section));
  }
  if (dwarf2_has_info(objfile)) dwarf2_build_psymtabs(objfile, mainline);
  // Call-frame information is read even when the file has no DWARF symbols.
  dwarf2_build_frame_info(objfile);
}

sym_fns coff_sym_fns = {
    zel_target_coff_flavour, coff_new_init, coff_symfile_init, coff_symfile_read, coff_symfile_finish,
    default_symfile_offsets, default_symfile_segments, nullptr, nullptr,
};

}  // namespace

// The table is registered by address, which stays valid because it has static storage.
void _initialize_coffread() { add_symtab_fns(&coff_sym_fns); }
