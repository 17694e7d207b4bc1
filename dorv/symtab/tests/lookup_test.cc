// Lookups over hand-built symbol tables: two source files of one objfile with global,
// static, function and nested blocks and their line tables. The objfile is the machine's
// 32-bit C library, opened without its symbols, so that its .text range holds the pcs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

namespace {

struct Program {
  objfile* obj = nullptr;
  zel_section* text = nullptr;
  obstack* ob = nullptr;
  symtab* a = nullptr;  // a.c: main, helper (static), block nested in main
  symtab* b = nullptr;  // b.c: helper (static), other
  symtab* h = nullptr;  // util.h, sharing a.c's blockvector
  partial_symtab* pst_c = nullptr;
  int reads = 0;

  CORE_ADDR at(CORE_ADDR off) const { return text->vma + off; }

  symbol* sym(const char* name, address_class c, symtab* s, CORE_ADDR value = 0) {
    auto* sy = static_cast<symbol*>(obstack_alloc(ob, sizeof(symbol)));
    memset(sy, 0, sizeof *sy);
    sy->ginfo.name = obsavestring(name, static_cast<int>(strlen(name)), ob);
    sy->ginfo.language = language_c;
    sy->ginfo.value.address = value;
    sy->ginfo.section = -1;
    SYMBOL_SET_DOMAIN(sy, VAR_DOMAIN);
    SYMBOL_SET_CLASS(sy, c);
    sy->symtab = s;
    return sy;
  }
  dictionary* dict(std::vector<symbol*> syms, bool linear = false) {
    auto* p = static_cast<pending*>(obstack_alloc(ob, sizeof(pending) + sizeof(symbol*) * syms.size()));
    p->next = nullptr;
    p->nsyms = static_cast<int>(syms.size());
    for (size_t i = 0; i < syms.size(); i++) p->symbol[i] = syms[i];
    return linear ? dict_create_linear(ob, p) : dict_create_hashed(ob, p);
  }
  block* blk(CORE_ADDR start, CORE_ADDR end, block* super, dictionary* d, symbol* function = nullptr) {
    block* bl = allocate_block(ob);
    bl->startaddr = at(start);
    bl->endaddr = at(end);
    bl->superblock = super;
    bl->dict = d;
    bl->function = function;
    if (function != nullptr) function->ginfo.value.block = bl;
    return bl;
  }
  blockvector* bv(std::vector<block*> blocks) {
    auto* v = static_cast<blockvector*>(obstack_alloc(ob, sizeof(blockvector) + sizeof(block*) * blocks.size()));
    v->nblocks = static_cast<int>(blocks.size());
    v->map = nullptr;
    for (size_t i = 0; i < blocks.size(); i++) v->block[i] = blocks[i];
    return v;
  }
  linetable* lines(std::vector<std::pair<int, CORE_ADDR>> items) {
    auto* l = static_cast<linetable*>(obstack_alloc(ob, sizeof(linetable) + sizeof(linetable_entry) * items.size()));
    l->nitems = static_cast<int>(items.size());
    for (size_t i = 0; i < items.size(); i++) l->item[i] = {items[i].first, at(items[i].second)};
    return l;
  }

  Program() {
    ixo::dorv::test::reset_output();
    zel_init();
    zel* abfd = zel_openr("/usr/lib/i386-linux-gnu/libc.so.6", "default");
    EXPECT_TRUE(abfd != nullptr && zel_check_format(abfd, zel_object));
    obj = allocate_objfile(abfd, 0);
    ob = &obj->objfile_obstack;
    text = zel_get_section_by_name(abfd, ".text");
    obj->num_sections = static_cast<int>(abfd->section_count);
    obj->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(ob, sizeof(CORE_ADDR) * obj->num_sections));
    memset(obj->section_offsets, 0, sizeof(CORE_ADDR) * obj->num_sections);
    obj->sect_index_text = text->index;

    // b.c first on the list (older), a.c and its header newer.
    b = allocate_symtab("src/b.c", obj);
    h = allocate_symtab("util.h", obj);
    a = allocate_symtab("a.c", obj);

