// "maintenance print symbols": each full symtab with its line table and, for a primary
// symtab, its blocks and their symbols with their locations, written to a file.
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/dwarf/batons.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symtab_dump.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

namespace {

void restore_language(void* lang) { set_language(static_cast<enum language>(reinterpret_cast<intptr_t>(lang))); }

int block_depth(const block* b) {
  int depth = 0;
  while ((b = b->superblock) != nullptr) depth++;
  return depth;
}

void print_section(const symbol* sym, ui_file* outfile) {
  if (sym->ginfo.zsection != nullptr) fprintf_filtered(outfile, " section %s", sym->ginfo.zsection->name);
}

// The location of a symbol that is neither a label nor a structure tag.
void print_location(symbol* sym, ui_file* outfile) {
  LONGEST value = sym->ginfo.value.ivalue;
  const unsigned char* bytes = sym->ginfo.value.bytes;
  switch (symbol_constant_class(sym, &value, &bytes)) {
    case LOC_CONST:
      fprintf_filtered(outfile, "const %ld (0x%lx)", static_cast<long>(value), static_cast<unsigned long>(value));
      break;
    case LOC_CONST_BYTES: {
      type* t = check_typedef(sym->type);
      unsigned length = t != nullptr ? TYPE_LENGTH(t) : 0;
      fprintf_filtered(outfile, "const %u hex bytes:", length);
      for (unsigned i = 0; i < length; i++) fprintf_filtered(outfile, " %02x", bytes[i]);
      break;
    }
    case LOC_STATIC:
      fprintf_filtered(outfile, "static at ");
      fputs_filtered(paddress(sym->ginfo.value.address), outfile);
      print_section(sym, outfile);
      break;
    case LOC_INDIRECT:
      fprintf_filtered(outfile, "extern global at *(");
      fputs_filtered(paddress(sym->ginfo.value.address), outfile);
      fprintf_filtered(outfile, "),");
      break;
    case LOC_REGISTER: fprintf_filtered(outfile, "register %ld", static_cast<long>(sym->ginfo.value.ivalue)); break;
    case LOC_ARG:
      fprintf_filtered(outfile, "arg at offset 0x%lx", static_cast<unsigned long>(sym->ginfo.value.ivalue));
      break;
    case LOC_LOCAL_ARG:
      fprintf_filtered(outfile, "arg at offset 0x%lx from fp", static_cast<unsigned long>(sym->ginfo.value.ivalue));
      break;
    case LOC_REF_ARG:
      fprintf_filtered(outfile, "reference arg at 0x%lx", static_cast<unsigned long>(sym->ginfo.value.ivalue));
      break;
    case LOC_REGPARM:
      fprintf_filtered(outfile, "parameter register %ld", static_cast<long>(sym->ginfo.value.ivalue));
      break;
    case LOC_REGPARM_ADDR:
      fprintf_filtered(outfile, "address parameter register %ld", static_cast<long>(sym->ginfo.value.ivalue));
      break;
    case LOC_LOCAL:
      fprintf_filtered(outfile, "local at offset 0x%lx", static_cast<unsigned long>(sym->ginfo.value.ivalue));
      break;
    case LOC_BASEREG:
      fprintf_filtered(outfile, "local at 0x%lx from register %d", static_cast<unsigned long>(sym->ginfo.value.ivalue),
                       sym->basereg);
      break;
    case LOC_BASEREG_ARG:
      fprintf_filtered(outfile, "arg at 0x%lx from register %d", static_cast<unsigned long>(sym->ginfo.value.ivalue),
                       sym->basereg);
      break;
    case LOC_TYPEDEF: break;
    case LOC_LABEL:
      fprintf_filtered(outfile, "label at ");
      fputs_filtered(paddress(sym->ginfo.value.address), outfile);
      print_section(sym, outfile);
      break;
    case LOC_BLOCK: {
      const block* b = sym->ginfo.value.block;
      fprintf_filtered(outfile, "block object ");
      dorv_print_host_address(b, outfile);
      fprintf_filtered(outfile, ", ");
      fputs_filtered(paddress(b->startaddr), outfile);
      fprintf_filtered(outfile, "..");
      fputs_filtered(paddress(b->endaddr), outfile);
      print_section(sym, outfile);
      break;
    }
    case LOC_UNRESOLVED: fprintf_filtered(outfile, "unresolved"); break;
    case LOC_OPTIMIZED_OUT: fprintf_filtered(outfile, "optimized out"); break;
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG: fprintf_filtered(outfile, "computed at runtime"); break;
    default: fprintf_filtered(outfile, "botched symbol class %x", SYMBOL_CLASS(sym)); break;
  }
}

struct print_symbol_args {
  symbol* sym;
  int depth;
  ui_file* outfile;
};

int print_symbol(void* argp) {
  auto* args = static_cast<print_symbol_args*>(argp);
  symbol* sym = args->sym;
  ui_file* outfile = args->outfile;
  print_spaces(args->depth, outfile);
  if (SYMBOL_DOMAIN(sym) == LABEL_DOMAIN) {
    fprintf_filtered(outfile, "label %s at ", SYMBOL_PRINT_NAME(sym));
    fputs_filtered(paddress(sym->ginfo.value.address), outfile);
    print_section(sym, outfile);
    fprintf_filtered(outfile, "\n");
    return 1;
  }
  if (SYMBOL_DOMAIN(sym) == STRUCT_DOMAIN && sym->type != nullptr) {
    if (TYPE_TAG_NAME(sym->type) == nullptr) {
      int code = TYPE_CODE(sym->type);
      fprintf_filtered(outfile, "%s %s = ",
                       code == TYPE_CODE_ENUM ? "enum" : code == TYPE_CODE_STRUCT ? "struct" : "union",
                       SYMBOL_LINKAGE_NAME(sym));
    }
    LA_PRINT_TYPE(sym->type, "", outfile, 1, args->depth);
    fprintf_filtered(outfile, ";\n");
  } else {
    if (SYMBOL_CLASS(sym) == LOC_TYPEDEF) fprintf_filtered(outfile, "typedef ");
    if (sym->type != nullptr) {
      // Enumerations are shown by name only: their members are clutter here.
      LA_PRINT_TYPE(sym->type, SYMBOL_PRINT_NAME(sym), outfile, TYPE_CODE(sym->type) != TYPE_CODE_ENUM, args->depth);
      fprintf_filtered(outfile, "; ");
    } else {
      fprintf_filtered(outfile, "%s ", SYMBOL_PRINT_NAME(sym));
    }
    print_location(sym, outfile);
  }
  fprintf_filtered(outfile, "\n");
  return 1;
}

void dump_blockvector(const blockvector* bv, ui_file* outfile) {
  fprintf_filtered(outfile, "\nBlockvector:\n\n");
  for (int i = 0; i < bv->nblocks; i++) {
    const block* b = BLOCKVECTOR_BLOCK(bv, i);
    int depth = 2 * block_depth(b);
    print_spaces(depth, outfile);
    fprintf_filtered(outfile, "block #%03d, object at ", i);
    dorv_print_host_address(b, outfile);
    if (b->superblock != nullptr) {
      fprintf_filtered(outfile, " under ");
      dorv_print_host_address(b->superblock, outfile);
    }
    fprintf_filtered(outfile, ", %d syms/buckets in ", dict_size(b->dict));
    fputs_filtered(paddress(b->startaddr), outfile);
    fprintf_filtered(outfile, "..");
    fputs_filtered(paddress(b->endaddr), outfile);
    if (b->function != nullptr) {
      fprintf_filtered(outfile, ", function %s", SYMBOL_LINKAGE_NAME(b->function));
      if (const char* demangled = SYMBOL_DEMANGLED_NAME(b->function)) fprintf_filtered(outfile, ", %s", demangled);
    }
    fprintf_filtered(outfile, "\n");
    dict_iterator iter;
    for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
      print_symbol_args args = {sym, depth + 1, outfile};
      catch_errors(print_symbol, &args, "Error printing symbol:\n", RETURN_MASK_ALL);
    }
  }
  fprintf_filtered(outfile, "\n");
}

