// libFuzzer target: arbitrary bytes arrive from a stub on the remote client's line. They
// are received as packets (`read_frame` under `getpkt_sane`: framing, checksums, run-length
// decoding, the payload limit), each received payload is parsed as a stop reply, and the
// input framed as one packet is taken as the "qSupported" reply, as the arguments of a
// host-call request and as a host I/O reply. Errors and warnings are
// expected; crashes, hangs and sanitizer reports are failures. Built and run by
// bench/remote_fuzz.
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
  // Never wait for bytes that are not there.
  remote_timeout = 0;
  open_remote_line();
  inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
  init_all_packet_configs();
  init_remote_state(current_dorvarch);
  // The socket buffer holds every input libFuzzer is given here (-max_len).
  std::string input(reinterpret_cast<const char*>(data), size);
  peer_sends(input);
  remote_state* rs = get_remote_state();
  for (int packets = 0; packets < 64; packets++) {
    int got = -1;
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { got = getpkt_sane(&rs->buf, &rs->buf_size, 0); });
    drain();
    if (e.reason < 0 || got < 0) break;
    std::string reply(rs->buf, static_cast<size_t>(got));
    try_catch(RETURN_MASK_ALL, [&] {
      target_waitstatus status{};
      int thread = -1;
      remote_parse_stop_reply(reply.data(), &status, &thread);
    });
    drain();
  }
  // What is left unread is dropped.
  drop_unread();
  // The same bytes as a feature list.
  std::string payload;
  for (char c : input) payload += (c == '$' || c == '#' || c == '}' || c == '*') ? '_' : c;
  peer_sends("+" + frame(payload));
  try_catch(RETURN_MASK_ALL, [] { remote_query_supported(); });
  drain();
  get_remote_state()->explicit_packet_size = 0;
  // The same bytes as the arguments of a host-call request, and as a host I/O reply to
  // an open (whose reply must carry no attachment).
  std::string args = input;
  char* at = args.data();
  LONGEST number;
  long small;
  CORE_ADDR pointer;
  int length;
  remote_fileio_extract_int(&at, &small);
  // Every extraction takes one argument, parsed or not.
  while (*at != '\0') {
    char* before = at;
    if (remote_fileio_extract_ptr_w_len(&at, &pointer, &length) == 0) continue;
    at = before;
    if (remote_fileio_extract_long(&at, &number) != 0 && at == before) break;
  }
  peer_sends("+" + frame(payload));
  try_catch(RETURN_MASK_ALL, [] {
    int remote_errno;
    remote_hostio_open("f", 0, 0, &remote_errno);
  });
  drain();
  return 0;
}
