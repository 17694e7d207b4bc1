// The helpers every report shares: a fresh symbol record, the inclusion rule of the
// symbol-specification filters, and the printing of a symbol's name and label.
#include <cstdlib>
#include <cstring>

#include "kalvo/kalvo.h"
#include "support/demangle.h"

// Holds the run settings and the small helpers that reports build on. The settings steer how names
// are printed, and print_symbol_label adds the cycle and index to what print_symbol_name writes.
kalvo_settings settings;

void begin_output_section() {
  if (!settings.first_output)
    printf("\f\n");
  else
    settings.first_output = false;
}

void init_symbol(profile_symbol* sym) {
  // Valid only while profile_symbol has plain members; one with a constructor would be
  // overwritten.
  memset(sym, 0, sizeof *sym);
  sym->prop_fraction = 0.0;
  sym->prop_self = 0.0;
  sym->prop_child = 0.0;
}

// Inclusion wins: an address in both tables is selected. Once the inclusion table has an entry,
// addresses outside it are refused; the exclusion table decides only when the inclusion table is
// empty.
bool symbol_selected(spec_table_id incl, spec_table_id excl, zel_vma address) {
  if (sym_lookup(&syms[incl], address) != nullptr) return true;
  return syms[incl].len == 0 && sym_lookup(&syms[excl], address) == nullptr;
}

const char* base_name_of(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

const char* source_name_for_print(const profile_source_file* source) {
  return settings.print_path ? source->name : base_name_of(source->name);
}

// Returns the characters written for the name and source position, without the debug fields, or 0
// for a missing name. The demangled text is freed only after printing, as `name` may point to it.
int print_symbol_name(const profile_symbol* sym) {
  if (sym->name == nullptr || sym->name[0] == '\0') return 0;
  const char* name = sym->name;
  char* demangled = nullptr;
  if (!settings.traditional && settings.demangle) {
    demangled = zel_demangle(core_zel, name, DEMANGLE_ANSI | DEMANGLE_PARAMS);
    if (demangled != nullptr) name = demangled;
  }
  int printed = printf("%s", name);
  free(demangled);
  if (settings.line_granularity && sym->source != nullptr) {
    printed += printf(" (%s:%d @ %lx)", source_name_for_print(sym->source), sym->line,
                      static_cast<unsigned long>(sym->addr));
  }
  if (debugging(DFNDEBUG)) printf("{%d} ", sym->top_order);
  if (debugging(PROPDEBUG)) printf("%4.0f%% ", 100.0 * sym->prop_fraction);
  return printed;
}

void print_symbol_label(const profile_symbol* sym) {
  print_symbol_name(sym);
  if (sym->cycle != 0) printf(" <cycle %d>", sym->cycle);
  if (sym->index != 0) {
    if (sym->printable)
      printf(" [%d]", sym->index);
    else
      printf(" (%d)", sym->index);
  }
}
