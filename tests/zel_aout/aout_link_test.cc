// The a.out linker driven through the library as the linker drives it: hand-made objects
// entered into the link table and placed by link orders into a QMAGIC executable or a
// relocatable object, checked byte by byte against addresses that follow from the layout
// rules: relocated text and data, each global written once, relocatable records made
// section-relative or renumbered, the archive test's common rules, the fix-up table, and
// malformed inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_aout/aout_builder.h"
#include "tests/zel_link/link_harness.h"
#include "zel/aout/aout_link.h"
#include "zel/aout/vectors.h"

using namespace aout_test;
using ixo::test::ScratchDir;

namespace {

bool constructor(zel_link_info*, bool, const char* name, zel*, zel_section*, zel_vma) {
  link_test::events().push_back(std::string("set ") + name);
  return true;
}
std::vector<std::string> errors;
void capture(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::string f = format;
  // %B is the only file directive these reports use first.
  size_t b = f.find("%B");
  if (b != std::string::npos) {
    va_arg(ap, zel*);
    f.replace(b, 2, "FILE");
  }
  std::vsnprintf(buf, sizeof buf, f.c_str(), ap);
  va_end(ap);
  errors.push_back(buf);
}


constexpr uint8_t EXT = 0x08, PCREL = 0x01, LEN32 = 0x04;
constexpr zel_vma text_vma = 0x1020;

// a.o: _main calls _helper (in b.o) and reads _counter and the common _buf.
File object_a() {
  File f;
  f.text = std::string("\xa1\x10\x00\x00\x00", 5) +      // movl _counter, %eax
           std::string("\xe8\xf6\xff\xff\xff", 5) +      // call _helper: -(6 + 4), from the section
           std::string("\xa1\x00\x00\x00\x00", 5) + "\xc3";  // movl _buf, %eax; ret
  f.data = word(5) + word(0);  // _counter; .long _helper
  f.text_relocs = {{1, N_DATA, LEN32}, {6, 2, EXT | PCREL | LEN32}, {11, 3, EXT | LEN32}};
  f.data_relocs = {{4, 2, EXT | LEN32}};
  f.symbols = {{"_main", N_TEXT | N_EXT, 0},
               {"_counter", N_DATA | N_EXT, 0x10},
               {"_helper", N_UNDF | N_EXT, 0},
               {"_buf", N_UNDF | N_EXT, 16},
               {"_lcl", N_TEXT, 15}};
  return f;
}

File object_b() {
  File f;
  f.text = std::string("\xb8\x07\x00\x00\x00\xc3\x90\x90", 8);  // _helper
  f.symbols = {{"_helper", N_TEXT | N_EXT, 0}};
  return f;
}

struct Link : link_test::Harness {
  zel_section *text = nullptr, *data = nullptr, *bss = nullptr;

