// The COFF linker driven through the library as the linker drives it: wrapped objects
// entered into the link table, input sections placed by indirect link orders into an
// "efi-app-ia32" image, and the result checked against llvm-readobj and its own bytes:
// relocated fields of every i386 kind, weak externals, ".drectve" directives, the
// checksum, relocatable output with its overflow record, and failures that stop the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_copy.h"
#include "tests/zel_coff/coff_test_util.h"
#include "tests/zel_link/link_harness.h"
#include "zel/coff/coff_link.h"

using namespace coff_test;

namespace {

constexpr zel_vma image_base = 0x400000;
constexpr uint32_t loaded = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;

struct Link : link_test::Harness {
  zel_section* text = nullptr;
  zel_section* data = nullptr;

  explicit Link(std::vector<std::string> objects, bool relocatable = false)
      : Harness("efi-app-ia32", "out.efi", relocatable, _zel_coff_link_hash_table_free) {
    if (!relocatable) {
      out->flags |= EXEC_P | D_PAGED;
      pe_opt_header* a = &pe_data(out)->pe_opthdr;
      a->ImageBase = image_base;
      a->SectionAlignment = 0x1000;
      a->FileAlignment = 0x200;
      a->MajorSubsystemVersion = 4;
    }
    for (const std::string& o : objects) add(o);
    uint32_t code = loaded | SEC_CODE | SEC_READONLY;
    text = zel_make_section_with_flags(out, ".text", code);
    data = zel_make_section_with_flags(out, ".data", loaded | SEC_DATA);
    text->vma = text->lma = relocatable ? 0 : image_base + 0x1000;
    data->vma = data->lma = relocatable ? 0 : image_base + 0x2000;
  }
  bool add(const std::string& name) {
    return add_path(name[0] == '/' ? name : fixture(name)) != nullptr && added();
  }
  // a's .text at 0 and b's at 16; a's .data at 0 and b's at 16.
  void place_both() {
    place(inputs[0], ".text", text, 0);
    place(inputs[1], ".text", text, 16);
    place(inputs[0], ".data", data, 0);
    place(inputs[1], ".data", data, 16);
  }
};

std::string bytes_of(const std::string& path, const char* section) {
  zel* file = open_object(path);
  if (file == nullptr) return "";
  zel_section* s = zel_get_section_by_name(file, section);
  std::string b;
  if (s != nullptr) {
    b.resize(s->size);
    if (!zel_get_section_contents(file, s, b.data(), 0, s->size)) b.clear();
  }
  zel_close(file);
  return b;
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}

const PeerSymbol* find(const PeerFile& f, const std::string& name) {
  for (const PeerSymbol& s : f.symbols)
    if (s.name == name) return &s;
  return nullptr;
}

// vinder linking INPUTS into "out.efi" under the directory's script "x.ld".
ixo::test::RunResult run_vinder(const ixo::test::ScratchDir& dir, std::vector<std::string> inputs) {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("vinder");
  spec.args = {"--oformat", "efi-app-ia32", "-T", "x.ld", "-e", "_efi_main"};
  spec.args.insert(spec.args.end(), inputs.begin(), inputs.end());
  spec.args.insert(spec.args.end(), {"-o", "out.efi"});
  spec.cwd = dir.path();
  return ixo::test::run(spec);
}

TEST(CoffLink, ImageHoldsRelocatedFieldsOfEveryKind) {
  Link link({"coff_link_a.obj", "coff_link_b.obj"});
  link.place_both();
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  zel_set_start_address(link.out, image_base + 0x1000);
  EXPECT_EQ(link_test::events(), std::vector<std::string>{});
  ASSERT_TRUE(link.finish(true));

  PeerFile peer;
  ASSERT_TRUE(read_with_peer(link.path, &peer));
  EXPECT_EQ(peer.image_base, image_base);
  const PeerSymbol* helper = find(peer, "_helper");
  const PeerSymbol* second = find(peer, "_second");
  const PeerSymbol* counter = find(peer, "_counter");
  ASSERT_TRUE(helper && second && counter);
  // PE symbol values are section-relative.
  EXPECT_EQ(helper->value, 16u);
  EXPECT_EQ(counter->value, 0u);
  EXPECT_EQ(second->value, 16u + 12u);
  uint32_t helper_va = image_base + 0x1000 + helper->value;
  uint32_t counter_va = image_base + 0x2000 + counter->value;

  std::string text = bytes_of(link.path, ".text");
  ASSERT_GE(text.size(), 16u);
  EXPECT_EQ(text.substr(1, 4), le32(counter_va));                       // dir32
  EXPECT_EQ(text.substr(6, 4), le32(helper_va - (image_base + 0x100a)));  // DISP32
  // The unresolved weak external resolves to its default, absolute 0.
  EXPECT_EQ(text.substr(11, 4), le32(0u - (image_base + 0x100f)));
  std::string data = bytes_of(link.path, ".data");
  ASSERT_GE(data.size(), 16u);
  EXPECT_EQ(data.substr(0, 4), le32(5));
  EXPECT_EQ(data.substr(4, 4), le32(image_base + 0x1000));  // dir32 with the image base
  EXPECT_EQ(data.substr(8, 4), le32(helper_va - image_base));  // rva32
  EXPECT_EQ(data.substr(12, 4), le32(second->value));         // secrel32

  // The weak external is written as an ordinary external in an executable.
  const PeerSymbol* maybe = find(peer, "_maybe");
  ASSERT_NE(maybe, nullptr);
  EXPECT_EQ(maybe->storage_class, 2u);
  // A name of more than 8 characters went to the string table and reads back whole.
  EXPECT_NE(find(peer, "_a_rather_long_name"), nullptr);
  // Each input's local section symbols are there, with output section numbers; those of
  // sections the link did not place are not.
  std::vector<std::string> locals;
  for (const PeerSymbol& s : peer.symbols)
    if (s.storage_class == 3 && s.name[0] == '.')
      locals.push_back(s.name + " " + std::to_string(s.section));
  EXPECT_EQ(locals, (std::vector<std::string>{".text 1", ".data 2", ".text 1", ".data 2"}));
}

// Sections that vinder places in an output section it then drops as empty (the inputs'
// empty .bss) leave no symbols behind: the image is the library link's, which never
// placed them.
TEST(CoffLink, SymbolsOfADroppedOutputSectionAreLeftOut) {
  Link link({"coff_link_a.obj", "coff_link_b.obj"});
  pe_opt_header* a = &pe_data(link.out)->pe_opthdr;
  a->ImageBase = a->SectionAlignment = a->FileAlignment = 0;
  a->MajorSubsystemVersion = 0;
  link.out->flags &= ~D_PAGED;
  link.place_both();
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  zel_set_start_address(link.out, image_base + 0x1000);
  ASSERT_TRUE(link.finish(true));
  std::string library = ixo::test::read_file(link.path);

  ixo::test::ScratchDir dir;
  // The inputs' empty .bss sections go to an output section that is dropped, with their
  // section symbols.
  dir.write("x.ld", "SECTIONS {\n  . = 0x401000;\n  .text : { *(.text) }\n  . = 0x402000;\n"
                    "  .data : { *(.data) }\n  .bss : { *(.bss) }\n}\n");
  ixo::test::RunResult r = run_vinder(dir, {fixture("coff_link_a.obj"), fixture("coff_link_b.obj")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string linked = dir.read("out.efi");
  // The time stamp, and the checksum over it, are the moment's.
  ASSERT_EQ(linked.size(), library.size());
  for (size_t at : {size_t{0x88}, size_t{0xd8}}) {
    linked.replace(at, 4, 4, '\0');
    library.replace(at, 4, 4, '\0');
  }
  EXPECT_TRUE(linked == library);
}

TEST(CoffLink, DirectivesAndChecksumReachTheOptionalHeader) {
  Link link({"coff_link_a.obj", "coff_link_b.obj"});
  link.place_both();
  zel_section* a_data = zel_get_section_by_name(link.inputs[0], ".data");
  ASSERT_FALSE(a_data->flags & SEC_READONLY);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  // "-attr .data" at the very end of the directives: the name ends with the section, no
  // 'W' follows, so the input's .data is read-only now; "-attr .text RX" keeps it code.
  EXPECT_TRUE(a_data->flags & SEC_READONLY);
  EXPECT_TRUE(zel_get_section_by_name(link.inputs[0], ".text")->flags & SEC_CODE);
  zel_set_start_address(link.out, image_base + 0x1000);
  ASSERT_TRUE(link.finish(true));
  ixo::test::RunResult r = ixo::test::run({"/usr/bin/llvm-readobj", {"--file-headers", link.path}});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* want : {"Subsystem: IMAGE_SUBSYSTEM_EFI_APPLICATION", "SizeOfStackReserve: 2097152",
                           "SizeOfStackCommit: 4096", "SizeOfHeapReserve: 3145728",
                           "ImageBase: 0x400000", "AddressOfEntryPoint: 0x1000"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  std::string bytes = ixo::test::read_file(link.path);
  uint32_t stored = get32(bytes, get32(bytes, 0x3c) + 24 + 64);
  EXPECT_NE(stored, 0u);
  EXPECT_EQ(stored, image_checksum(bytes));
}

TEST(CoffLink, WeakExternalKeepsItsClassInARelocatableLink) {
  Link link({"coff_link_a.obj", "coff_link_b.obj"}, true);
  link.place_both();
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  ASSERT_TRUE(link.finish(true));
  // The peer reads the plain object behind the window.
  std::string plain = link.dir.write("out.obj", unwrap(ixo::test::read_file(link.path)));
  PeerFile peer;
  ASSERT_TRUE(read_with_peer(plain, &peer));
  const PeerSymbol* maybe = find(peer, "_maybe");
  ASSERT_NE(maybe, nullptr);
  EXPECT_EQ(maybe->storage_class, 105u);
  // Relocations stay, against the output's symbol indices.
  std::vector<std::string> text_relocs;
  for (const PeerReloc& r : peer.relocs)
    if (r.section == 1) text_relocs.push_back(r.type + " " + r.symbol);
  EXPECT_EQ(text_relocs, (std::vector<std::string>{"IMAGE_REL_I386_DIR32 _counter",
                                                    "IMAGE_REL_I386_REL32 _helper",
                                                    "IMAGE_REL_I386_REL32 _maybe"}));
}

TEST(CoffLink, UndefinedSymbolStopsTheLink) {
  Link link({"coff_link_a.obj"});
  link.place(link.inputs[0], ".text", link.text, 0);
  link.place(link.inputs[0], ".data", link.data, 0);
  EXPECT_FALSE(zel_final_link(link.out, &link.info));
  EXPECT_EQ(link_test::events(), std::vector<std::string>{"undefined _helper"});
}

TEST(CoffLink, ImportLibraryMemberIsPulledInAndLinked) {
  // The DLL's import library defines _lib_add; an undefined reference pulls its member.
  Link link({"coff_use_lib.obj", "coff_lib.lib"});
  ASSERT_GE(link_test::events().size(), 1u);
  EXPECT_EQ(link_test::events()[0], "member for __imp__lib_add");
}

TEST(CoffLink, MalformedInputsFailWithTheirMessages) {
  struct Case {
    const char* what;
    Section section;
    std::string message;
  };
  Section bad_index = text_section();
  bad_index.relocs = {{0, 99, 6}};
  Section no_contents;
  no_contents.name = ".bss";
  no_contents.characteristics = 0xc0000080;
  no_contents.relocs = {{0, 0, 6}};
  const Case cases[] = {
      {"symbol index past the table", bad_index, "FILE: illegal symbol index 99 in relocs"},
      {"relocations without contents", no_contents,
       "FILE: relocs in section `.bss', but it has no contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Object obj;
    obj.sections = {c.section};
    obj.symbols = {sym("_start", 1, C_EXT)};
    ixo::test::ScratchDir dir;
    std::string path = dir.write("bad.obj", obj.build());
    Link link({});
    ASSERT_TRUE(link.add(path));
    link.place(link.inputs[0], c.section.name.c_str(),
               c.section.name == ".bss" ? link.data : link.text, 0);
    Messages messages;
    EXPECT_FALSE(zel_final_link(link.out, &link.info));
    EXPECT_TRUE(messages.saw(c.message)) << messages.joined();
  }
}

// A structure tag "_s" with members a and b, then a function FN. The tag's entry ends at
// index 6, after ".eos".
Object tagged_object(const std::string& fn, const std::string& second_member) {
  std::string tag_aux(18, '\0');
  put16(tag_aux, 6, 8);   // size
  put32(tag_aux, 12, 6);  // end index
  std::string eos_aux(18, '\0');
  put16(eos_aux, 6, 8);
  Object obj;
  obj.sections = {text_section()};
  Symbol tag = sym("_s", N_DEBUG, C_STRTAG, 0, 8);
  tag.aux = {tag_aux};
  Symbol eos = sym(".eos", N_ABS, C_EOS, 8);
  eos.aux = {eos_aux};
  obj.symbols = {tag, sym("a", N_ABS, C_MOS, 0, 4), sym(second_member, N_ABS, C_MOS, 4, 4), eos,
                 sym(fn, 1, C_EXT, 0, 0x20)};
  return obj;
}

TEST(CoffLink, IdenticalTagsOfLaterInputsAreNotWrittenAgain) {
  struct Case {
    const char* what;
    std::string second_member_of_b;
    size_t tags;  // how many "_s" the output holds
  };
  const Case cases[] = {{"same members", "b", 1}, {"another member", "c", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ixo::test::ScratchDir dir;
    Link link({});
    ASSERT_TRUE(link.add(dir.write("a.obj", tagged_object("_fa", "b").build())));
    ASSERT_TRUE(link.add(dir.write("b.obj", tagged_object("_fb", c.second_member_of_b).build())));
    link.place(link.inputs[0], ".text", link.text, 0);
    link.place(link.inputs[1], ".text", link.text, 16);
    ASSERT_TRUE(zel_final_link(link.out, &link.info));
    zel_set_start_address(link.out, image_base + 0x1000);
    ASSERT_TRUE(link.finish(true));
    PeerFile peer;
    ASSERT_TRUE(read_with_peer(link.path, &peer));
    size_t tags = 0, eos = 0;
    for (const PeerSymbol& sym : peer.symbols) {
      tags += sym.name == "_s";
      eos += sym.name == ".eos";
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(eos, c.tags);
    EXPECT_NE(find(peer, "_fb"), nullptr);
  }
}

TEST(CoffLink, OverflowIsReportedAndARefusalStopsTheLink) {
  // An 8-bit pc-relative field cannot reach an absolute symbol a megabyte away.
  Object obj;
  Section text = text_section();
  text.relocs = {{1, 1, 18}};
  obj.sections = {text};
  obj.symbols = {sym("_start", 1, C_EXT), sym("_far", N_ABS, C_EXT, 0x100000)};
  ixo::test::ScratchDir dir;
  std::string path = dir.write("far.obj", obj.build());
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    Link link({});
    if (refuse)
      link.callbacks.reloc_overflow = [](zel_link_info*, zel_link_hash_entry*, const char*,
                                         const char*, zel_vma, zel*, zel_section*, zel_vma) {
        link_test::events().push_back("refused");
        return false;
      };
    ASSERT_TRUE(link.add(path));
    link.place(link.inputs[0], ".text", link.text, 0);
    EXPECT_EQ(zel_final_link(link.out, &link.info), !refuse);
    EXPECT_EQ(link_test::events(),
              std::vector<std::string>{refuse ? "refused" : "overflow  DISP8"});
  }
}

TEST(CoffLink, RelocationOrdersCOFFCannotRepresentFailTheLink) {
  struct Case {
    const char* what;
    bool relocatable;
    zel_link_order_type type;
  };
  const Case cases[] = {{"against a section", true, zel_section_reloc_link_order},
                        {"in an image", false, zel_symbol_reloc_link_order}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link({"coff_link_a.obj", "coff_link_b.obj"}, c.relocatable);
    link.place_both();
    zel_link_order* o = zel_new_link_order(link.out, link.data);
    auto* r = static_cast<zel_link_order_reloc*>(zel_zalloc(link.out, sizeof(zel_link_order_reloc)));
    o->type = c.type;
    o->offset = 32;
    o->size = 4;
    o->u.reloc.p = r;
    r->code = ZEL_RELOC_32;
    if (c.type == zel_section_reloc_link_order)
      r->u.section = link.text;
    else
      r->u.name = "_helper";
    Messages messages;
    EXPECT_FALSE(zel_final_link(link.out, &link.info));
    EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
    EXPECT_TRUE(messages.saw("FILE: cannot represent a relocation against section `.data' in COFF output"))
        << messages.joined();
  }
}

TEST(CoffLink, PooledConstantsInComdatSectionsAreEnteredOnce) {
  // Both inputs define the same "??_C@" string in a COMDAT section of that name.
  Link link({"coff_pool_a.obj", "coff_pool_b.obj"});
  EXPECT_EQ(link_test::events(), std::vector<std::string>{});
  zel_link_hash_entry* h = nullptr;
  for (zel_section* s = link.inputs[0]->sections; s; s = s->next)
    if (coff_comdat_info* c = zel_coff_get_comdat_section(link.inputs[0], s))
      h = zel_link_hash_lookup(link.info.hash, c->name, false, false, false);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->type, zel_link_entry_defined);
  EXPECT_EQ(h->u.def.section->owner, link.inputs[0]);

  // Linked, both functions return the one string's address: the second input's reference
  // resolves to the first definition, not to its own discarded section.
  ixo::test::ScratchDir dir;
  dir.write("x.ld", "SECTIONS {\n  . = 0x401000;\n  .text : { *(.text) }\n  . = ALIGN(0x1000);\n"
                    "  .rdata : { *(.rdata) }\n}\n");
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("vinder");
  spec.args = {"--oformat", "efi-app-ia32", "-T", "x.ld", "-e", "_first", fixture("coff_pool_a.obj"),
               fixture("coff_pool_b.obj"), "-o", "out.efi"};
  spec.cwd = dir.path();
  ixo::test::RunResult r = ixo::test::run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string text = bytes_of(dir.file("out.efi"), ".text");
  ASSERT_GE(text.size(), 22u);
  const std::string returns_string = "\xb8" + le32(0x402000) + "\xc3";  // movl $"hello", %eax; ret
  EXPECT_EQ(text.substr(0, 6), returns_string);   // first
  EXPECT_EQ(text.substr(16, 6), returns_string);  // second
  EXPECT_EQ(bytes_of(dir.file("out.efi"), ".rdata"), std::string("hello\0", 6));
}

TEST(CoffLink, StripSettingsDecideWhatIsWritten) {
  struct Case {
    const char* what;
    bool relocatable;
    zel_strip_kind strip;
    zel_discard_kind discard;
    std::vector<std::string> names;  // the output's symbol names, in order
  };
  const Case cases[] = {
      // A relocatable link stripping everything keeps exactly what relocations name.
      // (and the default a kept weak external names).
      {"relocatable, strip all", true, zel_strip_all, zel_discard_none,
       {"_counter", "_helper", "_maybe", "_efi_main", "_second", ".weak._maybe.default._efi_main"}},
      // An image stripping everything has no symbols at all.
      {"image, strip all", false, zel_strip_all, zel_discard_none, {}},
      // Discarding locals drops the section symbols; the globals stay.
      {"image, discard all", false, zel_strip_none, zel_discard_all,
       {"_efi_main", "_counter", "_helper", "_maybe", "_second", "_a_rather_long_name",
        ".weak._maybe.default._efi_main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link({"coff_link_a.obj", "coff_link_b.obj"}, c.relocatable);
    link.info.strip = c.strip;
    link.info.discard = c.discard;
    link.place_both();
    ASSERT_TRUE(zel_final_link(link.out, &link.info));
    if (!c.relocatable) zel_set_start_address(link.out, image_base + 0x1000);
    ASSERT_TRUE(link.finish(true));
    std::string file = link.path;
    if (c.relocatable) file = link.dir.write("out.obj", unwrap(ixo::test::read_file(link.path)));
    PeerFile peer;
    ASSERT_TRUE(read_with_peer(file, &peer));
    std::vector<std::string> names;
    for (const PeerSymbol& sym : peer.symbols) names.push_back(sym.name);
    std::vector<std::string> want = c.names;
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
  }
}

TEST(CoffLink, RelocatableOutputWithManyRelocationsGetsTheOverflowRecord) {
  constexpr uint32_t count = 70000;
  Object obj;
  Section data = text_section(".data", 0xc0000040);
  data.data = std::string(count * 4, '\0');
  for (uint32_t i = 0; i < count; ++i) data.relocs.push_back({i * 4, 0, 6});
  data.overflow = true;
  obj.sections = {data};
  obj.symbols = {sym("_target", 1, C_EXT)};
  ixo::test::ScratchDir dir;
  std::string in = dir.write("many.obj", obj.build());
  Link link({}, true);
  ASSERT_TRUE(link.add(in));
  link.place(link.inputs[0], ".data", link.data, 0);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  ASSERT_TRUE(link.finish(true));

  ZelPtr back(open_object(link.path));
  ASSERT_NE(back, nullptr);
  zel_section* s = zel_get_section_by_name(back.get(), ".data");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->relocation_count, count);
  // The first record counts the records, itself included.
  std::string bytes = ixo::test::read_file(link.path);
  EXPECT_EQ(get32(bytes, static_cast<size_t>(s->relocations_position) - 10), count + 1);
  std::vector<zel_reloc_entry*> relocs;
  ASSERT_EQ(read_relocs(back.get(), s, &relocs), static_cast<long>(count));
  EXPECT_STREQ((*relocs[count - 1]->symbol_slot)->name, "_target");
  EXPECT_EQ(relocs[count - 1]->address, (count - 1) * 4);
}

TEST(CoffLink, ImportAndTlsDirectoriesComeFromTheirSymbols) {
  // The names of the import tables and the thread-local directory; every directory holds
  // an address relative to the image base.
  Object obj;
  Section d = text_section(".data", 0xc0000040);
  d.data = std::string(128, '\0');
  obj.sections = {d};
  obj.symbols = {sym(".idata$2", 1, C_EXT, 0x00), sym(".idata$4", 1, C_EXT, 0x14),
                 sym(".idata$5", 1, C_EXT, 0x20), sym(".idata$6", 1, C_EXT, 0x28),
                 sym("__tls_used", 1, C_EXT, 0x30)};
  ixo::test::ScratchDir dir;
  Link link({});
  ASSERT_TRUE(link.add(dir.write("dirs.obj", obj.build())));
  link.place(link.inputs[0], ".data", link.data, 0);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  zel_set_start_address(link.out, image_base + 0x2000);
  ASSERT_TRUE(link.finish(true));
  ixo::test::RunResult r = ixo::test::run({"/usr/bin/llvm-readobj", {"--file-headers", link.path}});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* want : {"ImportTableRVA: 0x2000", "ImportTableSize: 0x14",
                           "IATRVA: 0x2020", "IATSize: 0x8",
                           "TLSTableRVA: 0x2030", "TLSTableSize: 0x18"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

}  // namespace
