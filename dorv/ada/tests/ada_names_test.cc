// Ada names and scalar encodings: decoding, encoding, folding, suffixes and wild
// matching, compiler-made names, enumeration literals, fixed-point conversions and the
// operator table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"

namespace t = ixo::dorv::test;

namespace {

// Feeds literal strings and hand-built types and symbols straight to the Ada name and scalar
// routines, so no symbol file is loaded. Cases of the same form sit in tables walked by a loop,
// and SCOPED_TRACE puts the current input into a failure report. Expected errors are caught as
// text by t::error_text and compared word for word. The tests share no fixture; the partial symbol
// lookup has the largest setup, where strings, symbols and pointer lists must outlive the calls
// that read them.
TEST(AdaNames, Decode) {
  // A result in angle brackets marks a name that does not follow the encoding, such as one with an
  // upper-case first letter or the unknown ending "___Z". Input already in brackets is not wrapped
  // again.
  const std::pair<const char*, const char*> table[] = {
      {"pkg__proc", "pkg.proc"},
      {"_ada_main", "main"},
      {"pkg__proc__2", "pkg.proc"},
      {"pkg__Oadd", "pkg.\"+\""},
      {"pkg__Olt", "pkg.\"<\""},
      {"pkg__Olength", "<pkg__Olength>"},
      {"pkg__rec___XVE", "pkg.rec"},
      {"pkg__rec___Z", "<pkg__rec___Z>"},
      {"pkg__tTKB", "pkg.t"},
      {"Pkg", "<Pkg>"},
      {"Pkg__Proc", "<Pkg__Proc>"},
      {"<Pkg__Proc>", "<Pkg__Proc>"},
      {"__kemb_x", "<__kemb_x>"},
      {"pkg__sub__3", "pkg.sub"},
      {"pkg__sub$3", "pkg.sub"},
      {"pkg__sub.12", "pkg.sub"},
      {"pkg__task__entry_E12s", "pkg.task.entry"},
      {"pkg__inner__B_12__x", "pkg.inner.x"},
      {"pkg__fXb", "pkg.f"},
      {"pkg__fXbz", "<pkg__fXbz>"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_STREQ(ada_decode(in), out);
  }
  // A name that decodes to itself is the very argument.
  const char* x = "x";
  // EXPECT_EQ on two char pointers compares addresses, not text, which is what shows that no copy
  // was made.
  EXPECT_EQ(ada_decode(x), x);
}

TEST(AdaNames, EncodeAndFold) {
  EXPECT_STREQ(ada_encode("pkg.proc"), "pkg__proc");
  EXPECT_STREQ(ada_encode("pkg.\"+\""), "pkg__Oadd");
  EXPECT_STREQ(ada_encode("\"<=\""), "Ole");
  // The message quotes the operator alone, without the package in front of it.
  EXPECT_EQ(t::error_text([] { ada_encode("p.\"foo\""); }), "invalid Ada operator name: \"foo\"");
  EXPECT_EQ(ada_encode(nullptr), nullptr);
  // Single quotes ask for the name as written: they are stripped and the case is kept, while an
  // unquoted name is folded to lower case.
  EXPECT_STREQ(ada_fold_name("'Pkg'"), "Pkg");
  EXPECT_STREQ(ada_fold_name("Pkg.Proc"), "pkg.proc");
  // A lone quote is both first and last character; taking off two would leave a length of 1 - 2 =
  // -1, so this edge must give the empty text.
  EXPECT_STREQ(ada_fold_name("'"), "");
}

TEST(AdaNames, SuffixesAndMatching) {
  for (const char* yes : {"", "__2", "___3", "$7", ".12", "_E3s", "Xb", "___XR", "___XFx", "___JM", "___LJM"}) {
    SCOPED_TRACE(yes);
    EXPECT_TRUE(is_name_suffix(yes));
  }
  // The whole rest must form a suffix: "___XR" passes above but "___XRT" does not, and "f__2"
  // fails because its suffix starts one character late.
  for (const char* no : {"___XVE", "___XRT", "f__2"}) {
    SCOPED_TRACE(no);
    EXPECT_FALSE(is_name_suffix(no));
  }
  EXPECT_TRUE(ada_match_name("pkg__f__2", "pkg__f", 0));
  // What is left after "pkg__" is "f__2", which is no suffix; after "pkg__f" it is "__2", which is
  // one.
  EXPECT_FALSE(ada_match_name("pkg__f__2", "pkg__", 0));
  EXPECT_TRUE(ada_match_name("_ada_main", "main", 0));
  EXPECT_FALSE(ada_match_name("pkg__rec___XVE", "pkg__rec", 0));
  EXPECT_FALSE(ada_match_name(nullptr, "x", 0));
  EXPECT_TRUE(wild_match("f", 1, "pkg__f"));
  // The pattern must start where a component starts, so the "f" inside "Ff" does not count.
  EXPECT_FALSE(wild_match("f", 1, "pkg__Ff"));
  EXPECT_TRUE(wild_match("f", 1, "pkg__inner__f.3"));
  EXPECT_TRUE(wild_match("counter", 7, "pkg__counter"));
  EXPECT_TRUE(wild_match("main", 4, "_ada_main"));
  EXPECT_FALSE(wild_match("counter", 7, "pkg__counterx"));
  // An operator's encoding is found in its package; other names still need a lower-case
  // component.
  EXPECT_TRUE(wild_match("Oadd", 4, "pk__Oadd"));
  EXPECT_TRUE(wild_match("Oadd", 4, "pk__inner__Oadd"));
  EXPECT_FALSE(wild_match("add", 3, "pk__Oadd"));
  EXPECT_FALSE(wild_match("f", 1, "pkg__Of"));
}

TEST(AdaNames, SuppressedNamesAndSmallRoutines) {
  EXPECT_TRUE(is_suppressed_name("_ada_"));
  EXPECT_TRUE(is_suppressed_name("__gnat_x"));
  EXPECT_TRUE(is_suppressed_name("pkg__tB___Y"));
  EXPECT_FALSE(is_suppressed_name("pkg__rec___XVE"));
  EXPECT_FALSE(is_suppressed_name("pkg__proc"));
  // An upper-case letter alone does not suppress a name, or operators would vanish with the
  // compiler's own symbols.
  EXPECT_FALSE(is_suppressed_name("pkg__Oadd"));
  EXPECT_STREQ(ada_unqualified_name("pkg.sub.x"), "x");
  EXPECT_EQ(ada_name_prefix_len("rec___XVE"), 3);
  EXPECT_EQ(ada_name_prefix_len(nullptr), 0);
  EXPECT_TRUE(field_name_match("comp___XVL", "comp"));
  // "___XVN" marks a variant part, which must not answer to the component name in front of it.
  EXPECT_FALSE(field_name_match("comp___XVN", "comp"));
  EXPECT_STREQ(add_angle_brackets("x"), "<x>");
}

TEST(AdaNames, OperatorTable) {
  // The table carries no count: a null "encoded" ends it, and "rows" leaves that closing row out.
  int rows = 0;
  while (ada_opname_table[rows].encoded != nullptr) rows++;
  EXPECT_EQ(rows, 21);
  EXPECT_STREQ(ada_decoded_op_name(BINOP_ADD), "\"+\"");
  EXPECT_STREQ(ada_decoded_op_name(UNOP_NEG), "\"-\"");
  EXPECT_STREQ(ada_decoded_op_name(BINOP_CONCAT), "\"&\"");
  EXPECT_EQ(t::error_text([] { ada_decoded_op_name(OP_LONG); }), "Could not find operator name for opcode");
  EXPECT_STREQ(ada_attribute_name(ada_op(OP_ATR_IMAGE)), "image");
  // A code that is no attribute gives a placeholder text, where ada_decoded_op_name raises an
  // error.
  EXPECT_STREQ(ada_attribute_name(static_cast<exp_opcode>(42)), "<?>");
}

// An operator symbol without quotes becomes the quoted operator name in its own buffer.
TEST(AdaNames, StringToOperator) {
  const std::pair<const char*, const char*> table[] = {
      {"+", "\"+\""}, {"MOD", "\"mod\""}, {"/=", "\"/=\""}, {"Abs", "\"abs\""}, {"**", "\"**\""}, {"&", "\"&\""},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    // The quotes are added in place, so the buffer must be writable with room for two more
    // characters: "MOD" grows from 3 to 5.
    char buffer[16] = {};
    strcpy(buffer, in);
    stoken result = string_to_operator({buffer, static_cast<int>(strlen(in))});
    EXPECT_EQ(result.ptr, buffer);
    EXPECT_EQ(std::string(result.ptr, result.length), out);
  }
  // The whole word has to match: "modulo" starts with "mod" and "mo" is the start of it, yet both
  // are refused.
  char word[16] = "modulo";
  EXPECT_EQ(t::error_text([&] { string_to_operator({word, 6}); }), "Invalid operator symbol `modulo'");
  char part[16] = "mo";
  EXPECT_EQ(t::error_text([&] { string_to_operator({part, 2}); }), "Invalid operator symbol `mo'");
}

// Partial symbols by name: a sorted global list is searched from the end a binary search
// leaves, a static list from its start; the name may stand behind "_ada_", must go on with
// a name suffix, and other domains are passed over.
TEST(AdaNames, PartialSymbolLookup) {
  // Keep these in byte order for the binary search: '_' (0x5F) comes before 'a' (0x61), and a name
  // comes before its own extensions.
  std::vector<std::string> global_names = {"_ada_main", "_ada_main__2x", "alpha",    "beta",  "gamma__x",
                                           "pkg__a",    "pkg__b",        "pkg__c",   "pkg__d", "pkg__proc",
                                           "pkg__proc___XVE", "pkg__q", "pkg__r", "pkg__s", "zeta"};
  std::vector<std::string> static_names = {"zz__local", "pkg__hidden", "aa__first"};
  // Sized once and not grown afterwards, because both pointer lists hold addresses of its elements
  // and a reallocation would leave them dangling.
  std::vector<partial_symbol> symbols(global_names.size() + static_names.size());
  std::vector<partial_symbol*> globals, statics;
  for (size_t i = 0; i < symbols.size(); i++) {
    // This is a reference, not a copy: the symbol keeps the c_str pointer, so the string must live
    // on in its vector.
    const std::string& name = i < global_names.size() ? global_names[i] : static_names[i - global_names.size()];
    symbols[i].ginfo.name = const_cast<char*>(name.c_str());
    symbols[i].domain_class = static_cast<unsigned short>(name == "pkg__q" ? STRUCT_DOMAIN : VAR_DOMAIN);
    (i < global_names.size() ? globals : statics).push_back(&symbols[i]);
  }
  objfile obj{};
  obj.global_psymbols.list = globals.data();
  obj.static_psymbols.list = statics.data();
  // The lists belong to the objfile; the partial symtab reaches them through its pointer and adds
  // only how many entries are its own.
  partial_symtab pst{};
  pst.objfile = &obj;
  pst.n_global_syms = static_cast<int>(globals.size());
  pst.n_static_syms = static_cast<int>(statics.size());
  // A null "found" means the lookup must miss. "global" picks the list, so "pkg__hidden" is missed
  // with 1, and "wild" lets a bare "proc" find "pkg__proc".
  struct Case {
    const char* name;
    int global, domain, wild;
    const char* found;
  } cases[] = {
      {"pkg__proc", 1, VAR_DOMAIN, 0, "pkg__proc"},
      {"pkg__s", 1, VAR_DOMAIN, 0, "pkg__s"},
      {"zeta", 1, VAR_DOMAIN, 0, "zeta"},
      {"alpha", 1, VAR_DOMAIN, 0, "alpha"},
      {"gamma", 1, VAR_DOMAIN, 0, nullptr},  // "__x" is no suffix
      {"main", 1, VAR_DOMAIN, 0, "_ada_main"},
      {"pkg__q", 1, VAR_DOMAIN, 0, nullptr},
      {"pkg__q", 1, STRUCT_DOMAIN, 0, "pkg__q"},
      {"pkg__p", 1, VAR_DOMAIN, 0, nullptr},
      {"aa__first", 0, VAR_DOMAIN, 0, "aa__first"},  // the static list is not sorted
      {"pkg__hidden", 1, VAR_DOMAIN, 0, nullptr},
      {"proc", 1, VAR_DOMAIN, 1, "pkg__proc"},
      {"hidden", 0, VAR_DOMAIN, 1, "pkg__hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    partial_symbol* p = ada_lookup_partial_symbol(&pst, c.name, c.global, c.domain, c.wild);
    // The message is evaluated only when the check fails, and then p is not null, so reading its
    // name there is valid.
    if (c.found == nullptr)
      EXPECT_EQ(p, nullptr) << p->ginfo.name;
    else
      EXPECT_STREQ(p != nullptr ? p->ginfo.name : "(none)", c.found);
  }
}

TEST(AdaScalars, EnumerationLiterals) {
  // The digits after "QU" and "QW" are a hexadecimal character code: 41 is 'A', while e9 and 263a
  // lie outside ASCII and stay as digits. "Queen" has a small "u" and is an ordinary literal.
  const std::pair<const char*, const char*> table[] = {
      {"QU41", "'A'"},   {"QUe9", "[\"e9\"]"},   {"QW263a", "[\"263a\"]"}, {"pkg__color__red", "red"},
      {"red__2", "red"}, {"pkg.green", "green"}, {"blue$1", "blue"},       {"Queen", "Queen"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_STREQ(ada_enum_name(in), out);
  }
}

TEST(AdaScalars, FixedPoint) {
  type* tenth = init_type(TYPE_CODE_INT, 4, 0, "pkg__t___XF_1_10", nullptr);
  EXPECT_TRUE(ada_is_fixed_point_type(tenth));
  EXPECT_DOUBLE_EQ(static_cast<double>(ada_delta(tenth)), 0.1);
  EXPECT_DOUBLE_EQ(static_cast<double>(ada_fixed_to_float(tenth, 25)), 2.5);
  // Rounding goes to the nearest step with halves upward: 1.25 / 0.1 = 12.5 gives 13, -12.5 gives
  // -12, and -12.6 gives -13.
  EXPECT_EQ(ada_float_to_fixed(tenth, 1.25L), 13);
  EXPECT_EQ(ada_float_to_fixed(tenth, -1.25L), -12);
  EXPECT_EQ(ada_float_to_fixed(tenth, -1.26L), -13);
  // A second pair of numbers is the scale and takes the place of the delta in conversions: 25 *
  // 1/16 = 1.5625.
  type* sixteenth = init_type(TYPE_CODE_INT, 2, 0, "pkg__s___XF_1_10_1_16", nullptr);
  EXPECT_DOUBLE_EQ(static_cast<double>(ada_fixed_to_float(sixteenth, 25)), 1.5625);
  type* plain = init_type(TYPE_CODE_INT, 4, 0, "integer", nullptr);
  EXPECT_FALSE(ada_is_fixed_point_type(plain));
  EXPECT_TRUE(ada_is_range_type_name("pkg__small___XD"));
  EXPECT_FALSE(ada_is_range_type_name(nullptr));
  // The two types differ only in the case of their names, so the name decides the answer.
  type* character = init_type(TYPE_CODE_INT, 1, 0, "character", nullptr);
  type* upper = init_type(TYPE_CODE_INT, 1, 0, "Character", nullptr);
  EXPECT_TRUE(ada_is_character_type(character));
  EXPECT_FALSE(ada_is_character_type(upper));
}

}  // namespace