  explicit Link(bool relocatable = false)
      : Harness("a.out-i386-linux", "out", relocatable, _zel_generic_link_hash_table_free) {
    errors.clear();
    callbacks.constructor = constructor;
    if (!relocatable) out->flags |= D_PAGED | EXEC_P;
    text = zel_make_section_with_flags(out, ".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE);
    data = zel_make_section_with_flags(out, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA);
    bss = zel_make_section_with_flags(out, ".bss", SEC_ALLOC);
    for (zel_section* s : {text, data, bss}) s->output_section = s;
    if (!relocatable) {
      text->vma = text->lma = text_vma;
      text->address_set_by_user = true;
    }
  }
  zel* add(const std::string& name, const std::string& bytes) {
    zel* in = add_path(dir.write(name, bytes));
    EXPECT_TRUE(added()) << name;
    return in;
  }
  // What the linker's common allocation does: the common becomes a definition in .bss.
  void allocate_common(const char* name, zel_vma offset) {
    zel_link_hash_entry* h = zel_link_hash_lookup(info.hash, name, false, false, false);
    ASSERT_TRUE(h && h->type == zel_link_entry_common);
    zel_size_type size = h->u.c.common_size;
    h->type = zel_link_entry_defined;
    h->u.def.section = bss;
    h->u.def.value = offset;
    zel_set_section_size(out, bss, offset + size);
  }
  void place_ab(zel* a, zel* b) {
    place(a, ".text", text, 0);
    place(b, ".text", text, 16);
    place(a, ".data", data, 0);
  }
};

struct OutSymbol {
  std::string name;
  uint8_t type;
  uint32_t value;
};

std::vector<OutSymbol> symbols_of(const std::string& path) {
  std::string b = ixo::test::read_file(path);
  std::vector<OutSymbol> out;
  uint32_t a_text = get32(b, 4), a_data = get32(b, 8), a_syms = get32(b, 16);
  uint32_t trs = get32(b, 24), drs = get32(b, 28);
  uint32_t magic = get32(b, 0) & 0xffff;
  size_t text_off = magic == 0314 ? 32 : 32;
  size_t text_size = magic == 0314 ? a_text - 32 : a_text;
  size_t syms = text_off + text_size + a_data + trs + drs;
  size_t strs = syms + a_syms;
  for (size_t i = 0; i < a_syms / 12; ++i) {
    size_t at = syms + 12 * i;
    uint32_t strx = get32(b, at);
    out.push_back({strx ? std::string(b.c_str() + strs + strx) : std::string(),
                   static_cast<uint8_t>(b[at + 4]), get32(b, at + 8)});
  }
  return out;
}

TEST(AoutLink, QmagicImageHoldsRelocatedTextDataAndGlobalsOnce) {
  Link link;
  zel* a = link.add("a.o", object_a().build());
  zel* b = link.add("b.o", object_b().build());
  ASSERT_TRUE(a && b);
  link.place_ab(a, b);
  link.allocate_common("_buf", 0);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  zel_vma data_vma = link.data->vma, bss_vma = link.bss->vma;
  EXPECT_EQ(link.text->vma, text_vma);
  EXPECT_EQ(data_vma % 4096, 0u);
  EXPECT_EQ(link_test::events(), std::vector<std::string>{});
  ASSERT_TRUE(link.finish(true));

  std::string image = ixo::test::read_file(link.path);
  ASSERT_EQ(get32(image, 0) & 0xffff, 0314u);  // QMAGIC, text counting the header
  std::string text = image.substr(32, 24);
  EXPECT_EQ(text.substr(1, 4), word(data_vma));                          // _counter
  EXPECT_EQ(text.substr(6, 4), word(text_vma + 16 - (text_vma + 10)));   // call _helper
  EXPECT_EQ(text.substr(11, 4), word(bss_vma));                          // the common
  EXPECT_EQ(text.substr(16, 6), std::string("\xb8\x07\x00\x00\x00\xc3", 6));
  size_t data_off = 32 + (get32(image, 4) - 32);
  EXPECT_EQ(image.substr(data_off, 8), word(5) + word(text_vma + 16));

  std::vector<std::string> names;
  for (const OutSymbol& s : symbols_of(link.path)) {
    if (s.name == "_main") EXPECT_EQ(s.value, text_vma);
    if (s.name == "_counter") EXPECT_EQ(s.value, data_vma);
    if (s.name == "_helper") EXPECT_EQ(s.value, text_vma + 16);
    if (s.name == "_buf") EXPECT_EQ(s.value, bss_vma);
    if (s.name == "_lcl") EXPECT_EQ(s.value, text_vma + 15);
    if (s.name[0] == '_') names.push_back(s.name);
  }
  // _helper is written once, by the first input that mentions it, with b's address.
  EXPECT_EQ(names, (std::vector<std::string>{"_main", "_counter", "_helper", "_buf", "_lcl"}));
}

TEST(AoutLink, RelocatableLinkMakesDefinedGlobalsSectionRelative) {
  Link link(true);
  zel* a = link.add("a.o", object_a().build());
  zel* b = link.add("b.o", object_b().build());
  ASSERT_TRUE(a && b);
  link.place_ab(a, b);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  ASSERT_TRUE(link.finish(true));
  std::string o = ixo::test::read_file(link.path);
  uint32_t a_text = get32(o, 4), a_data = get32(o, 8);
  ASSERT_EQ(get32(o, 24), 3u * 8);
  size_t tr = 32 + a_text + a_data;
  std::vector<OutSymbol> syms = symbols_of(link.path);
  uint32_t buf_index = 0;
  for (uint32_t i = 0; i < syms.size(); ++i)
    if (syms[i].name == "_buf") buf_index = i;
  struct Rec {
    uint32_t address, index;
    uint8_t flags;
  };
  auto rec = [&](size_t at) {
    return Rec{get32(o, at), get32(o, at + 4) & 0xffffff, static_cast<uint8_t>(o[at + 7])};
  };
  Rec r1 = rec(tr), r2 = rec(tr + 8), r3 = rec(tr + 16);
  EXPECT_EQ(r1.index, uint32_t{N_DATA});
  // The call to the defined _helper became a text-relative record: the field now holds
  // its offset added to what the assembler put there.
  EXPECT_EQ(r2.index, uint32_t{N_TEXT});
  EXPECT_EQ(r2.flags & EXT, 0);
  EXPECT_EQ(o.substr(32 + 6, 4), word(16 - 10));
  // The common stays external, with its new index.
  EXPECT_EQ(r3.index, buf_index);
  EXPECT_NE(r3.flags & EXT, 0);
  // The data field of .long _helper holds _helper's output address.
  EXPECT_EQ(o.substr(32 + a_text + 4, 4), word(16));
  // _counter moved with the data: the text field follows it.
  EXPECT_EQ(o.substr(32 + 1, 4), word(a_text));
}

TEST(AoutLink, RelocationOrderUnderStripAllWritesTheSymbolItNeeds) {
  Link link(true);
  link.info.strip = zel_strip_all;
  zel* a = link.add("a.o", object_a().build());
  zel* b = link.add("b.o", object_b().build());
  ASSERT_TRUE(a && b);
  link.place_ab(a, b);
  // A 32-bit relocation against _helper with addend 5 after a's data.
  zel_link_order* o = zel_new_link_order(link.out, link.data);
  auto* r = static_cast<zel_link_order_reloc*>(zel_zalloc(link.out, sizeof(zel_link_order_reloc)));
  o->type = zel_symbol_reloc_link_order;
  o->offset = 8;
  o->size = 4;
  o->u.reloc.p = r;
  r->code = ZEL_RELOC_32;
  r->u.name = "_helper";
  r->addend = 5;
  zel_set_section_size(link.out, link.data, 12);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  ASSERT_TRUE(link.finish(true));
  std::vector<OutSymbol> syms = symbols_of(link.path);
  std::vector<std::string> names;
  for (const OutSymbol& sym : syms) names.push_back(sym.name);
  // Only what relocations name: the common a's text refers to and the order's symbol.
  EXPECT_EQ(names, (std::vector<std::string>{"_buf", "_helper"}));
  std::string o_bytes = ixo::test::read_file(link.path);
  uint32_t a_text = get32(o_bytes, 4), a_data = get32(o_bytes, 8);
  ASSERT_EQ(get32(o_bytes, 28), 2u * 8);
  // The addend went into the contents; the record names _helper and holds no addend.
  EXPECT_EQ(o_bytes.substr(32 + a_text + 8, 4), word(5));
  size_t rec = 32 + a_text + a_data + get32(o_bytes, 24) + 8;
  EXPECT_EQ(get32(o_bytes, rec), 8u);
  EXPECT_EQ(get32(o_bytes, rec + 4) & 0xffffff, 1u);
  EXPECT_EQ(o_bytes[rec + 7] & EXT, EXT);
}

TEST(AoutLink, IdenticalIncludeRangesCollapseToOneExclRecord) {
  Link link;
  auto with_header = [](const char* type_text, const char* fn) {
    File f = object_b();
    f.symbols = {{fn, N_TEXT | N_EXT, 0},
                 {"common.h", 0x82, 0},
                 {type_text, 0x80, 0},
                 {"", 0xa2, 0}};
    return f;
  };
  // Type numbers differ between the inputs; the sum leaves the digits after '(' out.
  zel* a = link.add("a.o", with_header("int:t(0,1)=r(0,1);0;0;", "_f").build());
  zel* b = link.add("b.o", with_header("int:t(3,1)=r(3,1);0;0;", "_g").build());
  ASSERT_TRUE(a && b);
  link.place(a, ".text", link.text, 0);
  link.place(b, ".text", link.text, 8);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  ASSERT_TRUE(link.finish(true));
  std::vector<std::string> stabs;
  for (const OutSymbol& sym : symbols_of(link.path))
    if (sym.type & 0xe0) stabs.push_back(std::to_string(sym.type) + " " + sym.name);
  EXPECT_EQ(stabs, (std::vector<std::string>{"130 common.h", "128 int:t(0,1)=r(0,1);0;0;", "162 ",
                                             "194 common.h"}));
}

TEST(AoutLink, WarningIndirectAndSetRecordsEnterTheirPairs) {
  Link link;
  File f = object_b();
  f.symbols = {{"_helper", N_TEXT | N_EXT, 0},
               {"use of _old is bad", N_WARNING, 0},
               {"_old", N_UNDF | N_EXT, 0},
               {"_alias", N_INDR | N_EXT, 0},
               {"_helper", N_UNDF | N_EXT, 0},
               {"___CTOR_LIST__", N_SETT | N_EXT, 0}};
  zel* in = link.add("w.o", f.build());
  ASSERT_NE(in, nullptr);
  aout_link_entry** hashes = aout_sym_hashes(in);
  zel_link_hash_entry* old = zel_link_hash_lookup(link.info.hash, "_old", false, false, false);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->type, zel_link_entry_warning);
  EXPECT_STREQ(old->u.i.warning_text, "use of _old is bad");
  EXPECT_EQ(&hashes[1]->root, old);
  EXPECT_EQ(hashes[2], nullptr);  // the warning's second record has no pointer of its own
  zel_link_hash_entry* alias = zel_link_hash_lookup(link.info.hash, "_alias", false, false, false);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->type, zel_link_entry_indirect);
  EXPECT_STREQ(alias->u.i.link->root.string, "_helper");
  EXPECT_EQ(hashes[4], nullptr);
  // A set element the link does not collect leaves its pointer empty.
  EXPECT_EQ(hashes[5], nullptr);
}

