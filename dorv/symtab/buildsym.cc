// The symbol-table builder.
#include "dorv/symtab/buildsym.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cplus/cp_namespace.h"
#include "dorv/errors/errors.h"
#include "dorv/macro/macrotab.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/memory/obstack.h"
#include "dorv/symtab/addrmap.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/concat.h"

// Collects the symbols, blocks, line numbers and macros of one compilation unit and turns them
// into a block vector and one symtab per source file. start_symtab opens the unit; readers then
// add symbols to the pending lists, bracket scopes with push_context and pop_context, close each
// scope with finish_block and add lines with record_line; end_symtab builds the result and empties
// the state. That state is global, so one unit is built at a time, and a nested unit must run
// between buildsym_save_state and buildsym_restore_state.
pending* file_symbols;
pending* global_symbols;
pending* local_symbols;
pending* param_symbols;
// Spare records that add_symbol_to_list takes before it allocates new ones.
pending* free_pendings;
// Inner blocks stand before the blocks around them. The records live on the objfile's obstack, so
// setting this to null drops the list without freeing anything.
pending_block* pending_blocks;
// An array that push_context may move when it grows, so a pointer to an entry does not outlive the
// next push.
struct context_stack* context_stack;
int context_stack_depth;
int context_stack_size;
// Newest first, which leaves the file named to start_symtab at the tail.
subfile* subfiles;
subfile* current_subfile;
char* last_source_file;
CORE_ADDR last_source_start_addr;
// Makes end_symtab build a block vector even for a unit that has lines but no symbols.
int have_line_numbers;
macro_table* pending_macros;
int within_function;
symbol* global_sym_chain[HASHSIZE];
unsigned char processing_vorc_compilation;
unsigned char processing_acc_compilation;

