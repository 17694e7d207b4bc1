// The support library's string routines the debugger uses, until that library provides
// them: defined weak, so that the library's definitions take their place when linked.
#include <cstdlib>
#include <cstring>

#include "dorv/utils.h"

#define WEAK __attribute__((weak))

WEAK char* xstrdup(const char* text) {
  size_t len = strlen(text) + 1;
  char* p = static_cast<char*>(xmalloc(len));
  memcpy(p, text, len);
  return p;
}

WEAK void freeargv(char** vector) {
  if (vector == nullptr) return;
  for (char** p = vector; *p != nullptr; p++) free(*p);
  free(vector);
}

// Words separated by white space; single and double quotes group; a backslash escapes.
WEAK char** buildargv(const char* input) {
  if (input == nullptr) return nullptr;
  size_t maxargc = 8, argc = 0;
  char** argv = static_cast<char**>(xmalloc(maxargc * sizeof(char*)));
  char* copybuf = static_cast<char*>(xmalloc(strlen(input) + 1));
  const char* p = input;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    if (*p == '\0' && argc > 0) break;
    char* arg = copybuf;
    int squote = 0, dquote = 0, bsquote = 0;
    while (*p != '\0') {
      if ((*p == ' ' || *p == '\t' || *p == '\n') && !squote && !dquote && !bsquote) break;
      if (bsquote) {
        bsquote = 0;
        *arg++ = *p;
      } else if (*p == '\\') {
        bsquote = 1;
      } else if (squote) {
        if (*p == '\'') squote = 0; else *arg++ = *p;
      } else if (dquote) {
        if (*p == '"') dquote = 0; else *arg++ = *p;
      } else if (*p == '\'') {
        squote = 1;
      } else if (*p == '"') {
        dquote = 1;
      } else {
        *arg++ = *p;
      }
      p++;
    }
    *arg = '\0';
    if (argc + 1 >= maxargc) {
      maxargc *= 2;
      argv = static_cast<char**>(xrealloc(argv, maxargc * sizeof(char*)));
    }
    argv[argc++] = xstrdup(copybuf);
    argv[argc] = nullptr;
    if (*p == '\0') break;
  }
  xfree(copybuf);
  return argv;
}
