// The source window's line builder, on its own so that the fuzz target needs nothing else.
#include <cstdio>
#include <cstring>

#include "dorv/tui/tui_source.h"

namespace {

// Appends characters to a line that holds at most its limit.
struct line_builder {
  char* out;
  int limit;
  int length = 0;
  bool full() const { return length >= limit; }
  void put(char c) {
    if (!full()) out[length++] = c;
  }
};

// Reads past the end of the current line: a newline, a carriage return (with the newline
// that may follow it), a NUL character or the end of the file.
void end_line(FILE* stream, int c) {
  while (c != EOF && c != '\n' && c != '\r' && c != '\0') c = getc(stream);
  if (c == '\r') {
    int next = getc(stream);
    if (next != '\n' && next != EOF) ungetc(next, stream);
  }
}

}  // namespace

void tui_build_source_line(FILE* stream, int line_no, int tab_len, int limit, char* out) {
  line_builder line{out, limit > 0 ? limit : 0};
  if (tab_len < 1) tab_len = 1;
  int c = getc(stream);
  char number[16];
  snprintf(number, sizeof number, "%-6d", line_no);
  int length = strlen(number);
  for (int i = 0; i < length; i++) line.put(number[i]);
  for (int i = 0; i < tab_len - length % tab_len && !line.full(); i++) line.put(' ');
  while (c != EOF && c != '\n' && c != '\r' && c != '\0' && !line.full()) {
    if (c == '\t') {
      do line.put(' ');
      while (line.length % tab_len != 0 && !line.full());
    } else if (c == 0177) {
      line.put('^');
      line.put('?');
    } else if (c < 040) {
      line.put('^');
      line.put(static_cast<char>(c + 0100));
    } else {
      line.put(static_cast<char>(c));
    }
    c = getc(stream);
  }
  end_line(stream, c);
  out[line.length] = '\0';
}

