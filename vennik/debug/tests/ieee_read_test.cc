// The IEEE-695 reader on streams from the builder in ieee_bytes.h, against a real program
// (its name in messages, its sections in expressions): encodings, expressions, blocks,
// attributes, type codes, C++ records, and every failure message at its position.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vennik/debug/ieee.h"
#include "vennik/debug/tests/ieee_bytes.h"
#include "vennik/debug/tests/model_text.h"
#include "vennik/debug/tests/stderr_capture.h"
#include "zel/zel.h"

namespace {

using ieee_test::Bytes;

// Reads small IEEE-695 streams and compares both results, the model as text and the messages on
// stderr, with what is expected. A stream is built from records, usually wrapped by unit and often
// ended by a global variable whose printed type shows what was made. The read function gives each
// stream a fresh model and returns the outcome in a Read. Every test opens its own Program first,
// since messages begin with its path and section expressions need its sections. Two tests go over
// damaged copies of a good stream, where the exact text is not compared.
const std::string kProg = std::string(IXO_FIXTURE_DIR) + "/ieee_prog";

struct Program {
  zel* file = nullptr;
  Program() {
    file = zel_openr(kProg.c_str(), nullptr);
    // A file that opens but is not an object is closed here and the pointer cleared, so the
    // destructor does not close it again and the tests' null check stops them.
    if (file != nullptr && !zel_check_format(file, zel_object)) {
      zel_close(file);
      file = nullptr;
    }
  }
  ~Program() {
    if (file != nullptr) zel_close(file);
  }
};

struct Read {
  bool ok = false;
  std::string out;
  std::string err;
};

// The model lives only for this call: its text is copied into out before it is freed. Printing
// runs inside the capture, so anything it reports would show up in err as well. After a failed
// read out is empty.
Read read(const Bytes& bytes, zel* file) {
  debug_model* m = debug_model_new();
  Read r;
  r.err = stderr_of([&] {
    r.ok = read_ieee_debug_records(m, file, bytes.b.data(), bytes.b.size());
    if (r.ok) r.out = model_text(m);
  });
  debug_model_free(m);
  return r;
}

// A unit "t" holding the given records.
Bytes unit(const Bytes& body) {
  Bytes b;
  // The block's head is f8 01 00, then the name's length and t, five bytes in all, so the body
  // starts at offset 5. Positions in the expected messages include these bytes.
  b.bb(1, "t");
  b.add(body);
  b.be();
  return b;
}

// A global variable "v" (index 32) of the type index, at the address the expression
// bytes give.
Bytes global(uint32_t type, std::initializer_list<unsigned> expr, const std::string& name = "v") {
  Bytes b;
  // Written as a raw ASN head, e2 ce 20, since an expression may be several bytes and asn() takes
  // a single number. With a one-letter name and a type below 0x80 the expression starts at 5 + 4 +
  // 5 + 3 = 0x11 within a unit.
  b.nn(32, name).atn(32, type, 8).raw({0xe2, 0xce}).num(32).raw(expr);
  return b;
}

// A global "v" of type `type` at address 0x10, printed as the unit's last line.
Bytes global16(uint32_t type) { return global(type, {0x10}); }

TEST(IeeeRead, NumbersNamesAndExpressions) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  zel_section* data = zel_get_section_by_name(p.file, ".data");
  ASSERT_NE(data, nullptr);
  char at_data[64];
  // The address is worked out from the opened file because it depends on how the fixture was
  // linked.
  snprintf(at_data, sizeof at_data, "int v /* 0x%lx */;\n", static_cast<unsigned long>(data->vma + 4));
  struct Case {
    const char* what;
    std::vector<unsigned> expr;
    std::string name;
    std::string printed;
  };
  // One length for each encoding of a name: 127 is the last that fits the single length byte, 200
  // needs 0xde and one byte, 300 needs 0xdf and two.
  const std::string n200(200, 'a'), n300(300, 'b'), n127(127, 'c');
  // Multi-byte numbers have the highest byte first: after 0x84 the bytes 0, 0, 1, 0 give 0x100. Of
  // eight bytes the last four remain, 0x05060708. Operators follow their operands, so 0x30 0x10
  // 0xa6 is 0x30 - 0x10 = 0x20. Section numbers in an expression are one above the section's
  // index.
  const std::vector<Case> cases = {
      {"five bytes", {0x84, 0, 0, 1, 0}, "v", "int v /* 0x100 */;\n"},
      {"eight bytes keep the low four", {0x88, 1, 2, 3, 4, 5, 6, 7, 8}, "v", "int v /* 0x5060708 */;\n"},
      {"0x80 alone", {0x80}, "v", "int v /* 0x0 */;\n"},
      {"a sum", {0x10, 0x20, 0xa5}, "v", "int v /* 0x30 */;\n"},
      {"a difference", {0x30, 0x10, 0xa6}, "v", "int v /* 0x20 */;\n"},
      {"a comma ends it", {0x30, 0x90}, "v", "int v /* 0x30 */;\n"},
      {"a section's address", {0xd2, static_cast<unsigned>(data->index + 1), 4, 0xa5}, "v", at_data},
      {"a name of 127 bytes", {0x10}, n127, "int " + n127 + " /* 0x10 */;\n"},
      {"a name of 200 bytes", {0x10}, n200, "int " + n200 + " /* 0x10 */;\n"},
      {"a name of 300 bytes", {0x10}, n300, "int " + n300 + " /* 0x10 */;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b;
    // Spelled out rather than built by global(), whose expression is an initializer list and
    // cannot take the vector.
    b.nn(32, c.name).atn(32, 16, 8).raw({0xe2, 0xce}).num(32);
    for (unsigned x : c.expr) b.raw({x});
    Read r = read(unit(b), p.file);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.out, "t:\ntypedef int32 int;\n" + c.printed);
  }
  // The long names in their encodings.
  Bytes b200, b300;
  b200.id(n200);
  b300.id(n300);
  EXPECT_EQ(std::vector<uint8_t>(b200.b.begin(), b200.b.begin() + 2), (std::vector<uint8_t>{0xde, 0xc8}));
  EXPECT_EQ(std::vector<uint8_t>(b300.b.begin(), b300.b.begin() + 3),
            (std::vector<uint8_t>{0xdf, 0x01, 0x2c}));
}

