// Printing the elements of a packed Ada array: each element is unpacked from its bits,
// and runs of equal elements print once with their repeat count.
#include <cstring>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/registry.h"
#include "dorv/lang/language.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/valprint.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/value.h"

// Walks the array by element number, unpacking each element from its bit position into a value of
// the element type. An inner loop then unpacks the elements that follow and compares their bytes
// with the first, so one pass of the outer loop handles a whole run. A long run is printed once
// with its count, a short one element by element. The printing limit is tested between runs, so a
// short run is finished even if it passes the limit, and a walk that stops early ends in dots.
void val_print_packed_array_elements(type* t, const unsigned char* valaddr, ui_file* stream, int format,
                                     int recurse, int pretty) {
  t = ada_check_typedef(t);
  type* elttype = TYPE_TARGET_TYPE(t);
  int bitsize = static_cast<int>(TYPE_FIELD_BITSIZE(t, 0));
  type* index_type = TYPE_INDEX_TYPE(t);
  LONGEST low = 0, high = 0;
  unsigned len = 1;
  // When no bounds can be found the length stays 1; bounds such as 1 .. 0 give an empty array.
  if (get_discrete_bounds(index_type, &low, &high) >= 0) len = high >= low ? static_cast<unsigned>(high - low + 1) : 0;
  // Elements lie inside the array's own bytes.
  if (bitsize > 0 && static_cast<LONGEST>(len) * bitsize > 8L * TYPE_LENGTH(t))
    len = static_cast<unsigned>(8L * TYPE_LENGTH(t) / bitsize);
  // Unpacking and index printing create new values on each pass, so they are released together,
  // back to this mark, at the end.
  value* mark = value_mark();
  annotate_array_section_begin(0, elttype);
  unsigned i = 0, things_printed = 0;
  int eltlen = TYPE_LENGTH(ada_check_typedef(elttype));
  for (; i < len && things_printed < print_max; i++) {
    if (i != 0) {
      if (prettyprint_arrays) {
        fprintf_filtered(stream, ",\n");
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else {
        fprintf_filtered(stream, ", ");
      }
    }
    wrap_here(n_spaces(2 + 2 * recurse));
    if (print_array_indexes_p()) {
      value* index = value_from_longest(index_type, low + i);
      current_language->la_print_array_index(index, stream, format, pretty);
    }
    // With 3-bit elements, element 5 starts at bit 15, which is bit 7 of byte 1.
    long first_bit = static_cast<long>(i) * bitsize;
    value* v0 = ada_value_primitive_packed_val(nullptr, valaddr, first_bit / 8, static_cast<int>(first_bit % 8),
                                               bitsize, elttype);
    unsigned i0 = i;
    while (i + 1 < len) {
      long bit = static_cast<long>(i + 1) * bitsize;
      value* v1 = ada_value_primitive_packed_val(nullptr, valaddr, bit / 8, static_cast<int>(bit % 8), bitsize, elttype);
      if (memcmp(value_contents(v0), value_contents(v1), static_cast<size_t>(eltlen)) != 0) break;
      i += 1;
    }
    unsigned reps = i - i0 + 1;
    if (reps > repeat_count_threshold) {
      val_print(elttype, value_contents(v0), 0, 0, stream, format, 0, recurse + 1, static_cast<val_prettyprint>(pretty));
      annotate_elt_rep(reps);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      annotate_elt_rep_end();
      // A long run counts as the threshold and not as its length: with a threshold of 10, a run of
      // 500 uses up 10 of print_max.
      things_printed += repeat_count_threshold;
    } else {
      for (unsigned j = 0; j < reps; j++) {
        // The separator and index of the first copy were already written at the top of the outer
        // loop.
        if (j != 0) {
          if (prettyprint_arrays) {
            fprintf_filtered(stream, ",\n");
            print_spaces_filtered(2 + 2 * recurse, stream);
          } else {
            fprintf_filtered(stream, ", ");
          }
          wrap_here(n_spaces(2 + 2 * recurse));
          if (print_array_indexes_p()) {
            value* index = value_from_longest(index_type, low + i0 + j);
            current_language->la_print_array_index(index, stream, format, pretty);
          }
        }
        val_print(elttype, value_contents(v0), 0, 0, stream, format, 0, recurse + 1,
                  static_cast<val_prettyprint>(pretty));
        annotate_elt();
      }
      things_printed += reps;
    }
  }
  annotate_array_section_end();
  if (i < len) fprintf_filtered(stream, "...");
  value_free_to_mark(mark);
}
