// Copies of lld-linked files through the library, the way the copier makes them: an
// executable and a shared object keep their program headers and still run; dropping an
// allocated section rebuilds the program headers from the sections that are left.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_write.h"
#include "zel/link/link.h"

namespace ixo::test {
namespace {

// Copies a file (an object, or a core with `format`) section by section, leaving out the
// section named `drop`.
bool copy_file(const std::string& in, const std::string& out, const char* drop = nullptr,
               zel_format format = zel_object) {
  // The order of the steps matters: all output sections are made first, since the symbol filter
  // and the contents loop read output_section; symbols and private headers follow, and the section
  // bytes go last.
  zel* input = open_elf(in, format);
  if (!input) return false;
  zel* output = zel_openw(out.c_str(), input->target->name);
  if (!output || !zel_set_format(output, format)) return false;
  if (format != zel_core) {  // a core has neither
    EXPECT_TRUE(zel_set_file_flags(output, input->flags & (EXEC_P | DYNAMIC | D_PAGED | HAS_SYMS)));
    zel_set_start_address(output, input->start_address);
  }
  zel_set_arch_mach(output, zel_get_arch(input), zel_get_mach(input));
  for (zel_section* s = input->sections; s; s = s->next) {
    // A dropped section gets no output_section, and the symbol filter and the contents loop take
    // that null as the sign to leave it out.
    if (drop && std::strcmp(s->name, drop) == 0) continue;
    zel_section* o = zel_make_section_anyway_with_flags(output, s->name, s->flags);
    if (!o) return false;
    zel_set_section_size(output, o, s->size);
    o->vma = s->vma;
    // The load address is set separately from vma because the two may differ, as they do in the
    // core test below.
    o->lma = s->lma;
    o->alignment_power = s->alignment_power;
    s->output_section = o;
    s->output_offset = 0;
    if (!zel_copy_private_section_data(input, s, output, o)) return false;
  }
  std::vector<zel_symbol*> syms = read_symbols(input, false);
  std::vector<zel_symbol*> kept;
  // Symbols in the constant sections are kept without an output section, as those sections are not
  // in the input's list. The null test is for the terminator that read_symbols leaves in its
  // result.
  for (zel_symbol* s : syms)
    if (s && (zel_is_const_section(s->section) || s->section->output_section)) kept.push_back(s);
  kept.push_back(nullptr);
  // The count leaves out the terminating null; a list holding nothing else means there are no
  // symbols to set.
  if (kept.size() > 1 && !zel_set_symtab(output, kept.data(), static_cast<unsigned>(kept.size() - 1))) return false;
  if (!zel_copy_private_header_data(input, output) || !zel_copy_private_zel_data(input, output)) return false;
  bool ok = true;
  for (zel_section* s = input->sections; s && ok; s = s->next) {
    // Sections such as .bss occupy memory but have no bytes in the file to copy.
    if (!s->output_section || !(s->flags & SEC_HAS_CONTENTS) || s->size == 0) continue;
    std::string bytes(s->size, '\0');
    ok = zel_get_section_contents(input, s, bytes.data(), 0, s->size) &&
         zel_set_section_contents(output, s->output_section, bytes.data(), 0, s->size);
  }
  // The close stands on the left of && so that it runs even after a failed copy. The output is
  // closed while the input, whose symbols it was given, is still open.
  ok = zel_close(output) && ok;
  zel_close(input);
  return ok;
}

// Returns copies of the headers, because the table belongs to the open file and the file is closed
// here. An unreadable file gives an empty vector, so callers check the size before they index.
std::vector<elf_phdr> program_headers(const std::string& path, zel_format format = zel_object) {
  zel* file = open_elf(path, format);
  std::vector<elf_phdr> out;
  if (!file) return out;
  out.assign(elf_tdata(file)->program_headers, elf_tdata(file)->program_headers + elf_elfheader(file)->e_phnum);
  zel_close(file);
  return out;
}

// Turns a header into text so that one comparison covers all eight fields and a failure prints
// them. With %#x a zero prints as plain 0, which is why expected strings below say "off 0".
std::string describe(const elf_phdr& p) {
  char buf[160];
  snprintf(buf, sizeof buf, "type %#x off %#x vaddr %#x paddr %#x filesz %#x memsz %#x flags %#x align %#x",
           p.p_type, p.p_offset, p.p_vaddr, p.p_paddr, p.p_filesz, p.p_memsz, p.p_flags, p.p_align);
  return buf;
}

// LD_LIBRARY_PATH decides which copy of libwlib.so the dynamic loader finds, so the caller can
// pair any program with any library.
int run_with_lib(const std::string& prog, const std::string& libdir) {
  RunSpec spec;
  spec.program = prog;
  spec.env["LD_LIBRARY_PATH"] = libdir;
  return run(spec).status;
}

// Cuts the path at its last slash, leaving the directory that holds the original library.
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
  // The second output goes into lib/, so that directory must exist before the copy opens its file
  // there.
  ASSERT_EQ(system(("mkdir -p " + dir.file("lib")).c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    MessageCapture messages;
    ASSERT_TRUE(copy_file(c.input, c.output));
    // messages()[0] is evaluated only when the expectation fails, that is, when there is at least
    // one message.
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
    std::vector<elf_phdr> a = program_headers(c.input), b = program_headers(c.output);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(describe(a[i]), describe(b[i])) << i;
  }
  // The copied program with the original library, and the original with the copy.
  EXPECT_EQ(run_with_lib(dir.file("prog"), fixture_dir()), 0);
  // Mixing originals with copies shows which side is broken: this run uses only the copied
  // library, the one before only the copied program, and the next both.
  EXPECT_EQ(run_with_lib(fixture_path("elf_uselib"), dir.file("lib")), 0);
  EXPECT_EQ(run_with_lib(dir.file("prog"), dir.file("lib")), 0);
}

// Some linkers write every p_paddr as 0. A copy places the segments by their addresses:
// the headers come out as they went in, with p_paddr = p_vaddr, and the program runs.
TEST(ElfCopy, ProgramHeadersWithoutLoadAddressesAreCopiedByAddress) {
  ScratchDir dir;
  std::string bytes = read_file(fixture_path("elf_uselib"));
  // Read from the untouched fixture, so these are the headers as they were before p_paddr is
  // cleared.
  std::vector<elf_phdr> a = program_headers(fixture_path("elf_uselib"));
  ASSERT_FALSE(a.empty());
  uint32_t phoff;
  // In a 32-bit ELF header the program header table's offset is at byte 28. Each entry takes 32
  // bytes with p_paddr at byte 12, so for entry 2 the loop clears the four bytes at phoff + 76.
  std::memcpy(&phoff, bytes.data() + 28, 4);
  for (size_t i = 0; i < a.size(); ++i) std::memset(&bytes[phoff + 32 * i + 12], 0, 4);
  std::string zeroed = dir.write("zeroed", bytes), out = dir.file("prog");
  ASSERT_TRUE(copy_file(zeroed, out));
  std::vector<elf_phdr> b = program_headers(out);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // The only field expected to differ from the original headers; all the others must match
    // exactly.
    a[i].p_paddr = a[i].p_vaddr;
    EXPECT_EQ(describe(a[i]), describe(b[i])) << i;
  }
  // The copy is about to be run, so its execute permission is set explicitly.
  ASSERT_EQ(chmod(out.c_str(), 0755), 0);
  EXPECT_EQ(run_with_lib(out, fixture_dir()), 0);
}

// A core's sections come from its program headers, load addresses included: its p_paddr
// are copied as they are, 0 where the dumper wrote 0, not replaced by the addresses.
TEST(ElfCopy, CoreKeepsItsLoadAddresses) {
  ScratchDir dir;
  std::string core = dir.file("core"), out = dir.file("core.copy");
  uint8_t memory[64];
  std::memset(memory, 0xab, sizeof memory);
  {
    zel* file = zel_openw(core.c_str(), "elf32-i386");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(zel_set_format(file, zel_core));
    zel_set_arch_mach(file, zel_arch_i386, 0);
    zel_section* load = zel_make_section_anyway_with_flags(file, "load1", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
    ASSERT_NE(load, nullptr);
    zel_set_section_size(file, load, sizeof memory);
    load->vma = 0x8049000;
    // An address of 0x8049000 with a load address of 0 makes the two distinguishable after the
    // copy.
    load->lma = 0;
    ASSERT_TRUE(zel_record_phdr(file, PT_LOAD, true, PF_R | PF_W, true, 0, false, false, 1, &load));
    ASSERT_TRUE(zel_set_section_contents(file, load, memory, 0, sizeof memory));
    ASSERT_TRUE(zel_close(file));
  }
  // The core must be opened as zel_core; with the default object format it would not be recognised
  // and the vector would be empty.
  std::vector<elf_phdr> a = program_headers(core, zel_core);
  ASSERT_EQ(a.size(), 1u);
  // Checks the test's own input: if p_paddr were already equal to p_vaddr, a copy that replaced it
  // would go unnoticed.
  ASSERT_EQ(a[0].p_vaddr, 0x8049000u);
  ASSERT_EQ(a[0].p_paddr, 0u);
  ASSERT_TRUE(copy_file(core, out, nullptr, zel_core));
  std::vector<elf_phdr> b = program_headers(out, zel_core);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(describe(a[0]), describe(b[0]));
}

TEST(ElfCopy, DroppingAnAllocatedSectionRewritesTheProgramHeaders) {
  ScratchDir dir;
  std::string out = dir.file("prog");
  {
    // The block ends the capture before the later calls, so the previous handler is back in place
    // when the results are read.
    MessageCapture messages;
    ASSERT_TRUE(copy_file(fixture_path("elf_uselib"), out, ".extra_rodata"));
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  }
  std::vector<elf_phdr> a = program_headers(fixture_path("elf_uselib")), b = program_headers(out);
  // Each comparison adds 0 or 1, so the result is the number of headers of that type.
  auto count = [](const std::vector<elf_phdr>& v, uint32_t type) {
    unsigned n = 0;
    for (const elf_phdr& p : v) n += p.p_type == type;
    return n;
  };
  EXPECT_EQ(count(b, PT_REZ_RELRO), 0u);  // rewriting drops the relro segment
  // Losing one section must not cost a loadable segment, and the interpreter and dynamic segments
  // must each survive once for the program to start.
  EXPECT_EQ(count(a, PT_LOAD), count(b, PT_LOAD));
  EXPECT_EQ(count(b, PT_INTERP), 1u);
  EXPECT_EQ(count(b, PT_DYNAMIC), 1u);
  EXPECT_EQ(run_with_lib(out, fixture_dir()), 0);
  // Running the program does not prove that the section is gone, so the copy is reopened and
  // searched by name.
  zel* file = open_elf(out);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zel_get_section_by_name(file, ".extra_rodata"), nullptr);
  zel_close(file);
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

// An executable written through the generic interface, without a segment map: its
// segments come from its sections, and it runs.
TEST(ElfSegments, AnExecutableWithoutAMapGetsOneFromItsSections) {
  ScratchDir dir;
  std::string path = dir.file("exit42");
  // Starting .text 0x100 into its page leaves room below it for the file and program headers, so
  // the first segment can start at file offset 0. The data lies one page higher.
  const zel_vma text_at = 0x08048100, data_at = 0x08049100;
  // Calls exit (system call 1) with the word stored at data_at as its status. The address is split
  // into little-endian bytes 00 91 04 08, and the code is 5 + 6 + 2 = 13 bytes long.
  const uint8_t code[] = {0xb8, 1, 0, 0, 0,                                   // mov $1, %eax
                          0x8b, 0x1d, data_at & 0xff, (data_at >> 8) & 0xff,  // mov data, %ebx
                          (data_at >> 16) & 0xff, data_at >> 24,
                          0xcd, 0x80};                                         // int $0x80
  const uint8_t data[] = {42, 0, 0, 0};
  zel* file = zel_openw(path.c_str(), "elf32-i386");
  ASSERT_TRUE(file && zel_set_format(file, zel_object));
  ASSERT_TRUE(zel_set_file_flags(file, EXEC_P | D_PAGED));
  zel_set_arch_mach(file, zel_arch_i386, 0);
  zel_set_start_address(file, text_at);
  zel_section* text = zel_make_section_with_flags(
      file, ".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY | SEC_CODE);
  zel_section* dat = zel_make_section_with_flags(file, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA);
  // Without SEC_LOAD and SEC_HAS_CONTENTS this section adds to the memory size of its segment but
  // not to its file size.
  zel_section* bss = zel_make_section_with_flags(file, ".bss", SEC_ALLOC);
  zel_set_section_size(file, text, sizeof code);
  zel_set_section_size(file, dat, sizeof data);
  zel_set_section_size(file, bss, 0x2000);
  text->vma = text->lma = text_at;
  dat->vma = dat->lma = data_at;
  // Placed right behind the four data bytes, so .data and .bss can share one writable segment.
  bss->vma = bss->lma = data_at + 4;
  // A 52-byte file header and two 32-byte program headers, 116 bytes in all, which fits in the
  // 0x100 bytes below .text.
  EXPECT_EQ(zel_sizeof_headers(file, nullptr), 52 + 2 * 32);
  ASSERT_TRUE(zel_set_section_contents(file, text, code, 0, sizeof code));
  ASSERT_TRUE(zel_set_section_contents(file, dat, data, 0, sizeof data));
  ASSERT_TRUE(zel_close(file));

  RunSpec spec;
  spec.program = path;
  // The status comes from .data, so 42 shows that the data segment was mapped at its address as
  // well as that the code ran.
  EXPECT_EQ(run(spec).status, 42);
  std::vector<elf_phdr> ph = program_headers(path);
  ASSERT_EQ(ph.size(), 2u);
  // The file size is 0x100 bytes up to .text plus 13 of code, 0x10d; flags 5 are read and execute.
  EXPECT_EQ(describe(ph[0]), "type 0x1 off 0 vaddr 0x8048000 paddr 0x8048000 filesz 0x10d memsz 0x10d flags 0x5 align 0x1000");
  // Four bytes come from the file and 4 + 0x2000 = 0x2004 are in memory. Offset 0x1100 and address
  // 0x8049100 agree modulo the 0x1000 alignment, as mapping by pages requires.
  EXPECT_EQ(describe(ph[1]), "type 0x1 off 0x1100 vaddr 0x8049100 paddr 0x8049100 filesz 0x4 memsz 0x2004 flags 0x6 align 0x1000");
  RunSpec lint;
  lint.program = "/usr/bin/eu-elflint";
  lint.args = {path};
  // An independent checker also has to accept the file; its output is printed if it exits with
  // anything but 0.
  RunResult r = run(lint);
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

// A link that asks for relro: the segment map gets a relro segment over the start of the
// writable segment, up to the end of the range.
TEST(ElfSegments, ALinkWithRelroGetsItsSegment) {
  ScratchDir dir;
  std::string path = dir.file("relro");
  zel* file = zel_openw(path.c_str(), "elf32-i386");
  ASSERT_TRUE(file && zel_set_format(file, zel_object));
  ASSERT_TRUE(zel_set_file_flags(file, EXEC_P | D_PAGED));
  zel_set_arch_mach(file, zel_arch_i386, 0);
  struct Sec {
    const char* name;
    uint32_t flags;
    zel_vma vma;
    zel_size_type size;
  } table[] = {{".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY | SEC_CODE, 0x8048100, 0x10},
               {".data.rel.ro", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x8049f00, 0x100},
               {".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x804a000, 0x20}};
  // The table is in ascending address order, and .data.rel.ro ends at 0x8049f00 + 0x100 =
  // 0x804a000, exactly where .data begins and the relro range stops.
  for (const Sec& s : table) {
    zel_section* sec = zel_make_section_with_flags(file, s.name, s.flags);
    zel_set_section_size(file, sec, s.size);
    sec->vma = sec->lma = s.vma;
  }
  // Value-initialised, so every field other than the three relro ones set below is zero.
  zel_link_info info{};
  info.relro = 1;
  info.relro_start = 0x8049f00;
  info.relro_end = 0x804a000;
  // The segment map is built from the link info first, then the file positions are computed, and
  // only after that are contents written.
  ASSERT_TRUE(_zel_elf_map_sections_to_segments(file, &info));
  ASSERT_TRUE(_zel_elf_compute_section_file_positions(file, &info));
  // 0x100 bytes cover the largest of the three sections, so one buffer serves them all.
  std::string zeros(0x100, '\0');
  for (zel_section* s = file->sections; s; s = s->next)
    ASSERT_TRUE(zel_set_section_contents(file, s, zeros.data(), 0, s->size));
  ASSERT_TRUE(zel_close(file));
  std::vector<elf_phdr> ph = program_headers(path);
  // One segment for the code, one for the writable sections and one for relro.
  ASSERT_EQ(ph.size(), 3u);
  EXPECT_EQ(ph[1].p_vaddr, 0x8049f00u);
  // The relro header starts where the writable segment does, so its offset is taken from ph[1]
  // instead of being fixed here. Its size is 0x804a000 - 0x8049f00 = 0x100, leaving .data outside,
  // and flags 4 mean read only.
  EXPECT_EQ(describe(ph[2]), "type 0x6474e552 off " + [&] {
    char b[16];
    snprintf(b, sizeof b, "%#x", ph[1].p_offset);
    return std::string(b);
  }() + " vaddr 0x8049f00 paddr 0x8049f00 filesz 0x100 memsz 0x100 flags 0x4 align 0x1");
}

}  // namespace
}  // namespace ixo::test
