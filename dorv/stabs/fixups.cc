// Loose ends of stabs that later information completes: types used before their
// definition (settled when the unit's symtab is finished), global variables whose address
// only the minimal symbols know, and common blocks (settled after a psymtab is read).
#include <cstring>
#include <vector>

#include "dorv/shell/defs.h"
#include "dorv/shell/interps.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"

using ixo::stabs::replace_type_keeping_owner;

namespace {

// A type without a tag can be found again just by its pair of type numbers. t is the placeholder
// that other types may already point to.
struct noname_undef {
  int typenums[2];
  type* t;
};

// Tagged types still waiting for a definition, which is searched by tag.
std::vector<type*> undef_types;
std::vector<noname_undef> noname_undefs;

// The open common block: its name, the local-symbol block and count at its N_BCOMM.
char* common_block_name;
// With common_block_i this marks where the members begin. Both have meaning just while
// common_block_name is set.
pending* common_block;
int common_block_i;

// Looks for each tagged stub's definition among the file's symbols and fills the placeholder from
// it, so pointers to the placeholder stay good. A tag without a match leaves the stub as it is.
void cleanup_undefined_types_1() {
  for (type* t : undef_types) {
    switch (TYPE_CODE(t)) {
      case TYPE_CODE_STRUCT:
      case TYPE_CODE_UNION:
      case TYPE_CODE_ENUM: {
        // A definition read in the meantime has already completed this type.
        if (!TYPE_STUB(t)) break;
        const char* tag = TYPE_TAG_NAME(t);
        if (tag == nullptr) {
          complaint(symfile_complaints, _("need a type name"));
          break;
        }
        for (pending* ppt = file_symbols; ppt != nullptr; ppt = ppt->next)
          for (int i = 0; i < ppt->nsyms; i++) {
            symbol* sym = ppt->symbol[i];
            // The listed symbol may carry the placeholder itself, which would resolve nothing.
            // Kind and instance flags must agree too, so a struct is never filled from a union of
            // the same name.
            if (SYMBOL_CLASS(sym) == LOC_TYPEDEF && SYMBOL_DOMAIN(sym) == STRUCT_DOMAIN && sym->type != nullptr &&
                sym->type != t && TYPE_CODE(sym->type) == TYPE_CODE(t) &&
                TYPE_INSTANCE_FLAGS(sym->type) == TYPE_INSTANCE_FLAGS(t) &&
                strcmp(SYMBOL_LINKAGE_NAME(sym), tag) == 0)
              replace_type_keeping_owner(t, sym->type);
          }
        break;
      }
      default:
        complaint(symfile_complaints, _("forward-referenced types left unresolved, type code %d."), TYPE_CODE(t));
        break;
    }
  }
  undef_types.clear();
}

// Looks the numbers up again now that more of the unit has been read. If the slot is empty, still
// undefined or still the placeholder, the type is left alone.
void cleanup_undefined_types_noname() {
  for (const noname_undef& u : noname_undefs) {
    type** slot = dbx_lookup_type(u.typenums);
    if (slot == nullptr) continue;
    type* t = *slot;
    if (t != nullptr && t != u.t && TYPE_CODE(t) != TYPE_CODE_UNDEF &&
        TYPE_INSTANCE_FLAGS(t) == TYPE_INSTANCE_FLAGS(u.t))
      replace_type_keeping_owner(u.t, t);
  }
  noname_undefs.clear();
}

// sym->type is really the member list stored by common_block_end. Members hold offsets into the
// block, so offset 8 in a block at 0x4000 becomes 0x4008. A second call would add the address
// twice.
void fix_common_block(symbol* sym, CORE_ADDR valu) {
  for (auto* next = reinterpret_cast<pending*>(sym->type); next != nullptr; next = next->next)
    for (int j = next->nsyms - 1; j >= 0; j--) next->symbol[j]->ginfo.value.address += valu;
}

// Resolves the chained symbols of the minimal symbols of one object file.
void resolve_from(objfile* objfile, int* remaining) {
  minimal_symbol* msymbol;
  for (msymbol = objfile->msymbols; objfile->msymbols != nullptr && msymbol->ginfo.name != nullptr; msymbol++) {
    QUIT;
    if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
    minimal_symbol_type kind = MSYMBOL_TYPE(msymbol);
    // File-local symbols cannot define a global, even under the same name.
    if (kind == mst_file_text || kind == mst_file_data || kind == mst_file_bss) continue;
    const char* name = msymbol->ginfo.name;
    int hash = hashname(name);
    symbol* prev = nullptr;
    for (symbol* sym = global_sym_chain[hash]; sym != nullptr;) {
      // Read first, because the link is kept in the symbol's value, which the address overwrites
      // below.
      auto* next = static_cast<symbol*>(sym->ginfo.value.chain);
      if (strcmp(name, SYMBOL_LINKAGE_NAME(sym)) == 0) {
        // Unlinks the match and leaves prev in place. The walk goes on, since several units may
        // have queued the same name.
        if (prev != nullptr)
          prev->ginfo.value.chain = next;
        else
          global_sym_chain[hash] = next;
        // LOC_BLOCK marks a common block here, whose members are moved instead of the symbol
        // itself.
        if (SYMBOL_CLASS(sym) == LOC_BLOCK) {
          sym->ginfo.value.address = 0;
          fix_common_block(sym, SYMBOL_VALUE_ADDRESS(msymbol));
        } else {
          sym->ginfo.value.address = SYMBOL_VALUE_ADDRESS(msymbol);
        }
        sym->ginfo.section = msymbol->ginfo.section;
        (*remaining)--;
      } else {
        prev = sym;
      }
      sym = next;
    }
  }
}

}  // namespace

