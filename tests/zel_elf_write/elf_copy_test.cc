// Copies of lld-linked files through the library, the way the copier makes them: an
// executable and a shared object keep their program headers and still run; dropping an
// allocated section rebuilds the program headers from the sections that are left.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_write.h"

namespace ixo::test {
namespace {

// Copies a file section by section, leaving out the section named `drop`.
bool copy_file(const std::string& in, const std::string& out, const char* drop = nullptr) {
  zel* ibfd = open_elf(in);
  if (!ibfd) return false;
  zel* obfd = zel_openw(out.c_str(), ibfd->target->name);
  if (!obfd || !zel_set_format(obfd, zel_object)) return false;
  EXPECT_TRUE(zel_set_file_flags(obfd, ibfd->flags & (EXEC_P | DYNAMIC | D_PAGED | HAS_SYMS)));
  zel_set_start_address(obfd, ibfd->start_address);
  zel_set_arch_mach(obfd, zel_get_arch(ibfd), zel_get_mach(ibfd));
  for (zel_section* s = ibfd->sections; s; s = s->next) {
    if (drop && std::strcmp(s->name, drop) == 0) continue;
    zel_section* o = zel_make_section_anyway_with_flags(obfd, s->name, s->flags);
    if (!o) return false;
    zel_set_section_size(obfd, o, s->size);
    o->vma = s->vma;
    o->lma = s->lma;
    o->alignment_power = s->alignment_power;
    s->output_section = o;
    s->output_offset = 0;
    if (!zel_copy_private_section_data(ibfd, s, obfd, o)) return false;
  }
  std::vector<zel_symbol*> syms = read_symbols(ibfd, false);
  std::vector<zel_symbol*> kept;
  for (zel_symbol* s : syms)
    if (s && (zel_is_const_section(s->section) || s->section->output_section)) kept.push_back(s);
  kept.push_back(nullptr);
  if (kept.size() > 1 && !zel_set_symtab(obfd, kept.data(), static_cast<unsigned>(kept.size() - 1))) return false;
  if (!zel_copy_private_header_data(ibfd, obfd) || !zel_copy_private_zel_data(ibfd, obfd)) return false;
  bool ok = true;
  for (zel_section* s = ibfd->sections; s && ok; s = s->next) {
    if (!s->output_section || !(s->flags & SEC_HAS_CONTENTS) || s->size == 0) continue;
    std::string bytes(s->size, '\0');
    ok = zel_get_section_contents(ibfd, s, bytes.data(), 0, s->size) &&
         zel_set_section_contents(obfd, s->output_section, bytes.data(), 0, s->size);
  }
  ok = zel_close(obfd) && ok;
  zel_close(ibfd);
  return ok;
}

std::vector<elf_phdr> program_headers(const std::string& path) {
  zel* abfd = open_elf(path);
  std::vector<elf_phdr> out;
  if (!abfd) return out;
  out.assign(elf_tdata(abfd)->program_headers, elf_tdata(abfd)->program_headers + elf_elfheader(abfd)->e_phnum);
  zel_close(abfd);
  return out;
}

std::string describe(const elf_phdr& p) {
  char buf[160];
  snprintf(buf, sizeof buf, "type %#x off %#x vaddr %#x paddr %#x filesz %#x memsz %#x flags %#x align %#x",
           p.p_type, p.p_offset, p.p_vaddr, p.p_paddr, p.p_filesz, p.p_memsz, p.p_flags, p.p_align);
  return buf;
}

int run_with_lib(const std::string& prog, const std::string& libdir) {
  RunSpec spec;
  spec.program = prog;
  spec.env["LD_LIBRARY_PATH"] = libdir;
  return run(spec).status;
}

std::string fixture_dir() {
  std::string p = fixture_path("libwlib.so");
  return p.substr(0, p.rfind('/'));
}

TEST(ElfCopy, ExecutableAndSharedObjectKeepTheirProgramHeadersAndRun) {
  ScratchDir dir;
  struct Case {
    std::string input, output;
  } cases[] = {{fixture_path("elf_uselib"), dir.file("prog")},
               {fixture_path("libwlib.so"), dir.file("lib/libwlib.so")}};
  ASSERT_EQ(system(("mkdir -p " + dir.file("lib")).c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    MessageCapture messages;
    ASSERT_TRUE(copy_file(c.input, c.output));
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
    std::vector<elf_phdr> a = program_headers(c.input), b = program_headers(c.output);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(describe(a[i]), describe(b[i])) << i;
  }
  // The copied program with the original library, and the original with the copy.
  EXPECT_EQ(run_with_lib(dir.file("prog"), fixture_dir()), 0);
  EXPECT_EQ(run_with_lib(fixture_path("elf_uselib"), dir.file("lib")), 0);
  EXPECT_EQ(run_with_lib(dir.file("prog"), dir.file("lib")), 0);
}

TEST(ElfCopy, DroppingAnAllocatedSectionRewritesTheProgramHeaders) {
  ScratchDir dir;
  std::string out = dir.file("prog");
  {
    MessageCapture messages;
    ASSERT_TRUE(copy_file(fixture_path("elf_uselib"), out, ".extra_rodata"));
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  }
  std::vector<elf_phdr> a = program_headers(fixture_path("elf_uselib")), b = program_headers(out);
  auto count = [](const std::vector<elf_phdr>& v, uint32_t type) {
    unsigned n = 0;
    for (const elf_phdr& p : v) n += p.p_type == type;
    return n;
  };
  EXPECT_EQ(count(b, PT_REZ_RELRO), 0u);  // rewriting drops the relro segment
  EXPECT_EQ(count(a, PT_LOAD), count(b, PT_LOAD));
  EXPECT_EQ(count(b, PT_INTERP), 1u);
  EXPECT_EQ(count(b, PT_DYNAMIC), 1u);
  EXPECT_EQ(run_with_lib(out, fixture_dir()), 0);
  zel* abfd = open_elf(out);
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(zel_get_section_by_name(abfd, ".extra_rodata"), nullptr);
  zel_close(abfd);
}

}  // namespace
}  // namespace ixo::test
