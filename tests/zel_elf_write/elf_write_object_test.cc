// Relocatable objects written through the generic interface: the peers accept them, lld
// links them into a program that runs, and the library reads back what was written.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "tests/zel_elf/readobj.h"
#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_write.h"

namespace ixo::test {
namespace {

// Hand-assembled i386 code and data are written into a relocatable object, which is then checked
// by eu-elflint, a peer reader, a real link and run, and the library itself. write_object does the
// building for both tests: it creates sections and symbols, ties up the group, relocations and
// attributes, and sets contents only after that. The symbol positions in its table are used again
// by the group and the relocations, so they must stay in step. The second test reuses it under a
// file-size limit to see how a failing write ends.
const uint8_t kMadeValue[] = {0xa1, 0, 0, 0, 0,              // mov counter, %eax
                              0x50,                          // push %eax
                              0xe8, 0xfc, 0xff, 0xff, 0xff,  // call ext_add
                              0x83, 0xc4, 0x04,              // add $4, %esp
                              0xc3};                         // ret
const uint8_t kGrpFn[] = {0xb8, 7, 0, 0, 0, 0xc3};          // mov $7, %eax; ret
const uint8_t kCounter[] = {42, 0, 0, 0};

zel_symbol* new_symbol(zel* file, const char* name, zel_section* sec, zel_vma value, uint32_t flags) {
  zel_symbol* s = zel_make_empty_symbol(file);
  s->name = name;
  s->section = sec;
  s->value = value;
  s->flags = flags;
  return s;
}

zel_section* new_section(zel* file, const char* name, uint32_t flags, zel_size_type size, unsigned align) {
  zel_section* s = zel_make_section_with_flags(file, name, flags);
  EXPECT_NE(s, nullptr) << name;
  EXPECT_TRUE(zel_set_section_size(file, s, size));
  // The alignment is a power of two: 4 for .text means 16 bytes, 0 means no alignment.
  s->alignment_power = align;
  return s;
}

// Writes the object that fix_use_made.c calls into, with `extra` one-byte sections more.
// The symbol array must outlive the close.
bool write_object(const std::string& path, unsigned extra, std::vector<zel_symbol*>* syms) {
  zel* file = zel_openw(path.c_str(), "elf32-i386");
  if (!file || !zel_set_format(file, zel_object)) return false;
  zel_set_arch_mach(file, zel_arch_i386, 0);
  constexpr uint32_t code = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY | SEC_CODE;
  constexpr uint32_t data = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA;
  zel_section* text = new_section(file, ".text", code | SEC_RELOC, sizeof kMadeValue, 4);
  zel_section* dat = new_section(file, ".data", data, sizeof kCounter, 2);
  // Without SEC_HAS_CONTENTS the section takes no file space and reads back as SHT_NOBITS; its 16
  // bytes are the four ints of zero_area.
  zel_section* bss = new_section(file, ".bss", SEC_ALLOC, 16, 2);
  // 8 bytes hold the group's flag word and one 4-byte section index, for the single member
  // .text.grp_fn.
  zel_section* grp = new_section(file, ".group", SEC_GROUP | SEC_LINK_ONCE | SEC_READONLY | SEC_HAS_CONTENTS, 8, 2);
  zel_section* gtext = new_section(file, ".text.grp_fn", code, sizeof kGrpFn, 0);
  std::vector<std::string>* names = new std::vector<std::string>;
  // Section names are passed as pointers into these strings. Names as short as ".s0" usually sit
  // inside the string object, so a reallocation would move them; reserving up front prevents that,
  // and the vector is deleted only after the close.
  names->reserve(extra);
  for (unsigned i = 0; i < extra; ++i) {
    names->push_back(".s" + std::to_string(i));
    new_section(file, names->back().c_str(), SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY, 1, 0);
  }
  syms->clear();
  // The order fixes the indices used below: counter is table[1], ext_add table[4] and grp_fn
  // table[5].
  syms->push_back(new_symbol(file, "fix_made.s", &zel_abs_section, 0, SYM_FILE | SYM_LOCAL));
  syms->push_back(new_symbol(file, "counter", dat, 0, SYM_LOCAL | SYM_OBJECT));
  syms->push_back(new_symbol(file, "made_value", text, 0, SYM_GLOBAL | SYM_FUNCTION));
  syms->push_back(new_symbol(file, "zero_area", bss, 0, SYM_GLOBAL | SYM_OBJECT));
  syms->push_back(new_symbol(file, "ext_add", &zel_und_section, 0, 0));
  syms->push_back(new_symbol(file, "grp_fn", gtext, 0, SYM_GLOBAL | SYM_FUNCTION));
  syms->push_back(nullptr);
  // Taken after the last push_back, since growing the vector would invalidate it and the
  // relocation slots that point into it. The count of 6 leaves out the closing null.
  zel_symbol** table = syms->data();
  if (!zel_set_symtab(file, table, 6)) return false;

  // The COMDAT group of .text.grp_fn, keyed by grp_fn.
  elf_section_data_of(grp)->group.id = table[5];
  // The group points at its first member and the members form a ring, so a lone member points at
  // itself. A second member would have to be linked into that ring.
  elf_section_data_of(grp)->next_in_group = gtext;
  elf_section_data_of(gtext)->next_in_group = gtext;
  elf_section_data_of(gtext)->group_section = grp;
  grp->contents = static_cast<uint8_t*>(zel_zalloc(file, 8));

  auto** relocs = static_cast<zel_reloc_entry**>(zel_alloc(file, 2 * sizeof(zel_reloc_entry*)));
  auto* r = static_cast<zel_reloc_entry*>(zel_zalloc(file, 2 * sizeof(zel_reloc_entry)));
  // Offset 1 is the address operand right after the 0xa1 opcode of the mov.
  r[0] = {&table[1], 1, 0, zel_reloc_type_lookup(file, ZEL_RELOC_32)};
  // The call opcode is at offset 6, so its displacement starts at 7. REL entries carry no addend,
  // so it sits in the code: 0xfffffffc is -4, because the CPU counts from the end of the 4-byte
  // field.
  r[1] = {&table[4], 7, 0, zel_reloc_type_lookup(file, ZEL_RELOC_32_PCREL)};
  relocs[0] = &r[0];
  relocs[1] = &r[1];
  zel_set_reloc(file, text, relocs, 2);

  // Object attributes of the "rez" vendor.
  zel_elf_add_obj_attr_int(file, OBJ_ATTR_REZ, 4, 1);
  zel_elf_add_obj_attr_string(file, OBJ_ATTR_REZ, 5, "made");
  // The size is asked for only once both attributes are added, as it sets the section size and the
  // buffer below.
  unsigned attr_size = zel_elf_obj_attr_size(file);
  zel_section* attrs = new_section(file, ".rez.attributes", SEC_HAS_CONTENTS | SEC_READONLY, attr_size, 0);
  elf_section_data_of(attrs)->this_header.sh_type = SHT_REZ_ATTRIBUTES;
  std::vector<unsigned char> attr_bytes(attr_size);
  zel_elf_set_obj_attr_contents(file, attr_bytes.data(), attr_size);

  bool ok = zel_set_section_contents(file, attrs, attr_bytes.data(), 0, attr_size) &&
            zel_set_section_contents(file, text, kMadeValue, 0, sizeof kMadeValue) &&
            zel_set_section_contents(file, dat, kCounter, 0, sizeof kCounter) &&
            zel_set_section_contents(file, gtext, kGrpFn, 0, sizeof kGrpFn);
  for (zel_section* s = file->sections; ok && s; s = s->next) {
    if (std::strncmp(s->name, ".s", 2) == 0) {
      // Keeps the low 8 bits of the index, so index 256 gives byte 0.
      uint8_t b = static_cast<uint8_t>(s->index);
      ok = zel_set_section_contents(file, s, &b, 0, 1);
    }
  }
  // zel_close stands on the left so that it runs even when an earlier step failed.
  ok = zel_close(file) && ok;
  delete names;
  return ok;
}

std::string contents(zel* file, zel_section* sec) {
  std::string out(sec->size, '\0');
  // A failed read yields a marker text, which shows up as a mismatch in the caller's comparison.
  if (!zel_get_section_contents(file, sec, out.data(), 0, sec->size)) return "<error>";
  return out;
}

RunResult run_tool(const std::string& tool, const std::vector<std::string>& args) {
  RunSpec spec;
  spec.program = tool;
  spec.args = args;
  return run(spec);
}


TEST(ElfWriteObject, PeersAcceptItLldLinksItAndItReadsBack) {
  // Section indices from 0xff00 (65280) up are reserved in ELF, so 65300 extra sections force the
  // extended numbering while 0 covers the ordinary form.
  for (unsigned extra : {0u, 65300u}) {
    SCOPED_TRACE("extra sections: " + std::to_string(extra));
    ScratchDir dir;
    std::string obj = dir.file("made.o");
    std::vector<zel_symbol*> syms;
    ASSERT_TRUE(write_object(obj, extra, &syms));

    // eu-elflint knows only its own attribute vendors: the system's "rez" vendor is the one
    // complaint allowed.
    RunResult lint = run_tool("/usr/bin/eu-elflint", {obj});
    std::string complaints;
    // Goes through the output line by line; a last line without a newline ends at the text's size,
    // and pos then moves past it and stops the loop.
    for (size_t pos = 0; pos < lint.out.size();) {
      size_t end = lint.out.find('\n', pos);
      if (end == std::string::npos) end = lint.out.size();
      std::string line = lint.out.substr(pos, end - pos);
      if (!line.empty() && line.find("'.rez.attributes': offset 22: vendor 'rez' unknown") == std::string::npos)
        complaints += line + "\n";
      pos = end + 1;
    }
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(lint.err, "");

    PeerFile peer;
    ASSERT_TRUE(read_with_peer(obj, &peer));
    const PeerSection* text = peer_section(peer, ".text");
    const PeerSection* rel = peer_section(peer, ".rel.text");
    const PeerSection* group = peer_section(peer, ".group");
    ASSERT_TRUE(text && rel && group && peer_section(peer, ".symtab") && peer_section(peer, ".strtab"));
    EXPECT_EQ(rel->type, "SHT_REL");
    EXPECT_EQ(rel->info, text->index);
    EXPECT_EQ(group->type, "SHT_GROUP");
    EXPECT_EQ(peer_section(peer, ".bss")->type, "SHT_NOBITS");
    // The 11 are the null header, .text, .data, .bss, .group, .text.grp_fn, .rez.attributes,
    // .rel.text, .symtab, .strtab and .shstrtab. The large case adds .symtab_shndx, giving 65312.
    EXPECT_EQ(peer.sections.size(), 11u + extra + (extra ? 1 : 0));
    ASSERT_EQ(peer.relocs.size(), 2u);
    EXPECT_EQ(peer.relocs[0].type, "R_386_32");
    EXPECT_EQ(peer.relocs[0].symbol, "counter");
    EXPECT_EQ(peer.relocs[1].offset, 7u);
    EXPECT_EQ(peer.relocs[1].type, "R_386_PC32");
    EXPECT_EQ(peer.relocs[1].symbol, "ext_add");
    std::map<std::string, PeerSymbol> by_name;
    for (const PeerSymbol& s : peer.symbols) by_name[s.name] = s;
    EXPECT_EQ(by_name["counter"].binding, "Local");
    EXPECT_EQ(by_name["made_value"].binding, "Global");
    EXPECT_EQ(by_name["made_value"].type, "Function");
    EXPECT_EQ(by_name["made_value"].section, ".text");
    EXPECT_EQ(by_name["ext_add"].section, "Undefined");
    EXPECT_EQ(by_name["grp_fn"].section, ".text.grp_fn");
    EXPECT_EQ(by_name["zero_area"].section, ".bss");

    std::string exe = dir.file("prog");
    // The code holds an absolute address (R_386_32) in .text, which needs an executable with a
    // fixed load address, hence -no-pie.
    RunResult link = run_tool("/usr/bin/clang", {"-m32", "-fuse-ld=lld", "-no-pie", "-o", exe,
                                                 fixture_path("elf_use_made_obj"), obj});
    ASSERT_EQ(link.status, 0) << link.err;
    // The program exits with 0 only if made_value returns 42 + 1000 = 1042, grp_fn returns 7 and
    // zero_area is all zero.
    EXPECT_EQ(run_tool(exe, {}).status, 0);

    // Back through the library: the same sections, symbols and relocations.
    zel* in = open_elf(obj);
    ASSERT_NE(in, nullptr);
    zel_section* rtext = zel_get_section_by_name(in, ".text");
    ASSERT_NE(rtext, nullptr);
    EXPECT_EQ(contents(in, rtext), std::string(reinterpret_cast<const char*>(kMadeValue), sizeof kMadeValue));
    EXPECT_TRUE(rtext->flags & SEC_CODE);
    // A group read back is named after its key symbol.
    zel_section* rgroup = zel_get_section_by_name(in, "grp_fn");
    ASSERT_NE(rgroup, nullptr);
    EXPECT_EQ(rgroup->flags & (SEC_GROUP | SEC_LINK_ONCE), SEC_GROUP | SEC_LINK_ONCE);
    EXPECT_EQ(elf_section_data_of(rgroup)->next_in_group, zel_get_section_by_name(in, ".text.grp_fn"));
    if (extra) {
      zel_section* last = zel_get_section_by_name(in, (".s" + std::to_string(extra - 1)).c_str());
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->size, 1u);
    }
    EXPECT_EQ(zel_elf_get_obj_attr_int(in, OBJ_ATTR_REZ, 4), 1);
    EXPECT_STREQ(elf_tdata(in)->known_obj_attributes[OBJ_ATTR_REZ][5].s, "made");
    std::vector<zel_symbol*> rsyms = read_symbols(in, false);
    std::map<std::string, zel_symbol*> rby;
    for (zel_symbol* s : rsyms)
      if (s) rby[s->name] = s;
    ASSERT_TRUE(rby.count("made_value") && rby.count("counter") && rby.count("ext_add"));
    EXPECT_TRUE(rby["made_value"]->flags & SYM_GLOBAL);
    EXPECT_TRUE(rby["counter"]->flags & SYM_LOCAL);
    EXPECT_TRUE(zel_is_und_section(rby["ext_add"]->section));
    // The bound is in bytes, so it is divided by the pointer size to get slots, with one to spare.
    std::vector<zel_reloc_entry*> rr(static_cast<size_t>(zel_get_reloc_upper_bound(in, rtext)) / sizeof(void*) + 1);
    ASSERT_EQ(zel_canonicalize_reloc(in, rtext, rr.data(), rsyms.data()), 2);
    EXPECT_EQ(rr[0]->address, 1u);
    // The symbol is reached through a slot in the table handed to zel_canonicalize_reloc, so rsyms
    // has to stay alive and unchanged here.
    EXPECT_STREQ((*rr[0]->symbol_slot)->name, "counter");
    EXPECT_STREQ(rr[1]->howto->name, "R_386_PC32");
    EXPECT_STREQ((*rr[1]->symbol_slot)->name, "ext_add");
    zel_close(in);
  }
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

// A write that runs into the file-size limit reports failure and leaves no output. The
// limit is set in a child, which reports what it saw through its exit status.
TEST(ElfWriteObject, AFailedWriteLeavesNoFile) {
  ScratchDir dir;
  std::string obj = dir.file("cut.o");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ kills the process; ignored, it lets the write return an error that the
    // library can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::vector<zel_symbol*> syms;
    // 3000 extra sections need 40-byte headers, about 120000 bytes in all, far beyond the 8192
    // allowed.
    bool ok = write_object(obj, 3000, &syms);
    int status = ok ? 1 : access(obj.c_str(), F_OK) == 0 ? 2 : zel_get_error() != zel_error_system_call ? 3 : 0;
    // _exit skips destructors and exit handlers, so the child does not run the cleanup of `dir` or
    // of the test framework that belongs to the parent.
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status to decode, so that case is caught first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: output left behind, 3: wrong error";
  EXPECT_NE(access(obj.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace ixo::test
