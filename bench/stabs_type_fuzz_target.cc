// libFuzzer target: the stabs type parser and symbol descriptors over strings. The input is
// split at newlines into stab strings; each is defined as a symbol of a scratch unit in
// turn (a backslash or final '?' continues into the next string), then the unit's
// forward references are settled. Built and run by bench/stabs_type_fuzz.
#include <cstdint>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "zel/zel.h"

namespace {

std::vector<std::string> strings;
size_t next_string;
const char* next_text(objfile*) { return next_string < strings.size() ? strings[next_string++].c_str() : ""; }

// A fresh objfile now and then: every input's types and symtab stay on its obstack.
objfile* scratch_objfile() {
  static objfile* obj = nullptr;
  static int uses = 0;
  if (obj != nullptr && ++uses % 500 == 0) {
    free_objfile(obj);
    obj = nullptr;
  }
  if (obj == nullptr) {
    zel* file = zel_openr("/usr/lib/i386-linux-gnu/libc.so.6", "default");
    if (file == nullptr || !zel_check_format(file, zel_object)) abort();
    obj = allocate_objfile(file, 0);
    stabs_make_file_info(obj);
  }
  return obj;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    ixo::dorv::test::init_architecture();
    init_filename_language_table();
    stop_whining = 0;
    ready = true;
  }
  strings.clear();
  next_string = 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); i++)
    if (i == text.size() || text[i] == '\n' || text[i] == '\0') {
      strings.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  objfile* obj = scratch_objfile();
  init_header_files();
  buildsym_init();
  start_symtab(strings.size() > 1 && strings[0].size() % 2 ? "f.cc" : "f.c", nullptr, 0);
  // A unit starts afresh (the last input may have stopped on an error).
  start_stabs();
  ixo::stabs::stabs_objfile = obj;
  next_symbol_text_func = next_text;
  // As during a psymtab's expansion: no symbol lookups complete stub types meanwhile.
  currently_reading_symtab++;
  try_catch(RETURN_MASK_ALL, [&] {
    while (next_string < strings.size()) {
      const std::string& s = strings[next_string++];
      define_symbol(0x1000, s.c_str(), 1, next_string % 3 == 0 ? N_FUN : N_LSYM, obj);
    }
    end_symtab(0x2000, obj, 0);
  });
  currently_reading_symtab--;
  end_stabs();
  really_free_pendings(nullptr);
  next_symbol_text_func = dbx_next_symbol_text;
  ixo::dorv::test::reset_output();
  return 0;
}
