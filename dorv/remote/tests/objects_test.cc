// The monitor command, host I/O replies, hardware breakpoints and watchpoints and object
// reads against a scripted stub.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/infrun.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/remote/tests/scripted_peer.h"
#include "dorv/target/exec.h"
#include "dorv/target/ptid.h"
#include "dorv/target/memattr.h"
#include "dorv/target/target.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;
using t::frame;
using t::take_stderr;
using t::take_stdout;

namespace {

class Objects : public t::Wire {
 protected:
  void SetUp() override {
    t::Wire::SetUp();
    inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
    init_all_packet_configs();
    get_remote_state()->explicit_packet_size = 0;
    init_remote_state(current_dorvarch);
    remote_reset_qxfer_cache();
  }
  void TearDown() override {
    inferior_ptid = null_ptid;
    t::Wire::TearDown();
  }
  std::string message_of(const std::function<void()>& body) {
    dorv_exception e = try_catch(RETURN_MASK_ALL, body);
    return e.message != nullptr ? e.message : "";
  }
};

std::string hex_of(const std::string& text) {
  std::string out;
  char two[3];
  for (unsigned char c : text) {
    snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

TEST_F(Objects, MonitorCommands) {
  ui_file* out = mem_fileopen();
  ui_file* saved_targ = dorv_stdtarg;
  dorv_stdtarg = out;
  // Console output, then the end.
  peer_sends("+" + frame("O" + hex_of("one\n")) + frame("OK"));
  remote_rcmd(const_cast<char*>("help"), out);
  EXPECT_EQ(peer_reads(), frame("qRcmd," + hex_of("help")) + "++");
  // A hex answer ends the command on the output stream.
  peer_sends("+" + frame(hex_of("two\n")));
  remote_rcmd(nullptr, out);
  EXPECT_EQ(peer_reads(), frame("qRcmd,") + "+");
  long length;
  char* text = ui_file_xstrdup(out, &length);
  EXPECT_STREQ(text, "one\ntwo\n");
  free(text);
  dorv_stdtarg = saved_targ;
  ui_file_delete(out);

  for (const auto& [reply, message] : std::vector<std::pair<std::string, std::string>>{
           {"", "Target does not support this command."}, {"E01", "Protocol error with Rcmd"}}) {
    peer_sends("+" + frame(reply));
    EXPECT_EQ(message_of([] { remote_rcmd(const_cast<char*>("exit"), dorv_stdout); }), message);
    peer_reads();
  }
  std::string huge(400, 'x');
  EXPECT_EQ(message_of([&] { remote_rcmd(huge.data(), dorv_stdout); }),
            "\"monitor\" command ``" + huge + "'' is too long.");
  serial_close(remote_desc);
  remote_desc = nullptr;
  EXPECT_EQ(message_of([] { remote_rcmd(const_cast<char*>("help"), dorv_stdout); }),
            "remote rcmd is only available after target open");
}

TEST_F(Objects, HostIoRepliesAndErrors) {
  struct Case {
    const char* reply;
    int result;
    int error;
  };
  for (const Case& c : std::vector<Case>{
           {"F3", 3, 0},
           {"F-1,2", -1, 2},
           {"F-1,58", -1, 0x58},
           {"E01", -1, 22},
           {"F", -1, 22},       // no result
           {"F3;x", -1, 22},    // an attachment on an open
           {"Fzz", -1, 22},
       }) {
    SCOPED_TRACE(c.reply);
    int remote_errno = 0;
    peer_sends("+" + frame(c.reply));
    EXPECT_EQ(remote_hostio_open("a#b", 0x601, 0700, &remote_errno), c.result);
    if (c.result < 0) EXPECT_EQ(remote_errno, c.error);
    EXPECT_EQ(peer_reads(), frame("vFile:open:612362,601,1c0") + "+");
  }
  // A failing read has no attachment.
  int remote_errno = 0;
  unsigned char buf[16];
  peer_sends("+" + frame("F-1,9"));
  EXPECT_EQ(remote_hostio_pread(3, buf, 16, 0, &remote_errno), -1);
  EXPECT_EQ(remote_errno, 22);
  peer_reads();
  // An escaped attachment whose length disagrees with the count.
  peer_sends("+" + frame("F2;}\x03"));
  EXPECT_EQ(message_of([&] { remote_hostio_pread(3, buf, 16, 0, &remote_errno); }), "Read returned 2, but 1 bytes.");
  peer_reads();
  // An empty reply disables the packet: no later one is sent.
  peer_sends("+" + frame(""));
  EXPECT_EQ(remote_hostio_unlink("x", &remote_errno), -1);
  EXPECT_EQ(remote_errno, 88);
  peer_reads();
  EXPECT_EQ(remote_hostio_unlink("x", &remote_errno), -1);
  EXPECT_EQ(peer_reads(), "");

  EXPECT_EQ(message_of([] { remote_hostio_error(2); }), "Remote I/O error: No such file or directory");
  EXPECT_EQ(message_of([] { remote_hostio_error(91); }), "Remote I/O error: File name too long");
  EXPECT_EQ(message_of([] { remote_hostio_error(9999); }), "Unknown remote I/O error 9999");
  EXPECT_EQ(remote_fileio_errno_to_host(88), 38);
  EXPECT_EQ(remote_fileio_errno_to_host(3), -1);
}

TEST_F(Objects, AWriteCarriesItsBytesEscapedAndCountsThemUnescaped) {
  int remote_errno = 0;
  // '#', '$' and '}' go as '}' and the byte XOR 0x20; '*' goes as it is; the packet's
  // length is that of the escaped bytes, whatever the stub answers.
  const unsigned char data[] = {'a', '}', '#', '$', '*', 'b', '}'};
  peer_sends("+" + frame("F7"));
  EXPECT_EQ(remote_hostio_pwrite(3, data, 7, 0x10, &remote_errno), 7);
  EXPECT_EQ(peer_reads(), frame("vFile:pwrite:3,10,a}]}\x03}\x04*b}]") + "+");

  // More than one packet holds: it carries the escaped bytes that fit, and a count past
  // the input bytes it carried is refused.
  const std::string header = "vFile:pwrite:3,0,";
  const int carried = static_cast<int>(get_remote_packet_size() - static_cast<long>(header.size())) / 2;
  std::vector<unsigned char> braces(2000, '}');
  std::string escaped;
  for (int i = 0; i < carried; i++) escaped += "}]";
  for (int answer : {carried, carried + 1}) {
    SCOPED_TRACE(answer);
    char reply[16];
    snprintf(reply, sizeof reply, "F%x", answer);
    peer_sends("+" + frame(reply));
    int written = remote_hostio_pwrite(3, braces.data(), static_cast<int>(braces.size()), 0, &remote_errno);
    EXPECT_EQ(peer_reads(), frame(header + escaped) + "+");
    if (answer == carried) {
      EXPECT_EQ(written, carried);
    } else {
      EXPECT_EQ(written, -1);
      EXPECT_EQ(remote_errno, 22);
    }
  }
}

TEST_F(Objects, AGetThatFailsMidwayLeavesTheLocalFileAsItWas) {
  char tmpl[] = "/tmp/hostio-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, local = dir + "/kept";
  FILE* f = fopen(local.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("unchanged", f);
  fclose(f);
  // Open, one good read, a failing one, then the close of the abandoned copy.
  peer_sends("+" + frame("F3") + "+" + frame("F5;hello") + "+" + frame("F-1,5") + "+" + frame("F0"));
  EXPECT_EQ(message_of([&] { remote_file_get("/remote/file", local.c_str(), 0); }),
            "Remote I/O error: Invalid argument");
  std::string sent = peer_reads();
  EXPECT_NE(sent.find("vFile:close:3"), std::string::npos) << sent;
  f = fopen(local.c_str(), "r");
  char text[32] = {};
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fread(text, 1, sizeof text, f), 9u);
  fclose(f);
  EXPECT_STREQ(text, "unchanged");
  // Nothing but the local file is left in its directory.
  EXPECT_EQ(system(("test $(ls " + dir + " | wc -l) -eq 1").c_str()), 0);
  EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST_F(Objects, WatchpointsAndHardwareBreakpointsUseZPackets) {
  peer_sends("+" + frame("OK"));
  EXPECT_EQ(remote_insert_watchpoint(0x8049000, 4, hw_write), 0);
  EXPECT_EQ(peer_reads(), frame("Z2,8049000,4") + "+");
  peer_sends("+" + frame("E01"));
  EXPECT_EQ(remote_remove_watchpoint(0x8049000, 2, hw_access), -1);
  EXPECT_EQ(peer_reads(), frame("z4,8049000,2") + "+");
  // The stub has no read watchpoints: refused, and never asked again.
  peer_sends("+" + frame(""));
  EXPECT_EQ(remote_insert_watchpoint(0x10, 1, hw_read), -1);
  EXPECT_EQ(peer_reads(), frame("Z3,10,1") + "+");
  EXPECT_EQ(remote_insert_watchpoint(0x10, 1, hw_read), -1);
  EXPECT_EQ(peer_reads(), "");

  bp_target_info bp{};
  bp.placed_address = 0x8048100;
  peer_sends("+" + frame("OK"));
  EXPECT_EQ(remote_insert_hw_breakpoint(&bp), 0);
  EXPECT_EQ(peer_reads(), frame("Z1,8048100,1") + "+");

  // Resources: unlimited, none, and a limit of two.
  struct Case {
    int breakpoint_limit, watchpoint_limit, type, count, other;
    int expected;
  };
  for (const Case& c : std::vector<Case>{
           {-1, -1, bp_hardware_watchpoint, 100, 1, 1},
           {-1, 0, bp_hardware_watchpoint, 1, 0, 0},
           {0, -1, bp_hardware_breakpoint, 1, 0, 0},
           {2, 2, bp_hardware_breakpoint, 2, 1, 1},
           {2, 2, bp_hardware_breakpoint, 3, 0, -1},
           {2, 2, bp_access_watchpoint, 1, 1, -1},
           {2, 2, bp_access_watchpoint, 2, 0, 1},
           // Z3 was refused above: no read watchpoints, whatever the limit.
           {-1, -1, bp_read_watchpoint, 1, 0, 0},
       }) {
    remote_hw_breakpoint_limit = c.breakpoint_limit;
    remote_hw_watchpoint_limit = c.watchpoint_limit;
    EXPECT_EQ(remote_check_watch_resources(c.type, c.count, c.other), c.expected);
  }
  remote_hw_breakpoint_limit = remote_hw_watchpoint_limit = -1;

  remote_stopped_by_watchpoint_p = 1;
  remote_watch_data_address = 0x1234;
  CORE_ADDR addr = 0;
  EXPECT_EQ(remote_stopped_data_address(nullptr, &addr), 1);
  EXPECT_EQ(addr, 0x1234u);
  remote_stopped_by_watchpoint_p = 0;
  EXPECT_EQ(remote_stopped_data_address(nullptr, &addr), 0);
}

TEST_F(Objects, ObjectReadsRememberTheirEnd) {
  remote_protocol_packets[PACKET_qXfer_auxv].support = PACKET_ENABLE;
  unsigned char buf[64];
  peer_sends("+" + frame("mabcd"));
  EXPECT_EQ(remote_xfer_partial(nullptr, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 0, 64), 4);
  EXPECT_EQ(peer_reads(), frame("qXfer:auxv:read::0,40") + "+");
  peer_sends("+" + frame("lef"));
  EXPECT_EQ(remote_xfer_partial(nullptr, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 4, 64), 2);
  peer_reads();
  // At the remembered end: no packet.
  EXPECT_EQ(remote_xfer_partial(nullptr, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 6, 64), 0);
  EXPECT_EQ(peer_reads(), "");
  // An 'm' without data.
  peer_sends("+" + frame("m"));
  EXPECT_EQ(message_of([&] { remote_xfer_partial(nullptr, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 0, 64); }),
            "Remote qXfer reply contained no data.");
  peer_reads();
  // An empty 'l' at offset 0 is not remembered: the next read asks again.
  peer_sends("+" + frame("l"));
  EXPECT_EQ(remote_xfer_partial(nullptr, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 0, 64), 0);
  peer_reads();
  peer_sends("+" + frame("l"));
  EXPECT_EQ(remote_xfer_partial(nullptr, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 0, 64), 0);
  EXPECT_EQ(peer_reads(), frame("qXfer:auxv:read::0,40") + "+");
}

// Co-processor objects: a write carries what fits one memory-write packet, escaped, and
// the stub's count comes back; a count beyond the bytes carried, an error or a refusal
// is -1, and a refused packet is not sent again.
TEST_F(Objects, ObjectWritesCarryOnePacketAndTheStubsCount) {
  memory_packet_config saved = memory_write_packet_config;
  memory_write_packet_config.size = 40;
  memory_write_packet_config.fixed_p = 1;
  const std::string data = "0123456789#abcdefgh";
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  auto write = [&](ULONGEST offset) {
    return remote_xfer_partial(&remote_ops, TARGET_OBJECT_SPU, "1/mem", nullptr, bytes, offset,
                               static_cast<LONGEST>(data.size()));
  };
  // The header takes 25 of the 40 characters: 14 are left less one, 13 bytes once the
  // '#' is escaped.
  peer_sends("+" + frame("d"));
  EXPECT_EQ(write(0x10), 13);
  EXPECT_EQ(peer_reads(), frame("qXfer:spu:write:1/mem:10:0123456789}\x03" "ab") + "+");
  EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_spu_write].support, PACKET_ENABLE);
  // The stub may take fewer bytes than were sent.
  peer_sends("+" + frame("4"));
  EXPECT_EQ(write(0x1d), 4);
  peer_reads();
  for (const char* reply : {"e", "OK", "E01"}) {
    peer_sends("+" + frame(reply));
    EXPECT_EQ(write(0x10), -1) << reply;
    peer_reads();
  }
  remote_protocol_packets[PACKET_qXfer_spu_write].support = PACKET_SUPPORT_UNKNOWN;
  peer_sends("+" + frame(""));
  EXPECT_EQ(write(0), -1);
  peer_reads();
  EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_spu_write].support, PACKET_DISABLE);
  EXPECT_EQ(write(0), -1);
  EXPECT_EQ(peer_reads(), "");
  // Reads of the same object pass the annex.
  remote_protocol_packets[PACKET_qXfer_spu_read].support = PACKET_ENABLE;
  unsigned char buf[8];
  peer_sends("+" + frame("lxyz"));
  EXPECT_EQ(remote_xfer_partial(&remote_ops, TARGET_OBJECT_SPU, "1/mem", buf, nullptr, 0, sizeof buf), 3);
  EXPECT_EQ(peer_reads(), frame("qXfer:spu:read:1/mem:0,8") + "+");
  memory_write_packet_config = saved;
}

