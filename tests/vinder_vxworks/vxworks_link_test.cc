// Links for VxWorks: the linker's own code, run in a child process with the
// "elf32-i386-vxworks" vector handed to it, on clang objects: a shared library, a
// program that calls it through three PLT entries (and keeps its relocations), the
// loader's table-base symbols, and the thread-local sections. The outputs are read back with llvm-readobj.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_elf/readobj.h"
#include "vinder/driver.h"
#include "vinder/link_pass.h"
#include "zel/elf/elf_backend.h"
#include "zel/elf/vectors.h"

using namespace ixo::test;

namespace {

// Runs the linker with ARGS writing through the VxWorks vector.
RunResult link_vxworks(const ScratchDir& dir, std::vector<std::string> args) {
  std::string out = dir.file("link.out"), err = dir.file("link.err");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    link_output_vector = &zel_elf32_i386_vxworks_vec;
    args.insert(args.begin(), program_path("vinder"));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = vinder_main(static_cast<int>(args.size()), argv.data());
    std::fflush(nullptr);
    _exit(status);
  }
  RunResult r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

uint32_t get32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return v;
}

// The tags of ".dynamic" with their values, as llvm-readobj lists them.
std::map<uint32_t, uint32_t> dynamic_tags(const std::string& path) {
  std::map<uint32_t, uint32_t> tags;
  std::string cmd = "llvm-readobj --dynamic-table '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  char line[512];
  while (p && std::fgets(line, sizeof line, p.get())) {
    unsigned long tag, value;
    char name[128];
    if (std::sscanf(line, " 0x%lx %127s 0x%lx", &tag, name, &value) == 3 ||
        std::sscanf(line, " 0x%lx %127s %lu", &tag, name, &value) == 3)
      tags[static_cast<uint32_t>(tag)] = static_cast<uint32_t>(value);
  }
  return tags;
}

class VxWorksLink : public ::testing::Test {
 protected:
  ScratchDir dir;

