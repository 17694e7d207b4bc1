// The wire as the stub speaks it: exact frames, run-length encoding, acknowledgements,
// checksums, the refusals of malformed or unsupported packets, and the serial path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/dorvserver/stub_client.h"
#include "tests/harness/harness.h"

namespace t = ixo::test;

namespace {

// Each test gets a live stub session with the program stopped. Members initialise in declaration
// order, and that order matters: symbols and stub are both built from program.
class StoppedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(stub.connect()) << stub.err();
    // The stop reply is kept because it also carries register values; RefusalsAndBounds takes the
    // stack pointer from it.
    stop = stub.ask("?");
    ASSERT_EQ(stop.substr(0, 3), "T05") << stop;
  }
  void TearDown() override {
    // No reply frame is read after the kill; the stub's exit status is the check. googletest runs
    // this even when SetUp failed.
    stub.send("k");
    EXPECT_EQ(stub.wait_exit(), 0) << stub.err();
  }
  // at() throws for an unknown name, so a missing fixture symbol fails the test instead of
  // yielding address 0.
  unsigned long symbol(const std::string& name) { return symbols.at(name); }

  std::string program = t::fixture_path("stub_regs");
  std::map<std::string, unsigned long> symbols = t::read_symbols(program);
  t::StubClient stub{{"{comm}", program}};
  std::string stop;
};

TEST_F(StoppedProgram, ExactFramesOfTheFixedReplies) {
  // Offsets and lengths are hexadecimal. The target text has 50 characters, so offset 0x29, which
  // is 41, leaves the nine of "</target>". A leading 'm' says that more follows, 'l' that this is
  // the last part.
  const char* rows[][2] = {
      {"qSupported:multiprocess+;xmlRegisters=i386",
       "PacketSize=7cf;QPassSignals+;qXfer:libraries:read+;qXfer:auxv:read+;qXfer:features:read+"},
      {"qSupported", "PacketSize=7cf;QPassSignals+;qXfer:libraries:read+;qXfer:auxv:read+;"
                     "qXfer:features:read+"},
      {"vCont?", "vCont;c;C;s;S"},
      {"qXfer:features:read:target.xml:0,7cd",
       "l<target><architecture>i386</architecture></target>"},
      {"qXfer:features:read:target.xml:0,8", "m<target>"},
      {"qXfer:features:read:target.xml:29,100", "l</target>"},
      {"qXfer:libraries:read::0,100", "l<library-list>\n</library-list>\n"},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(stub.send(row[0]), '+') << row[0];
    // The frame is compared raw, so the checksum counts too; the acknowledgement then has to be
    // written by hand.
    EXPECT_EQ(stub.read_frame(), t::frame(row[1])) << row[0];
    stub.write_raw("+");
  }
}

TEST_F(StoppedProgram, RunLengthEncodingOfReplies) {
  unsigned long pattern = symbol("pattern");
  const char* rows[][2] = {
      // Seven '0's go out as six and one: the count byte is never '#'.
      {",4", "0*\"01"},
      // Eight: six, then two plainly.
      {",4", "0*\"00"},
      // A hundred: 97 as "*}", then three plainly.
      {",32", "0*}000"},
  };
  // Offsets pair with rows by index. The count byte is 29 plus the repeats after the first digit:
  // five repeats give 34, '"', while six would give 35, '#', which starts the checksum.
  const unsigned long offsets[] = {0, 4, 8};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(stub.send("m" + t::hex_number(pattern + offsets[i]) + rows[i][0]), '+');
    EXPECT_EQ(stub.read_frame(), t::frame(rows[i][1])) << i;
    stub.write_raw("+");
  }
}

TEST_F(StoppedProgram, AcknowledgementsAndChecksums) {
  // Anything but '+' makes the stub send the same frame again.
  ASSERT_EQ(stub.send("qC"), '+');
  std::string first = stub.read_frame();
  stub.write_raw("-");
  EXPECT_EQ(stub.read_frame(), first);
  stub.write_raw("+");
  // A bad checksum is answered '-' and the packet is not acted on.
  stub.write_raw("$qC#00");
  // 'q' is 0x71 and 'C' is 0x43, so the right checksum is b4, not 00.
  EXPECT_EQ(stub.read_byte(), '-');
  // An upper-case digit in the checksum: nothing is owed, nothing is sent.
  stub.write_raw("$qC#B4");
  // B4 has the right value and only the wrong case. A stray byte sent for it would arrive ahead of
  // this reply.
  EXPECT_EQ(stub.ask("vCont?"), "vCont;c;C;s;S");
  EXPECT_NE(stub.err().find("Bad checksum, sentsum=0x0, csum=0xb4, buf=qC\n"), std::string::npos)
      << stub.err();
}

