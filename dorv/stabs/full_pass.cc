// The stabs full pass: one partial symtab's range of entries is read again and drives the
// symbol-table builder (units, source subfiles, functions, lexical blocks, line numbers),
// with the header-file table through which units share type numbers.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/stabs/stream.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "support/xstring.h"
#include "zel/zel.h"

void stabs_forget_fixups();
struct stabs_pending_fixups;
stabs_pending_fixups* stabs_save_fixups();
void stabs_restore_fixups(stabs_pending_fixups* saved);

// Type of the last entry handled. process_one_symbol compares it with N_SO to spot a directory and
// file pair, and end_stabs zeroes it.
unsigned char previous_stab_code;

namespace ixo::stabs {

// Maps the header numbers used in a unit's type references to indexes in the objfile's
// header_files table. Filling starts at slot 1, and -1 marks a header that was not found.
int* this_object_header_files;
int n_this_object_header_files;
int n_allocated_this_object_header_files;
objfile* stabs_objfile;

}  // namespace ixo::stabs

using namespace ixo::stabs;

namespace {

// Base added to line and block addresses. It is the current function's start when
// block_address_function_relative is set, otherwise the text section's offset.
CORE_ADDR function_start_offset;
CORE_ADDR last_function_start;
// Starts at 1 so that only the first line entry after a function's N_FUN gets the special
// treatment in N_SLINE.
int sline_found_in_function = 1;
// Set by an N_OPT entry other than "gcc2_compiled."; until the next N_SO, block entries with desc
// 1 are then skipped.
int n_opt_found;
// N_BINCL entries of the unit whose subfiles are still pushed.
int open_includes;

struct ref_entry {
  // Points at the caller's string without copying it; null in slots that no definition has filled.
  const char* stabs;
  CORE_ADDR value;
};
// Indexed by the N of a `#N=` definition, so it may have gaps.
std::vector<ref_entry> ref_map;

// Everything a unit read keeps in this module, put aside while a read set off from inside
// it (a type or symbol lookup that expands another psymtab) runs.
struct reader_state {
  type** type_vector;
  int type_vector_length;
  int* header_files;
  int n_header_files;
  int n_allocated_header_files;
  objfile* objfile;
  int symnum, symnum_limit, symbol_size, file_string_offset;
  const char* stringtab;
  int stringtab_size;
  zel* file;
  // A copy of symbuf's contents, because the inner read refills the same fixed array.
  std::vector<uint8_t> buffer;
  int symbuf_idx, symbuf_end;
  file_ptr symbuf_read, symbuf_left, stabs_data_size;
  unsigned char previous_stab_code, vorc;
  CORE_ADDR function_start_offset, last_function_start;
  int sline_found_in_function, n_opt_found, open_includes;
  stabs_pending_fixups* fixups;
};
// Calls of dbx_psymtab_to_symtab in progress. Non-zero on entry means a nested read; dependencies
// recurse through dbx_psymtab_to_symtab_1 and do not raise it.
int reading_depth;

reader_state* save_reader_state() {
  // The initialisers are positional and must follow the field order of reader_state exactly.
  auto* s = new reader_state{type_vector, type_vector_length, this_object_header_files, n_this_object_header_files,
                             n_allocated_this_object_header_files, stabs_objfile, symnum, symnum_limit, symbol_size,
                             file_string_table_offset, stringtab, stringtab_size, symfile_zel,
                             std::vector<uint8_t>(symbuf, symbuf + sizeof symbuf), symbuf_idx, symbuf_end, symbuf_read,
                             symbuf_left, stabs_data_size, previous_stab_code, processing_vorc_compilation,
                             function_start_offset, last_function_start, sline_found_in_function, n_opt_found,
                             open_includes, stabs_save_fixups()};
  // The saved state now owns the vector and the header table. The globals must be null before
  // init_header_files, which frees whatever this_object_header_files points at.
  type_vector = nullptr;
  type_vector_length = 0;
  this_object_header_files = nullptr;
  init_header_files();
  return s;
}

// Frees what the inner read left in the globals, then puts the outer read's values back and
// deletes S. Each saved state can be restored once.
void restore_reader_state(reader_state* s) {
  xfree(type_vector);
  free_header_files();
  type_vector = s->type_vector;
  type_vector_length = s->type_vector_length;
  this_object_header_files = s->header_files;
  n_this_object_header_files = s->n_header_files;
  n_allocated_this_object_header_files = s->n_allocated_header_files;
  stabs_objfile = s->objfile;
  symnum = s->symnum;
  symnum_limit = s->symnum_limit;
  symbol_size = s->symbol_size;
  file_string_table_offset = s->file_string_offset;
  stringtab = s->stringtab;
  stringtab_size = s->stringtab_size;
  if (s->objfile != nullptr) use_string_table(s->objfile);
  symfile_zel = s->file;
  memcpy(symbuf, s->buffer.data(), sizeof symbuf);
  symbuf_idx = s->symbuf_idx;
  symbuf_end = s->symbuf_end;
  symbuf_read = s->symbuf_read;
  symbuf_left = s->symbuf_left;
  stabs_data_size = s->stabs_data_size;
  previous_stab_code = s->previous_stab_code;
  processing_vorc_compilation = s->vorc;
  function_start_offset = s->function_start_offset;
  last_function_start = s->last_function_start;
  sline_found_in_function = s->sline_found_in_function;
  n_opt_found = s->n_opt_found;
  open_includes = s->open_includes;
  stabs_restore_fixups(s->fixups);
  delete s;
}

void lbrac_mismatch_complaint(int n) {
  complaint(symfile_complaints, _("N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d"), n);
}

// The objfile's offset of a section kind, or false (with a complaint) when unset.
bool offset_of(const CORE_ADDR* section_offsets, int index, const char* what, CORE_ADDR* out) {
  // OUT is left untouched on failure, so a caller must preset it or test the result.
  if (index < 0) {
    complaint(symfile_complaints, _("%s (stabs)"), what);
    return false;
  }
  *out = section_offsets[index];
  return true;
}

void add_this_object_header_file(int i) {
  // The capacity must not be 0 here, since doubling would then add no room; init_header_files sets
  // it to 10, and it grows to 20, 40 and so on.
  if (n_this_object_header_files == n_allocated_this_object_header_files) {
    n_allocated_this_object_header_files *= 2;
    this_object_header_files = static_cast<int*>(
        xrealloc(this_object_header_files, n_allocated_this_object_header_files * sizeof(int)));
  }
  this_object_header_files[n_this_object_header_files++] = i;
}

void record_reference(const char* name, CORE_ADDR valu) {
  if (name[0] != '#' || !(name[1] >= '0' && name[1] <= '9')) return;
  long n = 0;
  const char* p = name + 1;
  // Every digit is read; the number only grows while it can still be kept.
  for (; *p >= '0' && *p <= '9'; p++)
    if (n < MAX_REFERENCE_NUMBER) n = n * 10 + (*p - '0');
  // Without the '=' the string only uses a reference and defines nothing.
  if (*p != '=') return;
  // The digit loop stops growing n once it reaches the limit, so n is at most 65535 * 10 + 9 =
  // 655359 and cannot overflow a long.
  if (n >= MAX_REFERENCE_NUMBER) {
    complaint(symfile_complaints, _("reference number %s too large at symtab pos %d"),
              std::string(name + 1, p).c_str(), symnum);
    return;
  }
  // Grows in steps of 100: reference 250 gives (250 / 100 + 1) * 100 = 300 slots.
  if (static_cast<size_t>(n) >= ref_map.size()) ref_map.resize((n / 100 + 1) * 100);
  ref_map[n] = {name, valu};
}

// Defines the symbol in NAME. The letter after the first colon decides the path: "main:F1" has 'F'
// and opens a function context, while "x:1" goes straight to define_symbol.
void define_function_or_symbol(int type, int desc, CORE_ADDR valu, const char* name, CORE_ADDR text_offset,
                               objfile* objfile) {
  if (name == nullptr) return;
  const char* colon = strchr(name, ':');
  char deftype = colon != nullptr ? colon[1] : '\0';
  if (deftype != 'f' && deftype != 'F') {
    define_symbol(valu, name, desc, type, objfile);
    return;
  }
  // VALU already includes the text offset, so equality means the entry itself held 0. Where the
  // architecture may omit function addresses, one is looked up by name, and a result of 0 keeps
  // the old value.
  if (type == N_FUN && valu == text_offset && dorvarch_sofun_address_maybe_missing(current_dorvarch)) {
    CORE_ADDR addr = find_stab_function_addr(name, last_source_file, objfile);
    if (addr != 0) valu = addr;
  }
  if (block_address_function_relative) function_start_offset = valu;
  within_function = 1;
  // One open context is the previous function; more than one means a block was never closed. The
  // new function is then neither pushed nor defined.
  if (context_stack_depth > 1) {
    complaint(symfile_complaints, _("unmatched N_LBRAC before symtab pos %d"), symnum);
    return;
  }
  // The previous function had no end entry, so its block is finished at the address where this one
  // starts.
  if (context_stack_depth > 0) {
    struct context_stack* ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, valu, objfile);
  }
  struct context_stack* ctx = push_context(0, valu);
  // The non-null name is what lets N_RBRAC tell a function's context from a block's.
  ctx->name = define_symbol(valu, name, desc, type, objfile);
}

}  // namespace

