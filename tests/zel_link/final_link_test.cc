// The generic final link driven as the linker drives it: two assembled objects placed by
// link orders into a raw image or S-records, the relocated bytes of the result, the output
// symbols kept or dropped by the strip and discard settings, relocation orders of a
// relocatable link, a failed link that writes nothing, and the moving of symbols out of
// dropped output sections.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "zel/hash.h"
#include "zel/libzel/libzel.h"
#include "zel/link/link.h"
#include "zel/reloc.h"
#include "zel/tests/test_util.h"

namespace {

std::vector<std::string> events;

bool undefined_symbol(zel_link_info*, const char* name, zel*, zel_section*, zel_vma, bool) {
  events.push_back(std::string("undefined ") + name);
  return false;
}
bool unattached_reloc(zel_link_info*, const char* name, zel*, zel_section*, zel_vma) {
  events.push_back(std::string("unattached ") + name);
  return true;
}
bool reloc_overflow(zel_link_info*, zel_link_hash_entry*, const char* name, const char* howto,
                    zel_vma, zel*, zel_section*, zel_vma) {
  events.push_back(std::string("overflow ") + name + " " + howto);
  return true;
}
bool reloc_dangerous(zel_link_info*, const char* message, zel*, zel_section*, zel_vma) {
  events.push_back(std::string("dangerous ") + message);
  return false;
}

constexpr zel_vma text_vma = 0x1000;
constexpr zel_vma data_vma = 0x2000;
constexpr uint32_t loaded = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
const uint8_t nop_fill[] = {0x90};

// One link, set up as the linker sets it up: inputs read into the hash table, output
// sections made and every input section placed by an indirect order.
struct Link {
  zel_test::ScratchDir dir;
  std::string path;
  zel_link_callbacks callbacks{};
  zel_link_info info{};
  std::vector<zel*> inputs;
  std::deque<std::string> input_paths;  // the files keep pointers to their names
  zel* out = nullptr;
  zel_section* text = nullptr;
  zel_section* data = nullptr;

