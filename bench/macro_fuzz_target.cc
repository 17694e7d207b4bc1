// libFuzzer target: the macro scanner and expander over random text with random
// definitions. Every line but the last defines a macro ("NAME BODY" or
// "NAME(P1,P2) BODY"); the last line is expanded whole and token by token as the
// expression lexer does. Errors are expected; crashes, internal problems, and recursion
// the guard does not end are failures. A budget of successful lookups bounds the work of
// definitions that multiply their text at every level. Built and run by bench/macro_fuzz.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/dorv_fuzz.h"
#include "dorv/errors/exceptions.h"
#include "dorv/macro/macroexp.h"
#include "dorv/macro/macrotab.h"
#include "dorv/symtab/complaints.h"

namespace {

struct budget_scope {
  macro_source_file* file;
  long lookups_left;
};

macro_definition* budget_lookup(const char* name, void* baton) {
  auto* b = static_cast<budget_scope*>(baton);
  if (b->lookups_left <= 0) return nullptr;
  macro_definition* d = macro_lookup_definition(b->file, 1000, name);
  if (d != nullptr) b->lookups_left--;
  return d;
}

void define_line(macro_source_file* main, int line, const std::string& text) {
  size_t p = 0;
  while (p < text.size() && text[p] != ' ' && text[p] != '(') p++;
  if (p == 0) return;
  std::string name = text.substr(0, p);
  if (p < text.size() && text[p] == '(') {
    size_t close = text.find(')', p);
    if (close == std::string::npos) return;
    std::vector<std::string> params;
    size_t start = p + 1;
    while (start <= close) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos || comma > close) comma = close;
      if (comma > start) params.push_back(text.substr(start, comma - start));
      start = comma + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& s : params) argv.push_back(s.c_str());
    std::string body = close + 2 <= text.size() ? text.substr(close + 2) : "";
    macro_define_function(main, line, name.c_str(), static_cast<int>(argv.size()), argv.data(), body.c_str());
  } else {
    std::string body = p + 1 < text.size() ? text.substr(p + 1) : "";
    macro_define_object(main, line, name.c_str(), body.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::silence_debugger_output();
  stop_whining = 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  for (char& c : input)
    if (c == '\0') c = ' ';
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = input.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(input.substr(start, nl - start));
  std::string text = input.substr(start);

  macro_table* t = new_macro_table(nullptr, nullptr);
  macro_source_file* main = macro_set_main(t, "fuzz.c");
  for (size_t i = 0; i < lines.size() && i < 64; i++) {
    if (lines[i].rfind("#undef ", 0) == 0)
      macro_undef(main, static_cast<int>(i) + 1, lines[i].c_str() + 7);
    else
      define_line(main, static_cast<int>(i) + 1, lines[i]);
  }

  budget_scope scope{main, 20000};
  try_catch(RETURN_MASK_ERROR, [&] { free(macro_expand(text.c_str(), budget_lookup, &scope)); });
  // The lexer's way: one invocation at a time, moving past each token otherwise.
  scope.lookups_left = 20000;
  try_catch(RETURN_MASK_ERROR, [&] {
    const char* p = text.c_str();
    while (*p != '\0') {
      const char* before = p;
      if (char* r = macro_expand_next(&p, budget_lookup, &scope)) {
        free(r);
        if (p == before) abort();  // an invocation always consumes its name
      } else {
        p++;
      }
    }
  });
  free_macro_table(t);
  return 0;
}