void start_stabs() {
  // Slot 0 stays reserved, because file number 0 in a type reference means the unit's own types,
  // kept in type_vector.
  n_this_object_header_files = 1;
  type_vector_length = 0;
  xfree(type_vector);
  type_vector = nullptr;
  open_includes = 0;
  stabs_forget_fixups();
}

void end_stabs() {
  xfree(type_vector);
  type_vector = nullptr;
  type_vector_length = 0;
  // Otherwise the next unit's first N_SO could pass for the second half of a pair.
  previous_stab_code = 0;
}

// Frees the current table first, so a caller that wants to keep it must save the pointer and null
// the global beforehand.
void init_header_files() {
  n_allocated_this_object_header_files = 10;
  n_this_object_header_files = 1;
  xfree(this_object_header_files);
  this_object_header_files = static_cast<int*>(xzalloc(10 * sizeof(int)));
}

void free_header_files() {
  xfree(this_object_header_files);
  this_object_header_files = nullptr;
  n_this_object_header_files = 0;
  n_allocated_this_object_header_files = 0;
}

// Adds a header to the objfile's table and gives it the next header number of this unit. NAME and
// INSTANCE are the key by which add_old_header_file finds it for later units.
void add_new_header_file(const char* name, int instance) {
  stabs_file_info* info = stabs_file_info_of(stabs_objfile);
  if (info == nullptr) return;
  if (info->n_header_files == info->n_allocated_header_files) {
    // The first call allocates 10 entries, and later growth doubles: 20, 40, 80.
    info->n_allocated_header_files = info->n_allocated_header_files == 0 ? 10 : info->n_allocated_header_files * 2;
    info->header_files = static_cast<stabs_header_file*>(
        xrealloc(info->header_files, info->n_allocated_header_files * sizeof(stabs_header_file)));
  }
  int i = info->n_header_files++;
  stabs_header_file* f = &info->header_files[i];
  f->name = xstrdup(name);
  f->instance = instance;
  f->length = 10;
  f->vector = static_cast<type**>(xzalloc(10 * sizeof(type*)));
  // The unit keeps an index, not a pointer, because the realloc above can move the table.
  add_this_object_header_file(i);
}

