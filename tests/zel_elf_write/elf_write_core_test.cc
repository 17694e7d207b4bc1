// Core files written through the library: notes made by the note writers and segments
// recorded by the caller read back through the library and llvm-readobj.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "zel/elf/elf_core_notes_write.h"
#include "zel/elf/elf_write.h"

namespace ixo::test {
namespace {

// Builds an i386 core file from three notes and one 64-byte memory segment, closes it, then opens
// it again to check that signal, command, pid, registers and memory come back. The writing half
// sets sizes and the load address first, records the program headers next, and sets contents last.
// Only the file at `path` joins the two halves, so the close has to succeed before the library or
// llvm-readobj reads it.
TEST(ElfWriteCore, NotesAndSegmentsReadBack) {
  ScratchDir dir;
  std::string path = dir.file("core");
  uint8_t regs[68];
  for (unsigned i = 0; i < sizeof regs; ++i) regs[i] = static_cast<uint8_t>(i * 3);
  uint8_t fpregs[108] = {1, 2, 3};
  uint8_t memory[64];
  std::memset(memory, 0xab, sizeof memory);
  {
    zel* file = zel_openw(path.c_str(), "elf32-i386");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(zel_set_format(file, zel_core));
    zel_set_arch_mach(file, zel_arch_i386, 0);
    char* notes = nullptr;
    int size = 0;
    // Each writer takes the buffer so far and returns the one to go on with, so the result must
    // replace `notes`; `size` grows through its pointer. The chain starts from null and 0.
    notes = elfcore_write_prpsinfo(file, notes, &size, "crashy", "crashy --hard");
    notes = elfcore_write_prstatus(file, notes, &size, 4321, 11, regs);
    notes = elfcore_write_prfpreg(file, notes, &size, fpregs, sizeof fpregs);
    ASSERT_NE(notes, nullptr);
    // A note is a 12-byte header, the name "CORE" with its NUL padded from 5 to 8 bytes, and the
    // descriptor: 144 + 164 + 128 = 436 bytes.
    EXPECT_EQ(size, (12 + 8 + 124) + (12 + 8 + 144) + (12 + 8 + 108));
    zel_section* note = zel_make_section_anyway_with_flags(file, "note0", SEC_HAS_CONTENTS | SEC_READONLY);
    zel_section* load = zel_make_section_anyway_with_flags(
        file, "load1", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
    ASSERT_TRUE(note && load);
    zel_set_section_size(file, note, static_cast<zel_size_type>(size));
    zel_set_section_size(file, load, sizeof memory);
    load->vma = load->lma = 0x8049000;
    ASSERT_TRUE(zel_record_phdr(file, PT_NOTE, true, 0, true, 0, false, false, 1, &note));
    ASSERT_TRUE(zel_record_phdr(file, PT_LOAD, true, PF_R | PF_W, true, 0x8049000, false, false, 1, &load));
    EXPECT_TRUE(zel_set_section_contents(file, note, notes, 0, static_cast<zel_size_type>(size)));
    EXPECT_TRUE(zel_set_section_contents(file, load, memory, 0, sizeof memory));
    free(notes);
    ASSERT_TRUE(zel_close(file));
  }

  zel* core = open_elf(path, zel_core);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(zel_core_file_failing_signal(core), 11);
  EXPECT_STREQ(zel_core_file_failing_command(core), "crashy --hard");
  EXPECT_EQ(elf_tdata(core)->core_pid, 4321);
  zel_section* reg = zel_get_section_by_name(core, ".reg");
  ASSERT_NE(reg, nullptr);
  // .reg exposes just the 68 register bytes out of the 144-byte NT_PRSTATUS descriptor.
  ASSERT_EQ(reg->size, sizeof regs);
  std::string got(sizeof regs, '\0');
  ASSERT_TRUE(zel_get_section_contents(core, reg, got.data(), 0, sizeof regs));
  // The explicit length matters: regs[0] is 0, so a C string comparison would stop at once.
  EXPECT_EQ(got, std::string(reinterpret_cast<char*>(regs), sizeof regs));
  zel_section* reg2 = zel_get_section_by_name(core, ".reg2");
  ASSERT_NE(reg2, nullptr);
  EXPECT_EQ(reg2->size, sizeof fpregs);
  bool found_load = false;
  for (zel_section* s = core->sections; s; s = s->next) {
    // Matching on address and size keeps the check independent of the name the reader gives the
    // segment.
    if (s->vma != 0x8049000 || s->size != sizeof memory) continue;
    found_load = true;
    std::string bytes(sizeof memory, '\0');
    ASSERT_TRUE(zel_get_section_contents(core, s, bytes.data(), 0, sizeof memory));
    EXPECT_EQ(bytes, std::string(sizeof memory, '\xab'));
  }
  EXPECT_TRUE(found_load);
  zel_close(core);

  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"--notes", "--program-headers", path};
  RunResult r = run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("NT_PRSTATUS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("NT_PRPSINFO"), std::string::npos);
  EXPECT_NE(r.out.find("NT_FPREGSET"), std::string::npos);
  EXPECT_NE(r.out.find("PT_LOAD"), std::string::npos);
  EXPECT_NE(r.out.find("VirtualAddress: 0x8049000"), std::string::npos);
}

}  // namespace
}  // namespace ixo::test