// Each stream fails with one message, reported at the offset and byte shown, and reading
// stops there; the three unsupported forms only report.
TEST(IeeeRead, Failures) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  const std::string f = kProg + ": ";
  auto asn_expr = [](std::initializer_list<unsigned> e) {
    Bytes b;
    b.nn(32, "v").atn(32, 16, 8).raw({0xe2, 0xce}).num(32).raw(e);
    return b;
  };
  Bytes seventeen;
  for (int i = 0; i < 17; ++i) seventeen.bb(3, "");
  struct Case {
    const char* what;
    Bytes bytes;
    std::string err;
  };
  // Positions can be worked out by adding up record lengths. For the unknown code Q: the unit's
  // head takes 5 bytes and the NN 4, TY starts at 9 with three bytes of index, 0xce and the
  // variable at 0xd and 0xe, and the code at 0xf. Truncated cases announce more bytes than they
  // hold, as 0x82 promises two and one follows, and their message has no position.
  std::vector<Case> cases = {
      {"a truncated number", Bytes().raw({0xf0, 0x82, 0x01}), f + "unexpected end of debugging information\n"},
      {"a truncated name", Bytes().raw({0xf0, 0x20, 0x05, 'a'}), f + "unexpected end of debugging information\n"},
      {"a truncated long name length", Bytes().raw({0xf0, 0x20, 0xdf, 0x01}),
       f + "unexpected end of debugging information\n"},
      {"no number", Bytes().raw({0xf0, 0xf0}), f + "0x1: invalid number (0xf0)\n"},
      {"no name", Bytes().raw({0xf0, 0x20, 0x90}), f + "0x2: invalid string length (0x90)\n"},
      {"a number as a record", Bytes().raw({0x05}), f + "0x0: unexpected number (0x5)\n"},
      {"an ASN as a record", Bytes().asn(32, 1), f + "0x0: unexpected record type (0xe2)\n"},
      {"0xF1 then another byte", Bytes().raw({0xf1, 0x01}), f + "0x0: unexpected record type (0xf1)\n"},
      {"an NN below 32", Bytes().nn(31, "x"), f + "0x1: illegal variable index (0x1f)\n"},
      {"an NN beyond the stream", Bytes().nn(0xffffff, "x"), f + "0x1: illegal variable index (0x83)\n"},
      {"a TY below 256", Bytes().nn(32, "x").raw({0xf2, 0x10}), f + "0x5: illegal type index (0x10)\n"},
      {"a TY without 0xCE", Bytes().nn(32, "x").raw({0xf2, 0x82, 1, 0, 0x20}),
       f + "0x8: unknown TY code (0x20)\n"},
      {"a TY of a variable never named", Bytes().ty(0x100, 0x20, '!').num(4),
       f + "0x5: undefined variable in TY (0x20)\n"},
      {"a TY code not known", Bytes().bb(1, "t").nn(32, "x").ty(256, 32, 'Q'),
       f + "0xf: unknown TY code (0x51)\n"},
      {"an expression left with two values", unit(asn_expr({0x10, 0x20})),
       f + "0x11: expression stack mismatch (0x10)\n"},
      {"eleven values", unit(asn_expr({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})),
       f + "0x1b: expression stack overflow (0xb)\n"},
      {"a sum of one value", unit(asn_expr({0x10, 0xa5})), f + "0x12: expression stack underflow (0xa5)\n"},
      {"section 99", unit(asn_expr({0xd2, 99})), f + "0x11: unknown section (0xd2)\n"},
      {"an unknown block type", Bytes().bb(7, ""), f + "0x1: unknown BB type (0x7)\n"},
      {"seventeen nested blocks", seventeen, f + "stack overflow\n"},
      {"a BE with no block", Bytes().be(), f + "0x1: stack underflow (0x0)\n"},
      {"data ending inside a block", Bytes().bb(1, "t"), f + "blocks left on stack at end\n"},
      {"an ATN of a variable never named", unit(Bytes().atn(40, 16, 1).num(4)),
       f + "0x5: undefined variable in ATN (0xf1)\n"},
      {"an ATN of variable 5", unit(Bytes().atn(5, 16, 1).num(4)),
       f + "0x5: illegal variable index (0xf1)\n"},
      {"an unknown attribute", unit(Bytes().nn(32, "v").atn(32, 16, 50)),
       f + "0xd: unknown ATN type (0x32)\n"},
      {"a static without its ASN", unit(Bytes().nn(32, "v").atn(32, 16, 3).raw({0xf9})),
       f + "0xe: missing required ASN (0xf9)\n"},
      {"a misc record of a bad record", unit(Bytes().atn(0, 0, 63).num(1).num(1).id("").raw({0x10})),
       f + "0xd: bad misc record (0x10)\n"},
      {"a misc record with an ATN that is no ATN65",
       unit(Bytes().atn(0, 0, 63).num(1).num(1).id("").atn(0, 0, 66).id("x")),
       f + "0xd: bad ATN65 record (0xf1)\n"},
      {"a C++ record with a name", unit(Bytes().atn(0, 0, 62).num(80).num(1).id("x")),
       f + "0xe: unexpected string in C++ misc (0xf9)\n"},
      {"a C++ record without its ATN65",
       unit(Bytes().nn(32, "").cxx(32, 3, 'R').asn(32, 2).raw({0xe2, 0xce, 0x20, 0x00})),
       f + "0x17: missing required ATN65 (0xe2)\n"},
      {"a BCD float", unit(global16(25)), f + "0xc: BCD float type not supported (0x19)\n"},
      {"builtin 62", unit(global16(62)), f + "0xc: unknown builtin type (0x3e)\n"},
      {"builtin 28", unit(global16(28)), f + "0xc: unknown builtin type (0x1c)\n"},
      {"a Pascal file", unit(Bytes().nn(32, "x").ty(256, 32, 'f')), f + "0xf: Pascal file name not supported (0x66)\n"},
      {"a qualifier 3", unit(Bytes().nn(32, "x").ty(256, 32, 'n').num(3).num(16)),
       f + "0xf: unsupported qualifier (0x6e)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = read(c.bytes, p.file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, c.err);
  }
  // Reading goes on after these.
  Read r11 = read(unit(Bytes().nn(32, "v").atn(32, 16, 11) + global16(16)), p.file);
  EXPECT_TRUE(r11.ok);
  EXPECT_EQ(r11.err, f + "0xd: unsupported ATN11 (0xb)\n");
  EXPECT_EQ(r11.out, "t:\ntypedef int32 int;\nint v /* 0x10 */;\n");
  // This form has three fields after its code; they must be consumed, or the global would be read
  // from the wrong place.
  Read r12 = read(unit(Bytes().nn(32, "v").atn(32, 16, 12).num(1).num(2).num(3) + global16(16)), p.file);
  EXPECT_TRUE(r12.ok);
  EXPECT_EQ(r12.err, f + "0xd: unsupported ATN12 (0xc)\n");
  // The operator sits at 0x12, after the value at 0x11. It is reported, and the read still
  // succeeds.
  Read op = read(unit(global(16, {0x10, 0xc0})), p.file);
  EXPECT_TRUE(op.ok);
  EXPECT_EQ(op.err, f + "0x12: unsupported IEEE expression operator (0xc0)\n");
}

