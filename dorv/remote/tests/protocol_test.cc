// The packets of run control, registers and memory against a scripted stub: stop replies
// and their fields, the forms of "vCont", the passed-signal list, the sizing of 'M' and
// 'X' writes, a short or long 'g' reply, the "qSupported" features, and the hand-over to
// the remote protocol.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/errors/exceptions.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/thread.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/shell/top.h"
#include "dorv/remote/remote.h"
#include "dorv/remote/tests/scripted_peer.h"
#include "dorv/target/ptid.h"
#include "dorv/tdesc/target_descriptions.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace t = ixo::dorv::test;
using t::frame;

namespace {

class Protocol : public t::Wire {
 protected:
  void SetUp() override {
    t::Wire::SetUp();
    inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
    init_all_packet_configs();
    get_remote_state()->explicit_packet_size = 0;
    init_remote_state(current_dorvarch);
    general_thread = continue_thread = -2;
    kill_kludge = 0;
  }
  void TearDown() override {
    inferior_ptid = null_ptid;
    t::Wire::TearDown();
  }
};

struct StopCase {
  const char* reply;
  target_waitkind kind;
  int value;
  int thread;
};

TEST_F(Protocol, StopRepliesAndTheirFields) {
  for (const StopCase& c : std::vector<StopCase>{
           {"S05", TARGET_WAITKIND_STOPPED, 5, -1},
           {"S05p1a", TARGET_WAITKIND_STOPPED, 5, 0x1a},
           {"T05thread:1f;", TARGET_WAITKIND_STOPPED, 5, 0x1f},
           {"T05", TARGET_WAITKIND_STOPPED, 5, -1},
           {"T0bthread:2;library:;", TARGET_WAITKIND_LOADED, 11, 2},
           // Another stub's names are skipped, though some begin with hex digits.
           {"T13thread:3;name:a.out;reason:signal;description:6f6b;core:1;", TARGET_WAITKIND_STOPPED, 0x13, 3},
           {"W07", TARGET_WAITKIND_EXITED, 7, -1},
           {"X09", TARGET_WAITKIND_SIGNALLED, 9, -1},
       }) {
    SCOPED_TRACE(c.reply);
    std::string buf = c.reply;
    target_waitstatus status{};
    int thread = -1;
    EXPECT_EQ(remote_parse_stop_reply(buf.data(), &status, &thread), 1);
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.value.integer, c.value);
    EXPECT_EQ(thread, c.thread);
  }
  EXPECT_EQ(kill_kludge, 1);
}

TEST_F(Protocol, ExpeditedRegistersAndWatchpoints) {
  std::string buf = "T0505:78563412;thread:1f;";
  target_waitstatus status{};
  int thread = -1;
  ASSERT_EQ(remote_parse_stop_reply(buf.data(), &status, &thread), 1);
  ULONGEST ebp;
  regcache_raw_read_unsigned(get_thread_regcache(pid_to_ptid(0x1f)), I386_EBP_REGNUM, &ebp);
  EXPECT_EQ(ebp, 0x12345678u);
  // A value shorter than its register is warned about and fills its low bytes.
  buf = "T0505:7856;thread:1f;";
  ASSERT_EQ(remote_parse_stop_reply(buf.data(), &status, &thread), 1);
  EXPECT_EQ(warnings(), "warning: Remote reply is too short: T0505:7856;thread:1f;\n");
  regcache_raw_read_unsigned(get_thread_regcache(pid_to_ptid(0x1f)), I386_EBP_REGNUM, &ebp);
  EXPECT_EQ(ebp, 0x5678u);

  // The leading 'a' of "awatch" is not a register number.
  buf = "T05awatch:1000;";
  ASSERT_EQ(remote_parse_stop_reply(buf.data(), &status, &thread), 1);
  EXPECT_EQ(remote_stopped_by_watchpoint_p, 1);
  EXPECT_EQ(remote_watch_data_address, 0x1000u);
}

