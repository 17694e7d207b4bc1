// trasko's section and symbol options, list and redefinition files, and the messages and
// statuses of its option errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "tests/trasko/trasko_run.h"

using namespace trasko_test;

namespace {

// The Errors test also hands this to expect_cases as its prepare step, so the signature has to
// suit both uses. payload has two roles: the contents for --add-section, and an input that is no
// object.
void put_inputs(const ScratchDir& dir) {
  put_fixture(dir, "trasko_sections.o", "a.o");
  dir.write("payload", "payload bytes\n");
  dir.write("debug.file", "pretend debugging file\n");
}

// Runs trasko on a.o into out.o, expecting success and no messages but `err`.
std::string copy_with(const ScratchDir& dir, std::vector<std::string> args, const std::string& err = "") {
  // The file names go last, input before output, so callers pass options and their values only.
  args.push_back("a.o");
  args.push_back("out.o");
  expect_run(dir, "trasko", args, "", err, 0);
  // An empty answer from elflint means it found nothing to report, so every test that goes through
  // here also checks the output's ELF structure.
  EXPECT_EQ(elflint(dir.file("out.o")), "");
  // Each call in one directory writes the same out.o. Read what you need from the returned path
  // before the next call replaces it.
  return dir.file("out.o");
}

// The symbols other than section symbols, sorted (the writer puts the locals first).
std::vector<std::string> named_symbols(const std::string& path) {
  std::vector<std::string> out;
  // Entries read "name Binding", for example "weak_symbol Weak", so the first character belongs to
  // the name. A leading dot marks the section symbols; an empty entry is harmless here, since s[0]
  // of an empty std::string is a null character.
  for (const std::string& s : symbols(path))
    if (s[0] != '.') out.push_back(s);
  std::sort(out.begin(), out.end());
  return out;
}

// Taking the vector by value lets callers pass a temporary or a braced list, and leaves the
// caller's own list in its order.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(TraskoOptions, NoOptionCopiesEverything) {
  ScratchDir dir;
  put_inputs(dir);
  std::string out = copy_with(dir, {});
  std::vector<std::string> copied = sections(out);
  // The copy has a .shstrtab that the input's list lacks, so it is taken out of the copy's list
  // alone. A fixture with its own .shstrtab would make the comparison below fail.
  copied.erase(std::remove(copied.begin(), copied.end(), ".shstrtab SHT_STRTAB"), copied.end());
  // Both sides are sorted, so a different section order in the copy is accepted; a lost, added or
  // retyped section is not.
  EXPECT_EQ(sorted(copied), sorted(sections(dir.file("a.o"))));
  EXPECT_EQ(named_symbols(out), named_symbols(dir.file("a.o")));
}

