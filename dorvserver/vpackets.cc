// The long 'v' packets: vCont with per-thread actions, vRun, vAttach and host I/O.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "dorv/signals/signals.h"
#include "dorvserver/connection.h"
#include "dorvserver/encoding.h"
#include "dorvserver/errors.h"
#include "dorvserver/hostio.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/server.h"
#include "dorvserver/target.h"

namespace {

// Hex digits up to one of the stop characters (or the end).
const char* hex_field(const char* p, const char* stops, uint64_t* value) {
  // Returns a pointer to the stop character itself, not past it, so the caller can test which one
  // ended the field. With stops ":;" the text "05:1f" yields 5 and a pointer at the ':'.
  const char* end = p;
  while (*end != 0 && std::strchr(stops, *end) == nullptr) ++end;
  decode_address(value, p, static_cast<int>(end - p));
  return end;
}

// Parses ";action[:thread]" items into one resume_action each. Until a bare action replaces it,
// the default leaves every thread not named stopped. Any malformed item answers with an error
// before anything is resumed.
void handle_v_cont(char* own_buf, char* status, unsigned char* signal) {
  std::vector<resume_action> actions;
  resume_action default_action = {static_cast<unsigned long>(-1), 1, 0, 0};
  const char* p = own_buf + 5;  // at the ';' after "vCont"
  while (*p == ';') {
    ++p;
    resume_action a = {0, 0, 0, 0};
    char letter = *p++;
    if (letter == 's' || letter == 'S')
      a.step = 1;
    else if (letter != 'c' && letter != 'C') {
      write_enn(own_buf);
      return;
    }
    if (letter == 'C' || letter == 'S') {
      uint64_t sig;
      p = hex_field(p, ":;", &sig);
      // Numbers past the table become TARGET_SIGNAL_UNKNOWN before the cast, and a signal the host
      // has no equivalent for is refused.
      auto tsig = static_cast<target_signal>(sig < TARGET_SIGNAL_LAST ? sig : TARGET_SIGNAL_UNKNOWN);
      if (!target_signal_to_host_p(tsig)) {
        write_enn(own_buf);
        return;
      }
      a.sig = target_signal_to_host(tsig);
    }
    if (*p == ':') {
      uint64_t id;
      p = hex_field(p + 1, ";", &id);
      unsigned long thread = dorv_id_to_thread_id(static_cast<unsigned int>(id));
      if (thread == 0 || (*p != ';' && *p != 0)) {
        write_enn(own_buf);
        return;
      }
      a.thread = thread;
      actions.push_back(a);
    } else if (*p == 0) {
      // An action without a thread is taken only at the end of the packet, where it becomes the
      // default: "vCont;s:1f;c" steps one thread and continues the others, while "vCont;c;s:1f" is
      // refused.
      a.thread = static_cast<unsigned long>(-1);
      default_action = a;
    } else {
      write_enn(own_buf);
      return;
    }
  }
  if (*p != 0) {
    write_enn(own_buf);
    return;
  }
  // "vCont;s:1f" resumes a single thread, so cont_thread names it; adding ";c" clears
  // leave_stopped in the default and cont_thread becomes -1.
  cont_thread = actions.size() == 1 && default_action.leave_stopped ? actions[0].thread
                                                                    : static_cast<unsigned long>(-1);
  // No count is passed with the array, so the entry for thread -1 has to close it.
  actions.push_back(default_action);
  set_desired_inferior(0);
  resume_and_wait(own_buf, actions.data(), signal, status);
}

void free_argv(char** argv) {
  if (argv == nullptr) return;
  for (char** a = argv; *a != nullptr; ++a) std::free(*a);
  std::free(argv);
}

// Each field between semicolons is one argument in hex: "vRun;2f62696e2f6c73;2d6c" runs "/bin/ls"
// with "-l". The arguments belong to fields until they move into program_argv, so each earlier
// error path frees them.
void handle_v_run(char* own_buf, char* status, unsigned char* signal) {
  std::vector<char*> fields;
  const char* p = own_buf + std::strlen("vRun;");
  for (;;) {
    const char* end = std::strchr(p, ';');
    std::size_t digits = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // Two digits make a byte, and the zeroed extra byte ends the string: 14 digits need 8 bytes.
    // An odd count or a bad digit refuses the packet.
    char* arg = static_cast<char*>(std::calloc(digits / 2 + 1, 1));
    if (digits % 2 != 0 || unhexify(arg, p, static_cast<int>(digits / 2)) != static_cast<int>(digits / 2)) {
      std::free(arg);
      for (char* f : fields) std::free(f);
      write_enn(own_buf);
      return;
    }
    fields.push_back(arg);
    if (end == nullptr) break;
    p = end + 1;
  }
  if (fields[0][0] == 0) {
    // An empty name runs the previous program again.
    if (program_argv == nullptr) {
      for (char* f : fields) std::free(f);
      write_enn(own_buf);
      return;
    }
    std::free(fields[0]);
    // Copied, because free_argv below releases the old array and its strings.
    fields[0] = strdup(program_argv[0]);
  }
  // The extra zeroed slot is the null that ends argv, which free_argv also relies on.
  char** argv = static_cast<char**>(std::calloc(fields.size() + 1, sizeof(char*)));
  for (std::size_t i = 0; i < fields.size(); ++i) argv[i] = fields[i];
  free_argv(program_argv);
  program_argv = argv;
  *signal = start_inferior(program_argv, status);
  if (*status == 'T')
    prepare_resume_reply(own_buf, *status, *signal);
  else
    write_enn(own_buf);
}

// The process id follows the 8 characters of "vAttach;" in hex, so "vAttach;1f4" means process
// 500. Zero is refused without trying to attach.
void handle_v_attach(char* own_buf, char* status, unsigned char* signal) {
  uint64_t pid;
  decode_address(&pid, own_buf + 8, static_cast<int>(std::strlen(own_buf + 8)));
  if (pid != 0 && attach_inferior(static_cast<unsigned long>(pid), status, signal) == 0)
    prepare_resume_reply(own_buf, *status, *signal);
  else
    write_enn(own_buf);
}

}  // namespace

// The reply overwrites the request in own_buf, so nothing may read the packet after a handler has
// run. vCont needs a running program; vRun and vAttach need that there is none.
void handle_v_requests(char* own_buf, char* status, unsigned char* signal, int packet_len,
                       int* new_packet_len) {
  if (std::string_view(own_buf).starts_with("vCont;")) {
    if (!target_running()) {
      write_enn(own_buf);
      return;
    }
    handle_v_cont(own_buf, status, signal);
    return;
  }
  if (std::strcmp(own_buf, "vCont?") == 0) {
    std::strcpy(own_buf, "vCont;c;C;s;S");
    return;
  }
  if (std::string_view(own_buf).starts_with("vFile:") && handle_vFile(own_buf, packet_len, new_packet_len)) return;
  if (std::string_view(own_buf).starts_with("vAttach;") || std::string_view(own_buf).starts_with("vRun;")) {
    if (target_running()) {
      std::fprintf(stderr, "Already debugging a process\n");
      write_enn(own_buf);
      return;
    }
    // The second character is enough here: only "vAttach;" and "vRun;" reach this point.
    if (own_buf[1] == 'A')
      handle_v_attach(own_buf, status, signal);
    else
      handle_v_run(own_buf, status, signal);
    return;
  }
  // In the remote protocol an empty reply means that the packet is not supported.
  own_buf[0] = 0;
}
