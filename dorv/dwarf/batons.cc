// Until the location code defines the two operation records, computed symbols have
// records with no operations. The location code's definitions replace these.
#include "dorv/dwarf/batons.h"

__attribute__((weak)) extern const symbol_location_ops dwarf2_locexpr_funcs = {nullptr, nullptr, nullptr, nullptr};
__attribute__((weak)) extern const symbol_location_ops dwarf2_loclist_funcs = {nullptr, nullptr, nullptr, nullptr};
