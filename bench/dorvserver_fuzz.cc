// libFuzzer target: the stub's packet reader and the decoders of packet arguments
// (framing and checksums, hex, escapes, m/M/X, vCont, qXfer) and the "vFile:" requests.
// File names of opens and unlinks are confined to a scratch folder of the run. Built and
// run by bench/dorvserver_fuzz.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorvserver/connection.h"
#include "dorvserver/encoding.h"
#include "dorvserver/errors.h"
#include "dorvserver/hostio.h"
#include "dorvserver/i386_low.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/regcache.h"
#include "dorvserver/server.h"
#include "dorvserver/target.h"

namespace {

// A target without a process: resumption stops at once, registers are zeros.
void fake_resume(resume_action*) {}
unsigned char fake_wait(char* status) {
  *status = 'T';
  return 5;
}
void fake_registers(int) {}
int fake_alive(unsigned long) { return 1; }
int fake_read(uint64_t, unsigned char* buf, int len) {
  std::memset(buf, 0, static_cast<std::size_t>(len));
  return 0;
}
int fake_write(uint64_t, const unsigned char*, int) { return 0; }
int fake_auxv(uint64_t, unsigned char* buf, unsigned int len) {
  std::memset(buf, 1, len);
  return static_cast<int>(len);
}
const char* fake_arch() { return "i386"; }

std::string scratch;

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  static server_target_ops ops{};
  ops.resume = fake_resume;
  ops.wait = fake_wait;
  ops.fetch_registers = fake_registers;
  ops.store_registers = fake_registers;
  ops.thread_alive = fake_alive;
  ops.read_memory = fake_read;
  ops.write_memory = fake_write;
  ops.read_auxv = fake_auxv;
  ops.arch_string = fake_arch;
  ops.hostio_last_error = hostio_last_error_from_errno;
  the_target = &ops;
  // The reader's acknowledgements pile up unread: a full connection gives up at once.
  remote_io_timeout_ms = 10;
  init_registers();
  add_thread(0x4d2, nullptr, 0x4d2);
  add_thread(0x4d3, nullptr, 0x4d3);
  char dir[] = "/tmp/dorvserver-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  scratch = dir;
}

void reader(const uint8_t* data, size_t size) {
  // The input waits in one end of a socket pair; the reader's acknowledgements pile up
  // unread in the same end.
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  if (size > 60000) size = 60000;
  if (write(fds[1], data, size) != static_cast<ssize_t>(size)) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  shutdown(fds[1], SHUT_WR);
  remote_desc = fds[0];
  static char buf[PBUFSIZ + 1];
  for (int i = 0; i < 64; ++i) {
    int n;
    try {
      n = getpkt(buf);
    } catch (const server_error&) {
      continue;
    }
    if (n == -1) break;
  }
  remote_close();
  close(fds[1]);
}

void decoders(std::string& text) {
  static unsigned char mem[PBUFSIZ];
  uint64_t addr;
  unsigned int len;
  std::string copy = text;
  decode_m_packet(copy.c_str(), &addr, &len);
  decode_M_packet(copy.c_str(), &addr, &len, mem, PBUFSIZ);
  decode_X_packet(copy.data(), static_cast<int>(copy.size()), &addr, &len, mem, PBUFSIZ);
  copy = text;
  char* annex;
  decode_xfer_read(copy.data(), &annex, &addr, &len);
  copy = text;
  decode_xfer_write(copy.data(), static_cast<int>(copy.size()), &annex, &addr, &len, mem, PBUFSIZ);
  unhexify(reinterpret_cast<char*>(mem), text.c_str(), PBUFSIZ / 2);
  remote_unescape_input(reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()), mem, PBUFSIZ);
  std::free(xml_escape_text(text.c_str()));
}

// The packet in the loop's buffer, as the dispatcher's handlers take it.
void handle(const std::string& packet) {
  static char own_buf[PBUFSIZ + 1];
  std::size_t n = packet.size() > PBUFSIZ ? PBUFSIZ : packet.size();
  std::memcpy(own_buf, packet.data(), n);
  own_buf[n] = 0;
  int new_len = -1;
  char status = 'T';
  unsigned char sig = 0;
  if (own_buf[0] == 'q')
    handle_query(own_buf, static_cast<int>(n), &new_len);
  else
    handle_v_requests(own_buf, &status, &sig, static_cast<int>(n), &new_len);
}

// An open or unlink of a name inside the scratch folder, with the rest from the input.
std::string confined(const char* request, const std::string& rest) {
  std::string name = scratch + "/";
  std::size_t i = 0;
  for (; i < rest.size() && i < 8 && rest[i] != ','; ++i)
    name += static_cast<char>('a' + static_cast<unsigned char>(rest[i]) % 26);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : name) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return std::string(request) + hex + rest.substr(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 8) {
      case 0: reader(data + 1, size - 1); break;
      case 1: decoders(text); break;
      case 2: handle("qXfer:" + text); break;
      case 3: handle("vCont;" + text); break;
      case 4: handle(confined("vFile:open:", text)); break;
      case 5: handle("vFile:p" + text); break;
      case 6: handle(confined("vFile:unlink:", text)); break;
      default: handle("vFile:close:" + text); break;
    }
  } catch (const server_error&) {
  }
  return 0;
}
