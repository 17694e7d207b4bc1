// Symbols: the one-letter classes listing programs print, the generic symbol operations
// back ends put into their vectors, and the minisymbol reader.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/libzel/libzel.h"

namespace {

struct SectionClass {
  const char* prefix;
  char letter;
};

// Searched in order; the first prefix of the section name wins.
const SectionClass kSectionClasses[] = {
    {".bss", 'b'},      {"code", 't'},    {".data", 'd'},    {"*DEBUG*", 'N'},
    {".debug", 'N'},    {".drectve", 'i'}, {".edata", 'e'},  {".fini", 't'},
    {".idata", 'i'},    {".init", 't'},   {".pdata", 'p'},   {".rdata", 'r'},
    {".rodata", 'r'},   {".sbss", 's'},   {".scommon", 'c'}, {".sdata", 'g'},
    {".text", 't'},     {"vars", 'd'},    {"zerovars", 'b'},
};

char section_class_letter(const zel_section* section) {
  for (const SectionClass& c : kSectionClasses)
    if (strncmp(section->name, c.prefix, strlen(c.prefix)) == 0) return c.letter;
  uint32_t flags = section->flags;
  if (flags & SEC_CODE) return 't';
  if (flags & SEC_DATA) {
    if (flags & SEC_READONLY) return 'r';
    if (flags & SEC_SMALL_DATA) return 'g';
    return 'd';
  }
  if (!(flags & SEC_HAS_CONTENTS)) return (flags & SEC_SMALL_DATA) ? 's' : 'b';
  if (flags & SEC_DEBUGGING) return 'N';
  if (flags & SEC_READONLY) return 'n';
  return '?';
}

}  // namespace

bool zel_is_local_label(zel* file, zel_symbol* sym) {
  if ((sym->flags & (SYM_GLOBAL | SYM_WEAK | SYM_SECTION_SYM | SYM_FILE)) != 0) return false;
  if (sym->name == nullptr) return false;
  return file->target->_zel_is_local_label_name(file, sym->name);
}

bool zel_set_symtab(zel* file, zel_symbol** location, unsigned int symcount) {
  if (file->format != zel_object || file->direction == read_direction ||
      file->direction == both_direction) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  file->symbol_count = symcount;
  file->output_symbols = location;
  return true;
}

void zel_print_symbol_vandf(zel* file, void* arg, zel_symbol* symbol) {
  FILE* stream = static_cast<FILE*>(arg);
  uint32_t type = symbol->flags;
  if (symbol->section != nullptr)
    zel_fprintf_vma(file, stream, symbol->value + symbol->section->vma);
  else
    zel_fprintf_vma(file, stream, symbol->value);
  fprintf(stream, " %c%c%c%c%c%c%c",
          (type & SYM_LOCAL) ? ((type & SYM_GLOBAL) ? '!' : 'l')
                             : ((type & SYM_GLOBAL) ? 'g' : ' '),
          (type & SYM_WEAK) ? 'w' : ' ', (type & SYM_CONSTRUCTOR) ? 'C' : ' ',
          (type & SYM_WARNING) ? 'W' : ' ', (type & SYM_INDIRECT) ? 'I' : ' ',
          (type & SYM_DEBUGGING) ? 'd' : (type & SYM_DYNAMIC) ? 'D' : ' ',
          (type & SYM_FUNCTION) ? 'F' : (type & SYM_FILE) ? 'f' : (type & SYM_OBJECT) ? 'O' : ' ');
}

zel_symbol* _zel_generic_make_empty_symbol(zel* file) {
  auto* sym = static_cast<zel_symbol*>(zel_zalloc(file, sizeof(zel_symbol)));
  if (sym != nullptr) sym->owner = file;
  return sym;
}

int zel_decode_symclass(zel_symbol* symbol) {
  if (symbol->section != nullptr && zel_is_com_section(symbol->section)) return 'C';
  if (symbol->section == &zel_und_section) {
    if (symbol->flags & SYM_WEAK) return (symbol->flags & SYM_OBJECT) ? 'v' : 'w';
    return 'U';
  }
  if (symbol->section == &zel_ind_section) return 'I';
  if (symbol->flags & SYM_WEAK) return (symbol->flags & SYM_OBJECT) ? 'V' : 'W';
  if (!(symbol->flags & (SYM_GLOBAL | SYM_LOCAL))) return '?';
  char c;
  if (symbol->section == &zel_abs_section)
    c = 'a';
  else if (symbol->section != nullptr)
    c = section_class_letter(symbol->section);
  else
    return '?';
  if (symbol->flags & SYM_GLOBAL) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return c;
}

bool zel_is_undefined_symclass(int symclass) {
  return symclass == 'U' || symclass == 'w' || symclass == 'v';
}

void zel_symbol_info(zel_symbol* symbol, struct zel_symbol_info* ret) {
  ret->type = static_cast<char>(zel_decode_symclass(symbol));
  if (zel_is_undefined_symclass(ret->type))
    ret->value = 0;
  else
    ret->value = symbol->value + (symbol->section != nullptr ? symbol->section->vma : 0);
  ret->name = symbol->name;
}

void _zel_generic_get_symbol_info(zel*, zel_symbol* symbol, symbol_info* ret) {
  zel_symbol_info(symbol, ret);
}

long _zel_generic_read_minisymbols(zel* file, bool dynamic, void** minisymsp,
                                   unsigned int* sizep) {
  long storage = dynamic ? file->target->_zel_get_dynamic_symtab_upper_bound(file)
                         : file->target->_zel_get_symtab_upper_bound(file);
  if (storage < 0) {
    zel_set_error(zel_error_no_symbols);
    return -1;
  }
  if (storage == 0) return 0;
  auto** syms = static_cast<zel_symbol**>(zel_malloc(static_cast<zel_size_type>(storage)));
  if (syms == nullptr) {
    zel_set_error(zel_error_no_symbols);
    return -1;
  }
  long symcount = dynamic ? file->target->_zel_canonicalize_dynamic_symtab(file, syms)
                          : file->target->_zel_canonicalize_symtab(file, syms);
  if (symcount < 0) {
    free(syms);
    zel_set_error(zel_error_no_symbols);
    return -1;
  }
  *minisymsp = syms;
  *sizep = sizeof(zel_symbol*);
  return symcount;
}

zel_symbol* _zel_generic_minisymbol_to_symbol(zel*, bool, const void* minisym, zel_symbol*) {
  return *static_cast<zel_symbol* const*>(minisym);
}