  Link(const char* target, std::vector<std::string> objects, bool relocatable = false) {
    events.clear();
    callbacks.undefined_symbol = undefined_symbol;
    callbacks.unattached_reloc = unattached_reloc;
    callbacks.reloc_overflow = reloc_overflow;
    callbacks.reloc_dangerous = reloc_dangerous;
    info.callbacks = &callbacks;
    info.relocatable = relocatable;
    path = dir.file("out");
    out = zel_openw(path.c_str(), target);
    EXPECT_TRUE(out && zel_set_format(out, zel_object));
    info.output_file = out;
    // The generic final link works on the generic table's entries, whatever the output.
    info.hash = _zel_generic_link_hash_table_create(out);
    info.input_files_tail = &info.input_files;
    for (const std::string& o : objects) {
      input_paths.push_back(ixo::test::fixture_path(o));
      zel* in = zel_openr(input_paths.back().c_str(), nullptr);
      EXPECT_TRUE(in && zel_check_format(in, zel_object)) << o;
      inputs.push_back(in);
      *info.input_files_tail = in;
      info.input_files_tail = &in->link_next;
      EXPECT_TRUE(_zel_generic_link_add_symbols(in, &info));
    }
    text = zel_make_section_with_flags(out, ".text", loaded | SEC_CODE | SEC_READONLY);
    data = zel_make_section_with_flags(out, ".data", loaded | SEC_DATA);
    text->vma = text->lma = text_vma;
    data->vma = data->lma = data_vma;
  }
  ~Link() {
    if (out) finish(false);
    if (info.keep_hash) {
      zel_hash_table_free(info.keep_hash);
      delete info.keep_hash;
    }
    for (zel* in : inputs) zel_close(in);
  }
  // Ends the link as the linker does: the output is written (or, after a failure, closed
  // without writing), then the table goes, since output relocations point into it.
  bool finish(bool write) {
    bool ok = write ? zel_close(out) : zel_close_all_done(out);
    out = nullptr;
    _zel_generic_link_hash_table_free(info.hash);
    info.hash = nullptr;
    return ok;
  }
  // Places input section `name` of input `i` at `offset` of `osec` by an indirect order.
  void place(size_t i, const char* name, zel_section* osec, zel_vma offset) {
    zel_section* isec = zel_get_section_by_name(inputs[i], name);
    ASSERT_NE(isec, nullptr);
    ASSERT_EQ(offset % (1u << isec->alignment_power), 0u);
    isec->output_section = osec;
    isec->output_offset = offset;
    zel_link_order* o = zel_new_link_order(out, osec);
    ASSERT_NE(o, nullptr);
    o->type = zel_indirect_link_order;
    o->offset = offset;
    o->size = isec->size;
    o->u.indirect.section = isec;
    if (offset + isec->size > osec->size) ASSERT_TRUE(zel_set_section_size(out, osec, offset + isec->size));
  }
  void fill(zel_section* osec, zel_vma offset, zel_size_type size) {
    zel_link_order* o = zel_new_link_order(out, osec);
    ASSERT_NE(o, nullptr);
    o->type = zel_data_link_order;
    o->offset = offset;
    o->size = size;
    o->u.data.size = sizeof nop_fill;
    o->u.data.contents = const_cast<uint8_t*>(nop_fill);
  }
  zel_link_order_reloc* reloc(zel_link_order_type type, zel_section* osec, zel_vma offset,
                              zel_reloc_code code, zel_vma addend) {
    zel_link_order* o = zel_new_link_order(out, osec);
    auto* p = static_cast<zel_link_order_reloc*>(zel_zalloc(out, sizeof(zel_link_order_reloc)));
    o->type = type;
    o->offset = offset;
    o->size = 4;
    o->u.reloc.p = p;
    p->code = code;
    p->addend = addend;
    if (offset + 4 > osec->size) EXPECT_TRUE(zel_set_section_size(out, osec, offset + 4));
    return p;
  }
  // The usual placement of both fixtures: a's .text, a 4-byte nop fill, b's .text; then
  // a's .data and b's .data.
  void place_both() {
    place(0, ".text", text, 0);
    fill(text, 12, 4);
    place(1, ".text", text, 16);
    place(0, ".data", data, 0);
    place(1, ".data", data, 12);
  }
  std::vector<std::string> symbol_names() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < out->symbol_count; ++i) names.push_back(out->output_symbols[i]->name);
    return names;
  }
  void keep(const char* name) {
    if (!info.keep_hash) {
      info.keep_hash = new zel_hash_table;
      ASSERT_TRUE(zel_hash_table_init(info.keep_hash, zel_hash_newfunc, sizeof(zel_hash_entry)));
    }
    ASSERT_NE(zel_hash_lookup(info.keep_hash, name, true, true), nullptr);
  }
};

const char text_bytes[] =
    "\xa1\x00\x20\x00\x00"       // movl counter, %eax
    "\xe8\x06\x00\x00\x00"       // call helper (at 0x1010)
    "\xc3\x90"                    // ret; nop
    "\x90\x90\x90\x90"            // the fill order
    "\xb8\x07\x00\x00\x00\xc3";  // helper
const std::string relocated_text(text_bytes, sizeof text_bytes - 1);
const std::string relocated_data = std::string("\x05\x00\x00\x00", 4) +  // counter
                                   std::string("\x00\x10\x00\x00", 4) +  // &get
                                   std::string(4, '\0') +                // _.L_tmp
                                   std::string("\x10\x10\x00\x00", 4);   // &helper

TEST(GenericFinalLink, RawImageHoldsRelocatedContents) {
  Link link("binary", {"link_fl_a.o", "link_fl_b.o"});
  link.place_both();
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  // Every input section seen through an indirect order is marked.
  for (zel* in : link.inputs) EXPECT_TRUE(zel_get_section_by_name(in, ".text")->linker_mark);
  EXPECT_EQ(link.out->output_symbols[link.out->symbol_count], nullptr);
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(link.finish(true));
  std::string image = zel_test::read_file(link.path);
  ASSERT_EQ(image.size(), data_vma + relocated_data.size() - text_vma);
  EXPECT_EQ(image.substr(0, relocated_text.size()), relocated_text);
  EXPECT_EQ(image.substr(data_vma - text_vma), relocated_data);
}

