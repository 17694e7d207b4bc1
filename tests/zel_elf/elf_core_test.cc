// Core files: one the kernel writes for a crashing fixture (where the kernel allows core
// files here), and one built to the kernel's layout by a tiny generator.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"

namespace ixo::test {
namespace {

// Copies the value in host byte order, which has to be little-endian to agree with the data
// encoding byte in the generated ELF header.
void append32(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// Writes one ELF note: three words for name size, descriptor size and type, then the name and the
// descriptor, each padded to 4 bytes. The sizes count the unpadded bytes, and the name's includes
// its terminating null, so "CORE" gives 5 and takes 3 bytes of padding.
void append_note(std::string& b, const char* owner, uint32_t type, const std::string& desc) {
  uint32_t namesz = static_cast<uint32_t>(std::strlen(owner) + 1);
  append32(b, namesz);
  append32(b, static_cast<uint32_t>(desc.size()));
  append32(b, type);
  b.append(owner, namesz);
  // The outer modulo turns a padding of 4 into 0 when the length is already a multiple of 4.
  b.append((4 - namesz % 4) % 4, '\0');
  b += desc;
  b.append((4 - desc.size() % 4) % 4, '\0');
}

// Builds a 144-byte i386 status descriptor, zero except for the signal, the thread's pid and 17
// register words at offsets 72 to 139.
std::string prstatus(int16_t signal, int32_t pid) {
  std::string d(144, '\0');
  std::memcpy(&d[12], &signal, 2);
  std::memcpy(&d[24], &pid, 4);
  // Only the low byte of each word is set, so register i reads as i + 1 and a shifted or truncated
  // copy shows up in the test.
  for (int i = 0; i < 17; ++i) d[72 + 4 * i] = static_cast<char>(i + 1);  // registers
  return d;
}

// The name field takes 16 bytes at 28 and the command field 80 bytes at 44, ending exactly at 124.
// Longer strings are cut to fit and then have no terminating null inside their field.
std::string prpsinfo(const char* program, const char* command) {
  std::string d(124, '\0');
  std::memcpy(&d[28], program, std::min<size_t>(16, std::strlen(program)));
  std::memcpy(&d[44], command, std::min<size_t>(80, std::strlen(command)));
  return d;
}

// An i386 Linux core file of two threads: a note segment, then a load segment of which
// only part is in the file. The note segment ends with a note whose sizes lie.
std::string generated_core(bool lying_tail) {
  std::string notes;
  append_note(notes, "CORE", NT_PRSTATUS, prstatus(11, 1234));
  append_note(notes, "CORE", NT_PRPSINFO, prpsinfo("prog", "prog  arg  "));
  append_note(notes, "CORE", NT_FPREGSET, std::string(108, 'f'));
  append_note(notes, "LINUX", NT_PRXFPREG, std::string(512, 'x'));
  append_note(notes, "CORE", 0x53494749, std::string(128, 's'));  // siginfo: skipped quietly
  append_note(notes, "CORE", NT_AUXV, std::string(64, 'a'));
  append_note(notes, "CORE", NT_PRSTATUS, prstatus(11, 1235));
  if (lying_tail) {
    // This name size leaves out the null, so the four letters need no padding and only the
    // descriptor size is false.
    append32(notes, 4);
    append32(notes, 0x10000);  // descriptor far past the segment
    append32(notes, NT_PRSTATUS);
    notes += "CORE";
  }
  // The notes start right after the two program headers, at 52 + 64 = 116.
  uint32_t phoff = 52, notes_off = phoff + 2 * 32, load_off = 0x1000;
  std::string b(52, '\0');
  // The literal is split because \x would otherwise take the E of ELF as another hex digit.
  std::memcpy(&b[0], "\x7f" "ELF\x01\x01\x01", 7);
  uint16_t type = ET_CORE, machine = EM_386, ehsize = 52, phentsize = 32, phnum = 2;
  uint32_t version = 1;
  std::memcpy(&b[16], &type, 2);
  std::memcpy(&b[18], &machine, 2);
  std::memcpy(&b[20], &version, 4);
  // Header fields not filled in stay zero, among them the section header offset and count, so the
  // reader has only program headers to work from.
  std::memcpy(&b[28], &phoff, 4);
  std::memcpy(&b[40], &ehsize, 2);
  std::memcpy(&b[42], &phentsize, 2);
  std::memcpy(&b[44], &phnum, 2);
  // PT_NOTE
  append32(b, PT_NOTE);
  append32(b, notes_off);
  append32(b, 0);
  append32(b, 0);
  // The file size covers the lying tail too, so the bad note lies inside the segment and the
  // reader does meet it.
  append32(b, static_cast<uint32_t>(notes.size()));
  append32(b, 0);
  append32(b, 0);
  append32(b, 4);
  // PT_LOAD: 0x100 bytes in the file of 0x300 in memory
  append32(b, PT_LOAD);
  append32(b, load_off);
  append32(b, 0x8048000);
  append32(b, 0);
  append32(b, 0x100);
  append32(b, 0x300);
  append32(b, PF_R | PF_W);
  append32(b, 0x1000);
  b += notes;
  // Pads up to the load segment's offset. The notes must end below 0x1000, or this would cut them
  // off; they take under 1,400 bytes.
  b.resize(load_off, '\0');
  b.append(0x100, 'L');
  return b;
}

// Both variants must give the same sections, signal and command without a message, so a bad last
// note may not spoil the ones before it.
TEST(ElfCore, GeneratedCoreNotesBecomeSections) {
  for (bool lying : {false, true}) {
    SCOPED_TRACE(lying ? "with a lying last note" : "well-formed");
    ScratchDir dir;
    std::string path = dir.write("core", generated_core(lying));
    MessageCapture messages;
    zel* file = open_elf(path, zel_core);
    ASSERT_NE(file, nullptr) << zel_errmsg(zel_get_error());
    EXPECT_STREQ(file->target->name, "elf32-i386");
    EXPECT_EQ(zel_core_file_failing_signal(file), 11);
    // One trailing blank of the command line is removed.
    EXPECT_STREQ(zel_core_file_failing_command(file), "prog  arg ");
    // The two status notes carry pids 1234 and 1235, and the later one is kept.
    EXPECT_EQ(elf_tdata(file)->core_pid, 1235);
    struct Want {
      const char* name;
      uint32_t size;
    } want[] = {{".reg", 68},      {".reg/1234", 68}, {".reg/1235", 68}, {".reg2", 108},
                {".reg-xfp", 512}, {".auxv", 64},     {"note0", 0},      {"load1a", 0x100},
                {"load1b", 0}};
    // A wanted size of 0 means that only the section's existence is checked.
    for (const Want& w : want) {
      zel_section* s = zel_get_section_by_name(file, w.name);
      ASSERT_NE(s, nullptr) << w.name;
      if (w.size) EXPECT_EQ(s->size, w.size) << w.name;
    }
    // ".reg" is the first thread's registers.
    zel_section* reg = zel_get_section_by_name(file, ".reg");
    uint8_t regs[68];
    ASSERT_TRUE(zel_get_section_contents(file, reg, regs, 0, sizeof regs));
    EXPECT_EQ(regs[0], 1);
    // Byte 64 begins the last of the 17 words, which holds 16 + 1.
    EXPECT_EQ(regs[64], 17);
    // The part missing from the file starts where the file bytes end: 0x8048000 + 0x100.
    EXPECT_EQ(zel_get_section_by_name(file, "load1b")->vma, 0x8048100u);
    EXPECT_TRUE(messages.messages().empty());
    zel_close(file);
  }
}

// Each file is opened under the other's format and must be refused as the wrong format, not as
// damaged.
TEST(ElfCore, CoreAndObjectAreTellApart) {
  ScratchDir dir;
  std::string core = dir.write("core", generated_core(false));
  EXPECT_EQ(probe_error(core, zel_object), zel_error_wrong_format);
  EXPECT_EQ(probe_error(fixture_path("elf_exe"), zel_core), zel_error_wrong_format);
}

// Checks the reader against a real kernel core, whose contents vary, so it compares only the
// signal, the names, the register size and the presence of sections.
TEST(ElfCore, KernelCoreOfACrashingProgram) {
  ScratchDir dir;
  std::string prog = fixture_path("elf_crash");
  ASSERT_TRUE(ixo::test::run_to_core(dir, prog, "elf_crash", {"first", "second"}));
  std::string core = dir.file("core");
  if (access(core.c_str(), R_OK) != 0) GTEST_SKIP() << "the kernel wrote no core file here";
  MessageCapture messages;
  zel* file = open_elf(core, zel_core);
  ASSERT_NE(file, nullptr) << zel_errmsg(zel_get_error());
  EXPECT_EQ(zel_core_file_failing_signal(file), SIGSEGV);
  EXPECT_STREQ(zel_core_file_failing_command(file), "elf_crash first second");
  EXPECT_STREQ(elf_tdata(file)->core_program, "elf_crash");
  zel_section* reg = zel_get_section_by_name(file, ".reg");
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->size, 68u);
  EXPECT_NE(zel_get_section_by_name(file, ".reg2"), nullptr);
  EXPECT_NE(zel_get_section_by_name(file, ".auxv"), nullptr);
  zel* exe = open_elf(prog);
  ASSERT_NE(exe, nullptr);
  // The core must match the program that crashed and reject an unrelated executable, which shows
  // that the check does not simply accept everything.
  EXPECT_TRUE(zel_elf32_core_file_matches_executable_p(file, exe));
  zel_close(exe);
  zel* other = open_elf(fixture_path("elf_exe"));
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(zel_elf32_core_file_matches_executable_p(file, other));
  zel_close(other);
  EXPECT_TRUE(messages.messages().empty());
  zel_close(file);
}

}  // namespace
}  // namespace ixo::test
