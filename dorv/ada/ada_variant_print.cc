// Printing the variant part of an Ada record type: "case DISCRIMINANT is", one "when"
// clause per branch with its choices and components, and "end case;".
#include <cstring>

#include "dorv/ada/ada_types.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/types/dorvtypes.h"

namespace {

// The choices of branch FIELD_NUM of VAR_TYPE, as " | "-separated values and ranges.
void print_choices(type* var_type, int field_num, ui_file* stream, type* val_type) {
  // The branch name encodes its choices: S and a number for one value, R low T high for a range, O
  // for "others". With an integer discriminant, "S1R3T5" comes out as "1 | 3 .. 5".
  const char* name = TYPE_FIELD_NAME(var_type, field_num);
  int p = 0;
  bool have_output = false;
  // The number after a leading V is scanned only to move p to the first choice; its value is
  // dropped.
  if (name[p] == 'V') {
    if (!ada_scan_number(name, 1, nullptr, &p)) {
      fputs_filtered("??", stream);
      return;
    }
  }
  // Each pass handles one choice and must leave p on the next choice letter. A letter outside S, R
  // and O ends the list quietly, keeping what is already printed.
  while (1) {
    switch (name[p]) {
      case '\0':
        return;
      case 'S':
      case 'R':
      case 'O':
        if (have_output) fputs_filtered(" | ", stream);
        have_output = true;
        break;
      default:
        return;
    }
    switch (name[p]) {
      case 'S': {
        LONGEST w;
        if (!ada_scan_number(name, p + 1, &w, &p)) {
          fputs_filtered("??", stream);
          return;
        }
        ada_print_scalar(val_type, w, stream);
        break;
      }
      case 'R': {
        LONGEST l, u;
        // The order of the tests matters: the first scan moves p to the T, and the second scan
        // starts just after it.
        if (!ada_scan_number(name, p + 1, &l, &p) || name[p] != 'T' || !ada_scan_number(name, p + 1, &u, &p)) {
          fputs_filtered("??", stream);
          return;
        }
        ada_print_scalar(val_type, l, stream);
        fputs_filtered(" .. ", stream);
        ada_print_scalar(val_type, u, stream);
        break;
      }
      default:
        fputs_filtered("others", stream);
        p += 1;
        break;
    }
  }
}

}  // namespace

// PRINT_FIELDS prints the components of one branch and returns how many it printed. With LEVEL 0,
// "case" is indented by 4 and "when" by 8, by padding an empty string.
void print_variant_part(type* t, int field_num, type* outer_type, ui_file* stream, int show, int level,
                        int (*print_fields)(type*, type*, ui_file*, int, int)) {
  type* var_type = TYPE_FIELD_TYPE(t, field_num);
  fprintf_filtered(stream, "\n%*scase %s is", level + 4, "", ada_variant_discrim_name(var_type));
  type* discr_type = ada_variant_discrim_type(var_type, outer_type);
  if (TYPE_CODE(var_type) == TYPE_CODE_PTR) {
    var_type = TYPE_TARGET_TYPE(var_type);
    if (var_type == nullptr || TYPE_CODE(var_type) != TYPE_CODE_UNION) return;
  }
  // A parallel ___XVU type takes the place of the union, so branch names and component types are
  // both read from it below.
  if (type* templ = ada_find_parallel_type(var_type, "___XVU")) var_type = templ;
  for (int i = 0; i < TYPE_NFIELDS(var_type); i++) {
    fprintf_filtered(stream, "\n%*swhen ", level + 8, "");
    print_choices(var_type, i, stream, discr_type);
    fputs_filtered(" =>", stream);
    // A count of zero or less means the branch has no components, which Ada writes as "null;".
    if (print_fields(TYPE_FIELD_TYPE(var_type, i), outer_type, stream, show, level + 8) <= 0)
      fputs_filtered(" null;", stream);
  }
  fprintf_filtered(stream, "\n%*send case;", level + 4, "");
}
