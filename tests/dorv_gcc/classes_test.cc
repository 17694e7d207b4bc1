// C++ classes as the machine's C++ compiler describes them.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv_gcc/gcc_run.h"

using namespace ixo::test;

namespace {

// A destructor's declaration lists the in-charge flag after `this`, both artificial: the
// type shows neither.
TEST(DorvGccClasses, DestructorsShowNoCompilerParameters) {
  std::optional<RunResult> run = run_gcc_fixture("gcc_shapes", {"ptype geo::Shape", "ptype geo::Rect", "break total",
                                                                "run", "print s.area()", "print *(geo::Rect *) &s"});
  if (!run) GTEST_SKIP() << "no C++ compiler of that family on this machine";
  const RunResult& r = *run;
  EXPECT_NE(r.out.find("    Shape(const char *);\n    ~Shape(void);\n    virtual int area() const;\n}\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    Rect(int, int);\n    ~Rect(void);\n    virtual int area() const;\n}\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("$1 = 12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("$2 = {<geo::Shape> = {_vptr.Shape = 0x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("name = 0x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"rect\"}, \n  w = 3, h = 4}\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(int)"), std::string::npos) << r.out;
}

// A class with a user copy constructor taking a const reference, and one holding such a
// member, go to a called function by invisible reference; a plain class by value. The
// compilers name constructors differently: clang's declarations have no linkage name, and
// GCC's is the constructor for all cases ("C4").
TEST(DorvGccClasses, ClassesWithCopyConstructorsArePassedByReference) {
  for (const char* fixture : {"clang_byref", "gcc_byref"}) {
    SCOPED_TRACE(fixture);
    std::optional<RunResult> run = run_gcc_fixture(
        fixture, {"break main", "run", "print take_nc(gnc)", "print take_holder(gholder)", "print take_plain(gplain)"});
    if (!run) GTEST_SKIP() << "no C++ compiler of that family on this machine";
    const RunResult& r = *run;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n$1 = 7\n$2 = 3\n$3 = 5\n"), std::string::npos) << r.out;
  }
}

// char16_t is a Unicode code unit (an encoding DWARF 3 does not have): unsigned.
TEST(DorvGccClasses, UnicodeCharacterTypesAreUnsigned) {
  std::optional<RunResult> run =
      run_gcc_fixture("gcc_shapes", {"set complaints 100", "print unit", "whatis unit", "print unit > 0"});
  if (!run) GTEST_SKIP() << "no C++ compiler of that family on this machine";
  const RunResult& r = *run;
  EXPECT_NE(r.out.find("$1 = 65535\ntype = char16_t\n$2 = true\n"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find("DW_AT_encoding"), std::string::npos) << r.out << r.err;
}

// A member or base without an accessibility takes the default of its unit's version (of
// both versions for clang): every fixture shows the accesses of the source.
TEST(DorvGccClasses, DefaultAccessibilityByVersionAndCompiler) {
  const std::string expected =
      "type = class C : public B1, private B2 {\n"
      "  public:\n    int pub;\n  private:\n    int priv;\n  protected:\n    int prot;\n\n"
      "  public:\n    int get();\n  private:\n    void hidden();\n}\n"
      "type = struct S : private B1 {\n  public:\n    int spub;\n  private:\n    int spriv;\n}\n";
  for (const char* fixture : {"gcc_access_2", "gcc_access_3", "clang_access_2", "clang_access_3"}) {
    SCOPED_TRACE(fixture);
    std::optional<RunResult> run = run_gcc_fixture(fixture, {"ptype C", "ptype S"});
    if (!run) {
      EXPECT_EQ(std::string(fixture).rfind("gcc_", 0), 0u);
      continue;
    }
    EXPECT_EQ(run->out, expected);
    EXPECT_EQ(run->err, "");
  }
}

}  // namespace