namespace {

constexpr int INITIAL_CONTEXT_STACK_SIZE = 10;
constexpr int INITIAL_LINE_VECTOR_LENGTH = 1000;

subfile_stack* subfile_stack_head;
addrmap* pending_addrmap;
// Initialized just while pending_addrmap is not null; record_block_range and free_pending_addrmap
// keep the two in step.
struct obstack pending_addrmap_obstack;
// Set once a recorded range differs from its block's own start and end. Otherwise the sorted block
// vector answers lookups by itself and no fixed map is made.
int pending_addrmap_interesting;

// The struct already holds one symbol slot, hence the minus one; linetable_size counts its items
// the same way.
size_t pending_record_size() { return sizeof(pending) + (PENDINGSIZE - 1) * sizeof(symbol*); }

size_t linetable_size(int items) { return sizeof(linetable) + (items - 1) * sizeof(linetable_entry); }


// Gives a list's records back to the free list.
void release_to_free_pendings(pending** listhead) {
  if (*listhead == nullptr) return;
  pending* last = *listhead;
  while (last->next != nullptr) last = last->next;
  // Splices the whole chain in front of the spare records, so nothing is freed or copied.
  last->next = free_pendings;
  free_pendings = *listhead;
  *listhead = nullptr;
}

// The lists of the open scopes, which a read that stopped inside a function (or a unit
// started before the last one ended) leaves behind.
void free_scope_lists() {
  free_pending_list(&local_symbols);
  free_pending_list(&param_symbols);
  // Each open context holds the lists of the scope around it, which local_symbols and
  // param_symbols no longer reach.
  for (int i = 0; i < context_stack_depth; i++) {
    free_pending_list(&context_stack[i].locals);
    free_pending_list(&context_stack[i].params);
  }
  // Without this a second call would free the same lists again.
  context_stack_depth = 0;
}

// The subfile owns these strings and its line vector. end_symtab copies what the symtab needs to
// the obstack before it calls this.
void free_subfile(subfile* s) {
  xfree(s->name);
  xfree(s->dirname);
  xfree(s->line_vector);
  xfree(s->debugformat);
  xfree(s->producer);
  xfree(s);
}

void free_pending_addrmap() {
  if (pending_addrmap != nullptr) {
    // A null object releases everything on the obstack, the map and its tree nodes included.
    obstack_free(&pending_addrmap_obstack, nullptr);
    pending_addrmap = nullptr;
  }
}

const char* print_name(const symbol* s) { return SYMBOL_PRINT_NAME(s); }

enum language deduce_with_fallback(const char* name, const subfile* next) {
  enum language lang = name != nullptr ? deduce_language_from_filename(name) : language_unknown;
  // A name that tells nothing takes the language of the subfile made just before it.
  if (lang == language_unknown && next != nullptr) lang = next->language;
  return lang;
}

// Puts the block right behind opblock, or at the head when opblock is null. finish_block passes
// the oldest block that the new one encloses, so an outer block follows its inner ones in the
// list.
void record_pending_block(objfile* objfile, block* block, pending_block* opblock) {
  auto* pblock = static_cast<pending_block*>(obstack_alloc(&objfile->objfile_obstack, sizeof(pending_block)));
  pblock->block = block;
  if (opblock != nullptr) {
    pblock->next = opblock->next;
    opblock->next = pblock;
  } else {
    pblock->next = pending_blocks;
    pending_blocks = pblock;
  }
}

// Line items by address, then by line, so an end-of-sequence marker (line 0) comes before
// a sequence that starts at its address.
bool line_item_less(const linetable_entry& a, const linetable_entry& b) {
  if (a.pc != b.pc) return a.pc < b.pc;
  return a.line < b.line;
}

blockvector* make_blockvector(objfile* objfile) {
  int count = 0;
  for (pending_block* next = pending_blocks; next != nullptr; next = next->next) count++;
  auto* bv = static_cast<blockvector*>(
      obstack_alloc(&objfile->objfile_obstack, sizeof(blockvector) + (count - 1) * sizeof(block*)));
  bv->nblocks = count;
  // Filled from the back because the list runs from inner to outer. The global block, last in the
  // list, lands at index 0 and the static block at index 1, as GLOBAL_BLOCK and STATIC_BLOCK
  // expect.
  int i = count;
  for (pending_block* next = pending_blocks; next != nullptr; next = next->next) bv->block[--i] = next->block;
  pending_blocks = nullptr;
  // The fixed copy goes on the objfile's obstack, since the pending map is freed at the end of the
  // unit.
  bv->map = pending_addrmap != nullptr && pending_addrmap_interesting
                ? addrmap_create_fixed(pending_addrmap, &objfile->objfile_obstack)
                : nullptr;
  // Without a map, blockvector_for_pc_sect does a binary search on these starts and needs them
  // ascending.
  for (i = 1; i < count; i++)
    if (bv->block[i - 1]->startaddr > bv->block[i]->startaddr)
      complaint(symfile_complaints, _("block at %s out of order"), hex_string(bv->block[i]->startaddr));
  return bv;
}

}  // namespace

void free_pending_list(pending** list) {
  for (pending* p = *list; p != nullptr;) {
    pending* next = p->next;
    xfree(p);
    p = next;
  }
  *list = nullptr;
}

void buildsym_init() {
  free_pending_list(&free_pendings);
  free_pending_list(&file_symbols);
  free_pending_list(&global_symbols);
  free_scope_lists();
  pending_blocks = nullptr;
  pending_macros = nullptr;
  // A map still pending here would belong to a unit that did not finish; really_free_pendings
  // releases one.
  dorv_assert(! pending_addrmap);
  pending_addrmap_interesting = 0;
}

void buildsym_new_init() { buildsym_init(); }

// Unlike buildsym_init, this also frees the macro table and the address map, which no end_symtab
// will hand over.
void really_free_pendings(void*) {
  free_pending_list(&free_pendings);
  free_pending_list(&file_symbols);
  free_pending_list(&global_symbols);
  free_scope_lists();
  pending_blocks = nullptr;
  if (pending_macros != nullptr) free_macro_table(pending_macros);
  pending_macros = nullptr;
  free_pending_addrmap();
}

// Drops an unfinished unit without making symtabs. Its blocks stay on the objfile's obstack and
// are merely forgotten.
void discard_symtab() {
  xfree(last_source_file);
  last_source_file = nullptr;
  for (subfile* s = subfiles; s != nullptr;) {
    subfile* next = s->next;
    free_subfile(s);
    s = next;
  }
  subfiles = nullptr;
  current_subfile = nullptr;
  free_pending_list(&file_symbols);
  free_pending_list(&global_symbols);
  free_scope_lists();
  pending_blocks = nullptr;
}