TEST(GenericFinalLink, SrecordsOfTheSameLinkReadBack) {
  Link link("srec", {"link_fl_a.o", "link_fl_b.o"});
  link.place_both();
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  ASSERT_TRUE(link.finish(true));
  zel* back = zel_openr(link.path.c_str(), "srec");
  ASSERT_TRUE(back && zel_check_format(back, zel_object));
  std::string joined;
  for (zel_section* s = back->sections; s; s = s->next) joined += zel_test::section_bytes(back, s);
  EXPECT_EQ(joined, relocated_text + relocated_data);
  zel_close(back);
}

// Another format's linker writes its indirect orders through the default handler, which
// must set the inputs' global symbols from the table itself.
TEST(DefaultLinkOrder, OtherLinkersGetSymbolsSetFromTheTable) {
  Link link("binary", {"link_fl_a.o", "link_fl_b.o"});
  link.place_both();
  for (zel_section* o : {link.text, link.data})
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next)
      ASSERT_TRUE(_zel_default_link_order(link.out, &link.info, o, p));
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(link.finish(true));
  std::string image = zel_test::read_file(link.path);
  EXPECT_EQ(image.substr(0, relocated_text.size()), relocated_text);
  EXPECT_EQ(image.substr(data_vma - text_vma), relocated_data);
}

TEST(DefaultLinkOrder, RelocatableLinkIntoAFormatWithoutRelocationsIsRefused) {
  Link link("srec", {"link_fl_a.o"}, true);
  link.place(0, ".text", link.text, 0);
  zel_error_handler_type old = zel_set_error_handler(zel_test::capture_messages);
  zel_test::captured_messages().clear();
  EXPECT_FALSE(_zel_default_link_order(link.out, &link.info, link.text,
                                       link.text->link_list_head.link_order));
  zel_set_error_handler(old);
  EXPECT_EQ(zel_test::captured_messages(),
            "Attempt to do relocatable link with elf32-i386 input and srec output");
  EXPECT_EQ(zel_get_error(), zel_error_wrong_format);
}

TEST(GenericFinalLink, OutputSymbolsFollowStripAndDiscard) {
  struct Case {
    zel_strip_kind strip;
    zel_discard_kind discard;
    const char* keep;
    std::vector<std::string> names;
  };
  // Locals come from the inputs in order; globals follow from the hash table, once each.
  const Case cases[] = {
      {zel_strip_none, zel_discard_none, nullptr,
       {"local_var", "_.L_tmp", "counter", "get", "helper"}},
      {zel_strip_none, zel_discard_local_labels, nullptr,
       {"local_var", "counter", "get", "helper"}},
      {zel_strip_none, zel_discard_merged_locals, nullptr,
       {"local_var", "_.L_tmp", "counter", "get", "helper"}},
      {zel_strip_none, zel_discard_all, nullptr, {"counter", "get", "helper"}},
      {zel_strip_some, zel_discard_none, "get", {"get"}},
      {zel_strip_some, zel_discard_none, "local_var", {"local_var"}},
      {zel_strip_all, zel_discard_none, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "strip " << c.strip << " discard " << c.discard);
    Link link("srec", {"link_fl_a.o", "link_fl_b.o"});
    link.place_both();
    link.info.strip = c.strip;
    link.info.discard = c.discard;
    if (c.keep) link.keep(c.keep);
    ASSERT_TRUE(zel_final_link(link.out, &link.info));
    std::vector<std::string> names = link.symbol_names();
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    for (uint32_t i = 0; i < link.out->symbol_count; ++i) {
      zel_symbol* s = link.out->output_symbols[i];
      if (std::string(s->name) == "helper") {
        // Set from its entry: b's .text, placed at 0x1010.
        EXPECT_TRUE(s->flags & SYM_GLOBAL);
        EXPECT_EQ(s->section->output_section, link.text);
        EXPECT_EQ(s->value + s->section->output_offset + s->section->output_section->vma, 0x1010u);
      }
    }
  }
}

