// The stream of stab entries that both passes read: a buffer of 4096 entries refilled
// from the relocated section in memory, from the file, or from a file's further COFF stab
// sections; entry decoding through the file's byte order; and the entries' strings.
#include "dorv/stabs/stream.h"

#include <algorithm>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// Hands out stab entries one at a time, copying raw bytes into symbuf and decoding each entry only
// when it is asked for. next_entry calls fill_symbuf once symbuf_idx reaches symbuf_end, and
// string_at turns an entry's index into text. The state is global, so one stream is read at a
// time: the source variables and symbol_size must be set, and use_string_table called, before the
// first entry is taken.
int symnum;
int symbol_size;
file_ptr symbol_table_offset;
int file_string_table_offset;
int next_file_string_table_offset;
const char* (*next_symbol_text_func)(objfile*) = dbx_next_symbol_text;

namespace ixo::stabs {

int symnum_limit;
uint8_t symbuf[SYMBUF_BYTES];
int symbuf_idx;
int symbuf_end;
file_ptr symbuf_read;
file_ptr symbuf_left;
stab_section_list* symbuf_sections;
const uint8_t* stabs_data;
file_ptr stabs_data_size;
zel* symfile_zel;
const char* stringtab;
int stringtab_size;
int stringtab_reserved;

void fill_symbuf(zel* file) {
  long nbytes;
  if (stabs_data != nullptr) {
    file_ptr avail = std::min<file_ptr>(symbuf_left, stabs_data_size - symbuf_read);
    nbytes = static_cast<long>(std::clamp<file_ptr>(avail, 0, SYMBUF_BYTES));
    if (nbytes > 0) memcpy(symbuf, stabs_data + symbuf_read, nbytes);
  } else if (symbuf_sections == nullptr) {
    nbytes = static_cast<long>(zel_bread(symbuf, SYMBUF_BYTES, file));
  } else {
    if (symbuf_left <= 0) {
      file_ptr filepos = symbuf_sections->section->contents_position;
      if (zel_seek(file, filepos, SEEK_SET) != 0) perror_with_name(file->filename);
      symbuf_left = zel_section_disk_size(symbuf_sections->section);
      // Rebased so that symbol_table_offset plus a stream position still gives a file position in
      // the new section. With 24576 bytes already read and the section at 100000 it becomes 75424,
      // and 75424 + 24576 is 100000.
      symbol_table_offset = filepos - symbuf_read;
      symbuf_sections = symbuf_sections->next;
    }
    file_ptr count = std::min<file_ptr>(symbuf_left, SYMBUF_BYTES);
    nbytes = static_cast<long>(zel_bread(symbuf, static_cast<zel_size_type>(count), file));
  }
  if (nbytes < 0) perror_with_name(file->filename);
  // Less than one whole entry is an error, an empty read included, so next_entry can count on at
  // least one entry after a refill.
  if (nbytes < symbol_size) error(_("Premature end of file reading symbol table"));
  symbuf_end = static_cast<int>(nbytes / symbol_size);
  symbuf_idx = 0;
  symbuf_left -= nbytes;
  symbuf_read += nbytes;
}

void stabs_seek(file_ptr sym_offset) {
  if (stabs_data != nullptr) {
    // The move is relative to the current position. Entries already in symbuf are not dropped and
    // still come out first.
    symbuf_read += sym_offset;
    symbuf_left -= sym_offset;
  } else {
    zel_seek(symfile_zel, sym_offset, SEEK_CUR);
  }
}

void next_entry(stab_entry* e) {
  if (symbuf_idx == symbuf_end) fill_symbuf(symfile_zel);
  const uint8_t* p = symbuf + static_cast<size_t>(symbuf_idx++) * symbol_size;
  e->strx = static_cast<uint32_t>(zel_get_32(symfile_zel, p));
  e->type = p[4];
  e->other = p[5];
  e->desc = static_cast<uint16_t>(zel_get_16(symfile_zel, p + 6));
  e->value = static_cast<CORE_ADDR>(zel_get_32(symfile_zel, p + 8));
}

const char* string_at(uint32_t strx, bool complain) {
  // The sum is taken in 64 bits: index 0xfffffff0 plus offset 0x20 gives 0x100000010 and fails the
  // range check, where 32 bits would wrap to 0x10 and pass.
  uint64_t index = uint64_t{strx} + static_cast<uint32_t>(file_string_table_offset);
  if (stringtab == nullptr || index >= static_cast<uint64_t>(stringtab_size)) {
    if (complain) complaint(symfile_complaints, _("bad string table offset in symbol %d"), symnum);
    return "<bad string table offset>";
  }
  // The size word that begins an a.out string table holds no string.
  if (index < static_cast<uint64_t>(stringtab_reserved)) return "";
  return stringtab + index;
}

const char* set_namestring(objfile*, const stab_entry* e) { return string_at(e->strx, true); }

void use_string_table(objfile* objfile) {
  stabs_file_info* info = stabs_file_info_of(objfile);
  stringtab = info != nullptr ? info->stringtab : nullptr;
  stringtab_size = info != nullptr ? info->stringtab_size : 0;
  zel* file = objfile->ozel;
  stringtab_reserved = file != nullptr && file->target->flavour == zel_target_aout_flavour && !processing_acc_compilation ? 4 : 0;
}

}  // namespace ixo::stabs

using namespace ixo::stabs;

// Takes the following entry out of the stream for its string alone. With symnum_limit 10, a call
// at symnum 8 reads entry 9, and a call at symnum 9 returns the empty string. Advancing symnum
// here keeps it in step with the stream.
const char* dbx_next_symbol_text(objfile* objfile) {
  // A continuation past the last entry of the stream has nothing to continue with.
  if (symnum + 1 >= symnum_limit) return "";
  stab_entry e;
  next_entry(&e);
  symnum++;
  objfile->stats.n_stabs++;
  return string_at(e.strx, true);
}
