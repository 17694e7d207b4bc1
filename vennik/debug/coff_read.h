// Reading the debugging information that a COFF object keeps in its symbol table into the
// generic debugging model.
#pragma once

#include <vector>

#include "vennik/debug/debug.h"
#include "zel/coff/coff_records.h"

struct zel;
struct zel_symbol;
struct zel_line_entry;

// One symbol as the reader needs it, decoded by the object-file library.
struct coff_debug_symbol {
  const char* name;
  debug_addr value;          // the symbol's value plus its section's address
  debug_addr section_vma;    // its section's address
  coff_symbol_entry syment;  // the class, type word, value and auxiliary count
  bool has_aux = false;
  coff_aux_entry aux{};      // the first auxiliary entry, when there is one
  const zel_line_entry* lines = nullptr;  // a function's line table
};

// The model of the file's COFF symbols; false after a message.
bool read_coff_debug_symbols(zel* file, zel_symbol** syms, long symcount, debug_model* m);

// Whether the symbols describe anything beyond what every COFF symbol table holds: a
// symbol with a base type, or one of the classes only debugging output writes (locals,
// parameters, members, tags, typedefs, function and block brackets). The externals,
// sections, labels and file names of a file built without debugging are not read.
bool coff_symbols_hold_debugging(zel* file, zel_symbol** syms, long symcount);

// The same over symbols already decoded.
bool read_coff_debug_records(debug_model* m, const std::vector<coff_debug_symbol>& syms);
