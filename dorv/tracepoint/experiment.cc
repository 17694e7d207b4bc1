// The trace experiment on a remote target: the replies of the trace packets, their
// errors, and downloading, starting, stopping and asking about a collection.
#include <cstring>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/remote/remote.h"
#include "dorv/shell/interps.h"
#include "dorv/target/exec.h"
#include "dorv/shell/top.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"
#include "zel/flags.h"
#include "zel/zel.h"

// Runs a trace experiment over the remote protocol: the commands check that the target is remote,
// send a packet and read the answer through remote_get_noisy_reply, which deals with console
// output and error replies. Starting goes in a fixed order: clear the target, download each
// tracepoint with its actions, name the read-only ranges, then start. The replies share
// target_buf, so a reply pointer is good only until the next packet is read. error() does not
// return, so a refused step abandons those after it, and trace_running_p changes only once the
// target has given an acceptable answer.
int trace_running_p = 0;
// A heap buffer that _initialize_tracepoint allocates and the trace frame selection also uses. It
// is passed by address together with its size, so a callee can enlarge it; the two must change
// together.
char* target_buf = nullptr;
long target_buf_size = 0;

int target_is_remote() {
  const char* name = current_target.to_shortname;
  return name != nullptr && (strcmp(name, "remote") == 0 || strcmp(name, "extended-remote") == 0);
}

// Takes the reply with or without its leading 'E'. No case falls into the next, since each ends in
// error().
void trace_error(const char* buf) {
  if (*buf == 'E') buf++;
  switch (*buf) {
    case '1':
      // The increment steps over the '1' even when the test fails, so strtol sees the field digits
      // alone: "E115" leaves "15", hex for field 21.
      if (*++buf == '0')
        error(_("tracepoint: error in outgoing packet."));
      else
        error(_("tracepoint: error in outgoing packet at field #%ld."), strtol(buf, nullptr, 16));
    case '2':
      error(_("trace API error 0x%s."), ++buf);
    default:
      error(_("Target returns error code '%s'."), buf);
  }
}

char* remote_get_noisy_reply(char** buf_p, long* sizeof_buf) {
  for (;;) {
    QUIT;
    if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
    getpkt(buf_p, sizeof_buf, 0);
    // Loaded again after each read, because getpkt is given the buffer's address and may replace
    // the buffer.
    char* buf = *buf_p;
    // In the remote protocol an empty reply means that the packet is not known.
    if (buf[0] == '\0') error(_("Target does not support this command."));
    if (buf[0] == 'E') trace_error(buf);
    // Console output and "OK" both begin with 'O'. The text of an output packet is hex, so its
    // second character cannot be 'K'.
    if (buf[0] == 'O' && buf[1] != 'K') {
      remote_console_output(buf + 1);
      continue;
    }
    return buf;
  }
}

