// The grammar: every construct parses into its statements; MRI scripts build the same
// statements as the equivalent linker script.
#include <gtest/gtest.h>

#include "vinder/script/mri.h"
#include "vinder/script/regions.h"
#include "vinder/tests/tree_dump.h"
#include "vinder/versions.h"

using namespace vinder_unit;

namespace {

// Feeds script text to the parser and checks the outcome in one of three ways: no output at all, a
// textual dump of the statement tree, or the global lists of program headers and versions. The
// fixture adds a reset of the MRI state to the tree and scanner reset of its base. parses_quietly
// adds to whatever tree is there, while body starts a new one, so several body calls in one test
// do not see each other's statements.
class VinderParser : public LinkerState {
 protected:
  void SetUp() override {
    LinkerState::SetUp();
    mri_reset();
  }
  // Parses and expects no message at all.
  void parses_quietly(const std::string& text, parser_input_kinds kind = input_script) {
    // parse turns a fatal message into false instead of letting it throw, so both captures are
    // always collected and the error text can be shown with the script.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = parse(text, kind);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << text << "\n" << err;
    EXPECT_EQ(out + err, "") << text;
  }
  std::string body(const std::string& text) {
    lang_finish();
    lang_setup();
    EXPECT_TRUE(parse(text)) << text;
    std::string d = dump_statements();
    // Leave out the marker statement and *ABS* every tree starts with.
    size_t skip = d.find("subalign -1\n");
    // 12 is the length of "subalign -1" and its newline. The first match ends the *ABS* line, so
    // what remains is the script's own statements.
    return d.substr(skip + 12);
  }
};

TEST_F(VinderParser, EveryConstructParses) {
  const char* scripts[] = {
      "SECTIONS { .text 0x1000 : { *(.text) } }",
      "SECTIONS { .text : AT (0x2000) ALIGN (16) SUBALIGN (4) { *(.text*) } }",
      "SECTIONS { .data BIND (0x100) BLOCK (8) : { *(.data) } }",
      "SECTIONS { .bss (NOLOAD) : { *(.bss) } .info (INFO) : { *(.x) } .e () : { } }",
      "SECTIONS { .ro : ONLY_IF_RO { *(.ro) } .rw : ONLY_IF_RW { *(.rw) } .s : SPECIAL { } }",
      "SECTIONS { .text : { *(.text) } =0x90909090 }",
      "SECTIONS { .init : { KEEP (*(.init)) KEEP (crt0.o(.init)) } }",
      "SECTIONS { .s : { *(SORT (.a*)) *(SORT_BY_NAME (.b*)) *(SORT_BY_ALIGNMENT (.c*))"
      " *(SORT_BY_NAME (SORT_BY_ALIGNMENT (.d*))) *(SORT_BY_ALIGNMENT (SORT_BY_NAME (.e*)))"
      " SORT (*)(.f) *(SORT_BY_NAME (EXCLUDE_FILE (x.o) .g)) } }",
      "SECTIONS { .ctors : { *(EXCLUDE_FILE (*crtend.o *otherfile.o) .ctors)"
      " EXCLUDE_FILE (*crtend.o) *(.dtors) [.a .b] a.o b.o ( .c , .d ) } }",
      "SECTIONS { .data : { *(.data) SORT (CONSTRUCTORS) CONSTRUCTORS CREATE_OBJECT_SYMBOLS } }",
      "SECTIONS { .d : { BYTE (1) SHORT (2) LONG (3) QUAD (4) SQUAD (5) FILL (0x12) ; } }",
      "SECTIONS { .d : { x = .; y += 4; PROVIDE (z = .); PROVIDE_HIDDEN (w = 1); } }",
      "SECTIONS { .d : { ASSERT (. > 0, \"too small\"); } ASSERT (1, msg) }",
      "PROVIDE (a = 1); PROVIDE_HIDDEN (b = 2); c = 3; ASSERT (c == 3, \"bad c\")",
      "MEMORY { rom (rx) : ORIGIN = 0x1000, LENGTH = 4K ram (!rx) : org = 0x8000, l = 0x1000 }"
      " SECTIONS { .text : { *(.text) } > rom AT > ram .data : { *(.data) } >ram }",
      "PHDRS { headers PT_PHDR PHDRS ; text PT_LOAD FILEHDR PHDRS ; data PT_LOAD FLAGS (6) ;"
      " dyn PT_DYNAMIC ; note 4 AT (0x100) ; stack PT_REZ_STACK ; }"
      " SECTIONS { .text : { *(.text) } :text :headers .data : { *(.data) } :data }",
      "SECTIONS { OVERLAY 0x1000 : NOCROSSREFS AT (0x4000) SUBALIGN (4)"
      " { .a { a.o(.text) } .b { b.o(.text) } =0 , } > ram :text =0x1 , }",
      "SECTIONS { OVERLAY : { .a { *(.a) } } }",
      "SECTIONS { GROUP 0x100 : { .g1 : { *(.g1) } .g2 : { *(.g2) } } GROUP : { } }",
      "SECTIONS { /DISCARD/ : { *(.comment) *(.note.*) } }",
      "SECTIONS { . = 0x08048000 + SIZEOF_HEADERS; . = ALIGN (CONSTANT (MAXPAGESIZE));"
      " . = DATA_SEGMENT_ALIGN (CONSTANT (MAXPAGESIZE), CONSTANT (COMMONPAGESIZE));"
      " . = DATA_SEGMENT_RELRO_END (24, .); _end = DATA_SEGMENT_END (.);"
      " x = DEFINED (x) ? x : ADDR (.text) + SIZEOF (.text) + LOADADDR (.text) + ALIGNOF (.text);"
      " y = NEXT (16) + ABSOLUTE (.) + BLOCK (4) + MAX (1, 2) + MIN (1, 2) + ALIGN (., 8); }",
      "VERSION { V1 { global: foo; bar; local: *; }; V2 { baz; } V1; }",
      "ENTRY (_start) OUTPUT_FORMAT (\"elf32-i386\") OUTPUT_ARCH (i386)"
      " OUTPUT_FORMAT (\"elf32-i386\", \"elf32-i386\", \"elf32-i386\")"
      " SEARCH_DIR (\"=/usr/lib\"); TARGET (elf32-i386) OUTPUT (out.x)"
      " FORCE_COMMON_ALLOCATION INHIBIT_COMMON_ALLOCATION MAP (m) FLOAT NOFLOAT",
      "INPUT (a.o, b.o -lc) GROUP (libc.a AS_NEEDED (libm.so) -lgcc) STARTUP (crt0.o)",
      "NOCROSSREFS (.text .data) EXTERN (sym1 sym2, sym3) ; ;",
      "",
  };
  // The tree is not restarted between scripts, so names such as .text and .d come up again on top
  // of earlier statements and must still parse without a message.
  for (const char* s : scripts) parses_quietly(s);
}

TEST_F(VinderParser, Statements) {
  // The dump gives alignment as a power of two: ALIGN (3) is rounded up to 4 and shows as 2, while
  // the ALIGN (8) further down shows as 3. The number after the slash is the pattern's sort kind,
  // 0 when unsorted, and "!" marks an excluded file.
  EXPECT_EQ(body("SECTIONS { .text 0x1000 : AT (0x2000) ALIGN (3) { KEEP (*(.init))"
                 " a.o(.t1 .t2) *(EXCLUDE_FILE (x.o) .t3) x.o } }"),
            "section .text addr 0x1000 at 0x2000 type 0 align 2 subalign -1\n"
            "  wild * keep .init/0\n"
            "  wild a.o .t1/0 .t2/0\n"
            "  wild * .t3/0 !x.o\n"
            "  wild x.o\n");
  // Two SECTIONS entries of one name are one statement; the later address is ignored.
  EXPECT_EQ(body("SECTIONS { .d 0x10 : { *(.a) } .d 0x20 : ALIGN (8) { *(.b) } }"),
            "section .d addr 0x10 type 0 align 3 subalign -1\n  wild * .a/0\n  wild * .b/0\n");
  // GROUP with an address sets the location counter; without one it adds nothing.
  EXPECT_EQ(body("SECTIONS { GROUP 0x100 : { } GROUP : { } }"), "assign . = 0x100\n");
  // Two nested sorts are folded into a single kind on the pattern, here 3, rather than kept as two
  // levels.
  EXPECT_EQ(body("SECTIONS { .s : { *(SORT_BY_NAME (SORT_BY_ALIGNMENT (.d*))) } }"),
            "section .s type 0 align -1 subalign -1\n  wild * .d*/3\n");
}

TEST_F(VinderParser, ProgramHeaders) {
  ASSERT_TRUE(parse("PHDRS { t PT_LOAD FILEHDR PHDRS ; d 0x6474e551 FLAGS (7) ; }"));
  // Stops at the last but one entry, so p and p->next are the two headers just parsed, whatever
  // the list held before. With fewer than two entries the assertion below fails.
  lang_phdr_type* p = lang_phdr_list;
  while (p && p->next && p->next->next) p = p->next;
  ASSERT_TRUE(p && p->next);
  EXPECT_EQ(p->type, 1u);
  EXPECT_TRUE(p->filehdr);
  EXPECT_TRUE(p->phdrs);
  // A type given as an integer literal is stored as it is, with no name needed.
  EXPECT_EQ(p->next->type, 0x6474e551u);
  testing::internal::CaptureStderr();
  // These errors do not end the parse, so one script yields all three messages and parse still
  // returns true; the failure is left in output_valid. FLAGS is refused for lacking a value and
  // FILEHDR for having one.
  EXPECT_TRUE(parse("PHDRS { a PT_BOGUS ; b PT_LOAD FLAGS ; c PT_LOAD FILEHDR (1) ; }"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vinder:test.ld:1: unknown phdr type `PT_BOGUS' (try integer literal)\n"
            "vinder:test.ld:1: PHDRS syntax error at `FLAGS'\n"
            "vinder:test.ld:1: PHDRS syntax error at `FILEHDR'\n");
  EXPECT_FALSE(config.output_valid);
}

TEST_F(VinderParser, VersionScripts) {
  parses_quietly("VERS_1 { global: foo; local: *; }; VERS_2 { global: extern \"C++\" { ns::f*; \"ns::g(int)\"; }; bar; } VERS_1;",
                 input_version_script);
  // Looked up by name, so versions already on the list do not matter. The next entry being VERS_2
  // shows that the list keeps script order.
  zel_version_tree* v1 = version_list;
  while (v1 && strcmp(v1->name, "VERS_1") != 0) v1 = v1->next;
  ASSERT_TRUE(v1);
  ASSERT_TRUE(v1->next);
  EXPECT_STREQ(v1->next->name, "VERS_2");
  // The dependency points at the node of VERS_1 itself, not merely at its name.
  EXPECT_EQ(v1->next->deps->version_needed, v1);
  // A dynamic list has the same pattern syntax, including extern blocks, but no version name in
  // front.
  parses_quietly("{ foo; bar*; extern \"C++\" { \"operator new(unsigned int)\"; }; };",
                 input_dynamic_list);
}

// Literals are found by name (an escaped wildcard makes one), a literal listed twice is
// kept once, globs follow in order, and a bare star matches what nothing else did.
TEST_F(VinderParser, VersionPatternsMatch) {
  // The C++ string holds a doubled backslash, so the script reads foo\* and the star is an
  // ordinary character.
  parses_quietly("V9 { global: foo\\*; dup; g?b; dup; local: *; };", input_version_script);
  zel_version_tree* v = version_list;
  while (v && strcmp(v->name, "V9") != 0) v = v->next;
  ASSERT_TRUE(v);
  int dups = 0;
  // Counts entries in the list rather than asking for a match, because a match would look the same
  // with one copy or two. The null test skips entries that carry no symbol.
  for (zel_version_expr* e = v->globals.list; e; e = e->next)
    dups += e->symbol && strcmp(e->symbol, "dup") == 0;
  EXPECT_EQ(dups, 1);
  // The stored symbol has lost its backslash and equals the name looked up; "fooX" below shows
  // that the star does not act as a wildcard.
  zel_version_expr* star = vers_match(&v->globals, nullptr, "foo*");
  ASSERT_TRUE(star);
  EXPECT_STREQ(star->symbol, "foo*");
  EXPECT_FALSE(vers_match(&v->globals, nullptr, "fooX"));
  // Passing the previous match asks for the next one after it, and no other global pattern fits
  // "foo*".
  EXPECT_FALSE(vers_match(&v->globals, star, "foo*"));
  zel_version_expr* glob = vers_match(&v->globals, nullptr, "gab");
  ASSERT_TRUE(glob);
  EXPECT_STREQ(glob->pattern, "g?b");
  EXPECT_TRUE(vers_match(&v->globals, nullptr, "dup"));
  // Globals and locals are matched separately, so the bare star is found only through the locals.
  EXPECT_TRUE(vers_match(&v->locals, nullptr, "anything"));
}

TEST_F(VinderParser, MriMatchesLinkerScript) {
  // .bss is given the address "." because that is what an MRI section without a SECT command gets.
  // The .rw pattern stands for the ALIAS command, which adds it to .data after the section's own
  // pattern.
  std::string script = body(
      "SECTIONS { .text 0x1000 : { *(.text) } .data 0x4000 : ALIGN (8) { *(.data) *(.rw) }"
      " .bss . : { *(.bss) } }");
  // Drops the tree that body built, so that the dump below holds only what the MRI commands made.
  lang_finish();
  lang_setup();
  mri_reset();
  // Trailing comments end before the newline that ends their command.
  ASSERT_TRUE(parse("ORDER .text, .data .bss ; first\nSECT .text 0x1000 * at 4K\nSECT .data = 0x4000\n"
                    "ALIGN .data = 8\nALIAS .data, .rw\n* a comment\nEND\n",
                    input_mri_script));
  std::string d = dump_statements();
  EXPECT_EQ(d.substr(d.find("subalign -1\n") + 12), script);
}

TEST_F(VinderParser, MriAbsoluteMakesOthersNoload) {
  // There is no END here, and the statements are built all the same once the text runs out.
  // ABSOLUTE names .text, which stays type 0, while .data, named only in ORDER, becomes type 2.
  ASSERT_TRUE(parse("ORDER .text .data\nABSOLUTE .text\n", input_mri_script));
  std::string d = dump_statements();
  EXPECT_NE(d.find("section .text addr . type 0"), std::string::npos) << d;
  EXPECT_NE(d.find("section .data addr . type 2"), std::string::npos) << d;
}

}  // namespace