void start_symtab(const char* name, const char* dirname, CORE_ADDR start_addr) {
  // What an earlier unit that never ended still holds goes.
  if (last_source_file != nullptr) discard_symtab();
  // A copy that the builder owns. While it is not null it also marks a unit as open, which is how
  // the next start_symtab notices one that did not end.
  last_source_file = name != nullptr ? xstrdup(name) : nullptr;
  last_source_start_addr = start_addr;
  free_pending_list(&file_symbols);
  free_pending_list(&global_symbols);
  within_function = 0;
  have_line_numbers = 0;
  // Made once and kept from unit to unit; end_symtab empties the stack but does not free it.
  if (context_stack == nullptr) {
    context_stack_size = INITIAL_CONTEXT_STACK_SIZE;
    context_stack = static_cast<struct context_stack*>(xmalloc(context_stack_size * sizeof(struct context_stack)));
  }
  context_stack_depth = 0;
  dorv_assert(! pending_addrmap);
  cp_initialize_namespace();
  subfiles = nullptr;
  current_subfile = nullptr;
  start_subfile(name, dirname);
}

// Makes the named file current, reusing its subfile if the unit already has one, so that lines
// from separate visits to a file gather in one line table. Subfiles without a name are not
// matched.
void start_subfile(const char* name, const char* dirname) {
  // A relative name compared with an absolute one is taken in its directory, on either
  // side: a unit named by its full path (as build systems compile) reaches its line table
  // as a name relative to the compilation directory, and one file must stay one subfile.
  for (subfile* s = subfiles; s != nullptr; s = s->next) {
    if (s->name == nullptr || name == nullptr) continue;
    std::string subfile_name = s->name, wanted = name;
    if (name[0] == '/' && s->name[0] != '/')
      subfile_name = path_in_directory(s->name, s->dirname);
    else if (name[0] != '/' && s->name[0] == '/')
      wanted = path_in_directory(name, dirname);
    if (filename_cmp(subfile_name.c_str(), wanted.c_str()) == 0) {
      current_subfile = s;
      return;
    }
  }

  auto* s = static_cast<subfile*>(xzalloc(sizeof(subfile)));
  s->next = subfiles;
  subfiles = s;
  current_subfile = s;
  s->name = name != nullptr ? xstrdup(name) : nullptr;
  s->dirname = dirname != nullptr ? xstrdup(dirname) : nullptr;
  // The new subfile is already linked in, so s->next is the one made before it.
  s->language = deduce_with_fallback(s->name, s->next);

  if (s->name != nullptr) {
    enum language sublang = deduce_language_from_filename(s->name);
    // A C++ or Fortran file shows what the whole unit is written in, so earlier files taken for C,
    // such as headers, change to its language. The test further down does the same for a C file
    // that arrives later.
    if (sublang == language_cplus || sublang == language_fortran)
      for (subfile* t = subfiles; t != nullptr; t = t->next)
        if (t->language == language_c) t->language = sublang;
  }
  if (s->language == language_c && s->next != nullptr &&
      (s->next->language == language_cplus || s->next->language == language_fortran))
    s->language = s->next->language;
}

// Handles a compiler that names the directory first and the file second: a subfile called "/src/"
// and then the name "a.c" become dirname "/src/" and name "a.c". A subfile that has a dirname is
// left alone, so the change happens once.
void patch_subfile_names(subfile* s, const char* name) {
  if (s == nullptr || s->dirname != nullptr || s->name == nullptr) return;
  size_t len = strlen(s->name);
  if (len == 0 || s->name[len - 1] != '/') return;
  // Ownership of the string moves from name to dirname, so it must not be freed here.
  s->dirname = s->name;
  s->name = xstrdup(name);
  xfree(last_source_file);
  last_source_file = xstrdup(name);
  s->language = deduce_with_fallback(s->name, s->next);
}

void push_subfile() {
  if (current_subfile == nullptr || current_subfile->name == nullptr)
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  auto* entry = static_cast<subfile_stack*>(xmalloc(sizeof(subfile_stack)));
  entry->next = subfile_stack_head;
  // Borrowed, not copied: the string is freed with its subfile, so the entry must be popped before
  // end_symtab.
  entry->name = current_subfile->name;
  subfile_stack_head = entry;
}

