// Section sizing and address assignment.
#pragma once

#include "vinder/link_pass.h"
#include "vinder/script/tree.h"

void lang_size_all_sections(bool* relax, bool check_regions);
void lang_reset_regions();
void lang_assign_final();
// Octets of a data statement of the kind (QUAD, SQUAD, LONG, SHORT, BYTE).
zel_size_type lang_data_size(int kind);
// For a pass over the statements of a list: stepping to each statement starts loading the
// input section of the statement a few after it, if it is one (the sections lie far apart
// in memory). A step to a statement other than the next one starts over from it.
class input_lookahead {
 public:
  void step(const lang_statement_union_type* s);

 private:
  const lang_statement_union_type* at_ = nullptr;
  const lang_statement_union_type* ahead_ = nullptr;
};