TEST(TraskoOptions, Sections) {
  ScratchDir dir;
  put_inputs(dir);
  // The space that ends each searched name closes it: ".sec1 " cannot match a section called
  // .sec10.
  std::vector<std::string> list = sections(copy_with(dir, {"-j", ".sec1", "-j", ".sec2"}));
  EXPECT_TRUE(has_section_starting(list, ".sec1 "));
  EXPECT_TRUE(has_section_starting(list, ".sec2 "));
  EXPECT_FALSE(has_section_starting(list, ".sec3 "));
  EXPECT_FALSE(has_section_starting(list, ".text "));
  list = sections(copy_with(dir, {"-R", ".sec1", "-R", ".note.test"}));
  EXPECT_FALSE(has_section_starting(list, ".sec1 "));
  EXPECT_FALSE(has_section_starting(list, ".note.test "));
  EXPECT_TRUE(has_section_starting(list, ".sec2 "));
  // The new name and flags take effect before the prefixes. .sec1 becomes .first, and being
  // allocated it takes .a, which gives .a.first. .text becomes .a.text: the prefix for allocated
  // sections wins over the general .n.
  list = sections(copy_with(dir, {"--rename-section", ".sec1=.first,alloc,load,contents,data", "--prefix-alloc-sections",
                                  ".a", "--prefix-sections", ".n"}));
  EXPECT_TRUE(has_section_starting(list, ".a.first "));
  EXPECT_TRUE(has_section_starting(list, ".a.text "));
  // Either name passes, so the test leaves open whether the symbol table takes the general prefix.
  EXPECT_TRUE(has_section_starting(list, ".n.symtab ") || has_section_starting(list, ".symtab "));
  // The out.o made here is the input of the binary dump below, so no other copy_with call may come
  // between the two.
  list = sections(copy_with(dir, {"--add-section", ".added=payload", "--add-rez-debuglink=debug.file"}));
  EXPECT_TRUE(contains(list, ".added SHT_PROGBITS"));
  EXPECT_TRUE(contains(list, ".rez_debuglink SHT_PROGBITS"));
  // Raw binary output holds the contents of loaded sections, so .added is given alloc and load for
  // this run. With -j it is the sole section, and the file must equal the payload with no header
  // or padding.
  RunResult dump = lister_test::run_tool(
      "trasko", {"-O", "binary", "-j", ".added", "--set-section-flags", ".added=alloc,load,contents", "out.o", "added.bin"},
      "", dir.path());
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dir.read("added.bin"), "payload bytes\n");
  // An added section whose name exists fails the copy and leaves no output.
  expect_run(dir, "trasko", {"--add-section", ".sec1=payload", "a.o", "fail.o"}, "",
             "trasko: can't add section '.sec1' - it already exists!\n", 1);
  EXPECT_NE(access(dir.file("fail.o").c_str(), F_OK), 0);
}

// A section linked (SHF_LINK_ORDER) to a removed one fails the copy once, naming both,
// and leaves no output.
TEST(TraskoOptions, LinkedSectionOfARemovedOne) {
  ScratchDir dir;
  // The "o" in "ao" sets SHF_LINK_ORDER, and the name after the type is the section .meta is
  // linked to. Removing .text.a alone therefore leaves .meta's sh_link without a target.
  dir.write("lo.s", "\t.section .text.a,\"ax\",@progbits\n\t.globl f\nf:\tret\n"
                    "\t.section .meta,\"ao\",@progbits,.text.a\n\t.long 1\n");
  RunResult cc = lister_test::run_tool("/usr/bin/clang", {"-m32", "-c", "-o", "lo.o", "lo.s"}, "", dir.path());
  ASSERT_EQ(cc.status, 0) << cc.err;
  RunResult r = run(dir, "trasko", {"-R", ".text.a", "lo.o", "out.o"});
  EXPECT_EQ(r.status, 1);
  const std::string message = "out.o: sh_link of section `.meta' points to removed section `.text.a' of `lo.o'\n";
  size_t at = r.err.find(message);
  // This has to be fatal: with npos, at + 1 would wrap to 0 and the search for a second report
  // would start from the beginning.
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("trasko: out.o: Bad value\n"), std::string::npos) << r.err;
  EXPECT_NE(access(dir.file("out.o").c_str(), F_OK), 0);
  // Removed together, neither is missed.
  expect_run(dir, "trasko", {"-R", ".text.a", "-R", ".meta", "lo.o", "out.o"}, "", "", 0);
}