TEST_F(Protocol, MalformedStopReplies) {
  struct Case {
    const char* reply;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"T05thread:1f", "Remote register badly formatted: T05thread:1f\nhere: "},
           {"T05zz", "Malformed packet(a) (missing colon): zz\nPacket: 'T05zz'\n"},
       }) {
    std::string buf = c.reply;
    target_waitstatus status{};
    int thread = -1;
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { remote_parse_stop_reply(buf.data(), &status, &thread); });
    EXPECT_STREQ(e.message, c.message);
  }
  // Output and error replies keep the wait going.
  t::take_stdout();  // the new threads of the replies above
  ui_file* saved = dorv_stdtarg;
  dorv_stdtarg = dorv_stdout;
  std::string out = "O6869";
  target_waitstatus status{};
  int thread = -1;
  EXPECT_EQ(remote_parse_stop_reply(out.data(), &status, &thread), 0);
  dorv_stdtarg = saved;
  EXPECT_EQ(t::take_stdout(), "hi");
  std::string err = "E22";
  EXPECT_EQ(remote_parse_stop_reply(err.data(), &status, &thread), 0);
  EXPECT_EQ(warnings(), "warning: Remote failure reply: E22\n");
}

TEST_F(Protocol, ExpeditedRegistersOfAnotherNumberingRefuseTheRegisters) {
  struct Case {
    const char* reply;
    const char* reason;
  };
  for (const Case& c : std::vector<Case>{
           {"T0505:78563412;99:00;thread:1f;", "it sent register number 99"},
           {"T0505:78563412;00:0000000011;thread:1f;", "it sent more bytes than register eax holds"},
       }) {
    SCOPED_TRACE(c.reply);
    remote_accept_registers();
    registers_changed();
    std::string buf = c.reply;
    target_waitstatus status{};
    int thread = -1;
    // The stop itself is kept; none of its registers is, not even the ones that fit.
    ASSERT_EQ(remote_parse_stop_reply(buf.data(), &status, &thread), 1);
    EXPECT_EQ(status.kind, TARGET_WAITKIND_STOPPED);
    EXPECT_EQ(thread, 0x1f);
    EXPECT_TRUE(remote_registers_refused());
    EXPECT_EQ(warnings(), std::string("warning: The remote stub's registers cannot be read: ") + c.reason +
                              ".\nIts registers are numbered or laid out otherwise than this debugger's, so none "
                              "is shown.\n");
    EXPECT_FALSE(regcache_valid_p(get_thread_regcache(pid_to_ptid(0x1f)), I386_EBP_REGNUM));
    regcache* cache = regcache_xmalloc_live(current_dorvarch);
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { remote_fetch_registers(cache, I386_EBP_REGNUM); });
    EXPECT_EQ(e.message, std::string("The remote stub's registers are not available: ") + c.reason + ".");
    EXPECT_EQ(peer_reads(), "");
    regcache_xfree(cache);
    // Said once: the next reply refuses quietly.
    buf = c.reply;
    ASSERT_EQ(remote_parse_stop_reply(buf.data(), &status, &thread), 1);
    EXPECT_EQ(warnings(), "");
  }
  t::take_stdout();  // the new thread
  remote_accept_registers();
}

TEST_F(Protocol, ResumeForms) {
  struct Case {
    int inferior;
    int ptid;
    int step;
    int sig;
    const char* packet;
  };
  remote_protocol_packets[PACKET_vCont].support = PACKET_ENABLE;
  for (const Case& c : std::vector<Case>{
           {MAGIC_NULL_PID, -1, 0, 0, "vCont;c"},
           {MAGIC_NULL_PID, -1, 1, 0, "vCont;s"},
           {MAGIC_NULL_PID, -1, 0, 5, "vCont;C05"},
           {MAGIC_NULL_PID, -1, 1, 5, "vCont;S05"},
           {5, -1, 1, 0, "vCont;s:5;c"},
           {5, -1, 1, 5, "vCont;S05:5;c"},
           {5, -1, 0, 14, "vCont;C0e:5;c"},
           {5, -1, 0, 0, "vCont;c"},
           {5, 0x1f, 0, 0, "vCont;c:1f"},
           {5, 0x1f, 1, 0, "vCont;s:1f"},
           {5, 0x1f, 0, 2, "vCont;C02:1f"},
           {5, 0x1f, 1, 2, "vCont;S02:1f"},
       }) {
    inferior_ptid = pid_to_ptid(c.inferior);
    peer_sends("+");
    EXPECT_EQ(remote_vcont_resume(pid_to_ptid(c.ptid), c.step, static_cast<target_signal>(c.sig)), 1);
    EXPECT_EQ(peer_reads(), frame(c.packet));
  }
}

