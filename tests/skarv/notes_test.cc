// Notes: the owners and types of core files, the family's own notes, and core files
// without program headers.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"
#include "tests/skarv/run_skarv.h"

using namespace ixo::test;
using namespace skarv_test;

namespace {

TEST(SkarvNotes, CoreFileNotesComeFromTheSegments) {
  std::string notes = note("CORE", 1, std::string(144, '\0')) + note("CORE", 0x46e62b7f, "x") +
                      note("NetBSD-CORE", 33, "") + note("NetBSD-CORE", 40, "") +
                      note("LINUX", 0x200, "");
  // The notes live in a section only so that the builder lays them out; a core file's
  // notes are read through its PT_NOTE segment.
  Layout probe = build_elf({{.name = ".n", .type = 1, .data = notes}}, 4);
  uint32_t at = probe.section_offsets[1];
  Layout l = build_elf({{.name = ".n", .type = 1, .data = notes}}, 4,
                       {{4, at + 32, 0, static_cast<uint32_t>(notes.size()), 0, 4, 4}});
  ScratchDir dir;
  std::string f = dir.write("core", l.bytes);
  RunResult r = skarv({"-n", f});
  char head[128];
  snprintf(head, sizeof head, "\nNotes at offset 0x%08x with length 0x%08x:\n", at + 32,
           static_cast<unsigned>(notes.size()));
  EXPECT_EQ(r.out, std::string(head) +
                       "  Owner\t\tData size\tDescription\n"
                       "  CORE\t\t0x00000090\tNT_PRSTATUS (prstatus structure)\n"
                       "  CORE\t\t0x00000001\tNT_PRXFPREG (user_xfpregs structure)\n"
                       "  NetBSD-CORE\t\t0x00000000\tPT_GETREGS (reg structure)\n"
                       "  NetBSD-CORE\t\t0x00000000\tPT_FIRSTMACH+8\n"
                       "  LINUX\t\t0x00000000\tUnknown note type: (0x00000200)\n");
  EXPECT_EQ(r.err, "");
}

TEST(SkarvNotes, CoreFileWithoutProgramHeaders) {
  Layout l = build_elf({{.name = ".n", .type = 7, .data = note("CORE", 1, "")}}, 4);
  ScratchDir dir;
  std::string f = dir.write("core", l.bytes);
  EXPECT_EQ(skarv({"-n", f}).out, "No note segments present in the core file.\n");
}

}  // namespace
