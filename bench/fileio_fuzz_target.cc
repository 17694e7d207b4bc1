// libFuzzer target: the host-call requests a stub sends ('F' packets) and the host I/O
// replies it gives. The input is split at newlines into up to 16 requests, each served
// as an 'F' packet: its name, its arguments (hex numbers, signs, pointer/length pairs),
// the descriptor map and the reply written back on the line. No program is there, so
// every read or write of the program's memory fails and no request reaches a file
// name; console reads meet end of file. The whole input is then the reply to a host
// I/O read (a count, an error number and an attachment). Errors are expected; crashes,
// hangs and sanitizer reports are failures. Built and run by bench/fileio_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/dorv_fuzz.h"
#include "bench/remote_fuzz_line.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/target/ptid.h"

using namespace ixo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  // The program's output goes where the debugger's start-up puts it.
  dorv_stdtarg = dorv_stderr;
  dorv_stdtargerr = dorv_stderr;
  remote_timeout = 0;
  open_remote_line();
  // The program's console: reads meet end of file at once.
  if (dorv_stdtargin == nullptr) {
    dorv_stdtargin = mem_fileopen();
    set_ui_file_read(dorv_stdtargin, [](ui_file*, char*, long) -> long { return 0; });
  }
  inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
  init_all_packet_configs();
  init_remote_state(current_dorvarch);
  get_remote_state()->explicit_packet_size = 0;
  remote_fileio_reset();
  std::string input(reinterpret_cast<const char*>(data), size);

  size_t start = 0;
  for (int requests = 0; requests < 16 && start <= input.size(); requests++) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    // The packet buffer holds what a received packet holds: no NUL inside.
    std::string request = "F" + input.substr(start, end - start);
    request.resize(std::min(request.size(), request.find('\0')));
    // The acknowledgement of the reply, sent ahead.
    peer_sends("+");
    try_catch(RETURN_MASK_ALL, [&] { remote_fileio_request(request.data()); });
    drop_unread();
    start = end + 1;
  }
  remote_fileio_reset();

  // The same bytes as the reply to a host I/O read.
  std::string payload;
  for (char c : input) payload += (c == '$' || c == '#') ? '_' : c;
  peer_sends("+" + frame(payload));
  try_catch(RETURN_MASK_ALL, [] {
    unsigned char buf[512];
    int remote_errno;
    remote_hostio_pread(3, buf, sizeof buf, 0, &remote_errno);
  });
  drop_unread();
  return 0;
}