TEST_F(Protocol, AProbeWithoutAllFourActionsFallsBackToTheOlderPackets) {
  peer_sends("+" + frame("vCont;c;C;s") + "+");
  // Continue thread 0 selected first, then 'c'; the 'H' reply is read and not examined.
  peer_sends(frame("OK") + "+");
  inferior_ptid = pid_to_ptid(7);
  remote_protocol_packets[PACKET_QPassSignals].support = PACKET_DISABLE;
  remote_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  EXPECT_EQ(remote_protocol_packets[PACKET_vCont].support, PACKET_DISABLE);
  EXPECT_EQ(peer_reads(), frame("vCont?") + "+" + frame("Hc0") + "+" + frame("c"));
  // The thread selection is remembered.
  peer_sends("+");
  remote_resume(minus_one_ptid, 1, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(peer_reads(), frame("S05"));
}

TEST_F(Protocol, PassedSignalsAreSentWhenTheListChanges) {
  std::vector<int> saved;
  for (int i = 0; i < TARGET_SIGNAL_LAST; i++) {
    saved.push_back(signal_stop_state(i) | signal_print_state(i) << 1 | signal_pass_state(i) << 2);
    bool quiet = i == 14 || i == 20;
    signal_stop_update(i, !quiet);
    signal_print_update(i, !quiet);
    signal_pass_update(i, 1);
  }
  xfree(last_pass_packet);
  last_pass_packet = nullptr;
  peer_sends("+" + frame("OK"));
  remote_pass_signals();
  EXPECT_EQ(peer_reads(), frame("QPassSignals:e;14;") + "+");
  // Unchanged: nothing is sent.
  remote_pass_signals();
  EXPECT_EQ(peer_reads(), "");
  for (int i = 0; i < TARGET_SIGNAL_LAST; i++) {
    signal_stop_update(i, saved[static_cast<size_t>(i)] & 1);
    signal_print_update(i, saved[static_cast<size_t>(i)] >> 1 & 1);
    signal_pass_update(i, saved[static_cast<size_t>(i)] >> 2 & 1);
  }
}

TEST_F(Protocol, WritePacketsAreSizedAndEndOnSixteenByteBoundaries) {
  memory_packet_config saved = memory_write_packet_config;
  std::vector<unsigned char> data(100, 0x11);
  struct Case {
    char format;
    long size;
    int written;
  };
  for (const Case& c : std::vector<Case>{{'M', 60, 23}, {'X', 100, 77}}) {
    memory_write_packet_config.size = c.size;
    memory_write_packet_config.fixed_p = 1;
    peer_sends("+" + frame("OK"));
    const char header[2] = {c.format, 0};
    EXPECT_EQ(remote_write_bytes_aux(header, 0x1003, data.data(), 100, c.format, 1), c.written) << c.format;
    std::string sent = peer_reads();
    std::string count = c.written == 23 ? "17" : "4d";
    std::string body = c.format == 'M' ? std::string(2 * 23, '1') : std::string(77, '\x11');
    EXPECT_EQ(sent, frame(std::string(1, c.format) + "1003," + count + ":" + body) + "+");
  }
  // An escaped byte takes two characters of the room, and the count is rewritten in place.
  memory_write_packet_config.size = 30;
  std::vector<unsigned char> dollars(10, '$');
  peer_sends("+" + frame("OK"));
  // Room: 30 - 6 - 1 - 4 - 1 = 18 characters, nine escaped bytes.
  EXPECT_EQ(remote_write_bytes_aux("X", 0x1000, dollars.data(), 10, 'X', 1), 9);
  std::string escaped;
  for (int i = 0; i < 9; i++) escaped += "}\x04";
  EXPECT_EQ(peer_reads(), frame("X1000,9:" + escaped) + "+");
  // An error reply is a failed write.
  peer_sends("+" + frame("E01"));
  errno = 0;
  EXPECT_EQ(remote_write_bytes_aux("X", 0x1000, dollars.data(), 1, 'X', 1), 0);
  EXPECT_EQ(errno, EIO);
  memory_write_packet_config = saved;
}

TEST_F(Protocol, MemoryReadsStopAtAShortReply) {
  general_thread = 0;
  unsigned char buf[8] = {};
  peer_sends("+" + frame("0102"));
  EXPECT_EQ(remote_read_bytes(0x8000, buf, 4), 2);
  EXPECT_EQ(buf[1], 2);
  EXPECT_EQ(peer_reads(), frame("m8000,4") + "+");
  peer_sends("+" + frame("E05"));
  errno = 0;
  EXPECT_EQ(remote_read_bytes(0x8000, buf, 4), 0);
  EXPECT_EQ(errno, EIO);
}

TEST_F(Protocol, AShortRegisterBlockShrinksTheLayoutForTheConnection) {
  remote_arch_state* rsa = get_remote_arch_state();
  EXPECT_EQ(rsa->sizeof_g_packet, 312);
  EXPECT_EQ(rsa->default_packet_size, 656);
  inferior_ptid = pid_to_ptid(5);
  general_thread = 5;
  regcache* cache = regcache_xmalloc_live(current_dorvarch);
  // Eight registers; the ninth (eip) and on come by 'p', which the stub refuses.
  std::string block;
  for (int i = 0; i < 8; i++) block += "0" + std::to_string(i) + "000000";
  peer_sends("+" + frame(block) + "+" + frame(""));
  remote_fetch_registers(cache, -1);
  EXPECT_EQ(rsa->sizeof_g_packet, 32);
  EXPECT_FALSE(rsa->regs[I386_EIP_REGNUM].in_g_packet);
  EXPECT_TRUE(rsa->regs[I386_EBP_REGNUM].in_g_packet);
  ULONGEST v;
  regcache_raw_read_unsigned(cache, I386_EBP_REGNUM, &v);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(peer_reads(), frame("g") + "+" + frame("p8") + "+");
  EXPECT_EQ(remote_protocol_packets[PACKET_p].support, PACKET_DISABLE);

  // A new connection lays the block out afresh. A reply longer than it comes from another
  // layout: the registers are refused, said once, and every later use fails without a packet.
  init_remote_state(current_dorvarch);
  peer_sends("+" + frame(std::string(2 * 344, '0')));
  const char* refused =
      "The remote stub's registers are not available: its register block ('g' reply) is 344 bytes, this "
      "debugger's 312.";
  for (int use = 0; use < 2; use++) {
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { remote_fetch_registers(cache, I386_EIP_REGNUM); });
    EXPECT_STREQ(e.message, refused);
  }
  EXPECT_EQ(peer_reads(), frame("g") + "+");
  EXPECT_EQ(warnings(),
            "warning: The remote stub's registers cannot be read: its register block ('g' reply) is 344 bytes, "
            "this debugger's 312.\n"
            "Its registers are numbered or laid out otherwise than this debugger's, so none is shown.\n");
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { remote_store_registers(cache, -1); });
  EXPECT_STREQ(e.message, refused);
  EXPECT_EQ(peer_reads(), "");
  regcache_xfree(cache);
}

