// The 'q' queries, the 'Q' settings and the monitor commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "dorvserver/connection.h"
#include "dorvserver/encoding.h"
#include "dorvserver/errors.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/server.h"
#include "dorvserver/target.h"

namespace {

server_thread* thread_ptr;  // where "qsThreadInfo" goes on

// An object reply: 'm' (more) or 'l' (last) and the data, escaped into what fits.
void object_reply(char* own_buf, const unsigned char* data, int len, bool more,
                  int* new_packet_len) {
  int consumed;
  int out = remote_escape_output(data, len, reinterpret_cast<unsigned char*>(own_buf) + 1,
                                 &consumed, PBUFSIZ - 2);
  // What did not fit after escaping is still to come.
  own_buf[0] = more || consumed < len ? 'm' : 'l';
  *new_packet_len = out + 1;
}

// The part of a document at an offset, as the object transfers answer it.
void document_reply(char* own_buf, const std::string& doc, uint64_t ofs, unsigned int len,
                    int* new_packet_len) {
  // An offset equal to the size is valid and gives an empty 'l' reply; only one past it is an
  // error. This test also keeps the subtraction below from wrapping.
  if (ofs > doc.size()) {
    write_enn(own_buf);
    return;
  }
  std::size_t rest = doc.size() - ofs;
  // With 300 bytes, offset 200 and len 64, rest is 100, so 64 bytes go out as 'm'. The next
  // request at offset 264 finds rest 36 and ends with 'l'.
  bool more = len < rest;
  object_reply(own_buf, reinterpret_cast<const unsigned char*>(doc.data()) + ofs,
               static_cast<int>(more ? len : rest), more, new_packet_len);
}

void handle_xfer_auxv(char* own_buf, int* new_packet_len) {
  char* annex;
  uint64_t ofs;
  unsigned int len;
  if (decode_xfer_read(own_buf + std::strlen("qXfer:auxv:read:"), &annex, &ofs, &len) < 0 ||
      annex[0] != 0) {
    std::strcpy(own_buf, "E00");
    return;
  }
  if (!target_running()) {
    write_enn(own_buf);
    return;
  }
  // The limit comes before the allocation: it bounds the vector and keeps len + 1 from wrapping to
  // 0 for a huge request.
  if (len > PBUFSIZ - 2) len = PBUFSIZ - 2;
  std::vector<unsigned char> data(len + 1);
  // One byte beyond the request is read to learn whether more follows. For len 100, a result of
  // 101 means 'm' with 100 bytes sent, and 100 or less means 'l'.
  int n = the_target->read_auxv(ofs, data.data(), len + 1);
  if (n < 0) {
    write_enn(own_buf);
    return;
  }
  bool more = static_cast<unsigned int>(n) > len;
  object_reply(own_buf, data.data(), more ? static_cast<int>(len) : n, more, new_packet_len);
}

void handle_xfer_features(char* own_buf, int* new_packet_len) {
  char* annex;
  uint64_t ofs;
  unsigned int len;
  if (decode_xfer_read(own_buf + std::strlen("qXfer:features:read:"), &annex, &ofs, &len) < 0 ||
      std::strcmp(annex, "target.xml") != 0) {
    std::strcpy(own_buf, "E00");
    return;
  }
  // Built once, at the first valid request, from what arch_string gives then; later requests take
  // their parts from the same text.
  static const std::string document = std::string("<target><architecture>") +
                                      the_target->arch_string() + "</architecture></target>";
  if (len > PBUFSIZ - 2) len = PBUFSIZ - 2;
  document_reply(own_buf, document, ofs, len, new_packet_len);
}

void handle_xfer_libraries(char* own_buf, int* new_packet_len) {
  char* annex;
  uint64_t ofs;
  unsigned int len;
  if (decode_xfer_read(own_buf + std::strlen("qXfer:libraries:read:"), &annex, &ofs, &len) < 0 ||
      annex[0] != 0) {
    std::strcpy(own_buf, "E00");
    return;
  }
  // The list is rebuilt for each request, so the offset counts into the text as it stands at that
  // moment.
  std::string doc = "<library-list>\n";
  for (inferior_list_entry* e = all_dlls.head; e != nullptr; e = e->next) {
    // The cast holds only while the list entry is the first member of dll_info.
    auto* dll = reinterpret_cast<dll_info*>(e);
    char* name = xml_escape_text(dll->name);
    // The name, which has no fixed limit, goes through the string; only the tail is formatted
    // here. With 16 address digits it takes 52 characters and the terminator.
    char line[64];
    std::snprintf(line, sizeof line, "\"><segment address=\"0x%llx\"/></library>\n",
                  static_cast<unsigned long long>(dll->base_addr));
    doc += std::string("  <library name=\"") + name + line;
    std::free(name);
  }
  doc += "</library-list>\n";
  if (len > PBUFSIZ - 2) len = PBUFSIZ - 2;
  document_reply(own_buf, doc, ofs, len, new_packet_len);
}

void handle_supported(char* own_buf) {
  std::sprintf(own_buf, "PacketSize=%x;QPassSignals+", PBUFSIZ - 1);
  std::strcat(own_buf, ";qXfer:libraries:read+");
  // Offered on the same condition that handle_query tests before it dispatches the read; the two
  // must stay in step.
  if (the_target->read_auxv != nullptr) std::strcat(own_buf, ";qXfer:auxv:read+");
  if (the_target->qxfer_spu != nullptr) std::strcat(own_buf, ";qXfer:spu:read+;qXfer:spu:write+");
  std::strcat(own_buf, ";qXfer:features:read+");
}

// Three lower-case hex fields: thread, offset, load module.
void handle_tls_address(char* own_buf) {
  const char* p = own_buf + std::strlen("qGetTLSAddr:");
  uint64_t fields[3];
  for (int i = 0; i < 3; ++i) {
    // Searching for the terminator makes the last field run to the end of the text. "1f,10,4000"
    // gives 0x1f, 0x10 and 0x4000, and an empty field is refused.
    const char* end = std::strchr(p, i < 2 ? ',' : '\0');
    if (end == nullptr || end == p) {
      write_enn(own_buf);
      return;
    }
    decode_address(&fields[i], p, static_cast<int>(end - p));
    p = end + (i < 2 ? 1 : 0);
  }
  server_thread* thread = dorv_id_to_thread(static_cast<unsigned int>(fields[0]));
  if (thread == nullptr || the_target->get_tls_address == nullptr) {
    // An unknown thread is an error, while a back end without the operation gets the empty reply
    // for an unsupported request.
    if (thread == nullptr) write_enn(own_buf); else own_buf[0] = 0;
    return;
  }
  uint64_t address;
  int err = the_target->get_tls_address(thread, fields[1], fields[2], &address);
  // The back end's result has three cases: 0 gives the address, a positive value an error, and a
  // negative value the empty reply.
  if (err == 0)
    std::sprintf(own_buf, "%llx", static_cast<unsigned long long>(address));
  else if (err > 0)
    write_enn(own_buf);
  else
    own_buf[0] = 0;
}

const char* const monitor_help[] = {
    "The following monitor commands are supported:\n",
    "  set debug <0|1>\n",
    "    Enable general debugging messages\n",
    "  set remote-debug <0|1>\n",
    "    Enable remote protocol debugging messages\n",
    "  exit\n",
    "    Quit DORVserver\n",
};

void handle_monitor(char* own_buf) {
  const char* hex = own_buf + std::strlen("qRcmd,");
  std::size_t digits = std::strlen(hex);
  // Two digits make one character, so "68656c70" becomes the four of "help"; an odd count cannot
  // be complete.
  if (digits % 2 != 0) {
    write_enn(own_buf);
    return;
  }
  std::string command(digits / 2, '\0');
  if (unhexify(command.data(), hex, static_cast<int>(digits / 2)) != static_cast<int>(digits / 2)) {
    write_enn(own_buf);
    return;
  }
  // The command has its own copy by now, so the buffer can take the reply. OK is the default, and
  // the unknown-command branch overwrites it.
  write_ok(own_buf);
  if (command == "set debug 1") {
    debug_threads = 1;
    monitor_output("Debug output enabled.\n");
  } else if (command == "set debug 0") {
    debug_threads = 0;
    monitor_output("Debug output disabled.\n");
  } else if (command == "set remote-debug 1") {
    remote_debug = 1;
    monitor_output("Protocol debug output enabled.\n");
  } else if (command == "set remote-debug 0") {
    remote_debug = 0;
    monitor_output("Protocol debug output disabled.\n");
  } else if (command == "help") {
    for (const char* line : monitor_help) monitor_output(line);
  } else if (command == "exit") {
    // This only sets a flag. serve_connection tests it before the next packet, so the OK still
    // goes out.
    exit_requested = 1;
  } else {
    monitor_output("Unknown monitor command.\n\n");
    for (const char* line : monitor_help) monitor_output(line);
    write_enn(own_buf);
  }
}

}  // namespace