// The thread, offset and load module in hex; the address back, or the three errors, all
// of the kind the thread-local lookup turns into its own message.
TEST_F(Objects, ThreadLocalAddresses) {
  ptid_t thread = pid_to_ptid(0x4d2);
  peer_sends("+" + frame("b7e0a6c4"));
  EXPECT_EQ(remote_get_thread_local_address(thread, 0xb7fff900, 0x8), 0xb7e0a6c4u);
  EXPECT_EQ(peer_reads(), frame("qGetTLSAddr:4d2,8,b7fff900") + "+");
  struct Case {
    std::string reply;
    const char* message;
  };
  // An error keeps the packet; an empty reply (the row not yet known) refuses it for good.
  remote_protocol_packets[PACKET_qGetTLSAddr].support = PACKET_SUPPORT_UNKNOWN;
  for (const Case& c : std::vector<Case>{{"E01", "Remote target failed to process qGetTLSAddr request"},
                                         {"", "Remote target doesn't support qGetTLSAddr packet"},
                                         {"", "TLS not supported or disabled on this target"}}) {
    SCOPED_TRACE(c.message);
    bool disabled = remote_protocol_packets[PACKET_qGetTLSAddr].support == PACKET_DISABLE;
    if (!disabled) {
      remote_protocol_packets[PACKET_qGetTLSAddr].support = PACKET_SUPPORT_UNKNOWN;
      peer_sends("+" + frame(c.reply));
    }
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { remote_get_thread_local_address(thread, 0, 0); });
    EXPECT_EQ(e.error, ERROR_TLS_GENERIC);
    EXPECT_STREQ(e.message, c.message);
    EXPECT_EQ(peer_reads().empty(), disabled);
  }
}