TEST_F(Protocol, SupportedFeatures) {
  struct Case {
    std::string reply;
    long packet_size;
    packet_support auxv;
    const char* warnings;
  };
  for (const Case& c : std::vector<Case>{
           {"PacketSize=4000;qXfer:auxv:read+;qFancy+", 16384, PACKET_ENABLE, ""},
           {"PacketSize=20000;qXfer:auxv:read-", 16384, PACKET_DISABLE,
            "warning: limiting remote suggested packet size (131072 bytes) to 16384\n"},
           {"PacketSize=;;odd!", 0, PACKET_DISABLE,
            "warning: Remote target reported \"PacketSize\" without a size.\n"
            "warning: empty item in \"qSupported\" response\n"
            "warning: unrecognized item \"odd!\" in \"qSupported\" response\n"},
           {"PacketSize=12z", 0, PACKET_DISABLE,
            "warning: Remote target reported \"PacketSize\" with a bad size: \"12z\".\n"},
       }) {
    SCOPED_TRACE(c.reply);
    init_all_packet_configs();
    get_remote_state()->explicit_packet_size = 0;
    warnings();
    peer_sends("+" + frame(c.reply));
    remote_query_supported();
    EXPECT_EQ(get_remote_state()->explicit_packet_size, c.packet_size);
    EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_auxv].support, c.auxv);
    EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_features].support, PACKET_DISABLE);
    EXPECT_EQ(warnings(), c.warnings);
    peer_reads();
  }
  // Forced on by the user, a feature the reply leaves out stays on.
  remote_protocol_packets[PACKET_qXfer_auxv].detect = 0;
  init_all_packet_configs();
  peer_sends("+" + frame("PacketSize=7cf"));
  remote_query_supported();
  EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_auxv].support, PACKET_ENABLE);
  EXPECT_EQ(get_remote_packet_size(), 0x7cf);
  remote_protocol_packets[PACKET_qXfer_auxv].detect = 2;
  init_all_packet_configs();
  get_remote_state()->explicit_packet_size = 0;
}

}  // namespace