// Lets a unit reuse the types of a header already read. Both name and instance must match, since
// one header can expand differently between inclusions.
void add_old_header_file(const char* name, int instance) {
  stabs_file_info* info = stabs_file_info_of(stabs_objfile);
  if (info != nullptr)
    for (int i = 0; i < info->n_header_files; i++)
      if (strcmp(info->header_files[i].name, name) == 0 && info->header_files[i].instance == instance) {
        add_this_object_header_file(i);
        return;
      }
  // Even a miss uses up a header number, so the headers that follow keep the numbers their type
  // references expect.
  complaint(symfile_complaints, _("\"repeated\" header file %s not previously seen, at symtab pos %d"), name, symnum);
  // The header number then refers to no entry.
  add_this_object_header_file(-1);
}

void stabsread_clear_cache() { ref_map.clear(); }

// Handles one stab entry and drives the symbol-table builder. NAME must not be null. State carries
// over from entry to entry, so entries must arrive in file order.
void process_one_symbol(int type, int desc, CORE_ADDR valu, const char* name, const CORE_ADDR* section_offsets,
                        objfile* objfile) {
  stabs_objfile = objfile;
  CORE_ADDR text_offset = 0;
  bool have_text = offset_of(section_offsets, objfile->sect_index_text, "sect_index_text not initialized", &text_offset);
  // Without function-relative addresses the base is reset to the text offset on each entry.
  if (!block_address_function_relative) function_start_offset = text_offset;
  // Until an N_SO has opened a unit, other entries have nothing to attach to. They return here
  // without touching previous_stab_code.
  if (last_source_file == nullptr && type != N_SO) return;
  CORE_ADDR offset;
  switch (type) {
    case N_FUN:
    case N_FNAME:
      // An empty name marks the end of the function, and the value is then its size, not an
      // address.
      if (*name == '\0') {
        if (context_stack_depth <= 0) {
          lbrac_mismatch_complaint(symnum);
          break;
        }
        if (sline_found_in_function) record_line(current_subfile, 0, last_function_start + valu);
        within_function = 0;
        struct context_stack* ctx = pop_context();
        finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, ctx->start_addr + valu, objfile);
        if (block_address_function_relative) function_start_offset = 0;
        break;
      }
      sline_found_in_function = 0;
      if (!have_text) break;
      valu = dorvarch_smash_text_address(current_dorvarch, valu + text_offset);
      last_function_start = valu;
      define_function_or_symbol(type, desc, valu, name, text_offset, objfile);
      break;
    case N_LBRAC:
      if (n_opt_found && desc == 1) break;
      valu += block_address_function_relative ? function_start_offset : last_source_start_addr;
      // DESC is stored as the context's depth, and the closing N_RBRAC is checked against it.
      push_context(desc, valu);
      break;
    case N_RBRAC: {
      if (n_opt_found && desc == 1) break;
      valu += block_address_function_relative ? function_start_offset : last_source_start_addr;
      // A block end with no block open, or a surplus one that would close the function's
      // own context: the function's end (or the next function) still finishes its block.
      if (context_stack_depth <= 0 || (context_stack_depth == 1 && context_stack[0].name != nullptr)) {
        lbrac_mismatch_complaint(symnum);
        break;
      }
      struct context_stack* ctx = pop_context();
      if (desc != ctx->depth) lbrac_mismatch_complaint(symnum);
      // The block's own symbols are in ctx->locals, so anything gathered since then belongs to no
      // block.
      if (local_symbols != nullptr) {
        complaint(symfile_complaints, _("misplaced N_LBRAC entry; discarding local symbols which have no enclosing block"));
        free_pending_list(&local_symbols);
      }
      local_symbols = ctx->locals;
      // The depth is counted after the pop. With a function (1), its outer braces (2) and an inner
      // pair (3), closing the inner pair leaves 2 and makes a block. Closing the outer pair leaves
      // 1, so its locals stay in local_symbols for the function's own block.
      if (context_stack_depth > 1) {
        // A block without symbols gets no block of its own.
        if (local_symbols != nullptr) {
          // Clamping the start leaves an empty range instead of one that ends before it begins.
          if (ctx->start_addr > valu) {
            complaint(symfile_complaints, _("block start larger than block end"));
            ctx->start_addr = valu;
          }
          finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr, valu, objfile);
        }
      } else {
        within_function = 0;
      }
      break;
    }
    case N_SLINE:
      valu += function_start_offset;
      if (current_subfile == nullptr) break;
      if (!sline_found_in_function) {
        // When processing_vorc_compilation is 2, the function's first line is recorded at its
        // exact start, whatever address the entry gives.
        record_line(current_subfile, desc, processing_vorc_compilation == 2 ? last_function_start : valu);
        sline_found_in_function = 1;
      } else {
        record_line(current_subfile, desc, valu);
      }
      break;
    case N_SO:
      valu += text_offset;
      n_opt_found = 0;
      if (last_source_file != nullptr) {
        // For "/src/" followed by "a.c", the first entry opens the unit and the second only
        // renames its subfile.
        if (previous_stab_code == N_SO) {
          // A directory and then the file: the subfile gets the file's name.
          patch_subfile_names(current_subfile, name);
          break;
        }
        // The old unit is finished at the address where this N_SO stands, before end_stabs frees
        // its type vector.
        end_symtab(valu, objfile, objfile->sect_index_text);
        end_stabs();
      }
      // An N_SO with an empty name only closes a unit and opens none.
      if (*name == '\0') break;
      if (block_address_function_relative) function_start_offset = 0;
      start_stabs();
      start_symtab(name, nullptr, valu);
      record_debugformat("stabs");
      break;
    case N_SOL:
      start_subfile(name, current_subfile->dirname);
      break;
    case N_BINCL:
      // Pushed before the switch to the header, so that the matching N_EINCL can return to the
      // including file.
      push_subfile();
      open_includes++;
      add_new_header_file(name, static_cast<int>(valu));
      start_subfile(name, current_subfile->dirname);
      break;
    case N_EINCL:
      // The count guards pop_subfile against an empty stack.
      if (open_includes == 0) {
        complaint(symfile_complaints, _("N_EINCL without N_BINCL at symtab pos %d"), symnum);
        break;
      }
      open_includes--;
      start_subfile(pop_subfile(), current_subfile->dirname);
      break;
    case N_EXCL:
      // Only a header number is assigned; the current subfile stays as it is, since no header
      // contents follow.
      add_old_header_file(name, static_cast<int>(valu));
      break;
    case STAB_N_FN:
    case STAB_N_FN_SEQ:
      break;
    case N_STSYM:
    case N_LCSYM:
    case N_ROSYM: {
      const char* colon = strchr(name, ':');
      bool ok;
      // In a file that is not relocatable, an 'S' symbol takes the text offset whichever of the
      // three entry types carries it.
      if (!symfile_relocatable && colon != nullptr && colon[1] == 'S') {
        ok = have_text;
        offset = text_offset;
      } else if (type == N_STSYM) {
        ok = offset_of(section_offsets, objfile->sect_index_data, "sect_index_data not initialized", &offset);
      } else if (type == N_LCSYM) {
        ok = offset_of(section_offsets, objfile->sect_index_bss, "Section index is uninitialized", &offset);
      } else {
        ok = offset_of(section_offsets, objfile->sect_index_rodata, "sect_index_rodata not initialized", &offset);
      }
      if (ok) define_symbol(valu + offset, name, desc, type, objfile);
      break;
    }
    case N_DSLINE:
      if (offset_of(section_offsets, objfile->sect_index_data, "sect_index_data not initialized", &offset))
        define_symbol(valu + offset, name, desc, type, objfile);
      break;
    case N_BSLINE:
      if (offset_of(section_offsets, objfile->sect_index_bss, "Section index is uninitialized", &offset))
        define_symbol(valu + offset, name, desc, type, objfile);
      break;
    case N_ENTRY:
      if (have_text) define_symbol(valu + text_offset, name, desc, type, objfile);
      break;
    case N_BCOMM:
      common_block_start(name, objfile);
      break;
    case N_ECOMM:
      common_block_end(objfile);
      break;
    case N_OPT:
      if (strcmp(name, "gcc2_compiled.") == 0)
        processing_vorc_compilation = 2;
      else
        n_opt_found = 1;
      break;
    case N_MAIN:
      if (*name != '\0') set_main_name(name);
      break;
    case N_OBJ:
    case N_ENDM:
    case N_ALIAS:
    case N_PATCH:
      break;
    case N_GSYM:
    case N_NSYMS:
    case N_NOMAP:
    case N_RSYM:
    case N_DEFD:
    case N_SSYM:
    case N_LSYM:
    case N_PSYM:
    case N_LENG:
      // These share one path because the descriptor letter in the string, not the entry type, says
      // whether a function is being defined.
      define_function_or_symbol(type, desc, valu, name, text_offset, objfile);
      break;
    default:
      complaint(symfile_complaints, _("unknown symbol type %s"), hex_string(type));
      define_function_or_symbol(type, desc, valu, name, text_offset, objfile);
      break;
  }
  record_reference(name, valu);
  previous_stab_code = static_cast<unsigned char>(type);
}