// The memory map is read as an object and parsed into regions.
TEST_F(Objects, TheMemoryMapBecomesRegions) {
  remote_protocol_packets[PACKET_qXfer_memory_map].support = PACKET_ENABLE;
  peer_sends("+" + frame("l<memory-map><memory type='ram' start='0x1000' length='0x100'/>"
                         "<memory type='flash' start='0x8000' length='0x800'>"
                         "<property name='blocksize'>0x400</property></memory></memory-map>"));
  std::unique_ptr<std::vector<mem_region>> map(remote_memory_map(&remote_ops));
  // One packet: the read at the end of the object is answered without one.
  std::string sent = peer_reads();
  EXPECT_EQ(sent.rfind("$qXfer:memory-map:read::0,", 0), 0u) << sent;
  EXPECT_EQ(sent.find('$', 1), std::string::npos) << sent;
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ((*map)[0].lo, 0x1000u);
  EXPECT_EQ((*map)[0].hi, 0x1100u);
  EXPECT_EQ((*map)[1].attrib.mode, MEM_FLASH);
  EXPECT_EQ((*map)[1].attrib.blocksize, 0x400);
  // A stub without the object: no map.
  remote_protocol_packets[PACKET_qXfer_memory_map].support = PACKET_DISABLE;
  EXPECT_EQ(remote_memory_map(&remote_ops), nullptr);
  EXPECT_EQ(peer_reads(), "");
}