TEST(TraskoOptions, SectionFlagsAndAddresses) {
  ScratchDir dir;
  put_inputs(dir);
  // .data=co gives code, so the section becomes executable; its contents stay.
  std::string out = copy_with(dir, {"--set-section-flags", ".sec1=alloc,load,readonly,co,contents"});
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"-S", out};
  std::string text = ixo::test::run(spec).out;
  size_t sec1 = text.find("Name: .sec1 ");
  // Stops the test before substr, which throws std::out_of_range when given npos.
  ASSERT_NE(sec1, std::string::npos);
  // The 400 characters keep the search near .sec1's own entry; a much longer window could find the
  // flag in a later executable section.
  EXPECT_NE(text.substr(sec1, 400).find("SHF_EXECINSTR"), std::string::npos);

  // Only changes that match no section are reported, here .nosuch and .other, and the one given
  // last comes first. A subtraction is printed as a 32-bit addition: -0x10 is 0x100000000 - 0x10 =
  // 0xfffffff0.
  out = copy_with(dir, {"--change-section-vma", ".sec1=0x1000", "--change-section-vma", ".sec2+0x20",
                        "--change-section-lma", ".sec3=0x300", "--change-section-vma", ".nosuch-0x10",
                        "--change-section-lma", ".other=4"},
                  "trasko: --change-section-lma .other=0x00000004 never used\n"
                  "trasko: --change-section-vma .nosuch+0xfffffff0 never used\n");
  text = ixo::test::run({.program = "/usr/bin/llvm-readobj", .args = {"-S", out}}).out;
  EXPECT_NE(text.find("Name: .sec1 "), std::string::npos);
  EXPECT_NE(text.substr(text.find("Name: .sec1 "), 300).find("Address: 0x1000"), std::string::npos);
  // .sec2 starts at address 0 in the object, so adding 0x20 gives 0x20; .sec1 above was set with
  // '=' and takes its value outright.
  EXPECT_NE(text.substr(text.find("Name: .sec2 "), 300).find("Address: 0x20"), std::string::npos);
  // The same kind of unmatched change as above, now with no message; the status is 0 either way.
  expect_run(dir, "trasko", {"--no-change-warnings", "--change-section-vma", ".nosuch=1", "a.o", "quiet.o"}, "", "", 0);
}

TEST(TraskoOptions, Symbols) {
  ScratchDir dir;
  put_inputs(dir);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> symbols;
  };
  // Lists match the names of the input: -W hidden_symbol still applies when the prefix makes it
  // p_hidden_symbol. --weaken leaves locals alone, and -G makes every other global or weak symbol
  // local. In the first wildcard case each name ends in _symbol, so "!*_symbol" matches none and
  // "t*" alone localizes text_symbol. In the last case -N drops weak_symbol and -x drops
  // local_symbol.
  const Case cases[] = {
      {{"--redefine-sym", "text_symbol=renamed", "-L", "data_symbol", "--globalize-symbol", "local_symbol"},
       {"local_symbol Global", "data_symbol Local", "renamed Global", "hidden_symbol Global", "weak_symbol Weak"}},
      {{"-W", "hidden_symbol", "--prefix-symbols", "p_", "-L", "data_symbol"},
       {"p_local_symbol Local", "p_data_symbol Local", "p_text_symbol Global", "p_hidden_symbol Weak",
        "p_weak_symbol Weak"}},
      {{"--weaken"}, {"local_symbol Local", "data_symbol Weak", "text_symbol Weak", "hidden_symbol Weak", "weak_symbol Weak"}},
      {{"-G", "text_symbol", "--localize-hidden"},
       {"local_symbol Local", "data_symbol Local", "text_symbol Global", "hidden_symbol Local", "weak_symbol Local"}},
      {{"--localize-hidden"},
       {"local_symbol Local", "data_symbol Global", "text_symbol Global", "hidden_symbol Local", "weak_symbol Weak"}},
      // With wildcards a name is in a list when any entry matches: '!' entries match the rest.
      {{"-w", "-L", "!*_symbol", "-L", "t*"},
       {"local_symbol Local", "data_symbol Global", "text_symbol Local", "hidden_symbol Global", "weak_symbol Weak"}},
      {{"-w", "-N", "w?ak_*", "-N", "local_*"}, {"data_symbol Global", "text_symbol Global", "hidden_symbol Global"}},
      {{"-N", "weak_symbol", "-K", "data_symbol", "-x"}, {"data_symbol Global", "text_symbol Global", "hidden_symbol Global"}},
  };
  for (const Case& c : cases) {
    // args[0] and back() need at least one argument in each case; a lone option such as --weaken
    // is simply shown twice.
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(named_symbols(copy_with(dir, c.args)), sorted(c.symbols));
  }
}