// The returned name still belongs to its subfile, and the caller must not free it.
char* pop_subfile() {
  if (subfile_stack_head == nullptr) internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  subfile_stack* link = subfile_stack_head;
  char* name = link->name;
  subfile_stack_head = link->next;
  xfree(link);
  return name;
}

void record_line(subfile* s, int line, CORE_ADDR pc) {
  // 65535 marks lines the compiler could not number.
  if (line == 0xffff) return;
  if (s->line_vector == nullptr) {
    s->line_vector_length = INITIAL_LINE_VECTOR_LENGTH;
    s->line_vector = static_cast<linetable*>(xmalloc(linetable_size(s->line_vector_length)));
    s->line_vector->nitems = 0;
    have_line_numbers = 1;
  }
  // Grows one item early, when 999 of 1000 are in use, because end_symtab copies nitems + 1 items
  // and that spare one must lie inside the allocation.
  if (s->line_vector->nitems + 1 >= s->line_vector_length) {
    s->line_vector_length *= 2;
    s->line_vector = static_cast<linetable*>(xrealloc(s->line_vector, linetable_size(s->line_vector_length)));
  }
  if (current_dorvarch != nullptr && current_dorvarch->addr_bits_remove != nullptr)
    pc = dorvarch_addr_bits_remove(current_dorvarch, pc);
  // An end-of-sequence marker is never preceded by empty lines at its own address.
  if (line == 0)
    while (s->line_vector->nitems > 0 && s->line_vector->item[s->line_vector->nitems - 1].pc == pc)
      s->line_vector->nitems--;
  linetable_entry* e = &s->line_vector->item[s->line_vector->nitems++];
  e->line = line;
  e->pc = pc;
}

void record_debugformat(const char* format) { current_subfile->debugformat = xstrdup(format); }

void record_producer(const char* producer) {
  if (producer == nullptr) return;
  current_subfile->producer = xstrdup(producer);
}

void add_symbol_to_list(symbol* sym, pending** listhead) {
  if (sym == nullptr) return;
  // Names beginning with '#' are aliases of other symbols.
  if (SYMBOL_LINKAGE_NAME(sym) != nullptr && SYMBOL_LINKAGE_NAME(sym)[0] == '#') return;
  // New records go at the head, so the newest symbols are found there. PENDINGSIZE symbols fit in
  // a record before another is needed.
  if (*listhead == nullptr || (*listhead)->nsyms == PENDINGSIZE) {
    pending* link;
    if (free_pendings != nullptr) {
      link = free_pendings;
      free_pendings = link->next;
    } else {
      link = static_cast<pending*>(xmalloc(pending_record_size()));
    }
    link->next = *listhead;
    *listhead = link;
    link->nsyms = 0;
  }
  (*listhead)->symbol[(*listhead)->nsyms++] = sym;
  if (sym->ginfo.language == language_cplus) cp_scan_for_anonymous_namespaces(sym);
}

// Searches from the newest symbol to the oldest, so a later symbol hides an earlier one of the
// same name. The name need not end at length, which is why pp must: "foo" with length 3 does not
// match "foobar".
symbol* find_symbol_in_list(pending* list, const char* name, int length) {
  for (; list != nullptr; list = list->next)
    for (int j = list->nsyms - 1; j >= 0; j--) {
      const char* pp = SYMBOL_LINKAGE_NAME(list->symbol[j]);
      if (pp != nullptr && *pp == *name && strncmp(pp, name, length) == 0 && pp[length] == '\0')
        return list->symbol[j];
    }
  return nullptr;
}

void merge_symbol_lists(pending** srclist, pending** targetlist) {
  if (srclist == nullptr || *srclist == nullptr) return;
  // Adding one by one applies the same filters as for a new symbol. The source records are
  // released after the loop, since add_symbol_to_list could otherwise take and overwrite one that
  // is still being read.
  for (pending* p = *srclist; p != nullptr; p = p->next)
    for (int i = 0; i < p->nsyms; i++) add_symbol_to_list(p->symbol[i], targetlist);
  release_to_free_pendings(srclist);
}