// Erase and done take 8-digit fields and raise on an error or an empty reply; a write is
// binary, with no length field. Each runs with the long timeout and restores the usual one.
TEST_F(Objects, FlashOperations) {
  int saved = remote_timeout;
  remote_timeout = 2;
  peer_sends("+" + frame("OK"));
  remote_flash_erase(nullptr, 0x8000, 0x800);
  EXPECT_EQ(peer_reads(), frame("vFlashErase:00008000,00000800") + "+");
  const unsigned char bytes[] = {'a', '#', 'b'};
  peer_sends("+" + frame("OK"));
  EXPECT_EQ(remote_xfer_partial(&remote_ops, TARGET_OBJECT_FLASH, nullptr, nullptr, bytes, 0x8000, 3), 3);
  EXPECT_EQ(peer_reads(), frame("vFlashWrite:8000:a}\x03" "b") + "+");
  peer_sends("+" + frame("OK"));
  remote_flash_done(nullptr);
  EXPECT_EQ(peer_reads(), frame("vFlashDone") + "+");
  struct Case {
    std::function<void()> operation;
    std::string reply;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {[] { remote_flash_erase(nullptr, 0, 1); }, "E01", "Error erasing flash with vFlashErase packet"},
           {[] { remote_flash_erase(nullptr, 0, 1); }, "", "Remote target does not support flash erase"},
           {[] { remote_flash_done(nullptr); }, "E01", "Error finishing flash operation"},
           {[] { remote_flash_done(nullptr); }, "", "Remote target does not support vFlashDone"}}) {
    SCOPED_TRACE(c.message);
    peer_sends("+" + frame(c.reply));
    EXPECT_EQ(message_of(c.operation), c.message);
    EXPECT_EQ(remote_timeout, 2);
    peer_reads();
  }
  remote_timeout = saved;
}