TEST_F(StoppedProgram, RefusalsAndBounds) {
  std::string data = t::hex_number(symbol("message"));
  std::string esp = t::hex_number(t::stop_register(stop, "04"));
  // An empty reply is the protocol's answer to an unsupported packet; E00 and E01 refuse one that
  // is recognised but malformed or impossible.
  const char* rows[][2] = {
      {"Z0,401000,1", ""},
      {"Z1,401000,1", ""},
      {"Z2,401000,4", ""},
      {"p8", ""},
      {"qOffsets", ""},
      {"QNonSuch", ""},
      {"vNonSuch", ""},
      {"vFile:nonsuch:", ""},
      {"y", ""},
      {"Hx0", ""},
      {"Hg0", "OK"},
      {"Hg-1", "OK"},
      {"Hc99999", "E01"},
      {"T99999", "E01"},
      {"m4010AB,4", "E01"},
      {"m4010ab", "E01"},
      {"m0,4", "E01"},
      {"m4010ab,12345", "E01"},
      {"qXfer:features:read:other.xml:0,10", "E00"},
      {"qXfer:features:read:target.xml", "E00"},
      {"qXfer:features:read:target.xml:ffff,10", "E01"},
      {"qXfer:auxv:read:x:0,10", "E00"},
      {"qXfer:libraries:read:x:0,10", "E00"},
      {"vCont;x", "E01"},
      {"vCont;c:99999", "E01"},
      {"vCont;c:1x", "E01"},
      {"vCont;C8f", "E01"},
      {"qRcmd,6", "E01"},
      {"qRcmd,zz", "E01"},
      {"qGetTLSAddr:1,2", "E01"},
      {"qGetTLSAddr:99999,0,0", "E01"},
      {"vRun;", "E01"},
      {"vAttach;1", "E01"},
  };
  for (const auto& row : rows) EXPECT_EQ(stub.ask(row[0]), row[1]) << row[0];
  // Lengths beyond the buffers or the data present.
  EXPECT_EQ(stub.ask("M" + data + ",10:00"), "E01");
  // 0x800 is 2048 bytes, more than the advertised packet size of 0x7cf, 1999.
  EXPECT_EQ(stub.ask("M" + data + ",800:00"), "E01");
  // The length must match the data both ways: here four bytes are announced and two sent, next one
  // announced and two sent.
  EXPECT_EQ(stub.ask("X" + data + ",4:ab"), "E01");
  EXPECT_EQ(stub.ask("X" + data + ",1:ab"), "E01");
  // '}' escapes the byte after it in binary data, and here none follows.
  EXPECT_EQ(stub.ask("X" + data + ",1:}"), "E01");
  EXPECT_EQ(stub.ask(std::string(2500, 'q')), "E01");
  // Addresses past 4 GiB name no memory of the program, not the memory 4 GiB below.
  EXPECT_EQ(stub.ask("M1" + std::string(8 - data.size(), '0') + data + ",2:5a5a"), "E01");
  // The zeros pad the address to eight digits, so the leading 1 adds exactly 4 GiB: 404010 would
  // become 100404010.
  EXPECT_EQ(stub.ask("X1" + std::string(8 - data.size(), '0') + data + ",1:Z"), "E01");
  EXPECT_EQ(stub.ask("m1" + std::string(8 - data.size(), '0') + data + ",4"), "E01");
  EXPECT_EQ(stub.ask("m1" + std::string(8 - data.size(), '0') + data + ",10"), "E01");
  EXPECT_EQ(stub.ask("mffffffff,2"), "E01");
  // With sixteen digits after it, the 1 stands for 2 to the 64th, which a 64-bit value would
  // silently drop.
  EXPECT_EQ(stub.ask("m1" + std::string(16 - data.size(), '0') + data + ",4"), "E01");
  // Leading zeros do not change the value, so this read must succeed: the limit is on the address,
  // not on its digit count.
  EXPECT_EQ(t::from_hex(stub.ask("m" + std::string(20, '0') + data + ",8")), "original");
  // A read longer than a reply holds answers what fits: 999 bytes.
  EXPECT_EQ(stub.ask("m" + esp + ",ffff").size(), 1998u);
  // The message is untouched by all of it.
  EXPECT_EQ(t::from_hex(stub.ask("m" + data + ",8")), "original");
}

TEST(DorvserverWire, MultiModeWithoutProgram) {
  t::StubClient stub({"--multi", "{comm}"});
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_EQ(stub.ask("?"), "W00");
  // These packets need a process or thread, and none exists yet.
  for (const char* needs : {"g", "m0,4", "c", "s", "vCont;c", "qC", "D", "Hg1", "T1"})
    EXPECT_EQ(stub.ask(needs), "E01") << needs;
  EXPECT_EQ(stub.ask("vCont?"), "vCont;c;C;s;S");
  EXPECT_EQ(stub.ask("qSupported").substr(0, 14), "PacketSize=7cf");
  // The monitor command travels as hex and ends the stub itself, so no kill is needed.
  EXPECT_EQ(stub.ask("qRcmd," + t::to_hex("exit")), "OK");
  EXPECT_EQ(stub.wait_exit(), 0) << stub.err();
}

TEST(DorvserverWire, PseudoTerminal) {
  t::StubClient stub({"{comm}", t::fixture_path("stub_regs")}, true);
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_EQ(stub.ask("vCont?"), "vCont;c;C;s;S");
  EXPECT_EQ(stub.ask("?").substr(0, 3), "T05");
  EXPECT_EQ(stub.ask("c").substr(0, 3), "T05");
  // W03 carries the program's own exit status, 3; the stub still exits with 0.
  EXPECT_EQ(stub.ask("c"), "W03");
  EXPECT_EQ(stub.wait_exit(), 0) << stub.err();
  EXPECT_EQ(stub.out(), "original 7\n");
}

TEST(DorvserverWire, ReopensAfterTheDebuggerLeaves) {
  t::StubClient stub({"{comm}", t::fixture_path("stub_regs")});
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_EQ(stub.ask("qC").substr(0, 2), "QC");
  // The connection drops without a kill or detach, so the program should stay stopped for the next
  // debugger.
  stub.close_connection();
  // Waiting for the message keeps the new connection from racing the stub's handling of the old
  // one.
  ASSERT_TRUE(stub.wait_err("Remote side has terminated connection.  "
                            "DORVserver will reopen the connection.\n"));
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_EQ(stub.ask("?").substr(0, 3), "T05");
  stub.send("k");
  EXPECT_EQ(stub.wait_exit(), 0);
}

}  // namespace
