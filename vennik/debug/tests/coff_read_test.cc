// The COFF debugging reader on decoded symbol tables: units, functions with their lines
// and blocks, type words with their derivations, struct bodies and forward tag references,
// the "*globals*" unit, and the reader's failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vennik/debug/coff_read.h"
#include "vennik/debug/tests/model_text.h"
#include "vennik/debug/tests/stderr_capture.h"
#include "zel/zel.h"

namespace {

// Type words: a base type in the low four bits, derivations two bits each above it.
constexpr unsigned T_INT = 4, T_STRUCT = 8, PTR = 1, FCN = 2, ARY = 3;
// Puts the outermost derivation in the lowest pair above the base: a function returning int is 4 |
// 2 << 4 = 0x24, and a two-dimensional int array is 4 | 3 << 4 | 3 << 6 = 0xf4.
constexpr unsigned derived(unsigned base, std::initializer_list<unsigned> outermost_first) {
  unsigned word = base, shift = 4;
  for (unsigned d : outermost_first) {
    word |= d << shift;
    shift += 2;
  }
  return word;
}

// The value is kept twice: full in s.value, cut to 32 bits in n_value, so that -4 becomes
// 0xfffffffc there. The rest starts as zero, which leaves the symbol without an auxiliary entry.
coff_debug_symbol sym(const char* name, int sclass, unsigned type, debug_addr value) {
  coff_debug_symbol s{};
  s.name = name;
  s.value = value;
  s.syment.n_sclass = static_cast<uint8_t>(sclass);
  s.syment.n_type = static_cast<uint16_t>(type);
  s.syment.n_value = static_cast<uint32_t>(value);
  return s;
}

coff_debug_symbol with_aux(coff_debug_symbol s, void (*fill)(coff_aux_entry&)) {
  // The symbol came in by value, so a plain one can be built in place and returned with its
  // auxiliary entry filled. Flag and count are set together so that they agree.
  s.has_aux = true;
  s.syment.n_numaux = 1;
  fill(s.aux);
  return s;
}

struct Read {
  bool ok = false;
  std::string out;
  std::string err;
};

Read read(const std::vector<coff_debug_symbol>& syms) {
  debug_model* m = debug_model_new();
  Read r;
  // Printing happens inside the capture too, and only after a successful read; on failure out
  // stays empty and err holds the messages.
  r.err = stderr_of([&] {
    r.ok = read_coff_debug_records(m, syms);
    if (r.ok) r.out = model_text(m);
  });
  debug_model_free(m);
  return r;
}

const zel_line_entry kMainLines[] = {{0, {nullptr}}, {3, {.offset = 0x13}}, {4, {.offset = 0x18}},
                                     {0, {nullptr}}};

// The C_FILE value 21 is the raw index where the unit ends, so count, at 21, prints under
// *globals*, while the statics before it stay in a.c.
TEST(CoffRead, UnitsFunctionsTypesAndGlobals) {
  // Raw indexes: each symbol counts one, and one more with its auxiliary entry.
  coff_debug_symbol main_fn = with_aux(sym("main", C_EXT, derived(T_INT, {FCN}), 0x10),
                                       [](coff_aux_entry& a) { a.x_sym.x_misc.x_fsize = 0x20; });
  main_fn.lines = kMainLines;
  std::vector<coff_debug_symbol> syms = {
      with_aux(sym("a.c", C_FILE, 0, 21), [](coff_aux_entry&) {}),                     // 0-1
      sym(".text", C_STAT, 0, 0),                                                      // 2
      main_fn,                                                                         // 3-4
      with_aux(sym(".bf", C_FCN, 0, 0x10),
               [](coff_aux_entry& a) { a.x_sym.x_misc.x_lnsz.x_lnno = 10; }),          // 5-6
      sym("argc", C_ARG, T_INT, 8),                                                    // 7
      sym(".bb", C_BLOCK, 0, 0x13),                                                    // 8
      sym("i", C_AUTO, T_INT, static_cast<debug_addr>(-4)),                            // 9
      sym(".eb", C_BLOCK, 0, 0x1c),                                                    // 10
      sym(".ef", C_FCN, 0, 0x18),                                                      // 11
      with_aux(sym("grid", C_STAT, derived(T_INT, {ARY, ARY}), 0x40), [](coff_aux_entry& a) {
        a.x_sym.x_fcnary.x_dimen[0] = 3;
        a.x_sym.x_fcnary.x_dimen[1] = 4;
      }),                                                                              // 12-13
      with_aux(sym("p", C_STAT, derived(T_STRUCT, {PTR}), 0x48),
               [](coff_aux_entry& a) { a.x_sym.x_tagndx = 16; }),                      // 14-15
      with_aux(sym("s", C_STRTAG, T_STRUCT, 0), [](coff_aux_entry& a) {
        // Eight bytes of struct, with x_endndx one past .eos at 20. The variable p refers to raw
        // index 16 before this symbol is reached, so the tag has to be resolved forward.
        a.x_sym.x_misc.x_lnsz.x_size = 8;
        a.x_sym.x_fcnary.x_fcn.x_endndx = 21;
      }),                                                                              // 16-17
      sym("a", C_MOS, T_INT, 0),                                                       // 18
      sym("b", C_MOS, T_INT, 4),                                                       // 19
      sym(".eos", C_EOS, 0, 8),                                                        // 20
      sym("count", C_EXT, T_INT, 0x50),                                                // 21
  };
  Read r = read(syms);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "a.c:\n"
            "typedef int32 int;\n"
            "int main (int argc /* 0x8 */)\n"
            "{ /* 0x10 */\n"
            "  { /* 0x13 */\n"
            "    int i /* 0xfffffffc */;\n"
            "    /* file a.c line 12 addr 0x13 */\n"  // after .bf's line 10: base 9
            "    /* file a.c line 13 addr 0x18 */\n"
            "  } /* 0x1c */\n"
            "} /* 0x30 */\n"  // the function's size, past its .ef
            "static int grid[3][4] /* 0x40 */;\n"
            "static struct s /* id 1 */ *p /* 0x48 */;\n"
            "struct s { /* size 8 id 1 */\n"
            "  int a; /* bitpos 0 */\n"
            "  int b; /* bitpos 32 */\n"
            "};\n"
            "*globals*:\n"
            "int count /* 0x50 */;\n");
}