// "qR" and the annex; the size asked for first, too small a buffer refused, a reply longer
// than the buffer cut to it.
TEST_F(Objects, RawQueries) {
  long size = get_remote_packet_size();
  EXPECT_EQ(remote_xfer_partial(&remote_ops, TARGET_OBJECT_QUERY, "x", nullptr, nullptr, 0, 0), size);
  std::vector<unsigned char> buf(static_cast<size_t>(size));
  EXPECT_EQ(remote_xfer_partial(&remote_ops, TARGET_OBJECT_QUERY, "x", buf.data(), nullptr, 0, size - 1), -1);
  EXPECT_EQ(peer_reads(), "");
  peer_sends("+" + frame("answer"));
  EXPECT_EQ(remote_xfer_partial(&remote_ops, TARGET_OBJECT_QUERY, "status", buf.data(), nullptr, 0, size), 6);
  EXPECT_STREQ(reinterpret_cast<char*>(buf.data()), "answer");
  EXPECT_EQ(peer_reads(), frame("qRstatus") + "+");
  peer_sends("+" + frame(std::string(static_cast<size_t>(size) + 50, 'a')));
  EXPECT_EQ(remote_xfer_partial(&remote_ops, TARGET_OBJECT_QUERY, "long", buf.data(), nullptr, 0, size), size - 1);
  peer_reads();
}