TEST(AoutLink, ArchiveTestFollowsTheCommonRules) {
  // The table holds _x as common; the member defines _x in its text or data.
  struct Case {
    int skip;
    uint8_t member_type;
    bool pulled;
  };
  const Case cases[] = {
      {0, N_TEXT | N_EXT, false}, {1, N_TEXT | N_EXT, false}, {2, N_TEXT | N_EXT, true},
      {3, N_TEXT | N_EXT, false}, {1, N_DATA | N_EXT, true},  {2, N_DATA | N_EXT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skip);
    Link link;
    link.info.common_skip_archive_symbols = c.skip;
    File user;
    user.text = "\x90\x90\x90\x90";
    user.symbols = {{"_x", N_UNDF | N_EXT, 8}};
    link.add("u.o", user.build());
    File member;
    member.text = "\x90\x90\x90\x90";
    member.data = word(1);
    member.symbols = {{"_x", c.member_type, c.member_type == (N_DATA | N_EXT) ? 4u : 0u}};
    ScratchDir dir;
    std::string m = dir.write("m.o", member.build());
    std::string lib = dir.file("lib.a");
    ixo::test::RunResult r = ixo::test::run({"bundo", {"rcs", lib, m}});
    ASSERT_EQ(r.status, 0) << r.err;
    link.add("lib.a", ixo::test::read_file(lib));
    EXPECT_EQ(link_test::events(), c.pulled ? std::vector<std::string>{"member for _x"} : std::vector<std::string>{});
  }
}