namespace {

// "Text=" moves the text section by one offset and data and bss by the other; segment
// bases move each section with its segment; a file without segments cannot take them.
TEST_F(Protocol, SectionOffsetsFromTheStub) {
  struct Case {
    const char* file;
    const char* reply;
    CORE_ADDR text, data;  // the offsets of .text and .data (.bss follows .data)
    const char* error;
    std::string warned = "";
  };
  for (const Case& c : std::vector<Case>{
           {"/usr/lib/i386-linux-gnu/libdl.so.2", "Text=1000;Data=2000;Bss=2000", 0x1000, 0x2000, nullptr},
           {"/usr/lib/i386-linux-gnu/libdl.so.2", "Text=100;Data=200;Bss=300", 0x100, 0x200, nullptr,
            "warning: Target reported unsupported offsets: Text=100;Data=200;Bss=300\n"},
           {"/usr/lib/i386-linux-gnu/libdl.so.2", "TextSeg=40000000", 0x40000000, 0x40000000, nullptr},
           // Four segments, two bases: the second base serves the second segment and those after it.
           {"/usr/lib/i386-linux-gnu/libdl.so.2", "TextSeg=40000000;DataSeg=50000000", 0x4ffff000, 0x4ffff000, nullptr},
           {"/usr/lib/i386-linux-gnu/crt1.o", "TextSeg=40000000", 0, 0,
            "Can not handle qOffsets TextSeg response with this symbol file"},
           {"/usr/lib/i386-linux-gnu/libdl.so.2", "Text=1000", 0, 0, "Malformed response to offset query, Text=1000"},
       }) {
    SCOPED_TRACE(std::string(c.file) + " " + c.reply);
    objfile* obj = nullptr;
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(c.file, 0, nullptr, 1, 0); });
    ASSERT_EQ(e.reason, 0) << (e.message ? e.message : "");
    ASSERT_EQ(symfile_objfile, obj);
    peer_sends("+" + frame(c.reply));
    e = try_catch(RETURN_MASK_ALL, [] { get_offsets(); });
    EXPECT_EQ(peer_reads(), frame("qOffsets") + "+");
    if (c.error != nullptr) {
      EXPECT_STREQ(e.message, c.error);
    } else {
      EXPECT_EQ(e.reason, 0) << (e.message ? e.message : "");
      EXPECT_EQ(obj->section_offsets[get_section_index(obj, ".text")], c.text);
      EXPECT_EQ(obj->section_offsets[get_section_index(obj, ".data")], c.data);
      EXPECT_EQ(obj->section_offsets[get_section_index(obj, ".bss")], c.data);
    }
    EXPECT_EQ(warnings(), c.warned);
    free_objfile(obj);
    symfile_objfile = nullptr;
  }
}