  // The library of three functions, linked for VxWorks.
  std::string library() {
    std::string lib = dir.file("liblib.so");
    RunResult r = link_vxworks(dir, {"-shared", "-soname", "liblib.so", "-o", lib,
                                     fixture_path("vx_lib.o")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return lib;
  }

  // Links OBJECT with the library (and ARGS) into "prog", which it reads back into F.
  bool program(const std::string& object, std::vector<std::string> args, PeerFile* f) {
    std::string lib = library();
    args.insert(args.end(), {"-o", dir.file("prog"), fixture_path(object), lib});
    RunResult r = link_vxworks(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.status == 0 && read_with_peer(dir.file("prog"), f);
  }
};

TEST_F(VxWorksLink, ProgramPltAndItsUnloadedRelocations) {
  PeerFile f;
  ASSERT_TRUE(program("vx_prog.o", {}, &f));
  std::string prog = dir.file("prog");
  const PeerSection* plt = peer_section(f, ".plt");
  const PeerSection* got_plt = peer_section(f, ".got.plt");
  const PeerSection* unloaded = peer_section(f, ".rel.plt.unloaded");
  const PeerSection* symtab = peer_section(f, ".symtab");
  ASSERT_TRUE(plt && got_plt && unloaded && symtab);
  EXPECT_EQ(plt->size, 16u * 4);

  // PLT0 pushes and jumps through the GOT's second and third words; its last four bytes
  // are no-ops.
  std::string bytes = read_file(prog);
  std::string plt0 = bytes.substr(plt->offset, 16);
  EXPECT_EQ(plt0.substr(0, 2), "\xff\x35");
  EXPECT_EQ(get32(plt0, 2), got_plt->address + 4);
  EXPECT_EQ(plt0.substr(6, 2), "\xff\x25");
  EXPECT_EQ(get32(plt0, 8), got_plt->address + 8);
  EXPECT_EQ(plt0.substr(12), "\x90\x90\x90\x90");
  // Each entry jumps through its absolute ".got.plt" slot, pushes its ".rel.plt" offset and
  // jumps back to PLT0.
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::string entry = bytes.substr(plt->offset + 16 * (i + 1), 16);
    EXPECT_EQ(entry.substr(0, 2), "\xff\x25");
    EXPECT_EQ(get32(entry, 2), got_plt->address + 12 + 4 * i);
    EXPECT_EQ(entry[6], '\x68');
    EXPECT_EQ(get32(entry, 7), 8 * i);
    EXPECT_EQ(entry[11], '\xe9');
    EXPECT_EQ(get32(entry, 12), -(16 * (i + 1) + 16));
  }

  // Three entries: eight records of eight bytes that the loader reads but does not load,
  // linked to the symbol table and applying to ".plt".
  EXPECT_EQ(unloaded->type, "SHT_REL");
  EXPECT_EQ(unloaded->size, 64u);
  EXPECT_EQ(unloaded->flags, 0u);
  EXPECT_EQ(unloaded->link, symtab->index);
  EXPECT_EQ(unloaded->info, plt->index);
  std::vector<PeerReloc> records;
  for (const PeerReloc& rel : f.relocs)
    if (rel.reloc_section == unloaded->index) records.push_back(rel);
  ASSERT_EQ(records.size(), 8u);
  struct expected {
    uint32_t offset;
    const char* symbol;
  };
  const expected want[] = {
      {plt->address + 2, "_GLOBAL_OFFSET_TABLE_"},  {plt->address + 8, "_GLOBAL_OFFSET_TABLE_"},
      {plt->address + 18, "_GLOBAL_OFFSET_TABLE_"}, {got_plt->address + 12, "_PROCEDURE_LINKAGE_TABLE_"},
      {plt->address + 34, "_GLOBAL_OFFSET_TABLE_"}, {got_plt->address + 16, "_PROCEDURE_LINKAGE_TABLE_"},
      {plt->address + 50, "_GLOBAL_OFFSET_TABLE_"}, {got_plt->address + 20, "_PROCEDURE_LINKAGE_TABLE_"},
  };
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].type, "R_386_32");
    EXPECT_EQ(records[i].offset, want[i].offset);
    EXPECT_EQ(records[i].symbol, want[i].symbol);
  }

  // The GOT symbol is global, dynamic, and keeps its section; the PLT symbol marks ".plt".
  const PeerSymbol* got = peer_symbol(f.symbols, "_GLOBAL_OFFSET_TABLE_");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->binding, "Global");
  EXPECT_EQ(got->section, ".got.plt");
  EXPECT_EQ(got->value, got_plt->address);
  EXPECT_NE(peer_symbol(f.dynamic_symbols, "_GLOBAL_OFFSET_TABLE_"), nullptr);
  const PeerSymbol* plt_sym = peer_symbol(f.symbols, "_PROCEDURE_LINKAGE_TABLE_");
  ASSERT_NE(plt_sym, nullptr);
  EXPECT_EQ(plt_sym->type, "Function");
  EXPECT_EQ(plt_sym->value, plt->address);

  // The library's variable is copied into the program.
  bool copied = false;
  for (const PeerReloc& rel : f.relocs)
    copied |= rel.type == "R_386_COPY" && rel.symbol == "counter";
  EXPECT_TRUE(copied);
}

TEST_F(VxWorksLink, StrippedProgramKeepsWhatItsUnloadedRelocationsName) {
  // Under -s the symbol table stays with the two symbols the loader's PLT records name.
  PeerFile f;
  ASSERT_TRUE(program("vx_prog.o", {"-s"}, &f));
  const PeerSection* unloaded = peer_section(f, ".rel.plt.unloaded");
  const PeerSection* symtab = peer_section(f, ".symtab");
  ASSERT_TRUE(unloaded && symtab);
  EXPECT_EQ(unloaded->link, symtab->index);
  std::vector<std::string> names;
  for (const PeerSymbol& s : f.symbols)
    if (!s.name.empty() && s.type != "Section") names.push_back(s.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"_GLOBAL_OFFSET_TABLE_", "_PROCEDURE_LINKAGE_TABLE_"}));
  size_t records = 0;
  for (const PeerReloc& rel : f.relocs)
    if (rel.reloc_section == unloaded->index) {
      ++records;
      EXPECT_TRUE(rel.symbol == "_GLOBAL_OFFSET_TABLE_" || rel.symbol == "_PROCEDURE_LINKAGE_TABLE_")
          << rel.symbol;
    }
  EXPECT_EQ(records, 8u);
}