TEST(AoutLink, CommonRecordInAMemberMakesAnUndefinedSymbolCommon) {
  ScratchDir dir;
  File member;
  member.text = "\x90\x90\x90\x90";
  member.symbols = {{"_y", N_UNDF | N_EXT, 16}};
  std::string m = dir.write("m.o", member.build());
  std::string lib = dir.file("lib.a");
  ASSERT_EQ(ixo::test::run({"bundo", {"rcs", lib, m}}).status, 0);

  // Referenced by an earlier object: turned common, the member stays out.
  Link link;
  File user;
  user.text = "\x90\x90\x90\x90";
  user.symbols = {{"_y", N_UNDF | N_EXT, 0}};
  link.add("u.o", user.build());
  link.add("lib.a", ixo::test::read_file(lib));
  EXPECT_EQ(link_test::events(), std::vector<std::string>{});
  zel_link_hash_entry* h = zel_link_hash_lookup(link.info.hash, "_y", false, false, false);
  ASSERT_TRUE(h && h->type == zel_link_entry_common);
  EXPECT_EQ(h->u.c.common_size, 16u);
  // log2 of 16, limited to the architecture's section alignment power.
  EXPECT_EQ(h->u.c.common_info->alignment_power,
            std::min(4u, link.inputs[0]->arch_info->section_align_power));

  // Undefined only from outside (-u): the member with the common record is pulled in.
  Link link2;
  zel_link_hash_entry* u = zel_link_hash_lookup(link2.info.hash, "_y", true, true, false);
  u->type = zel_link_entry_undefined;
  zel_link_add_undef(link2.info.hash, u);
  link2.add("lib.a", ixo::test::read_file(lib));
  EXPECT_EQ(link_test::events(), std::vector<std::string>{"member for _y"});
}

