// The listing directives. No listing is printed yet: the directives read their operands
// and are otherwise accepted.
#include "kwel/listing.h"

#include "kwel/read.h"

void listing_eject(int) { demand_empty_rest_of_line(); }
void listing_flags(int) { ignore_rest_of_line(); }
void listing_nopage(int) { demand_empty_rest_of_line(); }
void listing_title(int) {
  int length;
  if (string_copy_operand(&length)) demand_empty_rest_of_line();
}
void listing_psize(int) { ignore_rest_of_line(); }
void listing_list(int) { demand_empty_rest_of_line(); }