TEST_F(Protocol, TheRegisterBlockSizeNamesADescription) {
  EXPECT_EQ(remote_read_description(nullptr), nullptr);  // no guesses: no packet
  EXPECT_EQ(peer_reads(), "");
  target_desc* small = allocate_target_description();
  register_remote_g_packet_guess(current_dorvarch, 64, small);
  peer_sends("+" + frame(std::string(128, '0')));
  EXPECT_EQ(remote_read_description(nullptr), small);
  peer_sends("+" + frame(std::string(130, '0')));
  EXPECT_EQ(remote_read_description(nullptr), nullptr);
  EXPECT_EQ(peer_reads(), frame("g") + "+" + frame("g") + "+");
}

}  // namespace

namespace {

TEST_F(Protocol, ThreadDescriptions) {
  use_threadextra_query = 1;
  thread_info* tp = add_thread_silent(pid_to_ptid(9));
  peer_sends("+" + frame("776f726b6572"));
  EXPECT_STREQ(remote_threads_extra_info(tp), "worker");
  // A stub without the packet: the older 'qP' is asked from then on (and has nothing here).
  peer_sends("+" + frame("") + "+" + frame(""));
  EXPECT_EQ(remote_threads_extra_info(tp), nullptr);
  peer_sends("+" + frame(""));
  EXPECT_EQ(remote_threads_extra_info(tp), nullptr);
  std::string older = frame("qP0000001f0000000000000009") + "+";
  EXPECT_EQ(peer_reads(), frame("qThreadExtraInfo,9") + "+" + frame("qThreadExtraInfo,9") + "+" + older + older);
}

std::string ref(int thread) {
  char text[17];
  snprintf(text, sizeof text, "00000000%08x", thread);
  return text;
}

// Without "qThreadExtraInfo" a description comes from 'qP': the fields the stub sends, cut
// to the buffer, or none when the thread does not exist or a field is not one asked for.
TEST_F(Protocol, ThreadDescriptionsFromTheOlderPacket) {
  use_threadextra_query = 0;
  thread_info* tp = add_thread_silent(pid_to_ptid(0x2a));
  std::string head = "qQ0000001f" + ref(0x2a) + "00000001" "10" + ref(0x2a);
  std::string long_state(200, 's');
  struct Case {
    std::string fields;
    const char* description;  // null: none
    const char* warning;
  };
  for (const Case& c : std::vector<Case>{
           {"00000002" "01" "1" "00000008" "06" "worker" "00000004" "07" "running", " Name: worker, State: running ", ""},
           {"00000002" "01" "1" "00000010" "02" "10", " Priority: 10", ""},
           {"00000002" "01" "0" "00000008" "06" "worker", nullptr, ""},
           {"00000002" "01" "1" "00000002" "01" "1", nullptr, "warning: ERROR RMT: threadinfo tag mismatch.\n"},
           {"00000002" "09" "000000001", nullptr, "warning: ERROR RMT: 'exists' length too long.\n"},
           {"00000002" "01" "1" "00000004" "c8" + long_state, nullptr, ""},
       }) {
    SCOPED_TRACE(c.fields.substr(0, 40));
    peer_sends("+" + frame(head + c.fields));
    char* got = remote_threadinfo_description(tp->ptid);
    EXPECT_EQ(peer_reads(), frame("qP0000001f" + ref(0x2a)) + "+");
    if (c.fields.size() > 100) {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got), (" State: " + long_state).substr(0, 99));
    } else if (c.description == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      EXPECT_STREQ(got, c.description);
    }
    EXPECT_EQ(warnings(), c.warning);
  }
  peer_sends("+" + frame(""));
  EXPECT_EQ(remote_threadinfo_description(tp->ptid), nullptr);
  use_threadextra_query = 1;
}