    // a.c: [0x100, 0x200): main [0x100, 0x180) with a nested block [0x120, 0x140);
    // helper [0x180, 0x1a0); inline header code at [0x1a0, 0x1c0).
    symbol* main_fn = sym("main", LOC_BLOCK, a, 0);
    symbol* a_helper = sym("helper", LOC_BLOCK, a, 0);
    symbol* global_x = sym("x", LOC_STATIC, a, 0x1000);
    symbol* static_x = sym("x", LOC_STATIC, a, 0x1004);
    symbol* arg_x = sym("x", LOC_ARG, a);
    symbol* local_y = sym("y", LOC_LOCAL, a);
    symbol* arg_y = sym("y", LOC_ARG, a);
    symbol* inner_x = sym("x", LOC_LOCAL, a);
    block* ga = blk(0x100, 0x200, nullptr, dict({main_fn, global_x}));
    block* sa = blk(0x100, 0x200, ga, dict({a_helper, static_x}));
    block* fmain = blk(0x100, 0x180, sa, dict({arg_x, arg_y, local_y}, true), main_fn);
    block* inner = blk(0x120, 0x140, fmain, dict({inner_x}));
    block* fhelper = blk(0x180, 0x1a0, sa, dict({}, true), a_helper);
    a->blockvector = bv({ga, sa, fmain, inner, fhelper});
    a->primary = 1;
    a->linetable = lines({{10, 0x100}, {11, 0x108}, {12, 0x120}, {15, 0x130}, {20, 0x180}, {21, 0x188}, {0, 0x1a0}});
    h->blockvector = a->blockvector;
    h->linetable = lines({{3, 0x1a0}, {0, 0x1c0}});

    // b.c: [0x300, 0x400): another static helper, a global "other".
    symbol* b_helper = sym("helper", LOC_BLOCK, b, 0);
    symbol* other = sym("other", LOC_BLOCK, b, 0);
    block* gb = blk(0x300, 0x400, nullptr, dict({other}));
    block* sb = blk(0x300, 0x400, gb, dict({b_helper}));
    block* fbh = blk(0x300, 0x340, sb, dict({}, true), b_helper);
    block* fo = blk(0x340, 0x400, sb, dict({}, true), other);
    b->blockvector = bv({gb, sb, fbh, fo});
    b->primary = 1;
    b->linetable = lines({{5, 0x300}, {6, 0x310}, {8, 0x340}, {9, 0x350}, {0, 0x400}});

    // The linker's symbols of the functions.
    init_minimal_symbol_collection();
    struct {
      const char* name;
      CORE_ADDR off, size;
      minimal_symbol_type type;
    } msyms[] = {{"main", 0x100, 0x80, mst_text},
                 {"helper", 0x180, 0x20, mst_file_text},
                 {"helper", 0x300, 0x40, mst_file_text},
                 {"other", 0x340, 0xc0, mst_text}};
    for (const auto& m : msyms)
      prim_record_minimal_symbol_and_info(m.name, at(m.off), m.type, nullptr, text->index, text, obj)->size = m.size;
    install_minimal_symbols(obj);
    do_cleanups(make_cleanup_discard_minimal_symbols());
  }
  ~Program() { free_objfile(obj); }

  // A partial symtab for c.c with a global "later" read on demand.
  void add_unread_unit() {
    init_psymbol_list(obj, 0);
    pst_c = start_psymtab_common(obj, obj->section_offsets, "c.c", at(0x500), obj->global_psymbols.next,
                                 obj->static_psymbols.next);
    add_psymbol_to_list("later", 5, VAR_DOMAIN, LOC_BLOCK, &obj->global_psymbols, 0, at(0x500), language_c, obj);
    pst_c->n_global_syms = 1;
    pst_c->texthigh = at(0x600);
    pst_c->read_symtab_private = this;
    pst_c->read_symtab = [](partial_symtab* pst) {
      auto* self = static_cast<Program*>(pst->read_symtab_private);
      self->reads++;
      symtab* c = allocate_symtab("c.c", self->obj);
      symbol* later = self->sym("later", LOC_BLOCK, c, 0);
      block* g = self->blk(0x500, 0x600, nullptr, self->dict({later}));
      block* s = self->blk(0x500, 0x600, g, self->dict({}));
      block* f = self->blk(0x500, 0x600, s, self->dict({}, true), later);
      c->blockvector = self->bv({g, s, f});
      c->primary = 1;
      c->linetable = self->lines({{30, 0x500}, {0, 0x600}});
      pst->symtab = c;
      pst->readin = 1;
    };
  }
};

