// Objective-C methods in locations: a bracketed method name or a bare selector names
// every implementation that matches; one is used directly, several go to the menu.
#include <cstring>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/infrun/stack.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/linespec_internal.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/text/utils.h"

namespace linespec {

symtabs_and_lines decode_objc(char** argptr, int funfirstline, char*** canonical) {
  const block* scope = get_selected_block(nullptr);
  unsigned nsym = 0, ndebug = 0;
  find_imps(nullptr, scope, *argptr, nullptr, &nsym, &ndebug);
  if (nsym == 0) return {nullptr, 0};
  std::vector<symbol*> found(nsym + 1);
  char* after = find_imps(nullptr, scope, *argptr, found.data(), &nsym, &ndebug);
  if (nsym == 0) return {nullptr, 0};
  if (after != nullptr) *argptr = after;

  // The entries after the first ndebug are minimal symbols; the menu lists functions
  // only, so each is replaced by the function at its address when there is one.
  std::vector<symbol*> functions;
  std::vector<minimal_symbol*> bare;
  for (unsigned i = 0; i < nsym; i++) {
    if (i < ndebug) {
      functions.push_back(found[i]);
      continue;
    }
    auto* msymbol = reinterpret_cast<minimal_symbol*>(found[i]);
    symbol* function = find_pc_function(msymbol->ginfo.value.address);
    if (function != nullptr && strcmp(SYMBOL_LINKAGE_NAME(function), SYMBOL_LINKAGE_NAME(msymbol)) != 0) {
      warning(_("debugging symbol \"%s\" does not match selector; ignoring"), SYMBOL_LINKAGE_NAME(function));
      function = nullptr;
    }
    if (function != nullptr)
      functions.push_back(function);
    else
      bare.push_back(msymbol);
  }
  if (functions.size() == 1 && bare.empty()) {
    symbol* sym = functions[0];
    if (SYMBOL_CLASS(sym) != LOC_BLOCK)
      return symbol_found(funfirstline, canonical, SYMBOL_NATURAL_NAME(sym), sym, nullptr, sym->symtab);
    symtab_and_line sal = find_function_start_sal(sym, funfirstline);
    build_canonical_line_spec(sal, SYMBOL_NATURAL_NAME(sym), canonical);
    return one(sal);
  }
  if (functions.empty()) {
    // Only the address of a function without debugging information is known.
    symtab_and_line sal{};
    sal.pc = bare[0]->ginfo.value.address;
    return one(sal);
  }
  return decode_line_2(functions.data(), static_cast<int>(functions.size()), funfirstline, canonical);
}

}  // namespace linespec