TEST_F(Objects, SectionChecksums) {
  const unsigned char check[] = "123456789";
  EXPECT_EQ(crc32(check, 9, 0xffffffff), 0x0376e6e7u);
  EXPECT_EQ(crc32(check, 0, 0xffffffff), 0xffffffffu);
  EXPECT_EQ(message_of([] { compare_sections_command(nullptr, 0); }), "command cannot be used without an exec file");

  // This test program as the executable; its ".interp" is loaded.
  zel* file = zel_openr("/proc/self/exe", nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zel_check_format(file, zel_object));
  zel_section* interp = nullptr;
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next)
    if (strcmp(sec->name, ".interp") == 0) interp = sec;
  ASSERT_NE(interp, nullptr);
  std::vector<unsigned char> contents(interp->size);
  ASSERT_TRUE(zel_get_section_contents(file, interp, contents.data(), 0, interp->size));
  char good[32];
  snprintf(good, sizeof good, "C%lx", crc32(contents.data(), static_cast<int>(contents.size()), 0xffffffff));
  zel* saved_exec = exec_zel;
  const char* saved_name = current_target.to_shortname;
  exec_zel = file;
  current_target.to_shortname = "extended-remote";
  EXPECT_EQ(message_of([] { compare_sections_command(const_cast<char*>(".interp"), 0); }),
            "command can only be used with remote target");
  current_target.to_shortname = "remote";
  take_stdout();
  take_stderr();
  peer_sends("+" + frame(good) + "+" + frame("C0"));
  compare_sections_command(const_cast<char*>(".interp"), 0);
  compare_sections_command(const_cast<char*>(".interp"), 0);
  std::string out = take_stdout();
  EXPECT_NE(out.find(": matched.\n"), std::string::npos) << out;
  EXPECT_NE(out.find(": MIS-MATCHED!\n"), std::string::npos) << out;
  EXPECT_NE(warnings().find("One or more sections of the remote executable does not match\nthe loaded file\n"),
            std::string::npos);
  std::string sent = peer_reads();
  char packet[64];
  snprintf(packet, sizeof packet, "qCRC:%lx,%lx", static_cast<unsigned long>(interp->lma),
           static_cast<unsigned long>(interp->size));
  EXPECT_NE(sent.find(packet), std::string::npos) << sent;
  peer_sends("+" + frame("E01") + "+" + frame(""));
  EXPECT_NE(message_of([] { compare_sections_command(const_cast<char*>(".interp"), 0); }).find("target memory fault, section .interp, range 0x"),
            std::string::npos);
  EXPECT_EQ(message_of([] { compare_sections_command(const_cast<char*>(".interp"), 0); }),
            "remote target does not support this operation");
  compare_sections_command(const_cast<char*>(".nothing"), 0);
  EXPECT_EQ(take_stdout(), "No loaded section named '.nothing'.\n");
  current_target.to_shortname = saved_name;
  exec_zel = saved_exec;
  zel_close(file);
}

}  // namespace
