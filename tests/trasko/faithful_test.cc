// Copies keep what they do not change: the OS ABI of the file header, the sections that
// relocation sections name, sections that name symbols by index (renumbered, or left out
// with a warning), the undefined symbols that kept relocations name, and, in a file of
// debugging information only, positions congruent to the addresses.
#include <gtest/gtest.h>

#include <sstream>

#include <unistd.h>

#include "tests/trasko/trasko_run.h"

using namespace trasko_test;

namespace {

// One section header as llvm-readobj shows it.
struct Header {
  std::string name, type;
  unsigned long flags = 0, link = 0, info = 0;
};

std::vector<Header> headers(const std::string& path) {
  std::vector<Header> out;
  std::istringstream in(readobj_text("-S", path));
  auto value = [](const std::string& line) {
    size_t colon = line.find(": ");
    return line.substr(colon + 2);
  };
  for (std::string line; std::getline(in, line);) {
    if (line.find("    Name: ") == 0) {
      out.emplace_back();
      std::string v = value(line);
      out.back().name = v.substr(0, v.rfind(" ("));
    } else if (out.empty()) {
      continue;
    } else if (line.find("    Type: ") == 0) {
      std::string v = value(line);
      out.back().type = v.substr(0, v.find(' '));
    } else if (line.find("    Flags [ (") == 0) {
      out.back().flags = std::stoul(line.substr(line.find("(") + 1), nullptr, 16);
    } else if (line.find("    Link: ") == 0) {
      out.back().link = std::stoul(value(line));
    } else if (line.find("    Info: ") == 0) {
      out.back().info = std::stoul(value(line));
    }
  }
  return out;
}

// "name -> the section its sh_info names, flag" for each relocation section.
std::vector<std::string> relocation_links(const std::string& path) {
  std::vector<Header> list = headers(path);
  std::vector<std::string> out;
  for (const Header& h : list) {
    if (h.type != "SHT_REL" && h.type != "SHT_RELA") continue;
    std::string target = h.info == 0 ? "(none)" : h.info < list.size() ? list[h.info].name : "(bad)";
    out.push_back(h.name + " -> " + target + ((h.flags & 0x40) ? " INFO_LINK" : ""));
  }
  return out;
}

// The lines of llvm-readobj's display that contain `key`, trimmed.
std::vector<std::string> lines_with(const std::string& option, const std::string& path, const std::string& key) {
  std::vector<std::string> out;
  std::istringstream in(readobj_text(option, path));
  for (std::string line; std::getline(in, line);) {
    if (line.find(key) == std::string::npos) continue;
    out.push_back(line.substr(line.find_first_not_of(' ')));
  }
  return out;
}

// The names the address-significance section lists, in order.
std::vector<std::string> address_significant(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& line : lines_with("--addrsig", path, "Sym: "))
    out.push_back(line.substr(5, line.rfind(" (") - 5));
  return out;
}

