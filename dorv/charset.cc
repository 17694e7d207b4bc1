// ASCII host and target character sets.
#include "dorv/charset.h"

// Passes characters between host and target unchanged, and turns the letter after a backslash into
// its code. A result of 1 means the out-parameter was written; c_parse_backslash returns 0 and
// leaves it alone for other letters.
int host_char_to_target(int c, int* target_c) {
  *target_c = c;
  return 1;
}

int target_char_to_control_char(int c, int* ctrl_char) {
  *ctrl_char = c & 037;
  // Keeps the low five bits, so 'A' and 'a' both give 1.
  return 1;
}

const char* host_charset() { return "ISO-8859-1"; }
const char* target_charset() { return "ISO-8859-1"; }

int c_parse_backslash(int host_char, int* target_char) {
  switch (host_char) {
    case '\\': *target_char = '\\'; return 1;
    case '\'': *target_char = '\''; return 1;
    case '"': *target_char = '"'; return 1;
    case 'a': *target_char = 7; return 1;
    case 'b': *target_char = 8; return 1;
    case 'f': *target_char = 12; return 1;
    case 'n': *target_char = 10; return 1;
    case 'r': *target_char = 13; return 1;
    case 't': *target_char = 9; return 1;
    case 'v': *target_char = 11; return 1;
    case 'e': *target_char = 27; return 1;
    default: return 0;
  }
}