TEST_F(VxWorksLink, WritableDataPointersNeedNoLoaderRelocation) {
  // The loader relocates no field of a program: even when only writable data points at
  // them, the library's variable is copied and its function has a PLT entry that stands
  // for its address.
  PeerFile f;
  ASSERT_TRUE(program("vx_data_ref.o", {}, &f));
  const PeerSection* unloaded = peer_section(f, ".rel.plt.unloaded");
  const PeerSection* plt = peer_section(f, ".plt");
  const PeerSection* data = peer_section(f, ".data");
  ASSERT_TRUE(unloaded && plt && data);
  std::vector<std::string> records;
  for (const PeerReloc& rel : f.relocs)
    if (rel.reloc_section != unloaded->index) records.push_back(rel.type + " " + rel.symbol);
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{"R_386_COPY counter", "R_386_JUMP_SLOT first"}));
  const PeerSymbol* counter = peer_symbol(f.symbols, "counter");
  ASSERT_NE(counter, nullptr);
  std::string words = read_file(dir.file("prog")).substr(data->offset, 8);
  EXPECT_EQ(get32(words, 0), counter->value);
  EXPECT_EQ(get32(words, 4), plt->address + 16);
}

TEST_F(VxWorksLink, SharedObjectPltIsPositionIndependent) {
  // A library's PLT reaches the GOT through %ebx; PLT0 is still padded with no-ops, and
  // nothing is written for the loader to relocate the PLT.
  std::string lib = library();
  std::string so = dir.file("libcalls.so");
  RunResult r = link_vxworks(dir, {"-shared", "-o", so, fixture_path("vx_calls.o"), lib});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  PeerFile f;
  ASSERT_TRUE(read_with_peer(so, &f));
  const PeerSection* plt = peer_section(f, ".plt");
  ASSERT_NE(plt, nullptr);
  ASSERT_EQ(plt->size, 48u);
  std::string bytes = read_file(so).substr(plt->offset, plt->size);
  EXPECT_EQ(bytes, std::string("\xff\xb3\x04\0\0\0\xff\xa3\x08\0\0\0\x90\x90\x90\x90"
                               "\xff\xa3\x0c\0\0\0\x68\0\0\0\0\xe9\xe0\xff\xff\xff"
                               "\xff\xa3\x10\0\0\0\x68\x08\0\0\0\xe9\xd0\xff\xff\xff",
                               48));
  EXPECT_EQ(peer_section(f, ".rel.plt.unloaded"), nullptr);
  std::vector<std::string> slots;
  for (const PeerReloc& rel : f.relocs)
    if (rel.type == "R_386_JUMP_SLOT") slots.push_back(rel.symbol);
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<std::string>{"first", "second"}));
  const PeerSymbol* plt_sym = peer_symbol(f.symbols, "_PROCEDURE_LINKAGE_TABLE_");
  ASSERT_NE(plt_sym, nullptr);
  EXPECT_EQ(plt_sym->value, plt->address);

  // A program linked with it finds the library it needs, read for VxWorks too.
  r = link_vxworks(dir, {"-o", dir.file("prog"), fixture_path("vx_gott_def.o"), so,
                         "-rpath-link", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(VxWorksLink, EmptyPltKeptForItsSymbol) {
  // A library that calls nothing through the PLT still has ".plt", empty, and the symbol
  // that marks it; its PLT needs no unloaded relocations.
  std::string lib = library();
  PeerFile f;
  ASSERT_TRUE(read_with_peer(lib, &f));
  const PeerSection* plt = peer_section(f, ".plt");
  ASSERT_NE(plt, nullptr);
  EXPECT_EQ(plt->size, 0u);
  const PeerSymbol* plt_sym = peer_symbol(f.symbols, "_PROCEDURE_LINKAGE_TABLE_");
  ASSERT_NE(plt_sym, nullptr);
  EXPECT_EQ(plt_sym->section, ".plt");
  EXPECT_EQ(plt_sym->value, plt->address);
  EXPECT_EQ(plt_sym->type, "Function");
  EXPECT_EQ(peer_section(f, ".rel.plt"), nullptr);
  EXPECT_EQ(peer_section(f, ".rel.plt.unloaded"), nullptr);
}

TEST_F(VxWorksLink, KeptRelocationsAgainstSharedDefinitions) {
  // Under -q, a relocation against the library's variable, which the program's ".bss"
  // now holds, names that section; the calls still name the library's functions.
  PeerFile f;
  ASSERT_TRUE(program("vx_prog.o", {"-q"}, &f));
  const PeerSection* text_relocs = peer_section(f, ".rel.text");
  ASSERT_NE(text_relocs, nullptr);
  std::vector<std::string> named;
  for (const PeerReloc& rel : f.relocs)
    if (rel.reloc_section == text_relocs->index) named.push_back(rel.type + " " + rel.symbol);
  EXPECT_EQ(named, (std::vector<std::string>{"R_386_PC32 first", "R_386_PC32 second",
                                             "R_386_PC32 third", "R_386_32 .bss"}));
}

TEST_F(VxWorksLink, LoaderTableBaseSymbols) {
  // A shared object may leave the table base undefined: it links, and the symbol is
  // written as a plain global reference, not the weak one the link used.
  std::string so = dir.file("libgott.so");
  RunResult r = link_vxworks(dir, {"-shared", "-z", "defs", "-o", so, fixture_path("vx_gott_use.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  PeerFile f;
  ASSERT_TRUE(read_with_peer(so, &f));
  for (const char* name : {"__GOTT_BASE__", "__GOTT_INDEX__"}) {
    SCOPED_TRACE(name);
    const PeerSymbol* sym = peer_symbol(f.symbols, name);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->binding, "Global");
    EXPECT_EQ(sym->section, "Undefined");
  }
  // A shared object has no unloaded relocations, and no thread-local tags without the
  // sections.
  EXPECT_EQ(peer_section(f, ".rel.plt.unloaded"), nullptr);
  for (const auto& [tag, value] : dynamic_tags(so)) EXPECT_FALSE(tag >= 0x60000010 && tag <= 0x60000015) << tag;

  // A program that defines it keeps the definition global.
  std::string prog = dir.file("prog");
  r = link_vxworks(dir, {"-o", prog, fixture_path("vx_gott_def.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  PeerFile p;
  ASSERT_TRUE(read_with_peer(prog, &p));
  const PeerSymbol* base = peer_symbol(p.symbols, "__GOTT_BASE__");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->binding, "Global");
  EXPECT_EQ(base->section, ".data");

  // In a program the reference is not made weak: it is an undefined symbol.
  r = link_vxworks(dir, {"-o", dir.file("bad"), fixture_path("vx_gott_use.o"), "-e", "table_base"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("undefined reference to `__GOTT_BASE__'"), std::string::npos) << r.err;
}

TEST_F(VxWorksLink, ThreadLocalSectionTags) {
  std::string so = dir.file("libtls.so");
  RunResult r = link_vxworks(dir, {"-shared", "-o", so, fixture_path("vx_tls_sections.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  PeerFile f;
  ASSERT_TRUE(read_with_peer(so, &f));
  const PeerSection* data = peer_section(f, ".tls_data");
  const PeerSection* vars = peer_section(f, ".tls_vars");
  ASSERT_TRUE(data && vars);
  std::map<uint32_t, uint32_t> tags = dynamic_tags(so);
  EXPECT_EQ(tags[0x60000010], data->address);
  EXPECT_EQ(tags[0x60000011], 12u);
  EXPECT_EQ(tags[0x60000015], 8u);
  EXPECT_EQ(tags[0x60000012], vars->address);
  EXPECT_EQ(tags[0x60000013], 4u);
}

TEST(VxWorksRecord, RelocationsOfWhichVectorsTheBackEndScans) {
  // The i386 and FreeBSD records share their relocations; the VxWorks record and the
  // generic ones take only files of their own vector.
  struct row {
    const zel_target* input;
    const zel_target* output;
    bool compatible;
  };
  const row rows[] = {
      {&zel_elf32_i386_vec, &zel_elf32_i386_vec, true},
      {&zel_elf32_i386_vec, &zel_elf32_i386_freebsd_vec, true},
      {&zel_elf32_i386_freebsd_vec, &zel_elf32_i386_vec, true},
      {&zel_elf32_i386_vec, &zel_elf32_i386_vxworks_vec, false},
      {&zel_elf32_i386_vxworks_vec, &zel_elf32_i386_vec, false},
      {&zel_elf32_i386_vxworks_vec, &zel_elf32_i386_vxworks_vec, true},
      {&zel_elf32_i386_vec, &zel_elf32_little_vec, false},
      {&zel_elf32_little_vec, &zel_elf32_big_vec, false},
      {&zel_elf32_little_vec, &zel_elf32_little_vec, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.input->name) + " into " + r.output->name);
    const auto* bed = static_cast<const elf_backend_data*>(r.input->backend_data);
    EXPECT_EQ(bed->relocs_compatible(r.input, r.output), r.compatible);
  }
}

}  // namespace
