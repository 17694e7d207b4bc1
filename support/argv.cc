#include "support/argv.h"

#include <cstdlib>
#include <cstring>

#include "support/safe_ctype.h"

void freeargv(char** argv) {
  if (!argv) return;
  for (char** p = argv; *p; ++p) free(*p);
  free(argv);
}

char** dupargv(char* const* argv) {
  if (!argv) return nullptr;
  size_t n = 0;
  while (argv[n]) ++n;
  auto** copy = static_cast<char**>(malloc((n + 1) * sizeof(char*)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    copy[i] = strdup(argv[i]);
    if (!copy[i]) {
      copy[i] = nullptr;
      freeargv(copy);
      return nullptr;
    }
  }
  copy[n] = nullptr;
  return copy;
}

char** buildargv(const char* input) {
  if (!input) return nullptr;
  char* buf = static_cast<char*>(malloc(strlen(input) + 1));
  if (!buf) return nullptr;
  char** argv = nullptr;
  size_t argc = 0, maxargc = 0;
  bool squote = false, dquote = false, bsquote = false;

  while (ISBLANK(*input)) ++input;
  do {
    if (maxargc == 0 || argc >= maxargc - 1) {
      size_t want = maxargc == 0 ? 8 : maxargc * 2;
      auto** grown = static_cast<char**>(realloc(argv, want * sizeof(char*)));
      if (!grown) {
        freeargv(argv);
        free(buf);
        return nullptr;
      }
      argv = grown;
      maxargc = want;
      argv[argc] = nullptr;
    }
    char* out = buf;
    for (; *input; ++input) {
      char c = *input;
      if (ISSPACE(c) && !squote && !dquote && !bsquote) break;
      if (bsquote) {
        bsquote = false;
        *out++ = c;
      } else if (c == '\\') {
        bsquote = true;
      } else if (squote) {
        if (c == '\'')
          squote = false;
        else
          *out++ = c;
      } else if (dquote) {
        if (c == '"')
          dquote = false;
        else
          *out++ = c;
      } else if (c == '\'') {
        squote = true;
      } else if (c == '"') {
        dquote = true;
      } else {
        *out++ = c;
      }
    }
    *out = '\0';
    argv[argc] = strdup(buf);
    if (!argv[argc]) {
      freeargv(argv);
      free(buf);
      return nullptr;
    }
    argv[++argc] = nullptr;
    while (ISSPACE(*input)) ++input;
  } while (*input);

  free(buf);
  return argv;
}

int writeargv(char* const* argv, FILE* f) {
  if (!f) return 1;
  for (; argv && *argv; ++argv) {
    for (const char* p = *argv; *p; ++p) {
      char c = *p;
      if (ISSPACE(c) || c == '\\' || c == '\'' || c == '"')
        if (fputc('\\', f) == EOF) return 1;
      if (fputc(c, f) == EOF) return 1;
    }
    if (fputc('\n', f) == EOF) return 1;
  }
  return 0;
}
