// The section walkers of wildcard statements: which walker each shape of patterns gets,
// the specialised walkers selecting exactly what the general one selects, the sorted fast
// path placing as the general placement does, and the output sections' map lists.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstring>
#include <string>
#include <vector>

#include "vinder/placement.h"
#include "vinder/sizing.h"
#include "vinder/tests/linker_state.h"
#include "vinder/walkers.h"
#include "zel/flags.h"

using namespace vinder_unit;

namespace {

class VinderWalkers : public LinkerOutputState {
 protected:
  void TearDown() override {
    for (zel* f : inputs_) zel_close_all_done(f);
    for (const std::string& p : paths_) unlink(p.c_str());
    link_info.relocatable = false;
    empty_sections_dropped = false;
    default_common_section = nullptr;
    LinkerOutputState::TearDown();
  }

  struct section_spec {
    const char* name;
    unsigned alignment_power = 0;
    uint32_t flags = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
  };

  zel* new_file() {
    char path[] = "/tmp/vinder-walk-XXXXXX";
    close(mkstemp(path));
    paths_.push_back(path);
    zel* f = zel_openw(path, "elf32-i386");
    EXPECT_TRUE(f);
    zel_set_format(f, zel_object);
    inputs_.push_back(f);
    return f;
  }

  // An input file named `name` holding the sections in order, joined to the link.
  lang_input_statement_type* input(const char* name, const std::vector<section_spec>& sections) {
    zel* f = new_file();
    for (const section_spec& s : sections) {
      zel_section* sec = zel_make_section_anyway_with_flags(f, s.name, s.flags);
      sec->alignment_power = s.alignment_power;
      sec->size = 4;
    }
    lang_input_statement_type* entry =
        lang_make_input_statement(name, lang_input_file_is_file_enum, nullptr, false);
    entry->the_zel = f;
    f->filename = entry->filename;
    f->user_data = entry;
    lang_statement_append(&file_chain, reinterpret_cast<lang_statement_union_type*>(entry),
                          &entry->next);
    return entry;
  }

  // The wildcard statements of "SECTIONS { .out : { BODY } }", in order.
  std::vector<lang_wild_statement_type*> statements(const std::string& body) {
    EXPECT_TRUE(parse("SECTIONS { .out : { " + body + " } }")) << body;
    std::vector<lang_wild_statement_type*> out;
    for (lang_statement_union_type* s = statement_list.head; s; s = s->header.next)
      if (s->header.type == lang_output_section_statement_enum)
        for (lang_statement_union_type* c = s->output_section_statement.children.head; c;
             c = c->header.next)
          if (c->header.type == lang_wild_statement_enum) out.push_back(&c->wild_statement);
    return out;
  }

