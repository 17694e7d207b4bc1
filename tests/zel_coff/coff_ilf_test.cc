// Short import records read as the small COFF objects they stand for: sections, bytes,
// relocations and symbols for the name types, an import by ordinal, and the refusals with
// their messages. The records are built here; lld-link's own import library (a fixture)
// is read through the dumper.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_test_util.h"

using namespace coff_test;

namespace {

std::string record(uint16_t machine, uint16_t ordinal, unsigned import_type, unsigned name_type,
                   const std::string& names) {
  std::string r(20, '\0');
  put16(r, 0, 0);
  put16(r, 2, 0xffff);
  put16(r, 6, machine);
  put32(r, 12, static_cast<uint32_t>(names.size()));
  put16(r, 16, ordinal);
  put16(r, 18, import_type | (name_type << 2));
  return r + names;
}

std::string names(const std::string& sym, const std::string& dll) {
  return sym + std::string(1, '\0') + dll + std::string(1, '\0');
}

struct Summary {
  std::vector<std::string> sections;  // "name size relocs"
  std::vector<std::string> symbols;
  std::string idata6;
};

Summary summarise(zel* file) {
  Summary s;
  for (zel_section* sec = file->sections; sec; sec = sec->next) {
    s.sections.push_back(std::string(sec->name) + " " + std::to_string(sec->size) + " " +
                         std::to_string(sec->relocation_count));
    if (std::string(sec->name) == ".idata$6") {
      s.idata6.resize(sec->size);
      zel_get_section_contents(file, sec, s.idata6.data(), 0, sec->size);
    }
  }
  for (zel_symbol* sym : read_symbols(file)) s.symbols.push_back(sym->name);
  return s;
}

TEST(ImportRecords, CodeImportByNameBuildsTheWholeObject) {
  struct Case {
    unsigned name_type;
    std::string hint_name;  // the text of .idata$6 after the hint
  };
  const Case cases[] = {
      {1, std::string("_Foo@8\0", 7)},
      {2, std::string("Foo@8\0", 6)},
      {3, std::string("Foo\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name_type);
    Built b(record(0x14c, 5, 0, c.name_type, names("_Foo@8", "USER32.dll")));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_STREQ(b.get()->target->name, "efi-app-ia32");
    Summary s = summarise(b.get());
    EXPECT_EQ(s.sections, (std::vector<std::string>{".idata$4 4 1", ".idata$5 4 1",
                                                     ".idata$6 10 0", ".text 8 1"}));
    EXPECT_EQ(s.symbols, (std::vector<std::string>{".idata$4", ".idata$5", ".idata$6", ".text",
                                                    "__imp__Foo@8", "_Foo@8",
                                                    "__IMPORT_DESCRIPTOR_USER32"}));
    std::string want = std::string("\x05\x00", 2) + c.hint_name;
    want.resize(10, '\0');
    EXPECT_EQ(s.idata6, want);
  }
}

TEST(ImportRecords, DumperShowsRelocationsAndTheStub) {
  ixo::test::ScratchDir dir;
  std::string path =
      dir.write("foo.obj", record(0x14c, 5, 0, 3, names("_Foo@8", "USER32.dll")));
  ixo::test::RunResult r = ixo::test::run({"ovik", {"-r", "-s", "-j", ".text", path}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("00000002 dir32             __imp__Foo@8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 0000 ff250000 00009090"), std::string::npos) << r.out;
  r = ixo::test::run({"ovik", {"-r", "-j", ".idata$4", path}});
  EXPECT_NE(r.out.find("00000000 rva32             .idata$6"), std::string::npos) << r.out;
}

TEST(ImportRecords, DataImportByOrdinalHasOnlyTheTwoEntries) {
  Built b(record(0x14c, 7, 1, 0, names("_value", "KERNEL.dll")));
  ASSERT_NE(b.get(), nullptr);
  Summary s = summarise(b.get());
  EXPECT_EQ(s.sections, (std::vector<std::string>{".idata$4 4 0", ".idata$5 4 0"}));
  EXPECT_EQ(s.symbols, (std::vector<std::string>{".idata$4", ".idata$5"}));
  for (zel_section* sec = b.get()->sections; sec; sec = sec->next) {
    std::string bytes(4, '\0');
    ASSERT_TRUE(zel_get_section_contents(b.get(), sec, bytes.data(), 0, 4));
    EXPECT_EQ(bytes, std::string("\x07\x00\x00\x80", 4));
  }
}

TEST(ImportRecords, BadRecordsAreRefusedWithTheirMessages) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // after "PATH: "
  };
  std::string good = names("_f", "A.dll");
  const Case cases[] = {
      {"open string", record(0x14c, 1, 0, 1, std::string("_f\0A.dll", 8)),
       "string not null terminated in ILF object file."},
      {"no dll name", record(0x14c, 1, 0, 1, std::string("_f\0", 3)),
       "string not null terminated in ILF object file."},
      {"x86-64", record(0x8664, 1, 0, 1, good),
       "Recognised but unhandled machine type (0x8664) in Import Library Format archive"},
      {"unknown machine", record(0x1f0, 1, 0, 1, good),
       "Unrecognised machine type (0x1f0) in Import Library Format archive"},
      {"zero size", record(0x14c, 1, 0, 1, ""), "size field is zero in Import Library Format header"},
      {"constant", record(0x14c, 1, 2, 1, good), "Unhandled import type; 2"},
      {"type 3", record(0x14c, 1, 3, 1, good), "Unrecognised import type; 3"},
      {"name type 4", record(0x14c, 1, 0, 4, good), "Unrecognised import name type; 4"},
      {"ordinal 0", record(0x14c, 0, 0, 0, good),
       "import by ordinal 0 in Import Library Format archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ixo::test::ScratchDir dir;
    std::string path = dir.write("bad.obj", c.bytes);
    Messages messages;
    zel* file = open_object(path);
    EXPECT_EQ(file, nullptr);
    if (file) zel_close(file);
    EXPECT_TRUE(messages.saw("FILE: " + c.message)) << messages.joined();
  }
}

TEST(ImportRecords, ImportLibraryMembersReadInsideTheArchive) {
  ixo::test::RunResult r =
      ixo::test::run({"ovik", {"-t", fixture("coff_lib.lib")}});
  EXPECT_NE(r.out.find("__imp__lib_add"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("__IMPORT_DESCRIPTOR_coff_lib.dll"), std::string::npos) << r.out;
}

// An archive stores an import record as the record, not as the object it stands for: after
// bundo's r and q, and sorvel's rewrite, the member is the record byte for byte (with the
// bytes of a file longer than its record), its symbols are in the index, it is printed and
// extracted as the file, and a call of the import links against the archive.
TEST(ImportRecords, ArchivesStoreTheRecordItself) {
  const std::string record_only = record(0x14c, 5, 0, 3, names("_Foo@8", "USER32.dll"));
  std::string rec;
  // The member's header holds the file's size, and the file follows it.
  auto member_is_the_record = [&](const std::string& archive) {
    std::string header = "i3.ilf/         ";
    size_t at = archive.find(header);
    if (at == std::string::npos) return testing::AssertionFailure() << "no member header";
    std::string size = archive.substr(at + 48, 10);
    if (std::stoul(size) != rec.size()) return testing::AssertionFailure() << "size " << size;
    if (archive.compare(at + 60, rec.size(), rec) != 0) return testing::AssertionFailure() << "other bytes";
    return testing::AssertionSuccess();
  };
  const struct {
    const char* key;
    const char* trailing;
  } cases[] = {{"rc", ""}, {"qc", ""}, {"rc", "XY"}};
  for (const auto& c : cases) {
    const char* key = c.key;
    SCOPED_TRACE(std::string(key) + " " + c.trailing);
    rec = record_only + c.trailing;
    ixo::test::ScratchDir dir;
    dir.write("i3.ilf", rec);
    auto run = [&](const char* program, std::vector<std::string> args) {
      ixo::test::RunSpec spec;
      spec.program = program;
      spec.args = std::move(args);
      spec.cwd = dir.path();
      return ixo::test::run(spec);
    };
    ixo::test::RunResult r = run("bundo", {key, "lib.a", "i3.ilf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(member_is_the_record(ixo::test::read_file(dir.file("lib.a"))));
    r = run("tesko", {"-s", "lib.a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("_Foo@8 in i3.ilf\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ni3.ilf:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("00000000 T _Foo@8\n"), std::string::npos) << r.out;
    r = run("sorvel", {"lib.a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(member_is_the_record(ixo::test::read_file(dir.file("lib.a"))));
    // Printed and extracted as the record too, though the reader recognised it (the first
    // member is read as an object when the archive is opened).
    r = run("bundo", {"p", "lib.a", "i3.ilf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == rec) << r.out.size();
    ASSERT_EQ(unlink(dir.file("i3.ilf").c_str()), 0);
    r = run("bundo", {"x", "lib.a", "i3.ilf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ixo::test::read_file(dir.file("i3.ilf")) == rec);

    dir.write("x.ld", "SECTIONS {\n  . = 0x401000;\n  .text : { *(.text) }\n  .idata : { *(.idata$*) }\n}\n");
    r = run("vinder", {"--oformat", "efi-app-ia32", "-T", "x.ld", "-e", "_efi_main",
                       fixture("coff_call_import.obj"), "lib.a", "-o", "out.efi"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