TEST(GenericFinalLink, ObjectSymbolsSectionGetsOneFileSymbolPerInput) {
  Link link("srec", {"link_fl_a.o", "link_fl_b.o"});
  link.place_both();
  link.info.create_object_symbols_section = link.text;
  link.info.discard = zel_discard_all;
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  std::vector<std::string> names = link.symbol_names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], ixo::test::fixture_path("link_fl_a.o"));
  EXPECT_EQ(link.out->output_symbols[0]->flags, SYM_LOCAL | SYM_FILE);
  EXPECT_EQ(names[1], ixo::test::fixture_path("link_fl_b.o"));
}

TEST(GenericFinalLink, FailedLinkWritesNothing) {
  // b is missing: the call to helper is undefined and the callback ends the link.
  Link link("srec", {"link_fl_a.o"});
  link.place(0, ".text", link.text, 0);
  link.place(0, ".data", link.data, 0);
  EXPECT_FALSE(zel_final_link(link.out, &link.info));
  EXPECT_EQ(events, std::vector<std::string>{"undefined helper"});
  link.finish(false);
  std::string left = zel_test::file_exists(link.path) ? zel_test::read_file(link.path) : "";
  EXPECT_EQ(left, "");
}

TEST(GenericFinalLink, RelocatableLinkCollectsRelocationOrders) {
  Link link("elf32-i386", {"link_fl_a.o"}, true);
  link.place(0, ".text", link.text, 0);
  link.place(0, ".data", link.data, 0);
  zel_link_order_reloc* sym = link.reloc(zel_symbol_reloc_link_order, link.text, 12, ZEL_RELOC_32, 8);
  sym->u.name = "counter";
  zel_link_order_reloc* sec = link.reloc(zel_section_reloc_link_order, link.text, 16, ZEL_RELOC_32, 4);
  sec->u.section = link.data;
  ASSERT_TRUE(_zel_generic_final_link(link.out, &link.info));
  EXPECT_TRUE(events.empty());
  // The input's two relocations and the two orders, in order-list order.
  ASSERT_EQ(link.text->relocation_count, 4u);
  EXPECT_TRUE(link.text->flags & SEC_RELOC);
  EXPECT_EQ(link.data->relocation_count, 1u);  // a's pointer to get
  zel_reloc_entry* r = link.text->output_relocations[2];
  EXPECT_EQ(r->address, 12u);
  EXPECT_STREQ((*r->symbol_slot)->name, "counter");
  EXPECT_EQ(r->addend, 0u);  // partial in place: the addend went into the contents
  r = link.text->output_relocations[3];
  EXPECT_EQ(r->address, 16u);
  EXPECT_EQ(*r->symbol_slot, link.data->symbol);
  EXPECT_EQ(zel_test::section_bytes(link.out, link.text).substr(12),
            std::string("\x08\x00\x00\x00\x04\x00\x00\x00", 8));
  // The ELF writer frees its layout state only on a real write.
  EXPECT_TRUE(link.finish(true));
}

TEST(GenericFinalLink, RelocationOrderWithoutOutputSymbolIsUnattached) {
  struct Case {
    const char* name;
    zel_strip_kind strip;
  };
  const Case cases[] = {{"nosuch", zel_strip_none}, {"counter", zel_strip_all}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // a's sections stay unplaced: nothing is written before the order fails.
    Link link("elf32-i386", {"link_fl_a.o"}, true);
    link.info.strip = c.strip;
    link.reloc(zel_symbol_reloc_link_order, link.text, 12, ZEL_RELOC_32, 0)->u.name = c.name;
    zel_set_error(zel_error_none);
    EXPECT_FALSE(_zel_generic_final_link(link.out, &link.info));
    EXPECT_EQ(events, std::vector<std::string>{std::string("unattached ") + c.name});
    EXPECT_EQ(zel_get_error(), zel_error_bad_value);
  }
}