// A stream cut at every length fails with a message and reads nothing past its end.
TEST(IeeeRead, EveryTruncationFails) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  // A struct, a global of it and a function with a local, so that cuts fall inside several kinds
  // of record, inside numbers and names, and between records.
  Bytes whole = unit(Bytes().nn(32, "s").ty(256, 32, 'S').num(8).id("a").num(16).num(0).id("b").num(33).num(4)
                     .nn(33, "v").atn(33, 256, 8).asn(33, 0x300)
                     .fn(4, "f", 16, 0x1000).nn(34, "i").atn(34, 16, 1).num(4).be().num(0x100f));
  // The full stream must read well first; otherwise a failing cut would prove nothing.
  Read r = read(whole, p.file);
  ASSERT_TRUE(r.ok) << r.err;
  // Even the longest cut fails, as it lacks the unit's closing BE and leaves a block open. Length
  // zero is left out.
  for (size_t n = 1; n < whole.b.size(); ++n) {
    SCOPED_TRACE(n);
    // An exact copy on the heap, so that a read past the end is caught under ASan.
    Bytes cut;
    cut.b.assign(whole.b.begin(), whole.b.begin() + static_cast<long>(n));
    cut.b.shrink_to_fit();
    Read c = read(cut, p.file);
    EXPECT_FALSE(c.ok);
    EXPECT_NE(c.err, "");
  }
}

