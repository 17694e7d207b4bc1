// The profiled executable: opening it, its code section and symbols, which symbols are
// functions, the nearest-line lookup, the code bytes for -c, and the mapping file of -R
// (a symbol lister's "object-file: value class name" lines).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kalvo/findcall.h"
#include "kalvo/kalvo.h"
#include "support/xmalloc.h"
#include "support/xstring.h"

// Loads the profiled program and answers questions about its symbols and addresses.
// open_executable_core has to run first: it sets core_zel, core_text_sect and core_syms, which
// core_sym_class, get_src_info and read_text_space then use without setting them up themselves.
// Errors while opening or parsing the mapping file are reported and go to profile_done(1), whereas
// a failed read of the code bytes only leaves core_text_space null.
zel* core_zel = nullptr;
zel_section* core_text_sect = nullptr;
zel_symbol** core_syms = nullptr;
long core_num_syms = 0;
uint8_t* core_text_space = nullptr;
int min_insn_size = 1;
int offset_to_code = 0;
function_map_entry* symbol_map = nullptr;
unsigned symbol_map_count = 0;

namespace {

// Reads the mapping file once; with `keep` the entries are stored. Returns the number
// of entries, or -1 on a parse error.
long read_mapping_pass(FILE* file, bool keep) {
  // c is always one character ahead: at the top of the loop it holds the first character of the
  // next line, or EOF.
  long count = 0;
  int c = getc(file);
  while (c != EOF) {
    std::string field;
    while (c != EOF && c != ':' && c != '\n') {
      field += static_cast<char>(c);
      c = getc(file);
    }
    // An empty line or one that starts with a colon is a parse error, and so is a missing colon or
    // an empty remainder further down.
    if (field.empty()) return -1;
    if (field.compare(0, 14, "No symbols in ") == 0) {
      // "No symbols in FILE" lines of the lister: skip to the next entry.
      while (c != EOF && c != '\n') c = getc(file);
      // Such a line must end in a newline; a file that stops in the middle of it is rejected.
      if (c == EOF) return -1;
      while (c == ' ' || c == '\t' || c == '\n') c = getc(file);
      continue;
    }
    if (c != ':') return -1;
    std::string rest;
    c = getc(file);
    while (c != EOF && c != '\n') {
      rest += static_cast<char>(c);
      c = getc(file);
    }
    if (rest.empty()) return -1;
    if (c == '\n') c = getc(file);
    if (keep) {
      // Only the last blank-separated word counts as the function. "main.o:00001000 T main" stores
      // file "main.o" and function "main".
      size_t blank = rest.find_last_of(" \t");
      std::string function = blank == std::string::npos ? rest : rest.substr(blank + 1);
      // The strings are local to this round of the loop, so the table needs its own copies.
      symbol_map[count].file_name = xstrdup(field.c_str());
      symbol_map[count].function_name = xstrdup(function.c_str());
    }
    ++count;
  }
  return count;
}

void read_function_mappings(const char* filename) {
  FILE* file = fopen(filename, "r");
  if (file == nullptr) {
    fprintf(stderr, "%s: could not open %s.\n", settings.whoami, filename);
    profile_done(1);
  }
  // The first pass only counts, which gives the table size; the second reads the same file again
  // and fills it. The extra element keeps the allocation from being empty when the file has no
  // entries.
  long count = read_mapping_pass(file, false);
  if (count >= 0) {
    symbol_map = static_cast<function_map_entry*>(xcalloc(count + 1, sizeof *symbol_map));
    rewind(file);
    count = read_mapping_pass(file, true);
  }
  fclose(file);
  if (count < 0) {
    fprintf(stderr, "%s: unable to parse mapping file %s.\n", settings.whoami, filename);
    profile_done(1);
  }
  symbol_map_count = static_cast<unsigned>(count);
}

// Decides whether a local symbol's name can belong to a function. Digits after a dot must run to
// the end of the name: "parse.12" passes, "parse.12.cold" does not, nor does a name with a dollar
// sign.
bool valid_local_name(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '$') return false;
    if (*p == '.') {
      // A numbered nested function ("name.3") is kept; any other dot is not a function.
      const char* q = p + 1;
      while (*q >= '0' && *q <= '9') ++q;
      if (*q != '\0') return false;
      // Steps back one so that the loop's increment lands on the terminator.
      p = q - 1;
    }
  }
  return true;
}

}  // namespace

