// The COFF symbol reader: one pass over a COFF (or PE) symbol table records minimal
// symbols and builds a full symtab for each ".file" entry, with SDB types, ".bf"/".ef"
// function and ".bb"/".eb" block markers and COFF line numbers; stab and DWARF sections of
// the same file go to their own readers. These are the pieces the reader's files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dorv/shell/defs.h"
#include "zel/coff/coff_records.h"

struct objfile;
struct symbol;
struct type;
struct zel;
struct zel_section;
struct symtab;

struct stab_section_list;

// What the reader keeps with an object file (its private slot), from coff_symfile_init
// to coff_symfile_finish.
struct coff_file_info {
  int64_t line_numbers_start;
  int64_t line_numbers_end;
  CORE_ADDR text_address;
  unsigned int text_size;
  stab_section_list* stab_sections;
  zel_section* stabstr_section;
};

namespace coffread {

// One symbol as the reader sees it.
struct coff_read_symbol {
  std::string name;
  int symnum;
  int naux;
  CORE_ADDR value;
  int sclass;
  int secnum;
  unsigned int type;  // 0 when it carries no SDB type bits
};

// The state of one read (coff_symfile_read), which the pass, the symbol maker and the type
// decoder share.
struct read_state {
  zel* file = nullptr;
  objfile* obj = nullptr;
  // The raw symbol table as far as the file holds it.
  std::vector<uint8_t> symtab;
  int nsyms = 0;
  int symnum = 0;
  unsigned btmask = N_BTMASK, btshft = N_BTSHFT, tmask = N_TMASK, tshift = N_TSHIFT;
  unsigned linesz = COFF_LINESZ, symesz = COFF_SYMESZ, auxesz = COFF_AUXESZ;
  bool pe_file = false;
  // The string table; its first four bytes are its length. Empty: none.
  std::vector<char> stringtab;
  // Every section's line numbers, then one zeroed entry.
  std::vector<uint8_t> linetab;
  int64_t linetab_offset = 0;
  int64_t linetab_size = 0;
  CORE_ADDR current_source_start_addr = 0;
  CORE_ADDR current_source_end_addr = 0;
  symbol* opaque_type_chain[127] = {};
  // Types by symbol index: 160 slots at the start, grown up to the symbol count.
  std::vector<type*> type_vector;
};
extern read_state* state;

// The derived-type rule of COFF type words.
bool sdb_type(unsigned int type);
bool isfcn(unsigned int type);
unsigned int derived_level(unsigned int type);  // 1 pointer, 2 function, 3 array
unsigned int decref(unsigned int type);         // the word with its first level removed

// Reads the next symbol at state->symnum and its first auxiliary entry (zeroed when there
// is none), advancing past its auxiliary entries.
void read_one_sym(coff_read_symbol* cs, coff_symbol_entry* sym, coff_aux_entry* aux);
// The name of a raw symbol, or the file name of a ".file" auxiliary entry (its last path
// component).
std::string getsymname(const coff_symbol_entry* sym);
std::string coff_getfilename(const coff_aux_entry* aux);

// The section of a symbol's section number and its index among the object file's sections
// (the text index when none has that number).
zel_section* cs_to_zel_section(const coff_read_symbol* cs);
int cs_to_section(const coff_read_symbol* cs, objfile* objfile);

void coff_symtab_read(int64_t symtab_offset, int nsyms, objfile* objfile);

// Symbols and types (coff_symbols.cc).
symbol* process_coff_symbol(coff_read_symbol* cs, const coff_aux_entry* aux, objfile* objfile);
void patch_opaque_types(symtab* s);

}  // namespace coffread