namespace {

void require_remote_target() {
  if (!target_is_remote()) error(_("Trace can only be run on remote targets."));
}

// Sends PACKET and raises MESSAGE unless the reply is "OK".
void send_expecting_ok(const std::string& packet, const char* message) {
  putpkt(packet.c_str());
  char* reply = remote_get_noisy_reply(&target_buf, &target_buf_size);
  if (strcmp(reply, "OK") != 0) error("%s", message);
}

// The action strings of one tracepoint, freed with the packets sent or not.
struct EncodedActions {
  // Null from the start, so the cleanup has defined pointers even if encode_actions fails before
  // it stores them.
  char** hit = nullptr;
  char** stepping = nullptr;
};

void free_encoded_actions(void* arg) {
  auto* encoded = static_cast<EncodedActions*>(arg);
  free_actions_list(encoded->hit);
  free_actions_list(encoded->stepping);
  encoded->hit = encoded->stepping = nullptr;
}

// Sends a header, then one packet for each action string. Tracepoint 1 at 0x1000, enabled, with no
// steps or passes, becomes "QTDP:1:00001000:E:0:0".
void download_tracepoint(tracepoint* t) {
  const char* address = phex(t->address, 4);
  char header[96];
  snprintf(header, sizeof header, "QTDP:%x:%s:%c:%lx:%x", static_cast<unsigned>(t->number), address,
           t->enabled_p ? 'E' : 'D', static_cast<unsigned long>(t->step_count),
           static_cast<unsigned>(t->pass_count));
  std::string packet = header;
  // A trailing '-' tells the target that more packets for this tracepoint follow.
  if (t->actions != nullptr) packet += '-';
  send_expecting_ok(packet, _("Target does not support tracepoints."));
  if (t->actions == nullptr) return;

  EncodedActions encoded;
  // Registered before the encoding, so an error there or in a later send still frees the strings.
  cleanup* old_chain = make_cleanup(free_encoded_actions, &encoded);
  encode_actions(t, &encoded.hit, &encoded.stepping);
  char prefix[64];
  snprintf(prefix, sizeof prefix, "QTDP:-%x:%s:", static_cast<unsigned>(t->number), address);
  for (int ndx = 0; encoded.hit != nullptr && encoded.hit[ndx] != nullptr; ndx++) {
    QUIT;
    packet = std::string(prefix) + encoded.hit[ndx];
    // The last hit string also promises more when stepping strings follow it.
    if (encoded.hit[ndx + 1] != nullptr || encoded.stepping != nullptr) packet += '-';
    send_expecting_ok(packet, _("Error on target while setting tracepoints."));
  }
  for (int ndx = 0; encoded.stepping != nullptr && encoded.stepping[ndx] != nullptr; ndx++) {
    QUIT;
    // The 'S' goes on the first stepping string only; the strings after it belong to the stepping
    // actions too.
    packet = std::string(prefix) + (ndx == 0 ? "S" : "") + encoded.stepping[ndx];
    if (encoded.stepping[ndx + 1] != nullptr) packet += '-';
    send_expecting_ok(packet, _("Error on target while setting tracepoints."));
  }
  do_cleanups(old_chain);
}

}  // namespace

void remote_set_transparent_ranges() {
  if (exec_zel == nullptr) return;
  std::string packet = "QTro";
  bool anysecs = false;
  for (zel_section* s = exec_zel->sections; s != nullptr; s = s->next) {
    if ((s->flags & SEC_LOAD) == 0 || (s->flags & SEC_READONLY) == 0) continue;
    anysecs = true;
    packet += ':';
    packet += phex(s->vma, 4);
    packet += ',';
    // The end is the first address after the section: 0x200 bytes at 0x1000 give
    // ":00001000,00001200".
    packet += phex(s->vma + s->size, 4);
  }
  if (!anysecs) return;
  putpkt(packet.c_str());
  // The reply is read to keep packets and answers paired, but not examined, so a target that does
  // not know the packet can still be started.
  getpkt(&target_buf, &target_buf_size, 0);
}

void trace_start_command(char* args, int from_tty) {
  (void)args;
  dont_repeat();
  require_remote_target();
  send_expecting_ok("QTinit", _("Target does not support this command."));
  for (tracepoint* t = tracepoint_chain; t != nullptr; t = t->next) download_tracepoint(t);
  remote_set_transparent_ranges();
  putpkt("QTStart");
  char* reply = remote_get_noisy_reply(&target_buf, &target_buf_size);
  if (strcmp(reply, "OK") != 0) error(_("Bogus reply from target: %s"), reply);
  // The frames of an earlier run no longer apply, so nothing is selected. This waits for the "OK":
  // a refused start keeps the old selection.
  set_traceframe_num(-1);
  set_tracepoint_num(-1);
  set_traceframe_context(static_cast<CORE_ADDR>(-1));
  trace_running_p = 1;
  if (deprecated_trace_start_stop_hook != nullptr) deprecated_trace_start_stop_hook(1, from_tty);
}

void trace_stop_command(char* args, int from_tty) {
  (void)args;
  require_remote_target();
  putpkt("QTStop");
  char* reply = remote_get_noisy_reply(&target_buf, &target_buf_size);
  if (strcmp(reply, "OK") != 0) error(_("Bogus reply from target: %s"), reply);
  trace_running_p = 0;
  if (deprecated_trace_start_stop_hook != nullptr) deprecated_trace_start_stop_hook(0, from_tty);
}

void trace_status_command(char* args, int from_tty) {
  (void)args;
  (void)from_tty;
  require_remote_target();
  putpkt("qTStatus");
  char* reply = remote_get_noisy_reply(&target_buf, &target_buf_size);
  // Only the first two characters count; further text after "T0" or "T1" is accepted and ignored.
  if (reply[0] != 'T' || (reply[1] != '0' && reply[1] != '1')) error(_("Bogus reply from target: %s"), reply);
  trace_running_p = reply[1] - '0';
}
