// Reading /proc/PID/maps.
#include "dorv/linux/proc_maps.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A hexadecimal or decimal number at *p, then the blanks after it.
bool take_number(const char** p, int base, unsigned long long* out) {
  const char* start = *p;
  char* end;
  errno = 0;
  unsigned long long v = std::strtoull(start, &end, base);
  // strtoull itself skips blanks and accepts a sign, neither of which belongs in a maps field, so
  // these are refused. On failure *p and *out stay as they were.
  if (end == start || *start == '-' || *start == '+' || *start == ' ') return false;
  *out = v;
  *p = end;
  return true;
}

bool take_word(const char** p, std::string* out) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  const char* e = s;
  while (*e != '\0' && *e != ' ' && *e != '\t') e++;
  if (e == s) return false;
  out->assign(s, e);
  *p = e;
  return true;
}

void skip_blanks(const char** p) {
  while (**p == ' ' || **p == '\t') (*p)++;
}

}  // namespace

// A blank line gives true with an empty string, and a last line without a newline is still
// returned; only a read that finds no character gives false.
bool read_proc_line(FILE* file, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
  return any;
}

// Fields are filled from left to right, and the first one that cannot be read ends the parse with
// the rest at their defaults.
bool parse_mapping(const std::string& line, proc_mapping* out) {
  *out = proc_mapping();
  const char* p = line.c_str();
  skip_blanks(&p);
  if (!take_number(&p, 16, &out->start)) return false;
  if (*p != '-') return true;
  p++;
  if (!take_number(&p, 16, &out->end)) return true;
  if (!take_word(&p, &out->permissions)) return true;
  skip_blanks(&p);
  if (!take_number(&p, 16, &out->offset)) return true;
  if (!take_word(&p, &out->device)) return true;
  skip_blanks(&p);
  if (!take_number(&p, 10, &out->inode)) return true;
  skip_blanks(&p);
  // Takes the whole rest of the line, so "/tmp/a b (deleted)" stays in one piece.
  out->filename = p;
  return true;
}

bool read_mapping(FILE* mapfile, proc_mapping* out) {
  std::string line;
  return read_proc_line(mapfile, &line) && parse_mapping(line, out);
}