namespace {

// Reads the entries of one psymtab. symbol_size, the string offset and either stabs_data or the
// file position must already be set, as dbx_psymtab_to_symtab_1 does.
void read_ofile_symtab(partial_symtab* pst) {
  objfile* objfile = pst->objfile;
  auto* loc = static_cast<stabs_psymtab_loc*>(pst->read_symtab_private);
  int sym_offset = loc->ldsymoff;
  int sym_size = loc->ldsymlen;
  CORE_ADDR text_offset = pst->textlow;
  CORE_ADDR text_size = pst->texthigh - pst->textlow;
  stabs_objfile = objfile;
  use_string_table(objfile);
  zel* file = objfile->ozel;
  symfile_zel = file;
  symbuf_end = symbuf_idx = 0;
  symbuf_read = 0;
  // Counted from the start of the table, not from sym_offset: offset 240 and length 120 give 360.
  symbuf_left = static_cast<file_ptr>(sym_offset) + sym_size;
  symnum = 0;
  symnum_limit = 1;
  stab_entry e;
  // The entry just before the range may be a compiler marker, so it is read first. A range at the
  // very start of the table has none before it.
  if (!processing_acc_compilation && sym_offset >= symbol_size) {
    stabs_seek(sym_offset - symbol_size);
    next_entry(&e);
    processing_vorc_compilation = 0;
    if (e.type == STAB_N_TEXT) {
      const char* name = set_namestring(objfile, &e);
      // Some object formats put a character such as '_' before each symbol; it has to go before
      // the marker names can match.
      char leading = get_symbol_leading_char(file);
      if (leading != '\0' && *name == leading) name++;
      if (strcmp(name, "gcc_compiled.") == 0)
        processing_vorc_compilation = 1;
      else if (strcmp(name, "gcc2_compiled.") == 0 || strncmp(name, "__rez_compiled", 14) == 0)
        processing_vorc_compilation = 2;
    }
  } else {
    stabs_seek(sym_offset);
    processing_vorc_compilation = 0;
  }
  // Reading the marker may have used up the buffer, and the next line looks at an entry without
  // consuming it.
  if (symbuf_idx == symbuf_end) fill_symbuf(file);
  const uint8_t* first = symbuf + static_cast<size_t>(symbuf_idx) * symbol_size;
  // Byte 4 of an entry is its type, after the 4-byte string index. The error unwinds to the
  // try_catch in dbx_psymtab_to_symtab.
  if (first[4] != N_SO) error(_("First symbol in segment of executable not a source symbol"));

  int max_symnum = sym_size / symbol_size;
  symnum_limit = max_symnum;
  // symnum is global because the complaints above report it as the position.
  for (symnum = 0; symnum < max_symnum; symnum++) {
    QUIT;
    if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
    next_entry(&e);
    objfile->stats.n_stabs++;
    const char* namestring = set_namestring(objfile, &e);
    // Entries with none of the mask bits set are ordinary linker symbols, of which only the
    // compiler markers matter here.
    if ((e.type & STAB_DEBUG_MASK) != 0) {
      process_one_symbol(e.type, e.desc, e.value, namestring, pst->section_offsets, objfile);
    } else if (e.type == STAB_N_TEXT) {
      if (strcmp(namestring, "gcc_compiled.") == 0)
        processing_vorc_compilation = 1;
      else if (strcmp(namestring, "gcc2_compiled.") == 0)
        processing_vorc_compilation = 2;
    }
  }
  // Finishes a unit that is still open when the entries run out.
  if (last_source_file != nullptr) {
    // The start is set to the psymtab's low address when it is unknown (0) or lies above that
    // address.
    if (last_source_start_addr == 0 || last_source_start_addr > text_offset) last_source_start_addr = text_offset;
    pst->symtab = end_symtab(text_offset + text_size, objfile, objfile->sect_index_text);
  }
  end_stabs();
}

void dbx_psymtab_to_symtab_1(partial_symtab* pst) {
  if (pst->readin) {
    fprintf_unfiltered(dorv_stderr, "Psymtab for %s already read in.  Shouldn't happen.\n", pst->filename);
    return;
  }
  // Dependencies are read first, each with its own builder run, before this unit touches the
  // shared reader state.
  for (int i = 0; i < pst->number_of_dependencies; i++)
    if (!pst->dependencies[i]->readin) {
      announce_psymtab_dependency(pst->dependencies[i]);
      dbx_psymtab_to_symtab_1(pst->dependencies[i]);
    }
  auto* loc = static_cast<stabs_psymtab_loc*>(pst->read_symtab_private);
  // A psymtab with no entries of its own is still marked read once its dependencies are done.
  if (loc != nullptr && loc->ldsymlen > 0) {
    stabsread_init();
    buildsym_init();
    // Registered before reading, so the pending lists are also released when an error leaves this
    // function early.
    cleanup* old_chain = make_cleanup(really_free_pendings, nullptr);
    file_string_table_offset = loc->file_string_offset;
    symbol_size = loc->symbol_size;
    stabs_file_info* info = stabs_file_info_of(pst->objfile);
    stabs_data_size = info != nullptr && info->stab_section != nullptr ? zel_section_disk_size(info->stab_section) : 0;
    // With the section already in memory there is no file position to set.
    if (stabs_data == nullptr) zel_seek(pst->objfile->ozel, loc->symbol_offset, SEEK_SET);
    read_ofile_symtab(pst);
    do_cleanups(old_chain);
  }
  // Reached only on success; after an error the psymtab still counts as unread.
  pst->readin = 1;
}

void free_stabs_data(void*) {
  xfree(const_cast<uint8_t*>(stabs_data));
  // Nulled so that later code does not take the freed buffer for loaded section contents.
  stabs_data = nullptr;
}

}  // namespace