void open_executable_core(const char* name) {
  // Cleared so that a nonzero value after a failed open comes from this attempt; if it is still
  // zero, the library's own error text is used.
  errno = 0;
  core_zel = zel_openr(name, nullptr);
  if (core_zel == nullptr) {
    fprintf(stderr, "%s: %s\n", name,
            errno != 0 ? strerror(errno) : zel_errmsg(zel_get_error()));
    profile_done(1);
  }
  if (!zel_check_format(core_zel, zel_object)) {
    fprintf(stderr, "%s: %s: not in executable format\n", settings.whoami, name);
    profile_done(1);
  }
  core_text_sect = zel_get_section_by_name(core_zel, ".text");
  if (core_text_sect == nullptr) core_text_sect = zel_get_section_by_name(core_zel, "$CODE$");
  if (core_text_sect == nullptr) {
    fprintf(stderr, "%s: can't find .text section in %s\n", settings.whoami, name);
    profile_done(1);
  }
  long bytes = zel_get_symtab_upper_bound(core_zel);
  if (bytes < 0) {
    fprintf(stderr, "%s: %s: %s\n", settings.whoami, name, zel_errmsg(zel_get_error()));
    profile_done(1);
  }
  // Room for one more pointer than the reported bound, so the request is not zero bytes even for
  // an empty table.
  core_syms = static_cast<zel_symbol**>(xmalloc(bytes + sizeof(zel_symbol*)));
  core_num_syms = zel_canonicalize_symtab(core_zel, core_syms);
  if (core_num_syms < 0) {
    fprintf(stderr, "%s: %s: %s\n", settings.whoami, name, zel_errmsg(zel_get_error()));
    profile_done(1);
  }
  zel_symbol* synthetic = nullptr;
  long synth_count =
      zel_get_synthetic_symtab(core_zel, core_num_syms, core_syms, 0, nullptr, &synthetic);
  if (synth_count > 0) {
    // The table grows by the synthetic symbols plus a closing null pointer. Its new elements point
    // into the synthetic array, which therefore must stay allocated as long as core_syms is used.
    core_syms = static_cast<zel_symbol**>(
        xrealloc(core_syms, (core_num_syms + synth_count + 1) * sizeof(zel_symbol*)));
    for (long i = 0; i < synth_count; ++i) core_syms[core_num_syms++] = &synthetic[i];
    core_syms[core_num_syms] = nullptr;
  }
  // Architectures not listed keep the initial values of 1 for min_insn_size and 0 for
  // offset_to_code.
  switch (zel_get_arch(core_zel)) {
    case zel_arch_vax:
    case zel_arch_tahoe: offset_to_code = 2; break;
    case zel_arch_alpha: min_insn_size = 4; break;
    default: break;
  }
  if (settings.function_mapping_file != nullptr)
    read_function_mappings(settings.function_mapping_file);
}

// Returns 'T' for global and weak code symbols, 't' for accepted local ones and 0 for anything
// that is not to be treated as a function.
int core_sym_class(zel_symbol* sym) {
  if (sym->section == nullptr || (sym->flags & SYM_DEBUGGING) != 0) return 0;
  if (settings.no_local_functions && (sym->flags & SYM_LOCAL) != 0) {
    if (debugging(AOUTDEBUG)) printf("[core_sym_class] %s: not a function\n", sym->name);
    return 0;
  }
  struct zel_symbol_info info;
  zel_get_symbol_info(core_zel, sym, &info);
  int c = info.type;
  if (c == 'T' || c == 'W') return 'T';
  if (c != 't') {
    if (debugging(AOUTDEBUG)) printf("[core_sym_class] %s is of class %c\n", sym->name, c);
    return 0;
  }
  // The flag test at the top does not catch a symbol of class 't' that lacks SYM_LOCAL, so the
  // setting is tested again by class.
  if (settings.no_local_functions) return 0;
  if (!valid_local_name(sym->name)) return 0;
  // On targets that prefix names, a local symbol without the prefix is rejected: with '_' as the
  // lead, "_scan" passes and "scan" does not.
  char lead = core_zel->target->symbol_leading_char;
  if (lead != '\0' && sym->name[0] != lead) return 0;
  // The lengths 14 and 15 cover the whole literals, so this is a prefix test and longer names with
  // the same start are dropped too.
  if (strncmp(sym->name, "__rez_compiled", 14) == 0 ||
      strncmp(sym->name, "___rez_compiled", 15) == 0)
    return 0;
  if (settings.only_marked_functions && (sym->flags & SYM_FUNCTION) == 0) return 0;
  return 't';
}

// Succeeds only if file, function and a nonzero line are all known. On false the output arguments
// are left as they were, so callers must check the result before reading them.
bool get_src_info(zel_vma addr, const char** filename, const char** name, int* line_num) {
  const char* fname = nullptr;
  const char* func_name = nullptr;
  unsigned int l = 0;
  // The lookup wants an offset into the section: with the section at 0x1000, address 0x1234 is
  // passed as 0x234.
  if (zel_find_nearest_line(core_zel, core_text_sect, core_syms, addr - core_text_sect->vma,
                            &fname, &func_name, &l) &&
      fname != nullptr && func_name != nullptr && l != 0) {
    if (debugging(AOUTDEBUG))
      printf("[get_src_info] 0x%lx -> %s:%d (%s)\n", static_cast<unsigned long>(addr), fname, l,
             func_name);
    *filename = fname;
    *name = func_name;
    *line_num = static_cast<int>(l);
    return true;
  }
  if (debugging(AOUTDEBUG))
    printf("[get_src_info] no info for 0x%lx (%s:%d,%s)\n", static_cast<unsigned long>(addr),
           fname != nullptr ? fname : "<unknown>", l,
           func_name != nullptr ? func_name : "<unknown>");
  return false;
}

void read_text_space() {
  text_big_endian = core_zel->target->byteorder == ZEL_ENDIAN_BIG;
  // The extra byte avoids a zero-sized request, for which malloc may return null and look like a
  // lack of memory.
  core_text_space = static_cast<uint8_t*>(malloc(core_text_sect->size + 1));
  if (core_text_space == nullptr) {
    fprintf(stderr, "%s: ran out room for %lu bytes of text space\n", settings.whoami,
            static_cast<unsigned long>(core_text_sect->size));
    profile_done(1);
  }
  if (!zel_get_section_contents(core_zel, core_text_sect, core_text_space, 0,
                                core_text_sect->size)) {
    zel_perror("zel_get_section_contents");
    free(core_text_space);
    // Nulling the pointer after the free lets later code see that no bytes were loaded; the run
    // itself continues.
    core_text_space = nullptr;
    fprintf(stderr, "%s: can't do -c\n", settings.whoami);
  }
}