// Without "qfThreadInfo" the list is walked with 'qL' requests: every thread named is
// added, a request goes on from the last thread of the one before, and the current thread
// comes from "qC" when none is known.
TEST_F(Protocol, TheOlderThreadListIsWalkedInRequests) {
  long size = get_remote_packet_size();
  int limit = 32 * 16 + 26 >= size ? static_cast<int>(size / 16 - 2) : 32;
  char count[3];
  snprintf(count, sizeof count, "%02x", limit);
  use_threadinfo_query = 1;
  peer_sends("+" + frame("") + "+" + frame("qM010" + ref(0) + ref(0x51)) + "+" +
             frame("qM021" + ref(0x51) + ref(0x52) + ref(0x53)) + "+" + frame("QC52"));
  remote_threads_info();
  EXPECT_EQ(peer_reads(), frame("qfThreadInfo") + "+" + frame(std::string("qL1") + count + ref(0)) + "+" +
                              frame(std::string("qL0") + count + ref(0x51)) + "+" + frame("qC") + "+");
  for (int thread : {0x51, 0x52, 0x53}) EXPECT_TRUE(in_thread_list(pid_to_ptid(thread))) << thread;
  EXPECT_EQ(ptid_get_pid(inferior_ptid), 0x52);
  EXPECT_EQ(use_threadinfo_query, 0);
  t::take_stdout();

  // The list is not asked for again with "qFThreadInfo"; broken replies end the walk.
  struct Case {
    std::string reply;
    const char* warning;
  };
  char too_many[3];
  snprintf(too_many, sizeof too_many, "%02x", limit + 1);
  for (const Case& c : std::vector<Case>{{"", "warning: RMT ERROR : failed to get remote thread list.\n"},
                                         {"qM000" + ref(0), "warning: RMT ERROR : failed to get remote thread list.\n"},
                                         {"qM001" + ref(0), ""},
                                         {std::string("qM") + too_many + "1" + ref(0) + ref(1),
                                          "warning: RMT ERROR: threadlist response longer than requested.\n"}}) {
    SCOPED_TRACE(c.reply);
    peer_sends("+" + frame(c.reply));
    remote_threads_info();
    EXPECT_EQ(peer_reads(), frame(std::string("qL1") + count + ref(0)) + "+");
    EXPECT_EQ(warnings(), c.warning);
  }
  use_threadinfo_query = 1;
  inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
}

}  // namespace

namespace {

// Sends SIGINT to the process twice once the wait has put its own handler in place.
void interrupt_twice() {
  for (int sent = 0; sent < 2;) {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    if (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN) {
      kill(getpid(), SIGINT);
      sent++;
    }
    usleep(100 * 1000);
  }
}

TEST_F(Protocol, TwoInterruptsWhileTheStubIsSilentOfferToGiveUp) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  // Questions are answered as when the input is no terminal.
  FILE* saved_instream = instream;
  instream = stderr;
  std::thread typist(interrupt_twice);
  target_waitstatus status{};
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { remote_wait(minus_one_ptid, &status); });
  typist.join();
  instream = saved_instream;
  // The first interrupt asks the stub to stop the program; the second gives up.
  EXPECT_EQ(e.reason, REASON_QUIT);
  EXPECT_EQ(remote_desc, nullptr);
  EXPECT_NE(t::take_stdout().find("Interrupted while waiting for the program.\nGive up (and stop debugging it)? "),
            std::string::npos);
  EXPECT_EQ(peer_reads(), "\x03");
  // The debugger's own handler is back.
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(Handover, SwitchingToTheRemoteProtocolSaysSoAndOpensTheConnection) {
  // A device that does not exist: the switch is announced, then the open fails naming it.
  static char name[] = "/nonexistent/remote-line";
  t::init_architecture();
  t::reset_output();
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] { push_remote_target(name, 0); });
  EXPECT_EQ(e.reason, REASON_ERROR);
  EXPECT_NE(std::string(e.message != nullptr ? e.message : "").find("/nonexistent/remote-line"), std::string::npos)
      << (e.message != nullptr ? e.message : "");
  EXPECT_EQ(t::take_stdout(), "Switching to remote protocol\n");
  EXPECT_EQ(remote_desc, nullptr);
}

}  // namespace
