// Complaints: faults of debugging information that the readers step over. Each message
// is counted in a book and printed only while its count is within the "complaints"
// limit; around a symbol-file load the printed ones run on one line.
#pragma once

#include "dorv/shell/defs.h"

enum complaint_series {
  series_isolated = 0,
  series_first = 1,
  series_short_first = 2,
  series_subsequent = 3,
};

struct complaint_entry {
  const char* file;
  int line;
  const char* fmt;
  int counter;
  complaint_entry* next;
};

struct complaint_explanation {
  const char* prefix;
  const char* postfix;
};

// A book of complaints (the readers' book is `symfile_complaints`).
struct complaints {
  complaint_entry* root;
  complaint_series series;
  const complaint_explanation* explanation;
};
typedef complaints complaint_book;

extern complaints* symfile_complaints;
extern int stop_whining;

void complaint(complaints* book, const char* fmt, ...) ATTRIBUTE_PRINTF(2, 3);
void internal_complaint(complaints* book, const char* file, int line, const char* fmt, ...)
    ATTRIBUTE_PRINTF(4, 5);
void clear_complaints(complaints* book, int less_verbose, int noisy);
// The count of a complaint of that format text so far (for tests and dumps); 0 when none.
int complaint_count(const complaints* book, const char* fmt);