void _initialize_stabsread() {
  undef_types.reserve(20);
  noname_undefs.reserve(20);
}

void stabsread_new_init() { memset(global_sym_chain, 0, sizeof global_sym_chain); }

// Chooses the list by whether the type has a tag, which decides how its definition can be found
// later.
void add_undefined_type(type* t, const int typenums[2]) {
  if (TYPE_TAG_NAME(t) == nullptr) {
    noname_undefs.push_back({{typenums[0], typenums[1]}, t});
    return;
  }
  undef_types.push_back(t);
}

void cleanup_undefined_types() {
  cleanup_undefined_types_1();
  cleanup_undefined_types_noname();
}

// An open block gives a complaint and is then replaced by the new one.
void common_block_start(const char* name, objfile* objfile) {
  if (common_block_name != nullptr)
    complaint(symfile_complaints, _("Invalid symbol data: common block within common block"));
  common_block = local_symbols;
  common_block_i = local_symbols != nullptr ? local_symbols->nsyms : 0;
  // Copied because it later becomes the name of the block's symbol, which must last as long as the
  // objfile.
  common_block_name = obsavestring(name, static_cast<int>(strlen(name)), &objfile->objfile_obstack);
}

void common_block_end(objfile* objfile) {
  if (common_block_name == nullptr) {
    complaint(symfile_complaints, _("ECOMM symbol unmatched by BCOMM"));
    return;
  }
  auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  memset(sym, 0, sizeof *sym);
  sym->ginfo.name = common_block_name;
  SYMBOL_SET_CLASS(sym, LOC_BLOCK);
  // The block symbol's type field holds the list of its members.
  pending* members = nullptr;
  // Blocks ahead of the remembered one were added after N_BCOMM and are taken whole. If there were
  // no locals then, common_block is null and the walk covers the entire list.
  for (pending* next = local_symbols; next != nullptr && next != common_block; next = next->next)
    for (int j = 0; j < next->nsyms; j++) add_symbol_to_list(next->symbol[j], &members);
  // The remembered block may have been partly full: with 3 symbols at the start and 5 now, indexes
  // 3 and 4 are members.
  if (common_block != nullptr)
    for (int j = common_block_i; j < common_block->nsyms; j++) add_symbol_to_list(common_block->symbol[j], &members);
  sym->type = reinterpret_cast<type*>(members);
  int i = hashname(SYMBOL_LINKAGE_NAME(sym));
  // Queued under its name's hash until scan_file_globals finds the block's address.
  sym->ginfo.value.chain = global_sym_chain[i];
  global_sym_chain[i] = sym;
  common_block_name = nullptr;
}

// A unit's loose ends die with the unit, also when its read stopped on an error.
void stabs_forget_fixups() {
  undef_types.clear();
  noname_undefs.clear();
  common_block_name = nullptr;
}

// The unit's open loose ends, kept aside while a unit read from inside it runs.
struct stabs_pending_fixups {
  std::vector<type*> undef_types;
  std::vector<noname_undef> noname_undefs;
  char* common_block_name;
  pending* common_block;
  int common_block_i;
};

stabs_pending_fixups* stabs_save_fixups() {
  auto* saved = new stabs_pending_fixups{std::move(undef_types), std::move(noname_undefs), common_block_name,
                                         common_block, common_block_i};
  // A moved-from vector has unspecified contents, so it is emptied explicitly before the inner
  // unit uses it.
  undef_types.clear();
  noname_undefs.clear();
  common_block_name = nullptr;
  return saved;
}

// Replaces whatever the inner unit left and frees saved, so each saved state can be restored once.
void stabs_restore_fixups(stabs_pending_fixups* saved) {
  undef_types = std::move(saved->undef_types);
  noname_undefs = std::move(saved->noname_undefs);
  common_block_name = saved->common_block_name;
  common_block = saved->common_block;
  common_block_i = saved->common_block_i;
  delete saved;
}

// Gives queued globals their addresses and always leaves the chains empty. With nothing queued it
// returns before walking any minimal symbols.
void scan_file_globals(objfile* objfile) {
  int remaining = 0;
  for (symbol* head : global_sym_chain)
    for (symbol* s = head; s != nullptr; s = static_cast<symbol*>(s->ginfo.value.chain)) remaining++;
  if (remaining == 0) return;
  // The main symbol file goes first, so its definition wins over one of the same name in this
  // objfile.
  if (symfile_objfile != nullptr && symfile_objfile != objfile) resolve_from(symfile_objfile, &remaining);
  if (remaining > 0) resolve_from(objfile, &remaining);
  for (symbol*& head : global_sym_chain) {
    for (symbol* sym = head; sym != nullptr;) {
      auto* next = static_cast<symbol*>(sym->ginfo.value.chain);
      // Clears the chain link, which would otherwise be read as an address.
      sym->ginfo.value.address = 0;
      if (SYMBOL_CLASS(sym) == LOC_STATIC)
        SYMBOL_SET_CLASS(sym, LOC_UNRESOLVED);
      else
        complaint(symfile_complaints, _("%s: common block `%s' from global_sym_chain unresolved"), objfile->name,
                  SYMBOL_PRINT_NAME(sym));
      sym = next;
    }
    head = nullptr;
  }
}

// No reader of this system defers global stabs: nothing is pending here.
void finish_global_stabs(objfile*) {}