// own_buf holds the request on entry and the reply on return. Text replies leave *new_packet_len
// alone; the object replies set it, because their data may contain zero bytes. A query that no
// branch takes ends in the empty reply.
void handle_query(char* own_buf, int packet_len, int* new_packet_len) {
  if (std::strcmp(own_buf, "qC") == 0) {
    if (!target_running()) {
      write_enn(own_buf);
      return;
    }
    // The cursor is shared with the thread listing, so a "qsThreadInfo" sent next starts at the
    // first thread.
    thread_ptr = first_thread();
    std::sprintf(own_buf, "QC%x", thread_to_dorv_id(thread_ptr));
    return;
  }
  if (std::strcmp(own_buf, "qSymbol::") == 0) {
    if (target_running() && the_target->look_up_symbols != nullptr) {
      set_desired_inferior(1);
      the_target->look_up_symbols();
    }
    write_ok(own_buf);
    return;
  }
  if (std::strcmp(own_buf, "qfThreadInfo") == 0) {
    thread_ptr = first_thread();
    if (thread_ptr == nullptr) {
      write_enn(own_buf);
      return;
    }
    // Each reply names one thread and moves the cursor past it. Threads 0x10 and 0x1f are listed
    // as "m10", "m1f" and then "l".
    std::sprintf(own_buf, "m%x", thread_to_dorv_id(thread_ptr));
    thread_ptr = next_thread(thread_ptr);
    return;
  }
  if (std::strcmp(own_buf, "qsThreadInfo") == 0) {
    if (thread_ptr != nullptr) {
      std::sprintf(own_buf, "m%x", thread_to_dorv_id(thread_ptr));
      thread_ptr = next_thread(thread_ptr);
    } else {
      std::strcpy(own_buf, "l");
    }
    return;
  }
  if (the_target->read_offsets != nullptr && std::strcmp(own_buf, "qOffsets") == 0) {
    uint64_t text, data;
    if (target_running() && the_target->read_offsets(&text, &data))
      std::sprintf(own_buf, "Text=%lX;Data=%lX;Bss=%lX", static_cast<unsigned long>(text),
                   static_cast<unsigned long>(data), static_cast<unsigned long>(data));
    else
      write_enn(own_buf);
    return;
  }
  if (the_target->read_auxv != nullptr && std::string_view(own_buf).starts_with("qXfer:auxv:read:")) {
    handle_xfer_auxv(own_buf, new_packet_len);
    return;
  }
  if (std::string_view(own_buf).starts_with("qXfer:features:read:")) {
    handle_xfer_features(own_buf, new_packet_len);
    return;
  }
  if (std::string_view(own_buf).starts_with("qXfer:libraries:read:")) {
    handle_xfer_libraries(own_buf, new_packet_len);
    return;
  }
  // "qSupported" has ten characters, so index 10 is the one after it; the test keeps out longer
  // names that merely begin the same way.
  if (std::string_view(own_buf).starts_with("qSupported") && (own_buf[10] == ':' || own_buf[10] == 0)) {
    handle_supported(own_buf);
    return;
  }
  if (std::string_view(own_buf).starts_with("qGetTLSAddr:")) {
    handle_tls_address(own_buf);
    return;
  }
  if (std::string_view(own_buf).starts_with("qRcmd,")) {
    handle_monitor(own_buf);
    return;
  }
  (void)packet_len;
  own_buf[0] = 0;
}

void handle_general_set(char* own_buf) {
  if (!std::string_view(own_buf).starts_with("QPassSignals:")) {
    own_buf[0] = 0;
    return;
  }
  const char* p = own_buf + std::strlen("QPassSignals:");
  uint64_t cursig = 0;
  // The list is walked once alongside the table, so its numbers must ascend. "e;11" sets entries
  // 14 and 17. A repeated or smaller number would no longer match, and the entries after it would
  // be cleared.
  if (*p != 0) p = decode_address_to_semicolon(&cursig, p);
  // Tells an empty list from signal 0, since cursig is 0 in both cases. An empty list clears the
  // whole table.
  bool have = own_buf[std::strlen("QPassSignals:")] != 0;
  for (int i = 0; i < 151; ++i) {
    if (have && cursig == static_cast<uint64_t>(i)) {
      pass_signals[i] = 1;
      if (*p == 0)
        have = false;
      else
        p = decode_address_to_semicolon(&cursig, p);
    } else {
      pass_signals[i] = 0;
    }
  }
  write_ok(own_buf);
}
