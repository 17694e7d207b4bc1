// Type printing recurses over target types and members, which file data can nest without
// bound: each level of every language's type printer counts in one counter, and a chain
// deeper than 1000 levels is an error.
#pragma once

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"

inline int type_print_nesting = 0;

struct nesting_guard {
  nesting_guard() {
    if (type_print_nesting >= 1000) error(_("Value nesting exceeds 1000 levels."));
    type_print_nesting++;
  }
  ~nesting_guard() { type_print_nesting--; }
  nesting_guard(const nesting_guard&) = delete;
  nesting_guard& operator=(const nesting_guard&) = delete;
};
