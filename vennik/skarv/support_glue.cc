// Stand-ins for the support library's allocators and response-file expansion, used until
// that library provides them.
#include "vennik/skarv/support_glue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace skarv {

namespace {
const char* alloc_name = "";
}

void set_alloc_program_name(const char* name) { alloc_name = name; }

void* xmalloc(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) {
    fprintf(stderr, "\n%s%sout of memory allocating %lu bytes after a total of %lu bytes\n",
            alloc_name, *alloc_name ? ": " : "", static_cast<unsigned long>(size), 0ul);
    exit(1);
  }
  return p;
}

char* xstrdup(const char* text) {
  size_t n = strlen(text) + 1;
  return static_cast<char*>(memcpy(xmalloc(n), text, n));
}

namespace {

// Splits a response file's text into words: blanks separate, quotes group, a backslash
// escapes the next character.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::string w;
    char quote = 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\\' && i + 1 < text.size()) {
        w += text[++i];
      } else if (quote) {
        if (c == quote) quote = 0; else w += c;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (isspace(static_cast<unsigned char>(c))) {
        break;
      } else {
        w += c;
      }
    }
    words.push_back(w);
  }
  return words;
}

}  // namespace

void expandargv(int* argc, char*** argv) {
  std::vector<char*> out((*argv), (*argv) + *argc);
  bool changed = false;
  // A response file that names itself stops expanding after a fixed number of rounds.
  for (int round = 0, i = 1; i < static_cast<int>(out.size()) && round < 10000;) {
    if (out[i][0] != '@') { ++i; continue; }
    FILE* f = fopen(out[i] + 1, "r");
    if (!f) { ++i; continue; }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    std::vector<char*> repl;
    for (const std::string& w : split_words(text)) repl.push_back(xstrdup(w.c_str()));
    out.erase(out.begin() + i);
    out.insert(out.begin() + i, repl.begin(), repl.end());
    changed = true;
    ++round;
  }
  if (!changed) return;
  char** v = static_cast<char**>(xmalloc((out.size() + 1) * sizeof(char*)));
  for (size_t i = 0; i < out.size(); ++i) v[i] = out[i];
  v[out.size()] = nullptr;
  *argc = static_cast<int>(out.size());
  *argv = v;
}

}  // namespace skarv