// Opens a scope: saves the outer lists in a new entry and starts empty ones. The entry's name
// begins as null, and a caller opening a function fills it in so that finish_block gets the
// symbol.
struct context_stack* push_context(int desc, CORE_ADDR valu) {
  if (context_stack_depth == context_stack_size) {
    // A reader may open a context before any unit made the stack.
    context_stack_size = context_stack_size == 0 ? INITIAL_CONTEXT_STACK_SIZE : context_stack_size * 2;
    context_stack = static_cast<struct context_stack*>(
        xrealloc(context_stack, context_stack_size * sizeof(struct context_stack)));
  }
  struct context_stack* n = &context_stack[context_stack_depth++];
  n->depth = desc;
  n->locals = local_symbols;
  n->params = param_symbols;
  // Marks where the block list stood, so that finish_block can tell the blocks made inside this
  // scope from older ones.
  n->old_blocks = pending_blocks;
  n->start_addr = valu;
  n->end_addr = 0;
  n->name = nullptr;
  local_symbols = nullptr;
  param_symbols = nullptr;
  return n;
}

// Does not restore local_symbols. The caller first closes the scope with finish_block, using the
// current list, and then puts back the saved locals. The entry stays in the array until the next
// push overwrites it.
struct context_stack* pop_context() {
  dorv_assert(context_stack_depth > 0);
  return &context_stack[--context_stack_depth];
}

// Turns a symbol list into a block, makes it the parent of the blocks built since old_blocks and
// empties the list. A null old_blocks takes in the whole pending list, which end_symtab uses for
// the static and global blocks.
block* finish_block(symbol* sym, pending** listhead, pending_block* old_blocks, CORE_ADDR start, CORE_ADDR end,
                    objfile* objfile) {
  block* b = allocate_block(&objfile->objfile_obstack);
  // A function keeps its symbols in a linear dictionary because the order of its parameters
  // matters below; other blocks are hashed for lookup.
  b->dict = sym != nullptr ? dict_create_linear(&objfile->objfile_obstack, *listhead)
                           : dict_create_hashed(&objfile->objfile_obstack, *listhead);
  b->startaddr = start;
  b->endaddr = end;
  b->superblock = nullptr;
  b->language_specific.cplus_specific.the_namespace = nullptr;

  if (sym != nullptr) {
    // From here on the function symbol's value is its block, which the pc lookups read for its
    // entry and end.
    sym->ginfo.value.block = b;
    b->function = sym;
    struct type* ftype = sym->type;
    if (ftype != nullptr && TYPE_NFIELDS(ftype) <= 0) {
      // A function type without parameters takes them from the block, in order.
      int nparams = 0;
      dict_iterator iter;
      symbol* s;
      // The first pass counts the arguments to size the field array, the second fills it. For a
      // function with int a, a local, and char b, nparams is 2 and the fields become int and char.
      ALL_DICT_SYMBOLS(b->dict, iter, s) if (symbol_class_is_argument(SYMBOL_CLASS(s))) nparams++;
      if (nparams > 0) {
        TYPE_NFIELDS(ftype) = static_cast<short>(nparams);
        TYPE_FIELDS(ftype) =
            static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(ftype), nparams * sizeof(field)));
        int iparams = 0;
        ALL_DICT_SYMBOLS(b->dict, iter, s) {
          if (iparams == nparams) break;
          if (symbol_class_is_argument(SYMBOL_CLASS(s))) {
            TYPE_FIELD_TYPE(ftype, iparams) = s->type;
            TYPE_FIELD_ARTIFICIAL(ftype, iparams) = 0;
            iparams++;
          }
        }
      }
    }
    if (sym->ginfo.language == language_cplus) cp_set_block_scope(sym, b, &objfile->objfile_obstack);
  } else {
    b->function = nullptr;
  }

  // The dictionary has been built from the list by now, so its records can serve the next scope.
  release_to_free_pendings(listhead);

  if (b->endaddr < b->startaddr) {
    if (sym != nullptr)
      complaint(symfile_complaints, _("block end address less than block start address in %s (patched it)"),
                print_name(sym));
    else
      complaint(symfile_complaints, _("block end address 0x%s less than block start address 0x%s (patched it)"),
                paddr_nz(b->endaddr), paddr_nz(b->startaddr));
    // A reversed range becomes an empty one at startaddr, which keeps the end from lying below the
    // start in later comparisons.
    b->endaddr = b->startaddr;
  }

  pending_block* opblock = nullptr;
  for (pending_block* pblock = pending_blocks; pblock != nullptr && pblock != old_blocks; pblock = pblock->next) {
    // A block that already has a parent belongs to a scope closed earlier, so only the outermost
    // of the new blocks are adopted.
    if (pblock->block->superblock == nullptr) {
      block* inner = pblock->block;
      // Function blocks are not cut. Other inner blocks are: in an outer block 0x100-0x200, one at
      // 0x1f0-0x210 ends at 0x200.
      if (inner->function == nullptr && (inner->startaddr < b->startaddr || inner->endaddr > b->endaddr)) {
        if (sym != nullptr)
          complaint(symfile_complaints, _("inner block not inside outer block in %s"), print_name(sym));
        else
          complaint(symfile_complaints, _("inner block (0x%s-0x%s) not inside outer block (0x%s-0x%s)"),
                    paddr_nz(inner->startaddr), paddr_nz(inner->endaddr), paddr_nz(b->startaddr),
                    paddr_nz(b->endaddr));
        if (inner->startaddr < b->startaddr) inner->startaddr = b->startaddr;
        if (inner->endaddr > b->endaddr) inner->endaddr = b->endaddr;
      }
      inner->superblock = b;
    }
    // Ends as the oldest block made since old_blocks. If the list is B2, B1, old, the new block
    // goes behind B1, and make_blockvector's reversal gives old, new, B1, B2.
    opblock = pblock;
  }
  record_pending_block(objfile, b, opblock);
  return b;
}