TEST(CoffRead, Failures) {
  // Takes raw indexes 0 and 1 with its auxiliary entry, which is why the messages below name
  // symbol 2.
  coff_debug_symbol file = with_aux(sym("a.c", C_FILE, 0, 0), [](coff_aux_entry&) {});
  struct Case {
    const char* what;
    std::vector<coff_debug_symbol> syms;
    const char* err;
  };
  // The bad type word is 4 | 1 << 6 = 0x44: its first derivation pair is empty while the second is
  // not.
  const std::vector<Case> cases = {
      {".bf first", {file, sym(".bf", C_FCN, 0, 0)}, "2: .bf without preceding function\n"},
      {".ef outside", {file, sym(".ef", C_FCN, 0, 0)}, "2: unexpected .ef\n\n"},
      {"a derivation after a plain one", {file, sym("x", C_EXT, T_INT | (PTR << 6), 0)},
       "parse_coff_type: Bad type code 0x44\n"},
      {".eb without a block", {file, sym(".eb", C_BLOCK, 0, 0)},
       "debug_end_block: no current block\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = read(c.syms);
    EXPECT_FALSE(r.ok);
    // Only the end of the output is compared, so other messages may come before it. The length is
    // asserted first, because the subtraction below would wrap on a shorter text.
    ASSERT_GE(r.err.size(), strlen(c.err));
    EXPECT_EQ(r.err.substr(r.err.size() - strlen(c.err)), c.err);
  }
}

// The index lies far beyond the two symbols, so v gets an empty anonymous struct and the read
// still succeeds.
TEST(CoffRead, ATagIndexOutsideTheTableIsNotFollowed) {
  Read r = read({with_aux(sym("a.c", C_FILE, 0, 0), [](coff_aux_entry&) {}),
                 with_aux(sym("v", C_EXT, T_STRUCT, 0x10),
                          [](coff_aux_entry& a) { a.x_sym.x_tagndx = 0x30303030; })});
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "a.c:\nstruct %anon1 {\n} v /* 0x10 */;\n");
}

}  // namespace