TEST(AoutLink, FixupTableHoldsJumpAndBuiltinEntries) {
  Link link;
  File prog;
  prog.text = std::string("\xc3\x90\x90\x90", 4);  // _printf
  prog.data = word(0);                              // _val, at the data start
  prog.symbols = {{"_printf", N_TEXT | N_EXT, 0}, {"_val", N_DATA | N_EXT, 4}};
  File stub;
  stub.text = "\x90\x90\x90\x90";
  stub.data = word(0);
  stub.symbols = {{"__PLT__printf", N_ABS | N_EXT, 0x60001000},
                  {"_val", N_ABS | N_EXT, 0x60002000},
                  {"__SHARABLE_CONFLICTS__", N_SETD | N_EXT, 4}};
  zel* p = link.add("prog.o", prog.build());
  zel* s = link.add("libc.sa", stub.build());
  ASSERT_TRUE(p && s);
  ASSERT_TRUE(zel_i386linux_size_dynamic_sections(link.out, &link.info));
  zel_section* dyn = zel_get_section_by_name(s, ".linux-dynamic");
  ASSERT_NE(dyn, nullptr);
  EXPECT_EQ(dyn->size, (3u + 1u) * 8u);  // jump, marker, builtin
  link.place(p, ".text", link.text, 0);
  link.place(p, ".data", link.data, 0);
  link.place(s, ".linux-dynamic", link.data, 8);
  link.place(s, ".text", link.text, 4);
  link.place(s, ".data", link.data, 40);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  zel_vma data_vma = link.data->vma;
  ASSERT_TRUE(link.finish(true));
  std::string image = ixo::test::read_file(link.path);
  size_t table = 32 + (get32(image, 4) - 32) + 8;
  std::string want = word(3) +
                     word(text_vma - (0x60001000 + 5)) + word(0x60001001) +  // jump
                     word(0) + word(0) +                                      // marker
                     word(data_vma) + word(0x60002000) +                      // builtin
                     word(0);  // no __BUILTIN_FIXUPS__
  EXPECT_EQ(image.substr(table, want.size()), want);
  for (const OutSymbol& sym : symbols_of(link.path)) EXPECT_NE(sym.name, "__PLT__printf");
}

TEST(AoutLink, WeakDefinitionInAMemberSatisfiesOnlyAnUndefinedSymbol) {
  for (bool common : {false, true}) {
    SCOPED_TRACE(common);
    Link link;
    File user;
    user.text = "\x90\x90\x90\x90";
    user.symbols = {{"_w", N_UNDF | N_EXT, common ? 8u : 0u}};
    link.add("u.o", user.build());
    File member;
    member.text = "\x90\x90\x90\x90";
    member.symbols = {{"_w", N_WEAKT, 0}};
    ScratchDir dir;
    std::string lib = dir.file("lib.a");
    ASSERT_EQ(ixo::test::run({"bundo", {"rcs", lib, dir.write("m.o", member.build())}}).status, 0);
    link.add("lib.a", ixo::test::read_file(lib));
    EXPECT_EQ(link_test::events(),
              common ? std::vector<std::string>{} : std::vector<std::string>{"member for _w"});
  }
}

TEST(AoutLink, FixupOfAnUndefinedSymbolIsReportedAndTheLinkGoesOn) {
  // _x is an indirection to the undefined _y; the stub's __GOT__x asks for _x's address.
  Link link;
  File prog;
  prog.text = "\x90\x90\x90\x90";
  prog.symbols = {{"_x", N_INDR | N_EXT, 0}, {"_y", N_UNDF | N_EXT, 0}};
  File stub;
  stub.text = "\x90\x90\x90\x90";
  stub.data = word(0);
  stub.symbols = {{"__GOT__x", N_ABS | N_EXT, 0x60003000},
                  {"__SHARABLE_CONFLICTS__", N_SETD | N_EXT, 4}};
  zel* p = link.add("prog.o", prog.build());
  zel* s = link.add("libc.sa", stub.build());
  ASSERT_TRUE(p && s);
  ASSERT_TRUE(zel_i386linux_size_dynamic_sections(link.out, &link.info));
  link.place(p, ".text", link.text, 0);
  link.place(s, ".text", link.text, 4);
  link.place(s, ".data", link.data, 0);
  link.place(s, ".linux-dynamic", link.data, 8);
  zel_error_handler_type old = zel_set_error_handler(capture);
  bool ok = zel_final_link(link.out, &link.info);
  zel_set_error_handler(old);
  ASSERT_TRUE(ok);
  EXPECT_EQ(errors, (std::vector<std::string>{"Symbol _y not defined for fixups\n",
                                               "Warning: fixup count mismatch\n"}));
  ASSERT_TRUE(link.finish(true));
  std::string image = ixo::test::read_file(link.path);
  size_t table = 32 + (get32(image, 4) - 32) + 8;
  EXPECT_EQ(image.substr(table, 16), word(1) + word(0) + word(0) + word(0));
}