// Any byte of a good stream changed to one that cannot stand there: a message or a
// model, never a read outside the stream (the copies are exact, for ASan).
TEST(IeeeRead, EveryByteChanged) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  // Adds a class record and a reference record to the truncation test's kinds of data, to reach
  // the C++ parsing as well. The local i has type 48, a pointer to int, because the reference
  // record needs a pointer to turn into a reference.
  Bytes whole = unit(Bytes().nn(32, "s").ty(256, 32, 'S').num(8).id("a").num(16).num(0)
                         .nn(33, "v").atn(33, 256, 8).asn(33, 0x300)
                         .nn(40, "").cxx(40, 3, 'T').asn(40, 'o').atn65(40, "s")
                         .fn(4, "f", 16, 0x1000).nn(34, "i").atn(34, 48, 1).num(4)
                         .nn(35, "").cxx(35, 3, 'R').asn(35, 2).atn65(35, "i").be().num(0x100f));
  ASSERT_TRUE(read(whole, p.file).ok);
  // Every position takes each of the values in turn. Among them are 0x7f, the largest one-byte
  // number, 0x88, the prefix of an eight-byte number, and 0x89 just past it, the operator 0xa5,
  // the section prefix 0xd2, the long-name prefixes and the bytes that begin ASN and ATN records.
  for (size_t at = 0; at < whole.b.size(); ++at)
    for (uint8_t bad : {0x00, 0x7f, 0x88, 0x89, 0xa5, 0xd2, 0xde, 0xdf, 0xe0, 0xe2, 0xf1, 0xff}) {
      SCOPED_TRACE(std::to_string(at) + " " + std::to_string(bad));
      Bytes changed;
      changed.b = whole.b;
      changed.b[at] = bad;
      changed.b.shrink_to_fit();
      Read r = read(changed, p.file);
      // Some changes still give a valid stream, so success is allowed; what is not allowed is a
      // failure without a message.
      if (!r.ok) EXPECT_NE(r.err, "");
    }
}

}  // namespace

