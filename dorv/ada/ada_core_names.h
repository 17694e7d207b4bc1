// Until the Ada core joins this branch: the names of it that the catchpoints and the
// completer use (the same declarations as its header's).
#pragma once

#include "dorv/shell/defs.h"

struct block;
struct symbol;

const char* ada_encode(const char* decoded);
const char* ada_decode(const char* encoded);
const char* ada_unqualified_name(const char* decoded);
char* add_angle_brackets(const char* str);
enum language ada_update_initial_language(enum language lang);
symbol* standard_lookup(const char* name, const block* block, int domain);
