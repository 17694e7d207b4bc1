// A hand-built program for the symbol-table tests: two source files of one objfile with
// global, static, function and nested blocks and their line tables, and a header sharing
// a.c's blockvector. The objfile is the machine's 32-bit C library, opened without its
// symbols, so that its .text range holds the pcs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

// Builds symbol tables by hand in the objfile's obstack. The small helpers make symbols,
// dictionaries, blocks, blockvectors and line tables; the constructor opens the library, sets up
// the objfile and joins their results into a.c, util.h and b.c, then installs matching minimal
// symbols. Code positions are given as offsets into .text and turned into addresses by at(), so
// text and ob must be set before a helper runs. add_unread_unit is a separate step that adds a
// partial symtab, whose reader calls the same helpers later. The destructor frees the objfile, and
// pointers taken from the fixture end with it.
struct Program {
  objfile* obj = nullptr;
  zel_section* text = nullptr;
  obstack* ob = nullptr;
  symtab* a = nullptr;  // a.c: main, helper (static), block nested in main
  symtab* b = nullptr;  // b.c: helper (static), other
  symtab* h = nullptr;  // util.h, sharing a.c's blockvector
  // Null until add_unread_unit is called.
  partial_symtab* pst_c = nullptr;
  // Counts runs of the c.c reader, so a test can tell that a lookup caused no read, or just one.
  int reads = 0;

  CORE_ADDR at(CORE_ADDR off) const { return text->vma + off; }

  // Obstack memory is not cleared, hence the memset. value is stored as given, without at(); for a
  // function, blk later puts the block pointer in its place.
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
  // All symbols go into one pending batch, with the pointer array allocated behind the struct.
  // Function blocks ask for the linear form, which keeps the symbols in order; the others are
  // hashed.
  dictionary* dict(std::vector<symbol*> syms, bool linear = false) {
    auto* p = static_cast<pending*>(obstack_alloc(ob, sizeof(pending) + sizeof(symbol*) * syms.size()));
    p->next = nullptr;
    p->nsyms = static_cast<int>(syms.size());
    for (size_t i = 0; i < syms.size(); i++) p->symbol[i] = syms[i];
    return linear ? dict_create_linear(ob, p) : dict_create_hashed(ob, p);
  }
  // The range is half open: with end 0x180, offset 0x180 is already outside. A nested block passes
  // no function.
  block* blk(CORE_ADDR start, CORE_ADDR end, block* super, dictionary* d, symbol* function = nullptr) {
    block* bl = allocate_block(ob);
    bl->startaddr = at(start);
    bl->endaddr = at(end);
    bl->superblock = super;
    bl->dict = d;
    bl->function = function;
    // Links the symbol back to its block, so that a function found by name leads to its code
    // range.
    if (function != nullptr) function->ginfo.value.block = bl;
    return bl;
  }
  // Order matters: the global block is entry 0 and the static block entry 1, followed by the
  // function blocks by start address, an outer block before the one nested in it.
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
    zel* file = zel_openr("/usr/lib/i386-linux-gnu/libc.so.6", "default");
    // The ASSERT_ macros return from the function, which a constructor does not allow, so a
    // failure here is only recorded.
    EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object));
    obj = allocate_objfile(file, 0);
    ob = &obj->objfile_obstack;
    text = zel_get_section_by_name(file, ".text");
    obj->num_sections = static_cast<int>(file->section_count);
    obj->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(ob, sizeof(CORE_ADDR) * obj->num_sections));
    // Zero offsets for every section mean that the addresses built by at() need no relocation.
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
    // The superblock links form the search path. From 0x125 it runs inner, fmain, sa, ga, and each
    // of the four holds a different x.
    block* ga = blk(0x100, 0x200, nullptr, dict({main_fn, global_x}));
    block* sa = blk(0x100, 0x200, ga, dict({a_helper, static_x}));
    // The parameter y is placed before the local y, so a lookup that took the first match would
    // return the wrong one.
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
    // Drops the collection buffers at once; this has to follow the install, which takes the
    // symbols from them.
    do_cleanups(make_cleanup_discard_minimal_symbols());
  }
  ~Program() { free_objfile(obj); }

  // A partial symtab for c.c with a global "later" read on demand.
  void add_unread_unit() {
    init_psymbol_list(obj, 0);
    pst_c = start_psymtab_common(obj, obj->section_offsets, "c.c", at(0x500), obj->global_psymbols.next,
                                 obj->static_psymbols.next);
    add_psymbol_to_list("later", 5, VAR_DOMAIN, LOC_BLOCK, &obj->global_psymbols, 0, at(0x500), language_c, obj);
    // The count and the upper bound are filled in by hand: one global symbol, and code in [0x500,
    // 0x600).
    pst_c->n_global_syms = 1;
    pst_c->texthigh = at(0x600);
    // read_symtab is a plain function pointer and its lambda can capture nothing, so the fixture
    // travels in this field. The Program must therefore stay at the same address.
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
      // Marks the unit as read; together with pst->symtab it lets later lookups use the full
      // symtab without another read.
      pst->readin = 1;
    };
  }
};