  std::vector<zel*> inputs_;
  std::vector<std::string> paths_;
};

// "name=spec" for each section the walker hands over, spec being the matching pattern.
struct visit_log {
  std::string text;
};
void record(lang_wild_statement_type*, wildcard_list* spec, zel_section* s,
            lang_input_statement_type*, void* data) {
  auto* log = static_cast<visit_log*>(data);
  log->text += std::string(s->name) + "=" + (spec ? spec->spec.name : "-") + " ";
}

std::string walk(lang_wild_statement_type* w, lang_input_statement_type* file) {
  visit_log log;
  lang_walk_wildcard_file(w, file, record, &log);
  return log.text;
}

// "name/file/alignment" of each input section the statement holds.
std::string children_of(lang_wild_statement_type* w) {
  std::string out;
  for (lang_statement_union_type* c = w->children.head; c; c = c->header.next) {
    if (c->header.type != lang_input_section_enum) continue;
    zel_section* s = c->input_section.section;
    auto* file = static_cast<lang_input_statement_type*>(s->owner->user_data);
    out += std::string(s->name) + "/" + file->filename + "/" + std::to_string(s->alignment_power) + " ";
  }
  return out;
}

TEST_F(VinderWalkers, ShapesChooseTheirWalkers) {
  struct shape {
    const char* statement;
    walk_wild_section_handler_t walker;
    std::vector<const char*> slots;
  };
  const shape shapes[] = {
      {"*(.text)", walk_one_literal, {".text"}},
      {"*(.text.*)", walk_one_prefix, {".text.*"}},
      {"*(.text.* .text)", walk_literal_prefix, {".text", ".text.*"}},
      {"*(.data.rel.ro* .tbss.*)", walk_two_prefixes, {".data.rel.ro*", ".tbss.*"}},
      {"*(.rel*)", walk_one_prefix, {".rel*"}},
      {"*(.bss .sbss* .tbss*)", walk_literal_two_prefixes, {".bss", ".sbss*", ".tbss*"}},
      {"*(.ctors.* .dtors .init .fini.*)", walk_two_literals_two_prefixes,
       {".dtors", ".init", ".ctors.*", ".fini.*"}},
      {"*(EXCLUDE_FILE(*b.o) .data SORT(.data.*))", walk_literal_prefix, {".data", ".data.*"}},
      // Two literals (0x200) and three (0x300) have no walker of their own.
      {"*(.data .data1)", walk_general, {}},
      {"*(.a .b .c)", walk_general, {}},
      // Patterns that could match one section.
      {"*(.text .text*)", walk_general, {}},
      {"*(.text.* .text.hot.*)", walk_general, {}},
      // Patterns that are not prefix patterns.
      {"*(.t*)", walk_general, {}},
      {"*(.text.*.hot)", walk_general, {}},
      {"*(.text.?)", walk_general, {}},
      // A backslash escapes for the shell match, which a prefix compare would not see.
      {"*(.te\\xt.*)", walk_general, {}},
      {"*(*)", walk_general, {}},
      // More than four.
      {"*(.aaaa .bbbb .cccc .dddd .eeee)", walk_general, {}},
      // No section patterns at all.
      {"x.o", walk_general, {}},
  };
  std::string body;
  for (const shape& s : shapes) body += std::string(s.statement) + " ";
  std::vector<lang_wild_statement_type*> ws = statements(body);
  ASSERT_EQ(ws.size(), std::size(shapes));
  for (size_t i = 0; i < ws.size(); ++i) {
    SCOPED_TRACE(shapes[i].statement);
    EXPECT_EQ(ws[i]->walk_wild_section_handler, shapes[i].walker);
    for (size_t j = 0; j < 4; ++j) {
      if (j < shapes[i].slots.size()) {
        ASSERT_TRUE(ws[i]->handler_data[j]);
        EXPECT_STREQ(ws[i]->handler_data[j]->spec.name, shapes[i].slots[j]);
      } else {
        EXPECT_FALSE(ws[i]->handler_data[j]);
      }
    }
  }
}

// Each specialised walker hands over the sections the general walker hands over, in the
// same order and with the same patterns, on files that probe its edges: names shorter
// than four characters, a name equal to a prefix's literal part, a literal name present
// twice (the file goes to the general walker), EXCLUDE_FILE by file and by archive.
TEST_F(VinderWalkers, SpecialisedWalkersSelectAsTheGeneralOne) {
  lang_input_statement_type* plain = input(
      "dir/a.o", {{".te"}, {".text"}, {".text."}, {".text.hot"}, {".textx"}, {".data"},
                  {".data.rel.ro"}, {".bss"}, {".sbss.x"}, {".tbss"}, {".init"}, {".fini.1"}});
  lang_input_statement_type* twice =
      input("b.o", {{".text.a"}, {".text"}, {".data"}, {".text"}, {".init"}, {".init"}});
  lang_input_statement_type* member = input("m.o", {{".text"}, {".data.x"}});
  // Names that agree with a prefix's literal part through eight bytes and part past them.
  lang_input_statement_type* longer =
      input("c.o", {{".data.rem"}, {".data.rel"}, {".data.re"}, {".sbss."}, {".sbss"}});
  zel* archive = new_file();
  archive->filename = "libx.a";
  member->the_zel->containing_archive = archive;

  const char* statements_text[] = {
      "*(.text)",
      "*(.text.*)",
      "*(.text .text.*)",
      "*(.bss .sbss* .tbss*)",
      "*(.init .data .text.* .fini.*)",
      "*(EXCLUDE_FILE(*a.o) .text .data.*)",
      "*(EXCLUDE_FILE(libx.a) .text .data.*)",
      "*(.data.rel* .sbss.*)",
      // Prefixes whose heads no file has, beside literals found once, twice and not at all.
      "*(.init .zzzz.*)",
      "*(.text .yyyy* .zzzz.*)",
      "*(.dtors .init .yyyy* .zzzz.*)",
      // Literal names longer than eight bytes and of exactly eight.
      "*(.data.rel.ro .sbss.*)",
      "*(.data.re .text.*)",
  };
  std::string body;
  for (const char* t : statements_text) body += std::string(t) + " ";
  std::vector<lang_wild_statement_type*> ws = statements(body);
  ASSERT_EQ(ws.size(), std::size(statements_text));
  for (size_t i = 0; i < ws.size(); ++i) {
    SCOPED_TRACE(statements_text[i]);
    EXPECT_NE(ws[i]->walk_wild_section_handler, walk_general);
    for (lang_input_statement_type* f : {plain, twice, member, longer}) {
      SCOPED_TRACE(f->filename);
      std::string special = walk(ws[i], f);
      walk_wild_section_handler_t chosen = ws[i]->walk_wild_section_handler;
      ws[i]->walk_wild_section_handler = walk_general;
      EXPECT_EQ(special, walk(ws[i], f));
      ws[i]->walk_wild_section_handler = chosen;
    }
  }
  // What the walkers found, for the record of the edges.
  EXPECT_EQ(walk(ws[1], plain), ".text.=.text.* .text.hot=.text.* ");
  EXPECT_EQ(walk(ws[2], twice), ".text.a=.text.* .text=.text .text=.text ");
  // EXCLUDE_FILE belongs to the one pattern it precedes.
  EXPECT_EQ(walk(ws[5], plain), ".data.rel.ro=.data.* ");
  EXPECT_EQ(walk(ws[6], member), ".data.x=.data.* ");
  EXPECT_EQ(walk(ws[5], member), ".text=.text .data.x=.data.* ");
  EXPECT_EQ(walk(ws[8], plain), ".init=.init ");
  EXPECT_EQ(walk(ws[7], longer), ".data.rel=.data.rel* .sbss.=.sbss.* ");
  EXPECT_EQ(walk(ws[11], plain), ".data.rel.ro=.data.rel.ro .sbss.x=.sbss.* ");
  EXPECT_EQ(walk(ws[12], longer), ".data.re=.data.re ");

  // A file that gains sections after its first walk is walked with them; a general
  // statement whose heads the file lacks finds nothing in it, and one pattern whose head
  // it has is enough.
  std::vector<lang_wild_statement_type*> more =
      statements("*(.zzzz*y .yyyy?) *(.zzzz*y .text.*t) *(.wwww*)");
  ASSERT_EQ(more.size(), ws.size() + 3);
  more.erase(more.begin(), more.begin() + static_cast<std::ptrdiff_t>(ws.size()));
  ASSERT_EQ(more[0]->walk_wild_section_handler, walk_general);
  EXPECT_EQ(walk(more[0], plain), "");
  EXPECT_EQ(walk(more[1], plain), ".text.hot=.text.*t ");
  EXPECT_EQ(walk(ws[8], plain), ".init=.init ");
  zel_make_section_anyway_with_flags(plain->the_zel, ".zzzz.late", SEC_ALLOC);
  zel_make_section_anyway_with_flags(plain->the_zel, ".wwww", SEC_ALLOC);
  EXPECT_EQ(walk(ws[8], plain), ".init=.init .zzzz.late=.zzzz.* ");
  EXPECT_EQ(walk(more[2], plain), ".wwww=.wwww* ");
}

// "file:name=spec" for each section a walk of the statement over every file hands over.
void record_with_file(lang_wild_statement_type*, wildcard_list* spec, zel_section* s,
                      lang_input_statement_type* file, void* data) {
  auto* log = static_cast<visit_log*>(data);
  log->text += std::string(file->filename) + ":" + s->name + "=" + (spec ? spec->spec.name : "-") + " ";
}

std::string walk_all(lang_wild_statement_type* w) {
  visit_log log;
  lang_walk_wildcard(w, record_with_file, &log);
  return log.text;
}

// In a walk phase a statement's walk over every file visits only the files its patterns
// match in, and hands over what it would without one; a shared object gives nothing
// either way, and a statement whose patterns came after the phase began, or any
// statement once a file joined, is walked as without one.
TEST_F(VinderWalkers, WalkPhaseSkipsFilesAndSelectsAlike) {
  input("a.o", {{".text"}, {".text.a"}, {".data"}});
  input("b.o", {{".bss"}, {".init"}});
  lang_input_statement_type* shared = input("c.so", {{".text"}, {".init"}});
  shared->the_zel->flags |= DYNAMIC;
  input("d.o", {{".text.b"}, {".init"}, {".text"}, {".data.x"}});
  std::vector<lang_wild_statement_type*> ws =
      statements("*(.text .text.*) *(.init) *(.zzzz) *(.bss .data.*) *(.t*) *(.init .data)");
  ASSERT_EQ(ws.size(), 6u);
  std::vector<std::string> plain;
  for (lang_wild_statement_type* w : ws) plain.push_back(walk_all(w));
  {
    lang_walk_phase phase;
    for (size_t i = 0; i < ws.size(); ++i) EXPECT_EQ(walk_all(ws[i]), plain[i]) << i;
    std::vector<lang_wild_statement_type*> later = statements("*(.data.x)");
    EXPECT_EQ(walk_all(later.back()), "d.o:.data.x=.data.x ");
    // A file that joins the link within the phase is walked too.
    input("e.o", {{".init"}, {".text.e"}});
    EXPECT_EQ(walk_all(ws[1]), plain[1] + "e.o:.init=.init ");
    EXPECT_EQ(walk_all(ws[0]), plain[0] + "e.o:.text.e=.text.* ");
  }
  EXPECT_EQ(plain[0], "a.o:.text=.text a.o:.text.a=.text.* d.o:.text.b=.text.* d.o:.text=.text ");
  EXPECT_EQ(plain[1], "b.o:.init=.init d.o:.init=.init ");
  EXPECT_EQ(plain[2], "");
  EXPECT_EQ(plain[3], "b.o:.bss=.bss d.o:.data.x=.data.* ");
}

// The general walker matches each kind of pattern as lang_name_matches does: stars alone,
// a piece anywhere after a literal head, the shell match.
TEST_F(VinderWalkers, GeneralWalkerMatchesAsTheNameMatch) {
  lang_input_statement_type* f =
      input("a.o", {{".text"}, {".text."}, {".text.hot"}, {".text.xhotx"}, {".text.ho"},
                    {".textxhot"}, {".text.a.hot.b"}, {".data.hot"}});
  const char* patterns[] = {".text.*hot*", ".text.*h*t*", ".text.*hot", ".tex?.*hot*",
                            ".text.*.*", "*hot*", ".text.*ho*"};
  std::string body;
  for (const char* p : patterns) body += std::string("*(") + p + " .zzzz*y) ";
  std::vector<lang_wild_statement_type*> ws = statements(body);
  ASSERT_EQ(ws.size(), std::size(patterns));
  for (size_t i = 0; i < ws.size(); ++i) {
    SCOPED_TRACE(patterns[i]);
    ASSERT_EQ(ws[i]->walk_wild_section_handler, walk_general);
    std::string expected;
    for (zel_section* s = f->the_zel->sections; s; s = s->next)
      if (lang_name_matches(patterns[i], s->name))
        expected += std::string(s->name) + "=" + patterns[i] + " ";
    EXPECT_EQ(walk(ws[i], f), expected);
  }
  EXPECT_EQ(walk(ws[0], f), ".text.hot=.text.*hot* .text.xhotx=.text.*hot* .text.a.hot.b=.text.*hot* ");
}

TEST_F(VinderWalkers, NameMatching) {
  struct row {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const row rows[] = {
      {".text", ".text", true},     {".text", ".text.x", false},  {".text.*", ".text.", true},
      {".text.*", ".text", false},  {".t?xt", ".text", true},     {"[.]data", ".data", true},
      // Without wildcard characters a name is literal, backslash and all.
      {"a\\b", "a\\b", true},       {"a\\b", "ab", false},        {"*\\*", "x*", true},
      // Stars alone: each may take nothing, or bytes that look like what follows it.
      {".text.*_unlikely", ".text.f_unlikely", true}, {".text.*_unlikely", ".text._unlikely", true},
      {".text.*_unlikely", ".text.f_unlikely.x", false}, {".text.*_unlikely", ".text.f_unlikel", false},
      {"*.o*", "a.b.o", true},      {"*a*b*c", "xaybzcc", true},   {"*a*b*c", "xaybzcx", false},
      {"**", "", true},             {"a*", "b", false},           {"*ab", "aab", true},
  };
  for (const row& r : rows) {
    EXPECT_EQ(lang_name_matches(r.pattern, r.name), r.matches) << r.pattern << " " << r.name;
    // Patterns of stars alone are matched without the shell match, and agree with it.
    if (!strpbrk(r.pattern, "?[\\")) EXPECT_EQ(fnmatch(r.pattern, r.name, 0) == 0, r.matches) << r.pattern;
  }
  EXPECT_TRUE(prefix_pattern_match(".text.*", ".text.hot"));
  EXPECT_TRUE(prefix_pattern_match(".text.*", ".text."));
  EXPECT_FALSE(prefix_pattern_match(".text.*", ".tex"));
  EXPECT_FALSE(prefix_pattern_match(".text.*", ".textx"));
}

// Whatever walker a sorted statement has, its sections go where inserting each into the
// children puts them, the fast path (patterns that all sort by name) included.
TEST_F(VinderWalkers, SortedFastPathPlacesAsTheGeneralPlacement) {
  std::vector<section_spec> a = {{".sec.b", 2}, {".sec.a1", 4}, {".sec.c", 2}, {".sec.a", 4},
                                 {".sec.a", 0}, {".sec.b2", 4}, {".other", 0}};
  std::vector<section_spec> b = {{".sec.b", 4}, {".sec.a", 2}, {".sec.z", 0}, {".sec.a", 4}};
  const char* bodies[] = {
      "*(SORT_BY_NAME(.sec.*))",
      "*(SORT_BY_NAME(.other) SORT_BY_NAME(.sec.*))",
      "*(SORT_BY_NAME(.other) .sec.*)",
      "*(SORT_BY_NAME(.other) SORT_BY_ALIGNMENT(.sec.*))",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    std::string placed[2];
    for (int general = 0; general < 2; ++general) {
      lang_finish();
      lang_setup();
      script_state_reset();
      input("a.o", a);
      input("b.o", b);
      std::vector<lang_wild_statement_type*> ws = statements(body);
      ASSERT_EQ(ws.size(), 1u);
      ASSERT_NE(ws[0]->walk_wild_section_handler, walk_general);
      if (general) ws[0]->walk_wild_section_handler = walk_general;
      lang_map_inputs(statement_list.head, abs_output_section);
      placed[general] = children_of(ws[0]);
    }
    EXPECT_EQ(placed[0], placed[1]);
    EXPECT_NE(placed[0].find(".sec.a"), std::string::npos) << placed[0];
  }
}

TEST_F(VinderWalkers, MapListsHoldTheInputsUntilEmptySectionsAreDropped) {
  lang_input_statement_type* in =
      input("a.o", {{".x1"}, {".y"}, {".x2"}, {".made", 0, SEC_ALLOC | SEC_LINKER_CREATED},
                    {".gone", 0, SEC_ALLOC | SEC_LINKER_CREATED}, {".z"}});
  zel* f = in->the_zel;
  for (const char* n : {".made", ".gone"}) zel_get_section_by_name(f, n)->size = 0;
  zel_get_section_by_name(f, ".z")->size = 0;
  ASSERT_TRUE(parse("SECTIONS { .x : { *(.x1) *(.y) *(.x2) } .made : { *(.made) }"
                    " .gone : { *(.gone) } .z : { *(.z) } }"));
  lang_map_inputs(statement_list.head, abs_output_section);
  auto out = [](const char* name) { return lang_lookup_output_section(name)->zel_section_; };
  // In attach order, linked both ways.
  std::string forward, backward;
  for (zel_section* s = out(".x")->link_list_head.s; s; s = s->link_list_head.s) forward += s->name;
  for (zel_section* s = out(".x")->link_list_tail.s; s; s = s->link_list_tail.s) backward += s->name;
  EXPECT_EQ(forward, ".x1.y.x2");
  EXPECT_EQ(backward, ".x2.y.x1");

  // The back end takes out a linker-made section it finds it does not need.
  zel_get_section_by_name(f, ".gone")->flags |= SEC_EXCLUDE;
  lang_drop_empty_output_sections();
  // A linker-made input is sized later, so its empty output section stays; one taken out
  // does not hold it, nor does an ordinary empty input.
  EXPECT_FALSE(out(".made")->flags & SEC_EXCLUDE);
  EXPECT_TRUE(out(".gone")->flags & SEC_EXCLUDE);
  EXPECT_TRUE(out(".z")->flags & SEC_EXCLUDE);
  EXPECT_FALSE(out(".x")->flags & SEC_EXCLUDE);
  // The lists are emptied and no more are made: the fields take the link orders.
  for (const char* n : {".x", ".made", ".gone", ".z"}) {
    EXPECT_FALSE(out(n)->link_list_head.s) << n;
    EXPECT_FALSE(out(n)->link_list_tail.s) << n;
  }
  zel_section* late = zel_make_section_anyway_with_flags(f, ".x3", SEC_ALLOC | SEC_HAS_CONTENTS);
  lang_attach_input_section(&lang_lookup_output_section(".x")->children, late,
                            lang_lookup_output_section(".x"));
  EXPECT_EQ(late->output_section, out(".x"));
  EXPECT_FALSE(out(".x")->link_list_head.s);
}

TEST_F(VinderWalkers, RelocatableLinksMakeNoMapLists) {
  link_info.relocatable = true;
  input("a.o", {{".x1"}, {".x2"}});
  ASSERT_TRUE(parse("SECTIONS { .x : { *(.x*) } }"));
  lang_map_inputs(statement_list.head, abs_output_section);
  zel_section* x = lang_lookup_output_section(".x")->zel_section_;
  ASSERT_TRUE(x);
  EXPECT_TRUE(x->linker_has_input);
  EXPECT_FALSE(x->link_list_head.s);
}

}  // namespace
