// "info scope": the symbols of the blocks around a location, from the innermost block out
// to the function's, and where each one lives.
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/dwarf/batons.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Turns a location into a PC and lists the named symbols of the blocks around it, stopping at the
// block that belongs to a function. scope_info does the walk, the counting and the heading, and
// begins each symbol's line; describe_symbol writes the middle of that line, and its result and
// with_length tell scope_info whether to count the symbol and finish the line with a length. The
// texts are therefore fragments that have to fit together across the two functions.
const char* register_name_of(LONGEST regno) {
  return dorvarch_register_name(current_dorvarch, static_cast<int>(regno));
}

// Says where SYM lives; false when the symbol is not counted, true when the length
// should follow.
bool describe_symbol(symbol* sym, bool* with_length) {
  *with_length = true;
  // Both forms of the value are loaded first and handed over by address, so symbol_constant_class
  // can replace them. The class it returns, not the one stored in the symbol, selects the case.
  LONGEST value = sym->ginfo.value.ivalue;
  const unsigned char* bytes = sym->ginfo.value.bytes;
  switch (symbol_constant_class(sym, &value, &bytes)) {
    // Reached when no case below matches, despite standing first. It is the one path that returns
    // false, and it ends its own line because the caller then adds nothing.
    default:
      printf_filtered("a bogus symbol, class %d.\n", SYMBOL_CLASS(sym));
      return false;
    case LOC_CONST:
      // Decimal and hex show the same value: 255 prints as "255 (0xff)".
      printf_filtered("a constant with value %ld (0x%lx)", static_cast<long>(value), static_cast<unsigned long>(value));
      break;
    case LOC_CONST_BYTES:
      printf_filtered("constant bytes: ");
      // The number of bytes comes from the type, so without a type none are printed. The bytes 1
      // and 0xab appear as " 01 ab".
      if (sym->type != nullptr)
        for (int j = 0; j < TYPE_LENGTH(sym->type); j++) printf_filtered(" %02x", static_cast<unsigned>(bytes[j]));
      break;
    case LOC_STATIC:
      printf_filtered("in static storage at address ");
      printf_filtered("%s", paddress(sym->ginfo.value.address));
      break;
    case LOC_REGISTER:
      // For the register classes the value is a register number, not an address or an offset.
      printf_filtered("a local variable in register $%s", register_name_of(value));
      break;
    case LOC_ARG:
    case LOC_LOCAL_ARG:
      printf_filtered("an argument at stack/frame offset %ld", static_cast<long>(value));
      break;
    case LOC_LOCAL:
      printf_filtered("a local variable at frame offset %ld", static_cast<long>(value));
      break;
    case LOC_REF_ARG:
      printf_filtered("a reference argument at offset %ld", static_cast<long>(value));
      break;
    case LOC_REGPARM:
      printf_filtered("an argument in register $%s", register_name_of(value));
      break;
    case LOC_REGPARM_ADDR:
      printf_filtered("the address of an argument, in register $%s", register_name_of(value));
      break;
    case LOC_TYPEDEF:
      printf_filtered("a typedef.\n");
      *with_length = false;
      break;
    case LOC_LABEL:
      printf_filtered("a label at address ");
      printf_filtered("%s", paddress(sym->ginfo.value.address));
      break;
    case LOC_BLOCK:
      printf_filtered("a function at address ");
      // The symbol's value is its block here, and the start of that block is the function's
      // address.
      printf_filtered("%s", paddress(sym->ginfo.value.block->startaddr));
      break;
    case LOC_BASEREG:
      // Two fields are needed: the value holds the offset and basereg the register it is counted
      // from.
      printf_filtered("a variable at offset %ld from register $%s", static_cast<long>(value),
                      register_name_of(sym->basereg));
      break;
    case LOC_BASEREG_ARG:
      printf_filtered("an argument at offset %ld from register $%s", static_cast<long>(value),
                      register_name_of(sym->basereg));
      break;
    case LOC_UNRESOLVED: {
      // The symbol carries no usable address, so the minimal symbols are searched for its linkage
      // name. A failed search is reported in the text and is not an error.
      minimal_symbol* msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(sym), nullptr, nullptr);
      if (msym == nullptr) {
        printf_filtered("Unresolved Static");
      } else {
        printf_filtered("static storage at address ");
        printf_filtered("%s", paddress(msym->ginfo.value.address));
      }
      break;
    }
    case LOC_HP_THREAD_LOCAL_STATIC:
      printf_filtered("HP thread local static ");
      break;
    case LOC_INDIRECT:
      printf_filtered("extern (local indirect) at address ");
      printf_filtered("%s", paddress(sym->ginfo.value.address));
      break;
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG:
      // The symbol's own operations write the location to dorv_stdout; the caller still adds the
      // length.
      sym->ops->describe_location(sym, dorv_stdout);
      break;
    case LOC_OPTIMIZED_OUT:
      printf_filtered("optimized out.\n");
      *with_length = false;
      break;
  }
  return true;
}

}  // namespace

void scope_info(char* args, int from_tty) {
  (void)from_tty;
  if (args == nullptr || *args == '\0')
    error(_("requires an argument (function, line or *addr) to define a scope"));
  // Copied before decoding, because decode_line_1 gets the address of args and may move it along
  // the text. The messages need what the user typed.
  std::string save_args = args;
  symtabs_and_lines sals = decode_line_1(&args, 1, nullptr, 0, nullptr, nullptr);
  if (sals.nelts == 0) {
    xfree(sals.sals);
    return;
  }
  // Only the first match is used. It is copied out of the array, which can then be freed.
  symtab_and_line sal = sals.sals[0];
  xfree(sals.sals);
  // Has to come before the walk, which starts from sal.pc.
  resolve_sal_pc(&sal);

  int count = 0;
  // If no block covers the PC the loop body never runs, and the closing message reports an empty
  // scope.
  for (const block* b = block_for_pc(sal.pc); b != nullptr; b = b->superblock) {
    QUIT;
    dict_iterator iter;
    for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
      QUIT;
      const char* symname = SYMBOL_PRINT_NAME(sym);
      if (symname == nullptr || *symname == '\0') continue;
      // The heading waits for the first named symbol, so a scope without any gets the closing
      // message alone.
      if (count == 0) printf_filtered("Scope for %s:\n", save_args.c_str());
      count++;
      printf_filtered("Symbol %s is ", symname);
      bool with_length;
      if (!describe_symbol(sym, &with_length)) {
        count--;
        continue;
      }
      // check_typedef follows a typedef to the real type, whose length is the one to print.
      if (with_length && sym->type != nullptr)
        printf_filtered(", length %d.\n", static_cast<int>(TYPE_LENGTH(check_typedef(sym->type))));
    }
    // The blocks further out hold the symbols of the file and the program, which are not local to
    // the scope.
    if (b->function != nullptr) break;
  }
  if (count <= 0) printf_filtered("Scope for %s contains no locals or arguments.\n", save_args.c_str());
}