block* block_at(const Program& p, CORE_ADDR off) { return block_for_pc(p.at(off)); }

TEST(SymbolLookup, ScopesShadowOutward) {
  Program p;
  block* inner = block_at(p, 0x125);
  block* fmain = block_at(p, 0x110);
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner, fmain);
  EXPECT_EQ(inner->superblock, fmain);

  struct Case {
    const char* name;
    const block* from;
    address_class cls;
    CORE_ADDR value;
  } cases[] = {
      {"x", inner, LOC_LOCAL, 0},                 // the nested block's local
      {"x", fmain, LOC_ARG, 0},                   // the parameter
      {"y", fmain, LOC_LOCAL, 0},                 // a local wins over a parameter of its name
      {"x", block_at(p, 0x190), LOC_STATIC, 0x1004},  // in helper: the file's static
      {"x", nullptr, LOC_STATIC, 0x1000},         // no block: the global
  };
  for (const Case& c : cases) {
    symtab* s = nullptr;
    symbol* sym = lookup_symbol(c.name, c.from, VAR_DOMAIN, nullptr, &s);
    ASSERT_NE(sym, nullptr) << c.name;
    EXPECT_EQ(SYMBOL_CLASS(sym), c.cls) << c.name;
    if (c.value != 0) EXPECT_EQ(sym->ginfo.value.address, c.value);
    EXPECT_EQ(s, p.a);
  }
  // Each file's static helper is found from inside that file only; from nowhere the
  // first static block in list order answers.
  EXPECT_EQ(lookup_symbol("helper", block_at(p, 0x310), VAR_DOMAIN, nullptr, nullptr)->symtab, p.b);
  EXPECT_EQ(lookup_symbol("helper", block_at(p, 0x110), VAR_DOMAIN, nullptr, nullptr)->symtab, p.a);
  EXPECT_EQ(lookup_symbol("other", block_at(p, 0x110), VAR_DOMAIN, nullptr, nullptr)->symtab, p.b);
  EXPECT_EQ(lookup_symbol("nosuch", nullptr, VAR_DOMAIN, nullptr, nullptr), nullptr);
  EXPECT_EQ(lookup_symbol("x", nullptr, STRUCT_DOMAIN, nullptr, nullptr), nullptr);
}

TEST(SymbolLookup, UnreadUnitIsReadOnceOnDemand) {
  Program p;
  p.add_unread_unit();
  symtab* s = nullptr;
  symbol* later = lookup_symbol("later", nullptr, VAR_DOMAIN, nullptr, &s);
  ASSERT_NE(later, nullptr);
  EXPECT_STREQ(s->filename, "c.c");
  EXPECT_EQ(lookup_symbol("later", nullptr, VAR_DOMAIN, nullptr, nullptr), later);
  EXPECT_EQ(p.reads, 1);
}