// Adds one range of a block to the unit's address map. The block's start and end must already be
// set, and inner blocks must be recorded before outer ones, because addrmap_set_empty leaves
// addresses that have a value alone.
void record_block_range(block* b, CORE_ADDR start, CORE_ADDR end_inclusive) {
  // The end is inclusive here and exclusive in the block: 0x100..0x13f equals block 0x100-0x140
  // and adds nothing, whereas 0x100..0x10f for that block makes the map necessary.
  if (start != b->startaddr || end_inclusive + 1 != b->endaddr) pending_addrmap_interesting = 1;
  if (pending_addrmap == nullptr) {
    obstack_init(&pending_addrmap_obstack);
    pending_addrmap = addrmap_create_mutable(&pending_addrmap_obstack);
  }
  addrmap_set_empty(pending_addrmap, start, end_inclusive, b);
}

// Closes the unit and returns its primary symtab, or null when there was nothing to record.
// Unclosed contexts are finished first, then the static and global blocks, then the block vector,
// and last a symtab for each subfile.
symtab* end_symtab(CORE_ADDR end_addr, objfile* objfile, int section) {
  if (context_stack_depth > 0) {
    struct context_stack* cstk = pop_context();
    // Contexts still open have no end of their own, so they run to the end of the unit.
    finish_block(cstk->name, &local_symbols, cstk->old_blocks, cstk->start_addr, end_addr, objfile);
    if (context_stack_depth > 0) {
      complaint(symfile_complaints, _("Context stack not empty in end_symtab"));
      // The contexts left open beneath still get their blocks: a function's symbol is
      // never left without one. Each context's locals were saved by the one it holds.
      while (context_stack_depth > 0) {
        local_symbols = cstk->locals;
        cstk = pop_context();
        finish_block(cstk->name, &local_symbols, cstk->old_blocks, cstk->start_addr, end_addr, objfile);
      }
    }
  }

  if (objfile->flags & OBJF_REORDERED) {
    // Bubble passes until block starts decrease from the head.
    bool swapped;
    // Must come before the static and global blocks are added, as those have to stay at the tail
    // whatever their start. Only the block pointers are swapped, and blocks with equal starts keep
    // their order, so an inner block stays ahead of the outer one that starts with it.
    do {
      swapped = false;
      for (pending_block* pb = pending_blocks; pb != nullptr && pb->next != nullptr; pb = pb->next)
        if (pb->block->startaddr < pb->next->block->startaddr) {
          std::swap(pb->block, pb->next->block);
          swapped = true;
        }
    } while (swapped);
  }

  // These two run while the file and global lists still hold their symbols; the finish_block calls
  // below empty them.
  cleanup_undefined_types();
  finish_global_stabs(objfile);

  blockvector* bv = nullptr;
  if (pending_blocks != nullptr || file_symbols != nullptr || global_symbols != nullptr || have_line_numbers ||
      pending_macros != nullptr) {
    // The order matters: the static block takes in the parentless blocks, then the global block
    // takes in the static one, and both land at the tail of the list.
    finish_block(nullptr, &file_symbols, nullptr, last_source_start_addr, end_addr, objfile);
    finish_block(nullptr, &global_symbols, nullptr, last_source_start_addr, end_addr, objfile);
    bv = make_blockvector(objfile);
    cp_finalize_namespace(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK), &objfile->objfile_obstack);
  }

  if (objfile->sf != nullptr && objfile->sf->sym_read_linetable != nullptr) objfile->sf->sym_read_linetable();

  symtab* symtab = nullptr;
  for (subfile* s = subfiles; s != nullptr;) {
    // Without a block vector the subfiles are just freed and the result stays null.
    if (bv != nullptr) {
      if (s->line_vector != nullptr && (objfile->flags & OBJF_REORDERED))
        std::stable_sort(s->line_vector->item, s->line_vector->item + s->line_vector->nitems, line_item_less);
      // A symtab that a reader has already made for this file is filled in instead of making a
      // second one.
      symtab = s->symtab != nullptr ? s->symtab : allocate_symtab(s->name != nullptr ? s->name : "", objfile);
      // The unit's symtabs share one block vector and one macro table.
      symtab->blockvector = bv;
      symtab->macro_table = pending_macros;
      if (s->line_vector != nullptr) {
        // The count, the items and one spare item.
        size_t size = linetable_size(s->line_vector->nitems + 1);
        symtab->linetable = static_cast<linetable*>(obstack_alloc(&objfile->objfile_obstack, size));
        memcpy(symtab->linetable, s->line_vector, size);
      } else {
        symtab->linetable = nullptr;
      }
      symtab->block_line_section = section;
      symtab->dirname = s->dirname != nullptr
                            ? obsavestring(s->dirname, static_cast<int>(strlen(s->dirname)), &objfile->objfile_obstack)
                            : nullptr;
      symtab->free_code = 2;
      symtab->free_func = nullptr;
      symtab->language = static_cast<unsigned char>(s->language);
      if (s->debugformat != nullptr)
        symtab->debugformat =
            obsavestring(s->debugformat, static_cast<int>(strlen(s->debugformat)), &objfile->objfile_obstack);
      if (s->producer != nullptr)
        symtab->producer =
            obsavestring(s->producer, static_cast<int>(strlen(s->producer)), &objfile->objfile_obstack);
      symtab->primary = 0;
    }
    subfile* next = s->next;
    // Safe for the symtab because its strings and line table were copied to the objfile's obstack
    // above.
    free_subfile(s);
    s = next;
  }

  // The last subfile symtab made is the one start_symtab named.
  if (symtab != nullptr) {
    symtab->primary = 1;
    for (int i = 0; i < bv->nblocks; i++) {
      dict_iterator iter;
      symbol* sym;
      // Symbols that already name a symtab keep it; the rest go to the primary file.
      ALL_DICT_SYMBOLS(BLOCKVECTOR_BLOCK(bv, i)->dict, iter, sym) if (sym->symtab == nullptr) sym->symtab = symtab;
    }
  }

  xfree(last_source_file);
  // Marks the unit as closed, so the next start_symtab has nothing to discard.
  last_source_file = nullptr;
  current_subfile = nullptr;
  subfiles = nullptr;
  // The table now belongs to the symtabs, so it is dropped here without being freed.
  pending_macros = nullptr;
  // Must follow make_blockvector, which reads this map; it also clears the way for the assertion
  // in start_symtab.
  free_pending_addrmap();
  return symtab;
}

