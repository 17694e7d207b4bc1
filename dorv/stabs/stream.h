// The stream of stab entries shared by the two passes (see stream.cc).
#pragma once

#include <cstdint>

#include "dorv/shell/defs.h"
#include "dorv/stabs/stabsread.h"

struct objfile;
struct zel;

namespace ixo::stabs {

// One decoded entry.
struct stab_entry {
  uint32_t strx;
  uint8_t type;
  uint8_t other;
  uint16_t desc;
  CORE_ADDR value;
};

constexpr int SYMBUF_ENTRIES = 4096;
constexpr int SYMBUF_BYTES = SYMBUF_ENTRIES * 12;

extern uint8_t symbuf[SYMBUF_BYTES];
extern int symbuf_idx;
extern int symbuf_end;
extern file_ptr symbuf_read;
extern file_ptr symbuf_left;
extern stab_section_list* symbuf_sections;
// The relocated contents of an ELF ".stab" section, or null: entries come from the file.
extern const uint8_t* stabs_data;
extern file_ptr stabs_data_size;
extern zel* symfile_zel;
// The object's string table.
extern const char* stringtab;
extern int stringtab_size;
// Leading bytes of the table that are no strings (the a.out table's size word).
extern int stringtab_reserved;

// Makes the objfile's string table the one entries' strings come from.
void use_string_table(objfile* objfile);
void fill_symbuf(zel* file);
void stabs_seek(file_ptr sym_offset);
// The next entry, refilling the buffer as needed.
void next_entry(stab_entry* e);
// The entry's string at its index plus the unit's string offset; "<bad string table
// offset>" (with a complaint) when that lies outside the table.
const char* set_namestring(objfile* objfile, const stab_entry* e);
const char* string_at(uint32_t strx, bool complain);

}  // namespace ixo::stabs
