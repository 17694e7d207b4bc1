// What the debugger's symbol-reader fuzz targets share: the input file written out, loaded
// as a symbol file, every partial symtab expanded, and everything released again.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/exceptions.h"
#include "dorv/objfiles/symfile.h"

namespace ixo::fuzz {

inline void load_and_expand_symbol_file(const std::string& path, const void* bytes, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, bytes, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
  objfile* obj = nullptr;
  try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(path.c_str(), 0, nullptr, 0, 0); });
  if (obj != nullptr) {
    partial_symtab* p;
    ALL_OBJFILE_PSYMTABS(obj, p) try_catch(RETURN_MASK_ALL, [&] { psymtab_to_symtab(p); });
    free_objfile(obj);
  }
  ixo::dorv::test::reset_output();
}

}  // namespace ixo::fuzz