TEST(AoutLink, ExternalIndexPastTheSymbolsIsRelocatedAsAbsolute) {
  Link link;
  File f = object_b();
  f.text = std::string("\xa1\x44\x33\x22\x11\xc3\x90\x90", 8);
  f.text_relocs = {{1, 99, EXT | LEN32}};
  zel* in = link.add("b.o", f.build());
  link.place(in, ".text", link.text, 0);
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  EXPECT_EQ(link_test::events(), std::vector<std::string>{});
  ASSERT_TRUE(link.finish(true));
  EXPECT_EQ(ixo::test::read_file(link.path).substr(33, 4), word(0x11223344));
}

TEST(AoutLink, MissingFixupSymbolAndSharedLibraryNeeds) {
  {
    // A shared library the output needs ends the sizing, naming the library.
    Link link;
    File prog;
    prog.text = "\x90\x90\x90\x90";
    prog.symbols = {{"__NEEDS_SHRLIB_libc_4", N_UNDF | N_EXT, 0}};
    link.add("prog.o", prog.build());
    zel_error_handler_type old = zel_set_error_handler(capture);
    EXPECT_FALSE(zel_i386linux_size_dynamic_sections(link.out, &link.info));
    zel_set_error_handler(old);
    EXPECT_EQ(errors, std::vector<std::string>{"Output file requires shared library `libc.so.4'"});
  }
  {
    // Sizing does nothing for another output vector.
    zel_link_info info{};
    ScratchDir dir;
    zel* elf = zel_openw(dir.file("x").c_str(), "elf32-i386");
    ASSERT_TRUE(elf && zel_set_format(elf, zel_object));
    EXPECT_TRUE(zel_i386linux_size_dynamic_sections(elf, &info));
    zel_close_all_done(elf);
  }
}

TEST(AoutLink, MalformedInputsFailCleanly) {
  {
    // A relocation whose flag bits name no howto.
    Link link;
    File f = object_b();
    f.text_relocs = {{0, N_TEXT, 0x16}};
    zel* in = link.add("bad.o", f.build());
    link.place(in, ".text", link.text, 0);
    EXPECT_FALSE(zel_final_link(link.out, &link.info));
    EXPECT_EQ(link_test::events(), std::vector<std::string>{"message %P: %B: unexpected relocation type\n"});
    EXPECT_EQ(zel_get_error(), zel_error_bad_value);
  }
  {
    // A symbol name outside the string table.
    Link link;
    File f = object_b();
    f.symbols[0].string_offset = 999;
    ScratchDir dir;
    std::string path = dir.write("bad.o", f.build());
    zel* in = zel_openr(path.c_str(), nullptr);
    ASSERT_TRUE(in && zel_check_format(in, zel_object));
    zel_error_handler_type old = zel_set_error_handler(capture);
    EXPECT_FALSE(zel_link_add_symbols(in, &link.info));
    zel_set_error_handler(old);
    EXPECT_EQ(errors, std::vector<std::string>{"FILE: string offset 0x3e7 outside the string table"});
    zel_close(in);
  }
  {
    // A last external indirection has no target record.
    Link link;
    File f = object_b();
    f.symbols.push_back({"_alias", N_INDR | N_EXT, 0});
    ScratchDir dir;
    std::string path = dir.write("bad.o", f.build());
    zel* in = zel_openr(path.c_str(), nullptr);
    ASSERT_TRUE(in && zel_check_format(in, zel_object));
    EXPECT_FALSE(zel_link_add_symbols(in, &link.info));
    EXPECT_EQ(zel_get_error(), zel_error_bad_value);
    zel_close(in);
  }
}

}  // namespace