namespace {

TEST(IeeeRead, BlocksAndSourceFiles) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  // Blocks nest as unit, source files, functions and inner blocks, and each fn() block closes with
  // an end address. That address is the last byte, so 0x100b prints as 0x100c and 0x101f as
  // 0x1020.
  Bytes b;
  b.bb(1, "t")
      .bb(5, "a.c").num(1).num(2)
      .bb(5, "h.h")
      .nn(32, "hv").atn(32, 16, 8).asn(32, 4)
      .be()                                       // back in a.c
      .nn(33, "av").atn(33, 16, 8).asn(33, 8)
      .be()                                       // the outermost: no file to return to
      .fn(4, "f", 16, 0x1000)
      .nn(34, "p").atn(34, 48, 1).num(8)           // a pointer local
      .fn(6, "", 0, 0x1004)                        // a nested block
      .nn(35, "s").atn(35, 16, 3).asn(35, 0x40)    // a static inside it stays local
      .be().num(0x100b)
      .atn(0, 0, 9).num(1)
      .be().num(0x101f)
      .fn(6, "__XRY", 0, 0)                        // the C++ holder, a prefix of its name
      .be().num(0)
      .fn(6, "g", 16, 0x1020)                      // a local function
      .be().num(0x102f)
      .be();
  Read r = read(b, p.file);
  ASSERT_TRUE(r.ok) << r.err;
  // The block of h.h was entered while a.c was open yet prints after it. The int typedef belongs
  // to h.h, where hv first used the type, so the lines of a.c before it still show int32. The
  // __XRY block leaves nothing in the text.
  EXPECT_EQ(r.out,
            "t:\n"
            " a.c:\n"
            "int32 av /* 0x8 */;\n"
            "int32 f ()\n"
            "{ /* 0x1000 */\n"
            "  int32 *p /* 0x8 */;\n"
            "  { /* 0x1004 */\n"
            "    static int32 s /* 0x40 */;\n"
            "  } /* 0x100c */\n"
            "} /* 0x1020 */\n"
            "static int32 g ()\n"
            "{ /* 0x1020 */\n"
            "} /* 0x1030 */\n"
            " h.h:\n"
            "typedef int32 int;\n"
            "int hv /* 0x4 */;\n");
}

// Type codes, each defining type 256 named by variable 32 ("T"), then a global "v" of
// that type (variable 33).
TEST(IeeeRead, TypeCodes) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  auto typed = [](const std::string& name, char code, const Bytes& fields) {
    Bytes b;
    b.nn(32, name).ty(256, 32, code).add(fields);
    b.nn(33, "v").atn(33, 256, 8).asn(33, 0x10);
    return b;
  };
  struct Case {
    const char* what;
    Bytes body;
    std::string printed;
  };
  // Bounds differ by code: A gives both ends as stored, 2:5; Z gives a count; C has an upper bound
  // one past the last, so 1 and 11 print as 1:10. Struct offsets are in bytes, 4 giving bitpos 32,
  // while G gives bits, position 3 and size 5. In the procedures a count of 0xffffffff means
  // unknown arguments, and a last argument of type 33 makes the list variadic.
  const std::vector<Case> cases = {
      {"a typedef", typed("T", 'T', Bytes().num(3)), "typedef uint8 unsigned char;\ntypedef unsigned char T;\nT v /* 0x10 */;\n"},
      {"no name: no typedef", typed("", 'T', Bytes().num(3)), "typedef uint8 unsigned char;\nunsigned char v /* 0x10 */;\n"},
      {"an integer of a size", typed("", '!', Bytes().num(2)), "int16 v /* 0x10 */;\n"},
      {"an array", typed("", 'A', Bytes().num(16).num(2).num(5)),
       "typedef int32 int;\nint v[2:5] /* 0x10 */;\n"},
      {"a count array", typed("", 'Z', Bytes().num(16).num(10)), "typedef int32 int;\nint v[10] /* 0x10 */;\n"},
      {"a bounded array", typed("", 'C', Bytes().num(16).num(1).num(11)),
       "typedef int32 int;\nint v[1:10] /* 0x10 */;\n"},
      {"a simple enumeration", typed("E", 'E', Bytes().num(4).id("a").id("b")),
       "enum E { a, b };\nenum E v /* 0x10 */;\n"},
      {"an enumeration with values and the size pair",
       typed("E", 'N', Bytes().id("").num(4).id("A").num(1).id("B").num(7)),
       "enum E { A = 1, B = 7 };\nenum E v /* 0x10 */;\n"},
      {"a pointer", typed("", 'P', Bytes().num(16)), "typedef int32 int;\nint *v /* 0x10 */;\n"},
      {"a range", typed("", 'R', Bytes().num(0).num(9).num(0).num(1)), "range (uint8):0:9 v /* 0x10 */;\n"},
      {"void", typed("", 'V', Bytes()), "void v /* 0x10 */;\n"},
      {"a const", typed("", 'n', Bytes().num(1).num(16)), "typedef int32 int;\nint const v /* 0x10 */;\n"},
      {"a volatile", typed("", 'n', Bytes().num(2).num(16)), "typedef int32 int;\nint volatile v /* 0x10 */;\n"},
      {"a set", typed("", 's', Bytes().num(4).num(3)), "typedef uint8 unsigned char;\nset { unsigned char } v /* 0x10 */;\n"},
      {"a complex", typed("", 'c', Bytes().id("")), "complex float v /* 0x10 */;\n"},
      {"a procedure, arguments unknown",
       typed("", 'x', Bytes().num(0x41).num(0).num(0).num(16).num(0xffffffff).num(0)),
       "typedef int32 int;\nint (v) (/* unknown */) /* 0x10 */;\n"},
      {"a varargs procedure", typed("", 'x', Bytes().num(0x41).num(0).num(0).num(16).num(2).num(19).num(33).num(0)),
       "typedef int32 int;\ntypedef int8 char;\ntypedef void void;\nint (v) (char, ...) /* 0x10 */;\n"},
      {"a procedure of the older form", typed("", 'X', Bytes().num(0).num(16).num(1).id("a")),
       "typedef int32 int;\nint (v) (/* unknown */) /* 0x10 */;\n"},
      {"a struct", typed("S", 'S', Bytes().num(8).id("a").num(16).num(0).id("b").num(33).num(4)),
       "typedef int32 int;\ntypedef void void;\nstruct S { /* size 8 id 1 */\n  int a; /* bitpos 0 */\n"
       "  void *b; /* bitpos 32 */\n};\nstruct S /* id 1 */ v /* 0x10 */;\n"},
      {"a union", typed("U", 'U', Bytes().num(4).id("a").num(16).num(0)),
       "typedef int32 int;\nunion U { /* size 4 id 1 */\n  int a; /* bitpos 0 */\n};\nunion U /* id 1 */ v /* 0x10 */;\n"},
      {"a struct of bit fields", typed("G", 'G', Bytes().num(4).id("a").num(16).num(3).num(5)),
       "typedef int32 int;\nstruct G { /* size 4 id 1 */\n  int a; /* bitsize 5, bitpos 3 */\n};\n"
       "struct G /* id 1 */ v /* 0x10 */;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = read(unit(c.body), p.file);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.out, "t:\n" + c.printed);
  }
}