void stabsread_init() {}

// Entry point for expanding a psymtab. It sets aside the state of any read in progress, loads the
// stabs section if there is one, reads the unit and its dependencies, then restores the outer
// state on success and failure alike.
void dbx_psymtab_to_symtab(partial_symtab* pst) {
  if (pst == nullptr) return;
  if (pst->readin) {
    fprintf_unfiltered(dorv_stderr, "Psymtab for %s already read in.  Shouldn't happen.\n", pst->filename);
    return;
  }
  auto* loc = static_cast<stabs_psymtab_loc*>(pst->read_symtab_private);
  // Nothing to read and nothing to depend on: returns without marking the psymtab as read.
  if ((loc == nullptr || loc->ldsymlen == 0) && pst->number_of_dependencies == 0) return;
  if (info_verbose) {
    printf_filtered(_("Reading in symbols for %s..."), pst->filename);
    dorv_flush(dorv_stdout);
  }
  // A unit read while another is being built (a lookup from inside a reader) leaves the
  // outer unit's builder state and stream position intact.
  buildsym_saved_state* saved = last_source_file != nullptr ? buildsym_save_state() : nullptr;
  reader_state* outer = reading_depth > 0 ? save_reader_state() : nullptr;
  reading_depth++;
  // Set aside and nulled before the cleanup is registered, because free_stabs_data frees whatever
  // stabs_data holds and must not reach the outer read's buffer.
  const uint8_t* outer_data = stabs_data;
  stabs_data = nullptr;
  next_symbol_text_func = dbx_next_symbol_text;
  cleanup* back_to = make_cleanup(free_stabs_data, nullptr);
  // All errors are caught here so that the outer state can be put back first; they are thrown
  // again at the end.
  dorv_exception ex = try_catch(RETURN_MASK_ALL, [&] {
    stabs_file_info* info = stabs_file_info_of(pst->objfile);
    if (info != nullptr && info->stab_section != nullptr) {
      zel_section* sect = info->stab_section;
      file_ptr size = zel_section_disk_size(sect);
      // Checked before allocating, so a section size running past the end of the file does not
      // lead to a huge allocation.
      if (sect->contents_position + size > zel_get_size(pst->objfile->ozel))
        error(_("%s: file truncated"), pst->objfile->name);
      auto* buf = static_cast<uint8_t*>(xmalloc(size > 0 ? size : 1));
      uint8_t* relocated = symfile_relocate_debug_section(pst->objfile->ozel, sect, buf);
      // The relocated bytes may come back in a different buffer. Copying them into buf leaves a
      // single allocation for the cleanup to free.
      if (relocated != nullptr && relocated != buf) {
        memcpy(buf, relocated, size);
        xfree(relocated);
      } else if (relocated == nullptr) {
        // No relocated contents were returned, so the section's raw bytes are read.
        if (!zel_get_section_contents(pst->objfile->ozel, sect, buf, 0, size)) {
          // stabs_data does not own the buffer yet, so the cleanup would not free it.
          xfree(buf);
          perror_with_name(pst->objfile->name);
        }
      }
      stabs_data = buf;
    }
    dbx_psymtab_to_symtab_1(pst);
    scan_file_globals(pst->objfile);
  });
  // Must run before outer_data is put back, or it would free the outer read's buffer.
  do_cleanups(back_to);
  if (ex.reason < 0) {
    // A failed read leaves a half-built symtab and fix-ups that refer to it; both go before the
    // outer state returns.
    stabs_forget_fixups();
    discard_symtab();
  }
  stabs_data = outer_data;
  reading_depth--;
  if (outer != nullptr) restore_reader_state(outer);
  if (saved != nullptr) buildsym_restore_state(saved);
  // Thrown only after the restores, so an outer reader that catches the error finds its own state
  // in place.
  if (ex.reason < 0) throw_exception(ex);
  if (info_verbose) printf_filtered(_("done.\n"));
}