TEST(TraskoKeeps, OsAbiOfTheInput) {
  for (const char* fixture : {"trasko_prog", "trasko_prog.o"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    // The C library's header says OS ABI 3 (Linux); an ABI version travels with it.
    std::string bytes = lister_test::fixture_bytes(fixture);
    bytes[7] = 3;
    bytes[8] = 1;
    dir.write("in", bytes, 0755);
    expect_run(dir, "trasko", {"in", "copy"}, "", "", 0);
    expect_run(dir, "strip", {"-o", "stripped", "in"}, "", "", 0);
    for (const char* out : {"copy", "stripped"}) {
      std::string written = dir.read(out);
      ASSERT_GT(written.size(), 8u);
      EXPECT_EQ(written[7], 3) << out;
      EXPECT_EQ(written[8], 1) << out;
    }
    if (std::string(fixture) == "trasko_prog") {
      EXPECT_EQ(run_program(dir.file("copy")), "result 42\n");
      // A copy into another format takes that format's own.
      expect_run(dir, "trasko", {"-O", "elf32-little", "in", "other"}, "", "", 0);
      EXPECT_EQ(dir.read("other")[7], 0);
    }
  }
}

TEST(TraskoKeeps, RelocationSectionsNameTheirSections) {
  for (const char* fixture : {"trasko_prog", "trasko_prog_pie", "trasko_prog.o", "trasko_pic_calls.o"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::string in = put_fixture(dir, fixture, "in");
    std::vector<std::string> before = relocation_links(in);
    ASSERT_FALSE(before.empty());
    expect_run(dir, "trasko", {"in", "copy"}, "", "", 0);
    EXPECT_EQ(relocation_links(dir.file("copy")), before);
    expect_run(dir, "strip", {"--strip-debug", "-o", "stripped", "in"}, "", "", 0);
    // Stripping takes the relocations of the debugging sections with them.
    std::vector<std::string> kept;
    for (const std::string& link : before)
      if (link.find(".debug") == std::string::npos) kept.push_back(link);
    EXPECT_EQ(relocation_links(dir.file("stripped")), kept);
  }
  // The program's .rel.plt names .got.plt, which the name alone would not tell.
  ScratchDir dir;
  put_fixture(dir, "trasko_prog", "in");
  expect_run(dir, "trasko", {"in", "copy"}, "", "", 0);
  EXPECT_TRUE(contains(relocation_links(dir.file("copy")), ".rel.plt -> .got.plt INFO_LINK"));
}

TEST(TraskoKeeps, LoaderRelocationsOfAStaticProgram) {
  // The static program's indirect-function relocations lie in memory and name no symbol
  // table; they are not the relocations of the section their sh_info names.
  ScratchDir dir;
  std::string in = put_fixture(dir, "trasko_prog_static", "in");
  ASSERT_EQ(run_program(in), "result 42\n");
  auto loaded_relocations = [](const std::string& path) {
    std::vector<std::string> out;
    for (const Header& h : headers(path))
      if (h.type == "SHT_REL" && (h.flags & 0x2)) out.push_back(h.name);
    return out;
  };
  std::vector<std::string> before = loaded_relocations(in);
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> copies[] = {
      {"trasko", "in", "out"},
      {"strip", "-o", "out", "in"},
      {"strip", "-g", "-o", "out", "in"},
  };
  for (const std::vector<std::string>& c : copies) {
    SCOPED_TRACE(c[0] + " " + c[1]);
    expect_run(dir, c[0], {c.begin() + 1, c.end()}, "", "", 0);
    EXPECT_EQ(loaded_relocations(dir.file("out")), before);
    EXPECT_EQ(run_program(dir.file("out")), "result 42\n");
  }
}

TEST(TraskoKeeps, SymbolIndexSections) {
  ScratchDir dir;
  std::string in = put_fixture(dir, "trasko_symbol_lists.o", "in.o");
  ASSERT_EQ(address_significant(in), (std::vector<std::string>{"second_local", "callee", "outside"}));
  const std::string dropped =
      ": in.o: warning: removing section `.old_profile': it names symbols by index in a form that cannot be "
      "renumbered\n";
  struct Case {
    std::string tool;
    std::vector<std::string> args;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"trasko", {"in.o", "out.o"}, {"second_local", "callee", "outside"}},
      // Without the local symbols every index changes; the list keeps the symbols that stay.
      {"strip", {"-x", "-o", "out.o", "in.o"}, {"callee", "outside"}},
      {"trasko", {"--strip-symbol", "second_local", "in.o", "out.o"}, {"callee", "outside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    expect_run(dir, c.tool, c.args, "", c.tool + dropped, 0);
    std::string out = dir.file("out.o");
    EXPECT_EQ(address_significant(out), c.listed);
    std::vector<Header> list = headers(out);
    for (const Header& h : list) {
      EXPECT_NE(h.name, ".old_profile");
      if (h.name == ".llvm_addrsig") {
        ASSERT_LT(h.link, list.size());
        EXPECT_EQ(list[h.link].name, ".symtab");
      }
    }
    // The profile that names its symbols through relocations keeps naming the same ones.
    EXPECT_EQ(lines_with("--cg-profile", out, "From: ").size(), 1u);
    std::vector<std::string> ends;
    for (const std::string& line : lines_with("--cg-profile", out, ": "))
      if (line.find("From: ") == 0 || line.find("To: ") == 0) ends.push_back(line.substr(0, line.rfind(" (")));
    EXPECT_EQ(ends, (std::vector<std::string>{"From: caller", "To: callee"}));
  }
}

TEST(TraskoKeeps, OnlySectionKeepsTheUndefinedSymbolsOfItsRelocations) {
  ScratchDir dir;
  put_fixture(dir, "trasko_pic_calls.o", "in.o");
  expect_run(dir, "trasko", {"-j", ".text", "in.o", "out.o"}, "", "", 0);
  std::vector<std::string> list = symbols(dir.file("out.o"));
  EXPECT_TRUE(contains(list, "other Global"));
  EXPECT_TRUE(contains(list, "_GLOBAL_OFFSET_TABLE_ Global"));
  EXPECT_TRUE(contains(list, "through_plt Global"));
  // The input's relocations are those of its .text.
  std::vector<std::string> relocs = lines_with("-r", dir.file("out.o"), "R_386_");
  EXPECT_EQ(relocs, lines_with("-r", dir.file("in.o"), "R_386_"));
  bool names_other = false;
  for (const std::string& r : relocs) names_other |= r.find(" other") != std::string::npos;
  EXPECT_TRUE(names_other);

  // A symbol defined in a section that is not copied goes with its section, and a kept
  // relocation that names it fails the copy.
  put_fixture(dir, "trasko_sections.o", "data.o");
  RunResult r = run(dir, "trasko", {"-j", ".text", "data.o", "data_out.o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("symbol `data_symbol' required but not present"), std::string::npos) << r.err;
  EXPECT_NE(access(dir.file("data_out.o").c_str(), F_OK), 0);
}

TEST(TraskoKeeps, CompressedDebuggingSections) {
  const unsigned long compressed = 0x800;
  for (const char* fixture : {"trasko_prog_gz", "trasko_prog_gz.o"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::string in = put_fixture(dir, fixture, "in");
    std::vector<std::string> marked;
    for (const Header& h : headers(in))
      if (h.flags & compressed) marked.push_back(h.name);
    ASSERT_FALSE(marked.empty());
    expect_run(dir, "trasko", {"in", "copy"}, "", "", 0);
    expect_run(dir, "strip", {"--only-keep-debug", "-o", "debug", "in"}, "", "", 0);
    for (const char* out : {"copy", "debug"}) {
      SCOPED_TRACE(out);
      std::vector<std::string> kept;
      for (const Header& h : headers(dir.file(out)))
        if (h.flags & compressed) kept.push_back(h.name);
      EXPECT_EQ(kept, marked);
      ixo::test::RunSpec verify;
      verify.program = "/usr/bin/llvm-dwarfdump";
      verify.args = {"--verify", dir.file(out)};
      RunResult checked = ixo::test::run(verify);
      EXPECT_EQ(checked.status, 0) << checked.out;
    }
  }
}

TEST(TraskoKeeps, IndirectFunctionsAndUniqueGlobals) {
  ScratchDir dir;
  const unsigned unique = 10;
  dir.write("in.o", lister_test::with_symbol_binding(lister_test::fixture_bytes("trasko_symbol_kinds.o"), "once_value", unique));
  ASSERT_TRUE(contains(symbols(dir.file("in.o")), "once_value Unique"));
  const std::vector<std::string> copies[] = {
      {"trasko", "in.o", "out.o"},
      {"trasko", "-x", "in.o", "out.o"},
      {"strip", "-g", "-o", "out.o", "in.o"},
      {"strip", "--strip-unneeded", "-o", "out.o", "in.o"},
  };
  for (const std::vector<std::string>& c : copies) {
    SCOPED_TRACE(c[1]);
    expect_run(dir, c[0], {c.begin() + 1, c.end()}, "", "", 0);
    EXPECT_TRUE(contains(symbol_types(dir.file("out.o")), "answer 0xA"));
    EXPECT_TRUE(contains(symbols(dir.file("out.o")), "once_value Unique"));
    // The copy still links into a program that calls through the resolver.
    ixo::test::RunSpec link;
    link.program = "/usr/bin/clang";
    link.args = {"-m32", "-fuse-ld=lld", "-no-pie", "-o", "prog", "out.o"};
    link.cwd = dir.path();
    RunResult linked = ixo::test::run(link);
    ASSERT_EQ(linked.status, 0) << linked.err;
    int status = -1;
    run_program(dir.file("prog"), &status);
    EXPECT_EQ(status, 42);
  }
  // A unique global made local is local.
  expect_run(dir, "trasko", {"-L", "once_value", "in.o", "out.o"}, "", "", 0);
  EXPECT_TRUE(contains(symbols(dir.file("out.o")), "once_value Local"));
  // The archive index lists both, so that a link pulls the member in for either.
  expect_run(dir, "bundo", {"rcs", "lib.a", "in.o"}, "", "", 0);
  std::string index = ar_tool(dir, {"index", "lib.a"});
  EXPECT_NE(index.find("answer in.o\n"), std::string::npos) << index;
  EXPECT_NE(index.find("once_value in.o\n"), std::string::npos) << index;
}

TEST(TraskoKeeps, ExtractedSymbolsKeepTheirValues) {
  for (const char* fixture : {"trasko_prog", "trasko_prog_pie", "trasko_prog.o"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::string in = put_fixture(dir, fixture, "in");
    expect_run(dir, "trasko", {"--extract-symbol", "in", "out"}, "", "", 0);
    std::vector<std::string> values;
    for (const std::string& entry : symbol_field(in, "Value"))
      if (entry.find(".") != 0) values.push_back(entry);  // section symbols are renumbered
    std::vector<std::string> kept = symbol_field(dir.file("out"), "Value");
    ASSERT_FALSE(values.empty());
    for (const std::string& entry : values) EXPECT_TRUE(contains(kept, entry)) << entry;
    // The code is emptied.
    std::istringstream listing(readobj_text("-S", dir.file("out")));
    bool in_text = false, text_seen = false;
    for (std::string line; std::getline(listing, line);) {
      if (line.find("    Name: ") == 0) in_text = line.find("Name: .text (") != std::string::npos;
      if (in_text && line.find("    Size: ") == 0) {
        EXPECT_EQ(line, "    Size: 0");
        text_seen = true;
      }
    }
    EXPECT_TRUE(text_seen);
  }
}

// Program headers as "offset vaddr align".
struct Segment {
  unsigned long offset, vaddr, align;
};

std::vector<Segment> segments(const std::string& path) {
  std::vector<Segment> out;
  std::istringstream in(readobj_text("-l", path));
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    std::string text = line.substr(at);
    auto number = [&] { return std::stoul(text.substr(text.find(": ") + 2), nullptr, 0); };
    if (text.find("Type: ") == 0) out.push_back({});
    else if (out.empty()) continue;
    else if (text.find("Offset: ") == 0) out.back().offset = number();
    else if (text.find("VirtualAddress: ") == 0) out.back().vaddr = number();
    else if (text.find("Alignment: ") == 0) out.back().align = number();
  }
  return out;
}

TEST(TraskoKeeps, DebugFilesKeepPositionsCongruentToAddresses) {
  for (const char* fixture : {"trasko_prog", "trasko_prog_pie"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    put_fixture(dir, fixture, "prog");
    expect_run(dir, "strip", {"--only-keep-debug", "-o", "prog.debug", "prog"}, "", "", 0);
    std::vector<Segment> list = segments(dir.file("prog.debug"));
    ASSERT_FALSE(list.empty());
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].align <= 1) continue;
      EXPECT_EQ(list[i].offset % list[i].align, list[i].vaddr % list[i].align) << "program header " << i;
    }
    ixo::test::RunSpec spec;
    spec.program = "/usr/bin/eu-elflint";
    spec.args = {"--quiet", "--debuginfo", dir.file("prog.debug")};
    RunResult lint = ixo::test::run(spec);
    EXPECT_EQ(lint.out.find("not module of alignment"), std::string::npos) << lint.out;
    // The notes keep their contents.
    bool note = false;
    for (const std::string& s : sections(dir.file("prog.debug"))) note |= s.size() > 9 && s.substr(s.size() - 9) == " SHT_NOTE";
    EXPECT_TRUE(note);
  }
}

}  // namespace