int hashname(const char* name) {
  // Unsigned, so overflow wraps and the remainder falls in 0..HASHSIZE-1. For "a" the sum is 97 -
  // 113, which wraps to 4294967280 with a 32-bit int before the remainder is taken.
  unsigned int hash = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; p++)
    hash = hash * 67 + *p - 113;
  return static_cast<int>(hash % HASHSIZE);
}

// The builder's globals while a nested unit is read. The spare records in free_pendings are not
// kept here, since both units can draw on them.
struct buildsym_saved_state {
  pending* file_symbols;
  pending* global_symbols;
  pending* local_symbols;
  pending* param_symbols;
  pending_block* pending_blocks;
  struct context_stack* context_stack;
  int context_stack_depth;
  int context_stack_size;
  subfile* subfiles;
  subfile* current_subfile;
  char* last_source_file;
  CORE_ADDR last_source_start_addr;
  int have_line_numbers;
  macro_table* pending_macros;
  int within_function;
  subfile_stack* subfile_stack_head;
  addrmap* pending_addrmap;
  // Kept by value. The mutable map points at the global obstack object, so the contents must
  // return to that same object before the map is used again.
  struct obstack pending_addrmap_obstack;
  int pending_addrmap_interesting;
  unsigned char processing_vorc_compilation;
};

