// Adding an input file's symbols to the generic link hash table.
#include "zel/link.h"
#include "zel/zel.h"

bool _zel_generic_link_add_symbols(zel*, zel_link_info*) { return true; }