TEST(IeeeRead, BitFieldsBuiltinsAndForwardTypes) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  // A 'g' type of 3 bits over builtin 16: a member of that type at 5 is at bit 5 with 3
  // bits; one of the builtin itself at 5 is at byte 5. Type 258 is used before its TY.
  Bytes b;
  // In the text g's byte 5 becomes bitpos 5 * 8 = 40. The member h refers to type 258 ahead of its
  // TY, so its type has to be filled in later; it then prints as a pointer to void, the type 33
  // that L names.
  b.nn(32, "").ty(256, 32, 'g').num(1).num(3).num(16)
      .nn(33, "S").ty(257, 33, 'S').num(8).id("f").num(256).num(5).id("g").num(16).num(5)
      .id("h").num(258).num(0)
      .nn(34, "L").ty(258, 34, 'T').num(33)
      .nn(35, "v").atn(35, 257, 8).asn(35, 0x10);
  Read r = read(unit(b), p.file);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out,
            "t:\n"
            "typedef int32 int;\n"
            "struct S { /* size 8 id 1 */\n"
            "  int f; /* bitsize 3, bitpos 5 */\n"
            "  int g; /* bitpos 40 */\n"
            "  void *h; /* bitpos 0 */\n"
            "};\n"
            "typedef void void;\n"
            "typedef void *L;\n"
            "struct S /* id 1 */ v /* 0x10 */;\n");

  // Builtin 33 is made once: two variables share the model type.
  debug_model* m = debug_model_new();
  Bytes two = unit(Bytes().nn(32, "a").atn(32, 33, 5).nn(33, "b").atn(33, 33, 8).asn(33, 4)
                       .nn(34, "c").atn(34, 33, 8).asn(34, 8));
  // Calls the reader directly, since read() frees the model and this check needs its objects.
  ASSERT_TRUE(read_ieee_debug_records(m, p.file, two.b.data(), two.b.size()));
  debug_named_object* first = m->units->files->globals->list;
  while (first != nullptr && first->kind != DEBUG_OBJECT_VARIABLE) first = first->next;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  // Pointer equality is what matters here: two alike but separate types would print the same text.
  debug_type* t1 = debug_get_real_type(m, first->u.variable->type, nullptr);
  debug_type* t2 = debug_get_real_type(m, first->next->u.variable->type, nullptr);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(debug_get_type_kind(m, t1), DEBUG_KIND_POINTER);
  debug_model_free(m);
}

