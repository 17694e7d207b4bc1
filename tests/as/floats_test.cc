// Float literals of .single, .double and .tfloat: the encodings at the formats' edges
// (zeros, infinities, NaN, rounding, the smallest normal and denormal numbers, values
// out of range), and ordinary values against llvm-mc.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

constexpr const char* kInvalid4 = "ff ff ff 7f";
constexpr const char* kInvalid8 = "ff ff ff ff ff ff ff 7f";

TEST(AsFloats, Encodings) {
  const struct {
    const char* directive;
    const char* literal;
    const char* bytes;  // little-endian, as the object holds them
    bool error;         // "cannot create floating-point number"
  } cases[] = {
      {".single", "1.0", "00 00 80 3f", false},
      {".double", "1.0", "00 00 00 00 00 00 f0 3f", false},
      {".tfloat", "1.0", "00 00 00 00 00 00 00 80 ff 3f", false},
      {".single", "inf", "00 00 80 7f", false},
      {".single", "-Infinity", "00 00 80 ff", false},
      {".single", "nan", "ff ff ff 7f", false},
      {".double", "-inf", "00 00 00 00 00 00 f0 ff", false},
      {".tfloat", "nan", "00 00 00 00 00 00 00 c0 ff ff", false},
      {".tfloat", "inf", "00 00 00 00 00 00 00 80 ff 7f", false},
      {".single", "0", "00 00 00 00", false},
      {".single", "-0.0", "00 00 00 80", false},
      {".tfloat", "-0.0", "00 00 00 00 00 00 00 00 00 80", false},
      // Rounded up by the first bit that does not fit.
      {".single", "0.1", "cd cc cc 3d", false},
      // An exact half rounds up (away from zero), whatever the last bit kept.
      {".single", "16777217", "01 00 80 4b", false},
      {".double", "-9007199254740993", "01 00 00 00 00 00 40 c3", false},
      // Trailing zeros are no digits; leading ones after the point neither.
      {".single", "1.500000000", "00 00 c0 3f", false},
      {".single", "0.00000000000000000000000000000000000015", "5f 2b 4c 02", false},
      // Just below the smallest normal number it rounds up to it; below that, denormals,
      // exactly down to the smallest.
      {".single", "1.17549435e-38", "00 00 80 00", false},
      {".single", "1.1754943e-38", "00 00 80 00", false},
      {".single", "1.1754942e-38", "ff ff 7f 00", false},
      {".single", "1e-45", "01 00 00 00", false},
      {".double", "2.2250738585072014e-308", "00 00 00 00 00 00 10 00", false},
      {".double", "4.9406564584124654e-324", "01 00 00 00 00 00 00 00", false},
      {".tfloat", "3.6451995318824746025e-4951", "01 00 00 00 00 00 00 00 00 00", false},
      // Too large for the format, or for the powers of ten (10^8192 and up).
      {".single", "1e100", kInvalid4, true},
      {".single", "-3.5e38", kInvalid4, true},
      {".double", "1e10000", kInvalid8, true},
      {".double", "1e-10000", kInvalid8, true},
      {".tfloat", "1e5000", "ff ff ff ff ff ff ff ff ff 7f", true},
      // Hexadecimal literals are exact too.
      {".single", "0x1.8p1", "00 00 40 40", false},
      {".double", "-0x1p-1074", "01 00 00 00 00 00 00 80", false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    std::string statement = std::string(c.directive) + " " + c.literal;
    SCOPED_TRACE(statement);
    RunResult r = assemble(dir, "f.s", "\t.data\n\t" + statement + "\n");
    EXPECT_EQ(r.err, c.error ? "f.s: Assembler messages:\nf.s:2: Error: cannot create floating-point number\n" : "");
    EXPECT_EQ(r.status, c.error ? 1 : 0);
    if (!c.error) EXPECT_EQ(section_bytes(dir.file("f.s.o"), ".data"), c.bytes);
  }
  // The invalid pattern takes the item's place and the next item follows it.
  RunResult r = assemble(dir, "g.s", "\t.data\n\t.single 1e100, 2.0\n", {"-Z"});
  EXPECT_EQ(r.err,
            "g.s: Assembler messages:\ng.s:2: Error: cannot create floating-point number\n"
            "g.s:2: Warning: 1 error, 0 warnings, generating bad object file\n");
  EXPECT_EQ(section_bytes(dir.file("g.s.o"), ".data"), std::string(kInvalid4) + " 00 00 00 40");
}

// In an expression the exponent's overflow is the expression parser's to report.
TEST(AsFloats, ExpressionLiteralOutOfRange) {
  expect_messages({
      {"exponent_overflow", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:2: Error: bad floating-point constant: exponent overflow\n"
       "x.s:2: Error: floating point number invalid\n",
       1, ".data\n.long 0d1e10000\n"},
  });
}

TEST(AsFloats, OrdinaryValuesAsPeer) {
  std::string src =
      "\t.data\n"
      "\t.single 3.14159, 2.718281828, -123456.789, 6.02214076e23, 1e-10, 0.3, 16777219, 0.000123\n"
      "\t.double 3.141592653589793, 2.718281828459045, -123456.789, 6.02214076e23, 1e-300, 0.3, 1e22\n"
      "\t.double 9007199254740995, 1.7976931348623157e308, 123e-5, 0.1e1, 5e-324, 2.5e-315\n";
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), section_bytes(dir.file("x.s.mc.o"), ".data"));
}

// Values at the formats' edges against llvm-mc and the host's own double; what llvm-mc
// cannot write against the formats' patterns.
TEST(AsFloats, EdgeValuesAsPeerAndHost) {
  ScratchDir dir;
  std::string src =
      "\t.data\n"
      "\t.float 0.1, 1e-45, -0.0, 3.4028235e38, 0x1.8p1\n"
      "\t.double 0.1, 4.9406564584124654e-324, -0.0, 1e308, 0x1.fffffffffffffp1023, 2.5\n";
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  std::string ours = section_bytes(dir.file("x.s.o"), ".data");
  EXPECT_EQ(ours, section_bytes(dir.file("x.s.mc.o"), ".data"));
  // The doubles are what strtod gives.
  double d = 0.1;
  unsigned char b[8];
  memcpy(b, &d, 8);
  char hex[32];
  snprintf(hex, sizeof hex, "%02x %02x %02x %02x %02x %02x %02x %02x", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  EXPECT_EQ(ours.substr(20 * 3, 23), hex);
  EXPECT_EQ(ours.substr(28 * 3, 23), "01 00 00 00 00 00 00 00");

  // llvm-mc has no .tfloat and no inf or nan words: those are checked against the
  // formats' own patterns (a NaN is every bit below the sign set).
  ScratchDir dir2;
  r = assemble(dir2, "y.s", "\t.data\n\t.tfloat 0.1, -1.5\n\t.double inf, -inf, nan\n\t.float -inf\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(section_bytes(dir2.file("y.s.o"), ".data"),
            "cd cc cc cc cc cc cc cc fb 3f 00 00 00 00 00 00 00 c0 ff bf "
            "00 00 00 00 00 00 f0 7f 00 00 00 00 00 00 f0 ff ff ff ff ff ff ff ff 7f 00 00 80 ff");
}

}  // namespace
}  // namespace ixo::test
