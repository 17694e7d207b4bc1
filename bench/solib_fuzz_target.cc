// libFuzzer target: arbitrary bytes read twice, as an object file whose build-id note and
// debug link are taken, and as the program's memory, along which the dynamic linker's
// link_map chain is walked from the address in the first word with every library name
// read. Built and run by bench/fuzz_solib.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/objfiles/link_map.h"
#include "dorv/objfiles/separate_debug.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    // Warnings about a damaged chain go through the pager.
    ixo::fuzz::start_debugger();
    zel_init();
    path = "/tmp/fuzz-solib-" + std::to_string(getpid());
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);

  if (zel* file = zel_openr(path.c_str(), "default")) {
    if (zel_check_format(file, zel_object)) {
      xfree(build_id_zel_get(file));
      uint32_t crc;
      free(zel_get_rez_debuglink_info(file, &crc));
    }
    zel_close(file);
  }

  // The bytes as memory from address 0x1000.
  const CORE_ADDR base = 0x1000;
  memory_reader read = [&](CORE_ADDR addr, unsigned char* buf, int len) {
    if (addr < base || len < 0 || addr - base > size || static_cast<size_t>(len) > size - (addr - base)) return 5;
    memcpy(buf, data + (addr - base), static_cast<size_t>(len));
    return 0;
  };
  if (size >= 4) {
    const link_map_offsets& lmo = *svr4_ilp32_fetch_link_map_offsets();
    CORE_ADDR first = extract_link_map_pointer(data, 4, true);
    std::string reported;
    for (const link_map_record& r : walk_link_map(first, "r_map", lmo, 4, true, read, &reported)) {
      std::string name;
      int err;
      read_link_map_string(extract_link_map_pointer(r.bytes.data() + lmo.l_name_offset, 4, true), 511, read, &name,
                           &err);
    }
  }
  return 0;
}