// Class records over a struct read before: bases, data members, methods with their
// function types, own virtual-table pointers, references made of pointers.
TEST(IeeeRead, CxxRecords) {
  Program p;
  ASSERT_NE(p.file, nullptr);
  const std::string f = kProg + ": ";
  // D holds a member _b$B of type 256 at offset 0, which stands for the base B inside it, then y
  // at 4 and p at 8. Type 258 is a function type named by the linkage name _ZN1D1fEi, through
  // which the class record finds the type of f.
  Bytes types;
  types.nn(32, "B").ty(256, 32, 'S').num(4).id("x").num(16).num(0)
      .nn(33, "D").ty(257, 33, 'S').num(12).id("_b$B").num(256).num(0).id("y").num(16).num(4)
      .id("p").num(48).num(8)
      .nn(34, "_ZN1D1fEi").ty(258, 34, 'x').num(0x41).num(0).num(0).num(16).num(1).num(16).num(0);
  Bytes cls;
  // The count covers every ASN and ATN65 of the record, its own code included: 3 for the code, o
  // and D, 5 for the base, 4 for each data member, 5 for f, 6 for g and 5 for the virtual-table
  // entry. Adding an entry means raising the sum. Visibility 0, 1 and 2 come out as public,
  // private and protected, and 0x20 makes f const.
  cls.nn(40, "").cxx(40, 3 + 5 + 4 + 4 + 5 + 6 + 5, 'T').asn(40, 'o').atn65(40, "D")
      .asn(40, 'b').asn(40, 1).atn65(40, "B").asn(40, 0).atn65(40, "_b$B")
      .asn(40, 'd').asn(40, 2).atn65(40, "y").atn65(40, "y")
      .asn(40, 'd').asn(40, 0).atn65(40, "p").atn65(40, "p")
      .asn(40, 'm').asn(40, 0x20).atn65(40, "f").atn65(40, "_ZN1D1fEi").asn(40, 0)
      .asn(40, 'v').asn(40, 0).atn65(40, "g").atn65(40, "_ZN1D1gEv").asn(40, 2).asn(40, 0)
      .asn(40, 'z').atn65(40, "").asn(40, 2).atn65(40, "").asn(40, 0);
  Read r = read(unit(types + cls + Bytes().nn(41, "d").atn(41, 257, 8).asn(41, 0x20)), p.file);
  ASSERT_TRUE(r.ok) << r.err;
  // The struct D read earlier turns into the class, and _b$B shows only as the base, not as a
  // member. No type is named _ZN1D1gEv, so g prints as returning void with unknown arguments.
  EXPECT_EQ(r.out,
            "t:\n"
            "typedef int32 int;\n"
            "struct B { /* size 4 id 1 */\n"
            "  int x; /* bitpos 0 */\n"
            "};\n"
            "class D : private struct B /* id 1 */ { /* size 12 vtable self  id 2 */\n"
            " protected:\n"
            "  int y; /* bitpos 32 */\n"
            " public:\n"
            "  int *p; /* bitpos 64 */\n"
            "  int class D /* id 2 */::f (int) const /* _ZN1D1fEi  */;\n"
            "  void (g) (/* unknown */) /* _ZN1D1gEv context class D /* id 2 */ voffset 2 */;\n"
            "};\n"
            "typedef void void;\n"
            "class D /* id 2 */ d /* 0x20 */;\n");

  // A reference record makes a local pointer a reference; a default-argument record
  // makes a pointer parameter of the function's type one.
  Bytes fn;
  // Both h's parameter and r have type 48, a pointer to int, which is what the records can turn
  // into a reference. The local r is given by name with kind 2, and the default-argument record
  // names its function h.
  fn.nn(35, "h").ty(259, 35, 'x').num(0x41).num(0).num(0).num(16).num(1).num(48).num(0)
      .fn(4, "h", 259, 0x1000)
      .nn(36, "r").atn(36, 48, 1).num(8)
      .nn(37, "").cxx(37, 3, 'R').asn(37, 2).atn65(37, "r")
      .nn(38, "").cxx(38, 4, 'B').atn65(38, "h").asn(38, 0).asn(38, 1)
      .be().num(0x100f);
  Read refs = read(unit(types + fn), p.file);
  ASSERT_TRUE(refs.ok) << refs.err;
  EXPECT_NE(refs.out.find("int h ()\n{ /* 0x1000 */\n  int &r /* 0x8 */;\n} /* 0x1010 */\n"),
            std::string::npos)
      << refs.out;

  struct Case {
    const char* what;
    Bytes bytes;
    std::string err;
  };
  Bytes base = types;
  // Puts the records after types inside a unit. The bytes of types number 71, so the added ones
  // begin at 5 + 71 = 0x4c; an empty NN takes 3 and a C++ head 7, which puts the record's code at
  // 0x56 and the entry after it at 0x5a.
  auto with = [&](const Bytes& more) {
    Bytes b = base;
    b.add(more);
    return unit(b);
  };
  // The class cases that get past the name D report at 0x65: the o entry at 0x5a takes 4 bytes and
  // the name's ATN65 takes 7.
  const std::vector<Case> failures = {
      {"a class of no struct", with(Bytes().nn(40, "").cxx(40, 3, 'T').asn(40, 'o').atn65(40, "Q")),
       f + "0x5a: undefined C++ object (0xe2)\n"},
      {"an unknown record", with(Bytes().nn(40, "").cxx(40, 1, 'Q')), f + "0x56: unrecognized C++ misc record (0xe2)\n"},
      {"a reference of kind 5 to a variable",
       with(Bytes().nn(40, "q").atn(40, 48, 8).asn(40, 0).nn(41, "").cxx(41, 3, 'R').asn(41, 5).atn65(41, "q")),
       f + "0x67: unrecognized C++ reference type (0xe2)\n"},
      {"a reference of kind 5 to nothing", with(Bytes().nn(41, "").cxx(41, 3, 'R').asn(41, 5).atn65(41, "q")),
       f + "0x5a: C++ reference not found (0xe2)\n"},
      {"a reference to an int", with(Bytes().nn(40, "q").atn(40, 16, 1).num(0).nn(41, "").cxx(41, 3, 'R')
                                         .asn(41, 2).atn65(41, "q")),
       f + "0x64: C++ reference not found (0xe2)\n"},
      {"default values outside a function", with(Bytes().nn(41, "").cxx(41, 3, 'B').atn65(41, "h").asn(41, 0)),
       f + "0x5a: C++ default values not in a function (0xf1)\n"},
      {"default values after a unit begun inside the function",
       with(Bytes().fn(4, "h", 259, 0x1000).bb(1, "u").nn(41, "").cxx(41, 3, 'B').atn65(41, "h").asn(41, 0)),
       f + "0x6b: C++ default values not in a function (0xf1)\n"},
      {"a class member not in the struct",
       with(Bytes().nn(40, "").cxx(40, 7, 'T').asn(40, 'o').atn65(40, "D").asn(40, 'd').asn(40, 0)
                .atn65(40, "w").atn65(40, "w")),
       f + "0x65: C++ data member not found in container (0xe2)\n"},
      {"a visibility of 3",
       with(Bytes().nn(40, "").cxx(40, 7, 'T').asn(40, 'o').atn65(40, "D").asn(40, 'd').asn(40, 3)
                .atn65(40, "y").atn65(40, "y")),
       f + "0x65: unknown C++ visibility (0xe2)\n"},
      {"a static virtual method",
       with(Bytes().nn(40, "").cxx(40, 9, 'T').asn(40, 'o').atn65(40, "D").asn(40, 'v').asn(40, 4)
                .atn65(40, "g").atn65(40, "g").asn(40, 0).asn(40, 0)),
       f + "0x65: C++ static virtual method (0xe2)\n"},
      {"a base never defined",
       with(Bytes().nn(40, "").cxx(40, 8, 'T').asn(40, 'o').atn65(40, "D").asn(40, 'b').asn(40, 0)
                .atn65(40, "Z").asn(40, 0).atn65(40, "_b$Z")),
       f + "0x65: C++ base class not defined (0xe2)\n"},
      {"an unknown object kind",
       with(Bytes().nn(40, "").cxx(40, 4, 'T').asn(40, 'o').atn65(40, "D").asn(40, 'q')),
       f + "0x65: unrecognized C++ object spec (0xe2)\n"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.what);
    Read rr = read(c.bytes, p.file);
    EXPECT_FALSE(rr.ok);
    EXPECT_EQ(rr.err, c.err);
  }
}

}  // namespace
