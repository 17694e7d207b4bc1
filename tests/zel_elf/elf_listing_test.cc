// The dumper's listing of private data, the symbol printer, and images built from another
// process's memory.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "zel/elf/elf32_i386.h"

namespace ixo::test {
namespace {

std::string capture(const std::function<void(FILE*)>& fn) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  fn(f);
  std::fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

TEST(ElfListing, ProgramHeadersDynamicSectionAndVersions) {
  zel* file = open_elf(fixture_path("elf_lib.so"));
  ASSERT_NE(file, nullptr);
  std::string text = capture([&](FILE* f) { EXPECT_TRUE(zel_print_private_zel_data(file, f)); });
  const elf_phdr& first = elf_tdata(file)->program_headers[0];
  char line[160];
  std::snprintf(line, sizeof line, "\nProgram Header:\n    PHDR off    0x%08x vaddr 0x%08x paddr 0x%08x align 2**%u\n",
                first.p_offset, first.p_vaddr, first.p_paddr, zel_log2(first.p_align));
  EXPECT_EQ(text.rfind(line, 0), 0u) << text;
  EXPECT_NE(text.find("\nDynamic Section:\n"), std::string::npos);
  EXPECT_NE(text.find("  NEEDED      libc.so.6\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  VERDEFNUM   0x3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nVersion definitions:\n1 0x01 0x"), std::string::npos) << text;
  EXPECT_NE(text.find(" LIB_2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nVersion References:\n  required from libc.so.6:\n    0x"), std::string::npos) << text;
  zel_close(file);
}

TEST(ElfListing, SymbolPrinterShowsSizesVersionsAndVisibility) {
  zel* file = open_elf(fixture_path("elf_lib.so"));
  ASSERT_NE(file, nullptr);
  std::vector<zel_symbol*> dyn = read_symbols(file, true);
  zel_symbol* lib_new = nullptr;
  for (zel_symbol* s : dyn)
    if (s && std::strcmp(s->name, "lib_new") == 0) lib_new = s;
  ASSERT_NE(lib_new, nullptr);
  std::string name = capture([&](FILE* f) { zel_print_symbol(file, f, lib_new, zel_print_symbol_name); });
  EXPECT_EQ(name, "lib_new");
  std::string all = capture([&](FILE* f) { zel_print_symbol(file, f, lib_new, zel_print_symbol_all); });
  char size[16];
  std::snprintf(size, sizeof size, "%08x", reinterpret_cast<elf_symbol*>(lib_new)->internal_elf_sym.st_size);
  // ... section name, tab, size, the version padded to 11, the name.
  EXPECT_NE(all.find(std::string(" .text\t") + size + "  LIB_2       lib_new"), std::string::npos) << all;
  zel_close(file);
}

TEST(ElfListing, StaticSymbolsOfAVersionedFileKeepTheVersionColumn) {
  // The column depends on the file having version sections, not on whether its version
  // tables were read yet: the static listing is the same before and after the dynamic one.
  zel* file = open_elf(fixture_path("elf_lib.so"));
  ASSERT_NE(file, nullptr);
  zel_symbol* lib_new = nullptr;
  for (zel_symbol* s : read_symbols(file, false))
    if (s && std::strcmp(s->name, "lib_new") == 0) lib_new = s;
  ASSERT_NE(lib_new, nullptr);
  auto all = [&] { return capture([&](FILE* f) { zel_print_symbol(file, f, lib_new, zel_print_symbol_all); }); };
  std::string before = all();
  char size[16];
  std::snprintf(size, sizeof size, "%08x", reinterpret_cast<elf_symbol*>(lib_new)->internal_elf_sym.st_size);
  EXPECT_NE(before.find(std::string(" .text\t") + size + std::string(14, ' ') + "lib_new"), std::string::npos)
      << before;
  read_symbols(file, true);
  EXPECT_EQ(all(), before);
  zel_close(file);
}

// Memory of a process that mapped a shared object at a base address.
struct FakeProcess {
  zel_vma base = 0x40000000;
  std::vector<uint8_t> memory;
};
FakeProcess* process = nullptr;

int read_process(zel_vma addr, uint8_t* buf, int len) {
  if (addr < process->base || addr - process->base + static_cast<uint64_t>(len) > process->memory.size())
    return EFAULT;
  std::memcpy(buf, process->memory.data() + (addr - process->base), static_cast<size_t>(len));
  return 0;
}

TEST(ElfRemote, ImageFromAnotherProcessesMemory) {
  std::string file = read_file(fixture_path("elf_lib.so"));
  zel* templ = open_elf(fixture_path("elf_lib.so"));
  ASSERT_NE(templ, nullptr);
  FakeProcess p;
  elf_object_data* t = elf_tdata(templ);
  for (unsigned i = 0; i < t->elf_header.e_phnum; ++i) {
    const elf_phdr& ph = t->program_headers[i];
    if (ph.p_type != PT_LOAD) continue;
    zel_vma end = (ph.p_vaddr + ph.p_memsz + ph.p_align - 1) & (0u - ph.p_align);
    if (p.memory.size() < end) p.memory.resize(end);
    // Pages are mapped whole: the file bytes around the segment come along.
    zel_vma start = ph.p_vaddr & (0u - ph.p_align), off = ph.p_offset & (0u - ph.p_align);
    for (zel_vma a = start; a < end && off + (a - start) < file.size(); ++a) p.memory[a] = file[off + (a - start)];
  }
  process = &p;
  zel_vma loadbase = 0;
  zel* image = zel_elf_zel_from_remote_memory(templ, p.base, &loadbase, read_process);
  ASSERT_NE(image, nullptr) << zel_errmsg(zel_get_error());
  EXPECT_EQ(loadbase, p.base);
  ASSERT_TRUE(zel_check_format(image, zel_object)) << zel_errmsg(zel_get_error());
  EXPECT_EQ(elf_tdata(image)->elf_header.e_phnum, t->elf_header.e_phnum);
  // The section headers lie past the last segment, so the image has none.
  EXPECT_EQ(elf_tdata(image)->elf_header.e_shnum, 0u);
  EXPECT_EQ(image->sections, nullptr);
  // The memory behind an in-memory file stays the caller's.
  auto* bim = static_cast<zel_in_memory*>(image->stream);
  zel_close(image);
  free(bim->buffer);
  free(bim);

  // When the file goes on in memory past the last segment (the kernel maps the whole of
  // its shared object), the section headers there are read too.
  const elf_phdr* last = nullptr;
  for (unsigned i = 0; i < t->elf_header.e_phnum; ++i)
    if (t->program_headers[i].p_type == PT_LOAD) last = &t->program_headers[i];
  ASSERT_NE(last, nullptr);
  size_t mapped = p.memory.size();
  zel_vma delta = last->p_vaddr - last->p_offset;
  p.memory.resize(file.size() + delta);
  for (size_t x = mapped - delta; x < file.size(); ++x) p.memory[x + delta] = file[x];
  image = zel_elf_zel_from_remote_memory(templ, p.base, nullptr, read_process);
  ASSERT_NE(image, nullptr) << zel_errmsg(zel_get_error());
  ASSERT_TRUE(zel_check_format(image, zel_object)) << zel_errmsg(zel_get_error());
  EXPECT_EQ(elf_tdata(image)->elf_header.e_shnum, t->elf_header.e_shnum);
  EXPECT_EQ(image->section_count, templ->section_count);
  bim = static_cast<zel_in_memory*>(image->stream);
  zel_close(image);
  free(bim->buffer);
  free(bim);

  // A read that fails gives the callback's errno as a system-call error.
  process->memory.clear();
  EXPECT_EQ(zel_elf_zel_from_remote_memory(templ, p.base, nullptr, read_process), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_system_call);
  EXPECT_EQ(errno, EFAULT);
  zel_close(templ);
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

TEST(ElfWriteRelocs, RecordsTakeTheSymbolsOutputIndexes) {
  zel* templ = open_elf(fixture_path("elf_obj"));
  ASSERT_NE(templ, nullptr);
  zel* out = zel_create("out.o", templ);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(zel_make_writable(out));
  zel_section* text = zel_make_section(out, ".text");
  ASSERT_NE(text, nullptr);
  text->flags |= SEC_RELOC;
  elf_section_data* esd = elf_section_data_of(text);
  esd->rel_header.sh_type = SHT_REL;
  esd->rel_header.sh_entsize = 8;
  zel_symbol* sym = zel_make_empty_symbol(out);
  sym->name = "callee";
  sym->section = &zel_und_section;
  sym->user_data = reinterpret_cast<void*>(uintptr_t{5});  // its place in the output table
  zel_symbol* abs0 = zel_abs_section.symbol;
  zel_reloc_entry r[3] = {{&sym, 0x10, 0, elf_i386_rtype_to_howto(out, R_386_PC32)},
                          {&sym, 0x20, 0, elf_i386_rtype_to_howto(out, R_386_PLT32)},
                          {&abs0, 0x30, 0, elf_i386_rtype_to_howto(out, R_386_32)}};
  zel_reloc_entry* list[3] = {&r[0], &r[1], &r[2]};
  text->output_relocations = list;
  text->relocation_count = 3;
  bool failed = false;
  zel_elf32_write_relocs(out, text, &failed);
  ASSERT_FALSE(failed);
  ASSERT_EQ(esd->rel_header.sh_size, 24u);
  const uint8_t* c = esd->rel_header.contents;
  uint32_t words[6];
  std::memcpy(words, c, sizeof words);
  EXPECT_EQ(words[0], 0x10u);
  EXPECT_EQ(words[1], (5u << 8) | R_386_PC32);
  EXPECT_EQ(words[3], (5u << 8) | R_386_PLT32);
  EXPECT_EQ(words[5], static_cast<uint32_t>(R_386_32));  // the absolute section's symbol is index 0

  // A symbol that is not in the output table is reported and writing stops.
  sym->user_data = nullptr;
  MessageCapture messages;
  zel_elf32_write_relocs(out, text, &failed);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(messages.saw("%B: symbol `%s' required but not present"));
  text->output_relocations = nullptr;
  // The in-memory stream stays the caller's.
  auto* bim = static_cast<zel_in_memory*>(out->stream);
  zel_close_all_done(out);
  free(bim->buffer);
  free(bim);
  zel_close(templ);
}

}  // namespace
}  // namespace ixo::test