TEST(SymbolLookup, SymtabsByFileName) {
  Program p;
  p.add_unread_unit();
  EXPECT_EQ(lookup_symtab("a.c"), p.a);
  EXPECT_EQ(lookup_symtab("b.c"), p.b);  // by base name
  EXPECT_EQ(lookup_symtab("src/b.c"), p.b);
  EXPECT_EQ(p.reads, 0);
  symtab* c = lookup_symtab("c.c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(p.reads, 1);
  EXPECT_EQ(lookup_symtab("nosuch.c"), nullptr);
}

TEST(PcLookup, LinesOfPcs) {
  Program p;
  struct Case {
    CORE_ADDR pc;
    int notcurrent;
    symtab* s;
    int line;
    CORE_ADDR start, end;
  } cases[] = {
      {0x104, 0, p.a, 10, 0x100, 0x108}, {0x10c, 0, p.a, 11, 0x108, 0x120},
      {0x108, 1, p.a, 10, 0x100, 0x108},  // a return address: the call's line
      {0x1a4, 0, p.h, 3, 0x1a0, 0x1c0},   // inline header code sharing the blockvector
      {0x1c4, 0, nullptr, 0, 0x1c4, 0},   // after the end marker: no line
      {0x354, 0, p.b, 9, 0x350, 0x400},
  };
  for (const Case& c : cases) {
    symtab_and_line sal = find_pc_line(p.at(c.pc), c.notcurrent);
    EXPECT_EQ(sal.symtab, c.s) << std::hex << c.pc;
    EXPECT_EQ(sal.line, c.line) << std::hex << c.pc;
    EXPECT_EQ(sal.pc, p.at(c.start)) << std::hex << c.pc;
    if (c.end != 0) EXPECT_EQ(sal.end, p.at(c.end)) << std::hex << c.pc;
  }
  // A pc outside every symtab keeps the pc as passed.
  symtab_and_line none = find_pc_line(0x10, 1);
  EXPECT_EQ(none.symtab, nullptr);
  EXPECT_EQ(none.pc, 0x10u);
}

TEST(PcLookup, LinesToPcs) {
  Program p;
  int index, exact;
  EXPECT_EQ(find_line_symtab(p.a, 13, &index, &exact), p.a);  // no code on 13: line 15
  EXPECT_EQ(p.a->linetable->item[index].line, 15);
  EXPECT_EQ(exact, 0);
  CORE_ADDR pc;
  EXPECT_EQ(find_line_pc(p.a, 12, &pc), 1);
  EXPECT_EQ(pc, p.at(0x120));
  EXPECT_EQ(find_line_pc(p.a, 99, &pc), 0);
  EXPECT_EQ(pc, 0u);

  symtab_and_line sal{};
  sal.symtab = p.a;
  sal.line = 11;
  CORE_ADDR start, end;
  ASSERT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, p.at(0x108));
  EXPECT_EQ(end, p.at(0x120));
  sal.line = 13;  // served by line 15: an empty range at its start
  ASSERT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, p.at(0x130));
  EXPECT_EQ(end, start);

  sal.line = 12;
  symtabs_and_lines all = expand_line_sal(sal);
  ASSERT_EQ(all.nelts, 1);
  EXPECT_EQ(all.sals[0].pc, p.at(0x120));
  xfree(all.sals);
}

TEST(PcLookup, FunctionStartAndPartialFunction) {
  Program p;
  // Functions are found through the partial symtab that covers the pc, here read already.
  partial_symtab* pa = allocate_psymtab("a.c", p.obj);
  pa->textlow = p.at(0x100);
  pa->texthigh = p.at(0x200);
  pa->symtab = p.a;
  pa->readin = 1;
  symbol* main_fn = lookup_symbol("main", nullptr, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(main_fn, nullptr);
  symtab_and_line sal = find_function_start_sal(main_fn, 1);
  EXPECT_EQ(sal.pc, p.at(0x100));  // the prologue skipper moves nothing: the line's start
  EXPECT_EQ(sal.line, 10);

  const char* name;
  CORE_ADDR start, end;
  ASSERT_EQ(find_pc_partial_function(p.at(0x125), &name, &start, &end), 1);
  EXPECT_STREQ(name, "main");
  EXPECT_EQ(start, p.at(0x100));
  EXPECT_EQ(end, p.at(0x180));
  EXPECT_EQ(find_pc_function(p.at(0x130)), main_fn);
  EXPECT_EQ(get_pc_function_start(p.at(0x130)), p.at(0x100));
  EXPECT_EQ(block_static_block(main_fn->ginfo.value.block), p.a->blockvector->block[STATIC_BLOCK]);
  EXPECT_EQ(block_static_block(p.a->blockvector->block[GLOBAL_BLOCK]), nullptr);
  EXPECT_EQ(block_at(p, 0x180)->function->ginfo.name, std::string("helper"));  // endaddr is not inside
  EXPECT_EQ(find_pc_partial_function(0x10, &name, &start, &end), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(ixo::dorv::test::take_stderr(), "");
}

}  // namespace