void dump_symtab(objfile* objfile, symtab* s, ui_file* outfile) {
  // A symtab of no known language (the COFF reader's _globals_) is printed in the current
  // language: the unknown one can print no type.
  enum language lang = static_cast<enum language>(s->language);
  if (lang == language_unknown) lang = current_language->la_language;
  enum language saved = set_language(lang);
  cleanup* back = make_cleanup(restore_language, reinterpret_cast<void*>(static_cast<intptr_t>(saved)));
  fprintf_filtered(outfile, "\nSymtab for file %s\n", s->filename);
  if (s->dirname != nullptr) fprintf_filtered(outfile, "Compilation directory is %s\n", s->dirname);
  fprintf_filtered(outfile, "Read from object file %s (", objfile->name);
  dorv_print_host_address(objfile, outfile);
  fprintf_filtered(outfile, ")\n");
  fprintf_filtered(outfile, "Language: %s\n", language_str(static_cast<enum language>(s->language)));
  if (const linetable* l = s->linetable) {
    fprintf_filtered(outfile, "\nLine table:\n\n");
    for (int i = 0; i < l->nitems; i++) {
      fprintf_filtered(outfile, " line %d at ", l->item[i].line);
      fputs_filtered(paddress(l->item[i].pc), outfile);
      fprintf_filtered(outfile, "\n");
    }
  }
  if (s->primary)
    dump_blockvector(s->blockvector, outfile);
  else
    fprintf_filtered(outfile, "\nBlockvector same as previous symtab\n\n");
  do_cleanups(back);
}

}  // namespace

void maintenance_print_symbols(char* args, int from_tty) {
  dump_objfiles_to_file(args, _("Arguments missing: an output file name and an optional symbol file name"),
                        [](objfile* objfile, const char* source, ui_file* outfile) {
                          for (symtab* s = objfile->symtabs; s != nullptr; s = s->next)
                            if (source == nullptr || strcmp(source, s->filename) == 0)
                              dump_symtab(objfile, s, outfile);
                        });
}