TEST(GenericFinalLink, RelocationOrderWithoutHowtoFails) {
  Link link("srec", {"link_fl_a.o"}, true);
  link.place(0, ".text", link.text, 0);
  link.reloc(zel_section_reloc_link_order, link.text, 12, ZEL_RELOC_32, 0)->u.section = link.data;
  zel_set_error(zel_error_none);
  EXPECT_FALSE(_zel_generic_final_link(link.out, &link.info));
  EXPECT_EQ(zel_get_error(), zel_error_bad_value);
}

// Symbols defined in a dropped output section move to the nearest kept one.
TEST(FixExcludedSectionSymbols, MovesToNearestKeptSection) {
  struct Case {
    uint32_t before_flags;  // 0: no section before
    uint32_t after_flags;   // 0: no section after
    uint32_t own_flags;
    const char* want;
  };
  constexpr uint32_t code = SEC_ALLOC | SEC_CODE | SEC_READONLY;
  constexpr uint32_t rodata = SEC_ALLOC | SEC_READONLY;
  constexpr uint32_t rwdata = SEC_ALLOC;
  constexpr uint32_t tls = SEC_ALLOC | SEC_THREAD_LOCAL;
  const Case cases[] = {
      // A section of script symbols only (no flags) between .tbss and .init_array, and
      // others: a thread-local neighbour only for a thread-local symbol.
      {tls, rwdata, 0, "after"},
      {rwdata, tls, 0, "before"},
      {tls, rwdata, rwdata, "after"},
      {rwdata, tls, tls, "after"},
      {code, rwdata, code, "before"},     // differ in read-only: the symbol's is read-only
      {rwdata, code, code, "after"},
      {code, rodata, rodata, "after"},    // differ only in code
      {code, code, code, "after"},        // no difference: by address (above after's start)
      {code, 0, rwdata, "before"},
      {0, rwdata, code, "after"},
      {0, 0, code, "*ABS*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before_flags << " " << c.after_flags);
    zel* out = _zel_new_zel();
    out->filename = "out";
    out->target = zel_find_target("elf32-i386", nullptr);
    out->format = zel_object;
    zel* in = _zel_new_zel();
    in->filename = "in.o";
    in->target = out->target;
    in->format = zel_object;
    zel_section* before = c.before_flags ? zel_make_section_with_flags(out, "before", c.before_flags) : nullptr;
    zel_section* dropped = zel_make_section_with_flags(out, "dropped", c.own_flags | SEC_EXCLUDE);
    zel_section* after = c.after_flags ? zel_make_section_with_flags(out, "after", c.after_flags) : nullptr;
    if (before) before->vma = 0x1000;
    dropped->vma = 0x2000;
    if (after) after->vma = 0x1800;
    // Taken off the list; its own links stay as they were.
    if (dropped->prev) dropped->prev->next = dropped->next; else out->sections = dropped->next;
    if (dropped->next) dropped->next->prev = dropped->prev; else out->section_last = dropped->prev;
    zel_section* isec = zel_make_section_with_flags(in, ".x", c.own_flags);
    isec->output_section = dropped;
    isec->output_offset = 0x10;
    zel_link_callbacks cb{};
    zel_link_info info{};
    info.callbacks = &cb;
    info.output_file = out;
    info.hash = _zel_generic_link_hash_table_create(out);
    zel_link_hash_entry* h = nullptr;
    ASSERT_TRUE(_zel_generic_link_add_one_symbol(&info, in, "sym", SYM_GLOBAL, isec, 4, nullptr,
                                                 false, false, &h));
    _zel_fix_excluded_sec_syms(out, &info);
    EXPECT_STREQ(h->u.def.section->name, c.want);
    EXPECT_EQ(h->u.def.value + h->u.def.section->vma, 0x2014u);
    _zel_generic_link_hash_table_free(info.hash);
    _zel_delete_zel(in);
    _zel_delete_zel(out);
  }
}

}  // namespace