TEST(TraskoOptions, ListAndRedefinitionFiles) {
  ScratchDir dir;
  put_inputs(dir);
  dir.write("strip.list", "weak_symbol   # a comment\r\n\n  local_symbol  rubbish here\n# only a comment\n\t");
  std::string out = copy_with(dir, {"--strip-symbols", "strip.list"},
                              "trasko: strip.list:3: Ignoring rubbish found on this line\n");
  EXPECT_EQ(named_symbols(out), sorted({"data_symbol Global", "text_symbol Global", "hidden_symbol Global"}));
  dir.write("redef", "# renames\ntext_symbol   new_text  # comment\nweak_symbol\tnew_weak\n");
  // strip.list serves here as the keep-global list and names weak_symbol and local_symbol. The
  // rename comes first, so new_weak no longer matches the list and turns local, while local_symbol
  // is listed but is not raised to global.
  out = copy_with(dir, {"--redefine-syms", "redef", "--keep-global-symbols", "strip.list"},
                  "trasko: strip.list:3: Ignoring rubbish found on this line\n");
  // Every global or weak symbol the keep-global list does not name becomes local.
  EXPECT_EQ(named_symbols(out),
            sorted({"local_symbol Local", "data_symbol Local", "new_text Local", "hidden_symbol Local", "new_weak Local"}));

  struct Bad {
    std::string text;
    std::string err;
  };
  const Bad bad[] = {
      {"a b\n\nc d\n", "trasko: redef.bad:2: missing new symbol name\n"},
      {"a\n", "trasko: redef.bad:1: missing new symbol name\n"},
      {"a b c\n", "trasko: redef.bad:1: garbage found at end of line\n"},
      {"a b\nc d", "trasko: redef.bad:2: premature end of file\n"},
      {"a b\na c\n", "trasko: redef.bad: Multiple redefinition of symbol \"a\"\n"},
      {"a b\nc b\n", "trasko: redef.bad: Symbol \"b\" is target of more than one redefinition\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    // The same name is rewritten for each text because the expected messages contain it.
    dir.write("redef.bad", b.text);
    expect_run(dir, "trasko", {"--redefine-syms", "redef.bad", "a.o", "bad.o"}, "", b.err, 1);
  }
  // An empty list file: the copy is made and removed, and the status is 1.
  dir.write("empty", "");
  expect_run(dir, "trasko", {"--keep-symbols", "empty", "a.o", "empty.o"}, "", "", 1);
  EXPECT_NE(access(dir.file("empty.o").c_str(), F_OK), 0);
}

TEST(TraskoOptions, Errors) {
  // The last two fields are the expected error text and status. "-b 4" is refused without any -i,
  // so the default interleave is at most 4. The clash of -j and -R is tried in both orders, since
  // either option may be the one that finds it. Two cases end with status 0: an ignored -B and an
  // object without stabs only bring messages.
  const std::vector<ProgramCase> cases = {
      {"missing input", {"nofile"}, "", "trasko: 'nofile': No such file\n", 1},
      {"byte not below interleave", {"-b", "4", "a.o", "x.o"}, "", "trasko: byte number must be less than interleave\n", 1},
      {"negative byte", {"-b", "-1", "a.o"}, "", "trasko: byte number must be non-negative\n", 1},
      {"interleave", {"-i", "0", "a.o"}, "", "trasko: interleave must be positive\n", 1},
      {"copied and removed", {"-j", ".text", "-R", ".text", "a.o"}, "", "trasko: .text both copied and removed\n", 1},
      {"removed and copied", {"-R", ".text", "-j", ".text", "a.o"}, "", "trasko: .text both copied and removed\n", 1},
      {"bad number", {"--gap-fill", "12x", "a.o"}, "", "trasko: --gap-fill: bad number: 12x\n", 1},
      {"bad section change", {"--change-section-vma", ".text", "a.o"}, "",
       "trasko: bad format for --change-section-vma\n", 1},
      {"bad add-section", {"--add-section", ".x", "a.o"}, "", "trasko: bad format for --add-section\n", 1},
      {"add-section of a missing file", {"--add-section", ".x=nofile", "a.o", "x.o"}, "",
       "trasko: 'nofile': No such file\n", 1},
      {"bad set-section-flags", {"--set-section-flags", ".x", "a.o"}, "", "trasko: bad format for --set-section-flags\n", 1},
      {"unknown flag", {"--set-section-flags", ".data=XYZ", "a.o"}, "",
       "trasko: unrecognized section flag `XYZ'\n"
       "trasko: supported flags: alloc, load, noload, readonly, debug, code, data, rom, share, contents\n", 1},
      {"bad rename", {"--rename-section", "=b", "a.o"}, "", "trasko: bad format for --rename-section\n", 1},
      {"two renames", {"--rename-section", "a=b", "--rename-section", "a=c", "a.o"}, "",
       "trasko: Multiple renames of section a\n", 1},
      {"bad redefine-sym", {"--redefine-sym", "x", "a.o"}, "", "trasko: bad format for --redefine-sym\n", 1},
      {"two redefinitions to one name", {"--redefine-sym", "x=y", "--redefine-sym", "z=y", "a.o"}, "",
       "trasko: --redefine-sym: Symbol \"y\" is target of more than one redefinition\n", 1},
      {"missing redefinition file", {"--redefine-syms", "nofile", "a.o"}, "",
       "trasko: couldn't open symbol redefinition file nofile (error: No such file or directory)\n", 1},
      {"alternative machine code", {"--alt-machine-code", "zero", "a.o"}, "",
       "trasko: unable to parse alternative machine code\n", 1},
      {"odd reverse-bytes", {"--reverse-bytes", "3", "a.o"}, "",
       "trasko: number of bytes to reverse must be positive and even\n", 1},
      {"binary architecture without binary input", {"-B", "i386", "a.o", "x.o"}, "",
       "trasko: Warning: input target 'binary' required for binary architecture parameter.\n"
       "trasko:  Argument i386 ignored\n", 0},
      {"unknown binary architecture", {"-I", "binary", "-B", "vax9", "a.o", "x.o"}, "", "trasko: architecture vax9 unknown\n", 1},
      {"dates of a missing input", {"-p", "nofile", "x.o"}, "",
       "trasko: warning: could not locate 'nofile'.  System error message: No such file or directory\n", 1},
      {"not an object", {"payload", "x.o"}, "", "trasko: payload: File format not recognized\n", 1},
      {"debugging of an object without stabs", {"--debugging", "a.o", "x.o"}, "",
       "trasko: a.o: no recognized debugging information\n", 0},
  };
  // argv0 makes the messages start with "trasko:" as the table expects, whatever path the program
  // is run from.
  ixo::test::expect_cases(ixo::test::program_path("trasko"), cases, {.argv0 = "trasko", .prepare = put_inputs});
  ScratchDir dir;
  put_inputs(dir);
  // No argument, one file name too many, and an unknown option. The first element spells out its
  // type because the loop cannot deduce one from the bare braces.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.o", "b.o", "c.o"}, {"--bogus", "a.o"}}) {
    RunResult r = run(dir, "trasko", args);
    EXPECT_EQ(r.status, 1);
    // Searched for rather than compared whole, as other text may stand around the usage. On errors
    // it goes to standard error without the line on reporting bugs; --help prints it to standard
    // output with that line.
    EXPECT_NE(r.err.find("Usage: trasko [option(s)] in-file [out-file]\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Report bugs"), std::string::npos);
  }
  RunResult help = run(dir, "trasko", {"--help"});
  EXPECT_EQ(help.status, 0);
  // Position 0 means the output starts with this text, so nothing may be printed before it.
  EXPECT_EQ(help.out.find("Usage: trasko [option(s)] in-file [out-file]\n"
                          " Copies a binary file, possibly transforming it in the process\n The options are:\n"), 0u);
  EXPECT_NE(help.out.find("\nReport bugs to "), std::string::npos);
  RunResult version = run(dir, "trasko", {"-V"});
  // Only the start is compared, which leaves the rest of the version text free to change.
  EXPECT_EQ(version.out.find("Ixo trasko (Ixo Vennik) "), 0u);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

}  // namespace
