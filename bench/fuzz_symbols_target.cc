// libFuzzer target: arbitrary bytes loaded as the debugger's main symbol file, then every
// minimal symbol looked up again by name and by address, then the symbols discarded.
// Built and run by bench/fuzz_symbols.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_file.h"
#include "zel/zel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    // Minimal symbols take the current architecture's address rules.
    ixo::fuzz::start_whole_debugger();
    ixo::dorv::test::reset_output();
    path = "/tmp/fuzz-symbols-" + std::to_string(getpid());
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);

  try_catch(RETURN_MASK_ALL, [&] { symbol_file_add(path.c_str(), 0, nullptr, 1, 0); });
  objfile* objfile;
  minimal_symbol* msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    lookup_minimal_symbol(msymbol->ginfo.name, msymbol->filename, nullptr);
    lookup_minimal_symbol_by_pc(msymbol->ginfo.value.address);
  }
  free_all_objfiles();
  ixo::dorv::test::reset_output();
  return 0;
}