buildsym_saved_state* buildsym_save_state() {
  // The values are given by position, so a member added to the struct needs its value at the same
  // place in this list.
  auto* s = new buildsym_saved_state{file_symbols,     global_symbols,        local_symbols,
                                     param_symbols,    pending_blocks,        context_stack,
                                     context_stack_depth, context_stack_size, subfiles,
                                     current_subfile,  last_source_file,      last_source_start_addr,
                                     have_line_numbers, pending_macros,       within_function,
                                     subfile_stack_head, pending_addrmap,     pending_addrmap_obstack,
                                     pending_addrmap_interesting, processing_vorc_compilation};
  // Cleared without freeing, because the saved state now holds these pointers.
  file_symbols = global_symbols = local_symbols = param_symbols = nullptr;
  pending_blocks = nullptr;
  // The nested unit gets a context stack of its own.
  context_stack = nullptr;
  context_stack_depth = context_stack_size = 0;
  subfiles = current_subfile = nullptr;
  last_source_file = nullptr;
  have_line_numbers = 0;
  pending_macros = nullptr;
  within_function = 0;
  subfile_stack_head = nullptr;
  // The nested start_symtab asserts that no map is pending.
  pending_addrmap = nullptr;
  pending_addrmap_interesting = 0;
  // Paired with cp_pop_namespace_state in buildsym_restore_state, so each save needs exactly one
  // restore, the latest save first.
  cp_push_namespace_state();
  return s;
}

// Puts the outer unit back and deletes s, which must not be used afterwards.
void buildsym_restore_state(buildsym_saved_state* s) {
  // Whatever the nested unit left behind (after an error) is released first.
  free_pending_list(&file_symbols);
  free_pending_list(&global_symbols);
  free_pending_list(&local_symbols);
  free_pending_list(&param_symbols);
  // Has to come before the saved obstack is copied back, which would overwrite the nested one and
  // lose its memory.
  free_pending_addrmap();
  // The nested unit's own stack; the outer one is still held in s.
  xfree(context_stack);
  for (subfile* sf = subfiles; sf != nullptr;) {
    subfile* next = sf->next;
    free_subfile(sf);
    sf = next;
  }
  xfree(last_source_file);
  cp_pop_namespace_state();
  file_symbols = s->file_symbols;
  global_symbols = s->global_symbols;
  local_symbols = s->local_symbols;
  param_symbols = s->param_symbols;
  pending_blocks = s->pending_blocks;
  context_stack = s->context_stack;
  context_stack_depth = s->context_stack_depth;
  context_stack_size = s->context_stack_size;
  subfiles = s->subfiles;
  current_subfile = s->current_subfile;
  last_source_file = s->last_source_file;
  last_source_start_addr = s->last_source_start_addr;
  have_line_numbers = s->have_line_numbers;
  pending_macros = s->pending_macros;
  within_function = s->within_function;
  subfile_stack_head = s->subfile_stack_head;
  pending_addrmap = s->pending_addrmap;
  pending_addrmap_obstack = s->pending_addrmap_obstack;
  pending_addrmap_interesting = s->pending_addrmap_interesting;
  processing_vorc_compilation = s->processing_vorc_compilation;
  delete s;
}
