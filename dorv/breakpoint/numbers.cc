// Breakpoint numbers in command arguments: single numbers, convenience variables,
// ranges "N-M" walked one number per call, and N.M location numbers.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/numbers.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/value/value.h"
#include "dorv/text/utils.h"

namespace {

// Reads breakpoint numbers out of command text through a cursor that each call moves on.
// get_number_trailer parses one item; get_number_or_range builds on it and remembers an open range
// in the variables below, so that repeated calls hand out its numbers one by one.
// map_breakpoint_numbers loops over a whole argument that way, and find_location_by_number
// resolves the two halves of N.M. The range state is shared by the callers, so one range is walked
// at a time.
bool is_blank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
bool ends_word(char c, int trailer) { return is_blank(c) || c == '\0' || c == trailer; }

// The state of a range being walked.
bool in_range = false;
int end_value = 0;
int last_retval = 0;
char* end_ptr = nullptr;

}  // namespace

// Null text means the latest breakpoint, breakpoint_count. The cursor passes a bad item too, and
// the blanks after it, so a caller looping over a list gets on to the next one.
int get_number_trailer(char** pp, int trailer) {
  char* p = *pp;
  if (p == nullptr) return breakpoint_count;

  int retval = 0;
  if (*p == '$') {
    char* name = ++p;
    while (isalnum(static_cast<unsigned char>(*p)) || *p == '_') p++;
    std::string varname(name, p - name);
    LONGEST value;
    if (convenience_value_as_line(varname.c_str(), &value)) {
      retval = static_cast<int>(value);
    } else {
      printf_filtered(_("Convenience variable must have integer value.\n"));
      retval = 0;
    }
  } else {
    char* start = p;
    if (*p == '-') p++;
    char* digits = p;
    while (*p >= '0' && *p <= '9') p++;
    if (p == digits) {
      while (*p != '\0' && !is_blank(*p)) p++;
      retval = 0;
    } else {
      retval = atoi(start);
    }
  }
  // Text stuck to the number spoils it: "12abc 7" gives 0 and leaves the cursor at the 7.
  if (!ends_word(*p, trailer)) {
    retval = 0;
    while (!ends_word(*p, trailer)) p++;
  }
  while (is_blank(*p)) p++;
  *pp = p;
  return retval;
}

int get_number(char** pp) { return get_number_trailer(pp, '\0'); }

// For "4-6" the first call returns 4 and leaves the cursor at the '-'; the second returns 5; the
// third returns 6, moves past the range and closes it.
int get_number_or_range(char** pp) {
  if (**pp != '-') {
    last_retval = get_number_trailer(pp, '-');
    if (**pp == '-') {
      // The end of the range; the cursor stays at the '-' while the range is walked.
      end_ptr = *pp + 1;
      while (is_blank(*end_ptr)) end_ptr++;
      end_value = get_number(&end_ptr);
      if (end_value < last_retval) error(_("inverted range"));
      if (end_value == last_retval)
        *pp = end_ptr;
      else
        in_range = true;
    }
  } else if (!in_range) {
    error(_("negative value"));
  } else if (++last_retval == end_value) {
    *pp = end_ptr;
    in_range = false;
  }
  return last_retval;
}

void map_breakpoint_numbers(char* args, void (*function)(breakpoint*)) {
  if (args == nullptr) error_no_arg(_("one or more breakpoint numbers"));
  char* p = args;
  while (*p != '\0') {
    char* p1 = p;
    int num = get_number_or_range(&p1);
    if (num == 0) {
      warning(_("bad breakpoint number at or near '%s'"), p);
    } else {
      breakpoint* b;
      breakpoint* tmp;
      bool match = false;
      ALL_BREAKPOINTS_SAFE(b, tmp) {
        if (b->number != num) continue;
        // Read first, because function may delete b.
        breakpoint* related = b->related;
        match = true;
        function(b);
        if (related != nullptr) function(related);
        break;
      }
      if (!match) printf_unfiltered(_("No breakpoint number %d.\n"), num);
    }
    p = p1;
  }
}

bp_location* find_location_by_number(char* number) {
  char* dot = strchr(number, '.');
  dorv_assert(dot != NULL);
  // Cut at the dot, which get_number_trailer would otherwise treat as text stuck to the number.
  std::string bp_text(number, dot - number);
  char* p = bp_text.data();
  int bp_num = get_number_or_range(&p);
  if (bp_num == 0) error(_("Bad breakpoint number '%s'"), number);
  breakpoint* b = breakpoint_chain;
  while (b != nullptr && b->number != bp_num) b = b->next;
  if (b == nullptr || b->number != bp_num) error(_("Bad breakpoint number '%s'"), number);

  char* q = dot + 1;
  int loc_num = get_number(&q);
  if (loc_num == 0) error(_("Bad breakpoint location number '%s'"), dot + 1);
  bp_location* loc = b->loc;
  // Locations count from 1 in list order, so 3 takes two steps.
  for (int i = 1; loc != nullptr && i < loc_num; i++) loc = loc->next;
  if (loc == nullptr) error(_("Bad breakpoint location number '%s'"), dot + 1);
  return loc;
}
