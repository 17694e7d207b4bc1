// The current C++ ABI demangler: names and their texts under the option bits, failures,
// hostile inputs, and the tree interfaces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/demangle.h"

namespace {

struct Case {
  const char* mangled;
  int options;
  const char* expected;  // null: the name does not demangle
};

constexpr int P = DEMANGLE_PARAMS;
constexpr int PA = DEMANGLE_PARAMS | DEMANGLE_ANSI;
constexpr int PV = DEMANGLE_PARAMS | DEMANGLE_VERBOSE;
constexpr int PT = DEMANGLE_PARAMS | DEMANGLE_TYPES;

// Success is reported apart from the text, because a failure also comes back as an empty string.
// The copy is made before the malloc'ed result is freed.
std::string demangle(const char* mangled, int options, bool* ok) {
  char* s = cplus_demangle_v3(mangled, options);
  *ok = s != nullptr;
  std::string text = s != nullptr ? s : "";
  free(s);
  return text;
}

// Uses EXPECT checks and not ASSERT, so one wrong row does not hide the rows after it; the message
// names the mangled input.
void expect_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    bool ok;
    std::string got = demangle(c.mangled, c.options, &ok);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok) << c.mangled << " gave " << got;
    } else {
      EXPECT_TRUE(ok) << c.mangled << " did not demangle";
      EXPECT_EQ(got, c.expected) << c.mangled << " options " << c.options;
    }
  }
}

TEST(DemangleV3, NamesAndScopes) {
  // Each name is preceded by its length: in "_ZN12_GLOBAL__N_11fEv" the 12 covers "_GLOBAL__N_1",
  // and "1f" follows. Without DEMANGLE_PARAMS the outermost parameter list goes, but the function
  // around a local name keeps its own, as in "A::f()::x". The "_0" that tells equal local names
  // apart is read but not printed.
  expect_table({
      {"_Z1fv", P, "f()"},
      {"_Z1fv", 0, "f"},
      {"_ZN1A1fEi", P, "A::f(int)"},
      {"_ZN1A1fEi", 0, "A::f"},
      {"_ZN1AE", P, "A"},
      {"_ZN1A1B1cE", P, "A::B::c"},
      {"_ZN12_GLOBAL__N_11fEv", P, "(anonymous namespace)::f()"},
      {"_ZZ1fvE1x", P, "f()::x"},
      {"_ZZ1fvE1x_0", P, "f()::x"},
      {"_ZZ1fvEs", P, "f()::string literal"},
      {"_ZZN1A1fEvE1x", 0, "A::f()::x"},
      {"_ZZNK1A1fEvE1x", P, "A::f() const::x"},
      {"_ZZ1fvEN1B1gEv", P, "f()::B::g()"},
      {"_ZL3foov", P, "foo()"},
      {"_ZSt4cout", P, "std::cout"},
      {"_ZNSt8ios_base4InitC1Ev", P, "std::ios_base::Init::Init()"},
  });
}

// ABI tags: after source and operator names, one or more, in nested names and their
// substitutions; a constructor keeps its class's own name.
TEST(DemangleV3, AbiTags) {
  // Tags belong to the name, so they print even with options 0. In "_ZplB3tag1AS_" the S_ stands
  // for A, which shows that the tagged operator name took no substitution slot.
  expect_table({
      {"_Z7name_ofB5cxx11RK5Shape", P, "name_of[abi:cxx11](Shape const&)"},
      {"_Z7name_ofB5cxx11RK5Shape", 0, "name_of[abi:cxx11]"},
      {"_ZN5outer3getB5cxx11B3fooEv", P, "outer::get[abi:cxx11][abi:foo]()"},
      {"_ZN1AB3tagC1ERKS_", P, "A[abi:tag]::A(A[abi:tag] const&)"},
      {"_ZL5localB3tagv", P, "local[abi:tag]()"},
      {"_ZplB3tag1AS_", P, "operator+[abi:tag](A, A)"},
  });
  // These end before the tag's length, promise five characters where three are left, and give a
  // tag of length zero.
  for (const char* cut : {"_Z1fB", "_Z1fB5cxx", "_Z1fB0v"}) EXPECT_EQ(cplus_demangle(cut, P), nullptr) << cut;
}

TEST(DemangleV3, MemberFunctionQualifiers) {
  // The qualifiers are encoded before the name but printed after the parameters, the last one
  // written first: "VK" gives "const volatile". They vanish together with the parameter list. In
  // the template rows the first "v" is the return type and the second the empty parameter list.
  expect_table({
      {"_ZNK1A1fEv", P, "A::f() const"},
      {"_ZNK1A1fEv", 0, "A::f"},
      {"_ZNVK1A1fEv", P, "A::f() const volatile"},
      {"_ZNrK1A1fEv", PA, "A::f() const restrict"},
      {"_ZNK1A1fIiEEvv", P, "void A::f<int>() const"},
      {"_ZNK1A1fIiEEvv", 0, "A::f<int>"},
  });
}

TEST(DemangleV3, ConstructorsAndDestructors) {
  // The digit after C or D names the variant and does not show in the text. A constructor repeats
  // the class name without its template arguments, and a class given by an abbreviation such as
  // "Ss" is spelled out in full so that there is a name to repeat.
  expect_table({
      {"_ZN1AC1Ev", P, "A::A()"},
      {"_ZN1AC2Ei", P, "A::A(int)"},
      {"_ZN1AD0Ev", P, "A::~A()"},
      {"_ZN1AD2Ev", P, "A::~A()"},
      {"_ZN1AIiEC1Ev", P, "A<int>::A()"},
      {"_ZN1AIiED1Ev", P, "A<int>::~A()"},
      {"_ZNSaIcEC1Ev", P, "std::allocator<char>::allocator()"},
      {"_ZNSsC1Ev", P,
       "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
      {"_ZNSdD0Ev", P, "std::basic_iostream<char, std::char_traits<char> >::~basic_iostream()"},
      {"_ZN1AC4Ev", P, nullptr},
      {"_ZC1v", P, nullptr},  // no name for the constructor
  });
  // The constructor query returns the digit itself.
  EXPECT_EQ(is_ixo_v3_mangled_ctor("_ZN1AC2Ev"), 2);
  EXPECT_EQ(is_ixo_v3_mangled_ctor("_ZN1AC3Ev"), 3);
  EXPECT_EQ(is_ixo_v3_mangled_ctor("_ZN1AIiEC1Ev"), 1);
  // The destructor query returns the digit plus one, so D0 gives 1 and D2 gives 3; that leaves 0
  // free to mean "not a destructor". Qualifiers before the class name, as in the next line, do not
  // disturb it.
  EXPECT_EQ(is_ixo_v3_mangled_dtor("_ZN1AD0Ev"), 1);
  EXPECT_EQ(is_ixo_v3_mangled_dtor("_ZNK1AD2Ev"), 3);
  EXPECT_EQ(is_ixo_v3_mangled_ctor("_ZN1AD0Ev"), 0);
  EXPECT_EQ(is_ixo_v3_mangled_dtor("_ZN1AC1Ev"), 0);
  EXPECT_EQ(is_ixo_v3_mangled_ctor("_Z1fv"), 0);
  EXPECT_EQ(is_ixo_v3_mangled_dtor("_Z1fv"), 0);
  EXPECT_EQ(is_ixo_v3_mangled_ctor("junk"), 0);
}

TEST(DemangleV3, TemplatesAndSubstitutions) {
  // S_ is the first remembered component, S0_ the second and S1_ the third. In "_Z1fPKcS0_" the
  // slots are "char const" and "char const*", as the builtin char takes none, so S1_ there points
  // past the end and fails. T_ and T0_ count template arguments the same way: for "Iic" they are
  // int and char.
  expect_table({
      {"_Z1fIiEvT_", P, "void f<int>(int)"},
      {"_Z1fIiEvT_", 0, "f<int>"},
      {"_Z1fIN1AIiEEEvv", P, "void f<A<int> >()"},
      {"_Z1fIicEvT0_T_", P, "void f<int, char>(char, int)"},
      {"_ZN1AIiE1fIcEEvT_", P, "void A<int>::f<char>(char)"},
      {"_ZN1A1fIiEEvT_", P, "void A::f<int>(int)"},
      {"_ZNSt6vectorIiSaIiEE9push_backERKi", P,
       "std::vector<int, std::allocator<int> >::push_back(int const&)"},
      {"_Z1f1AS_", P, "f(A, A)"},
      {"_Z1fS_", P, nullptr},
      {"_Z1fPKcS0_", P, "f(char const*, char const*)"},
      {"_Z1fPKcS1_", P, nullptr},
      {"_Z1fIiEvT1_", P, nullptr},  // no third template argument
      {"_ZplRK1AS1_", P, "operator+(A const&, A const&)"},
      {"_Z1fSs", P, "f(std::string)"},
      {"_Z1fSs", PV, "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)"},
      {"_Z1fSiSoSd", P, "f(std::istream, std::ostream, std::iostream)"},
      {"_Z1fSo", PV, "f(std::basic_ostream<char, std::char_traits<char> >)"},
      {"_Z1fSaIcESbIcE", P, "f(std::allocator<char>, std::basic_string<char>)"},
      {"_ZSt1fSt1a", P, "std::f(std::a)"},
      {"_Z1fIiEPFivEv", P, "int (*f<int>())()"},
      {"_Z1fIEvv", P, nullptr},  // empty template argument list
  });
}

// A reference to a template parameter that stands for a reference prints as one reference
// (std::forward and forwarding references in real programs).
TEST(DemangleV3, ReferenceCollapsing) {
  // One lvalue reference on either side makes the result "&"; only "&&" on "&&" stays "&&". The
  // two forward rows differ in their slots: with "Ri" the slots are std::forward, int& and T_, so
  // T_ is S1_, while plain "i" takes no slot and T_ is S0_.
  expect_table({
      {"_Z3fwdIRiEvOT_", P, "void fwd<int&>(int&)"},
      {"_Z3fwdIiEvOT_", P, "void fwd<int>(int&&)"},
      {"_Z1fIOiEvRT_", P, "void f<int&&>(int&)"},
      {"_Z1fIOiEvOT_", P, "void f<int&&>(int&&)"},
      {"_Z1fIRKiEvOT_", P, "void f<int const&>(int const&)"},
      {"_Z1fIRiEvRT_", P, "void f<int&>(int&)"},
      {"_Z1fIPiEvRT_", P, "void f<int*>(int*&)"},
      {"_ZSt7forwardIRiEOT_RNSt16remove_referenceIS1_E4typeE", P,
       "int& std::forward<int&>(std::remove_reference<int&>::type&)"},
      {"_ZSt7forwardIiEOT_RNSt16remove_referenceIS0_E4typeE", P,
       "int&& std::forward<int>(std::remove_reference<int>::type&)"},
      {"_Z1fIiEvOT0_", P, nullptr},  // no second template argument
  });
}

TEST(DemangleV3, Literals) {
  // Integer types with a C++ suffix print it, and types without one get a cast, as in "(char)65".
  // A bool other than 0 or 1 also falls back to a cast. Floating values keep their encoded hex
  // digits in brackets and are not converted. The last two rows lack the closing E and the digits.
  expect_table({
      {"_Z1fILi5EEvv", P, "void f<5>()"},
      {"_Z1fILin1EEvv", P, "void f<-1>()"},
      {"_Z1fILj5EEvv", P, "void f<5u>()"},
      {"_Z1fILl5EEvv", P, "void f<5l>()"},
      {"_Z1fILm5EEvv", P, "void f<5ul>()"},
      {"_Z1fILx5EEvv", P, "void f<5ll>()"},
      {"_Z1fILy5EEvv", P, "void f<5ull>()"},
      {"_Z1fILb1EEvv", P, "void f<true>()"},
      {"_Z1fILb0EEvv", P, "void f<false>()"},
      {"_Z1fILb2EEvv", P, "void f<(bool)2>()"},
      {"_Z1fILc65EEvv", P, "void f<(char)65>()"},
      {"_Z1fILf3f800000EEvv", P, "void f<(float)[3f800000]>()"},
      {"_Z1fIL1E2EEvv", P, "void f<(E)2>()"},
      {"_Z1fIL_Z1xEEvv", P, "void f<x>()"},
      {"_Z1fILi5EEvv", 0, "f<5>"},
      {"_Z1fILi5", P, nullptr},
      {"_Z1fILiEEvv", P, nullptr},
  });
}

TEST(DemangleV3, SpecialNames) {
  // The offsets of thunks must parse but are not printed: "h" takes one number, "v" takes two, and
  // a leading "n" means minus. A covariant thunk carries two such offsets before its target. The
  // construction vtable prints its second type first, so "N1A1BE0_1C" becomes "C-in-A::B".
  expect_table({
      {"_ZTV1A", P, "vtable for A"},
      {"_ZTT1A", P, "VTT for A"},
      {"_ZTI1A", P, "typeinfo for A"},
      {"_ZTS1A", P, "typeinfo name for A"},
      {"_ZTF1A", P, "typeinfo fn for A"},
      {"_ZTJ1A", P, "java Class for A"},
      {"_ZTIPKc", P, "typeinfo for char const*"},
      {"_ZTCN1A1BE0_1C", P, "construction vtable for C-in-A::B"},
      {"_ZThn8_N1B1fEv", P, "non-virtual thunk to B::f()"},
      {"_ZTv0_n12_N1B1fEv", P, "virtual thunk to B::f()"},
      {"_ZTch0_h4_N1B1fEv", P, "covariant return thunk to B::f()"},
      {"_ZTcv0_n12_v0_n16_N1B1fEv", P, "covariant return thunk to B::f()"},
      {"_ZGVZ1fvE1x", P, "guard variable for f()::x"},
      {"_ZGVN1A1xE", P, "guard variable for A::x"},
      {"_ZGR1x", P, "reference temporary for x"},
      {"_ZGAN1A1fEv", P, "hidden alias for A::f()"},
      {"_ZT", P, nullptr},
      {"_ZTX1A", P, nullptr},
      {"_ZTCN1A1BEn1_1C", P, nullptr},  // negative offset
      {"_ZThn8", P, nullptr},
      {"_ZGX1x", P, nullptr},
  });
}

TEST(DemangleV3, Operators) {
  // In "cvT_IiE" the conversion's type refers to a template argument that comes only after it, so
  // T_ can be resolved only once the list "IiE" is known. In "v13foo" the 1 is the operand count
  // and "3foo" the name.
  expect_table({
      {"_ZN1AplERKS_", P, "A::operator+(A const&)"},
      {"_ZN1AaSERKS_", P, "A::operator=(A const&)"},
      {"_ZN1AixEi", P, "A::operator[](int)"},
      {"_ZN1AclEv", P, "A::operator()()"},
      {"_ZN1AptEv", P, "A::operator->()"},
      {"_ZN1AlsEi", P, "A::operator<<(int)"},
      {"_ZN1AnwEj", P, "A::operator new(unsigned int)"},
      {"_ZN1AnaEj", P, "A::operator new[](unsigned int)"},
      {"_ZN1AdlEPv", P, "A::operator delete(void*)"},
      {"_ZN1AdaEPv", P, "A::operator delete[](void*)"},
      {"_ZN1AcviEv", P, "A::operator int()"},
      {"_ZN1AcvPKcEv", P, "A::operator char const*()"},
      {"_ZN1AcvT_IiEEv", P, "A::operator int<int>()"},
      {"_ZN1Av13fooEv", P, "A::operator foo()"},
      {"_ZN1AssEv", P, nullptr},  // no such operator
  });
}

TEST(DemangleV3, Expressions) {
  // Operators come before their operands, and each operand prints in parentheses. A greater-than
  // expression gets a further pair, so that its ">" cannot be taken for the end of the template
  // arguments. In "AszT__i" the first underscore belongs to T_ and the second ends the array
  // bound.
  expect_table({
      {"_Z1fIXplLi1ELi2EEEvv", P, "void f<(1) + (2)>()"},
      {"_Z1fIXgtLi1ELi2EEEvv", P, "void f<((1) > (2))>()"},
      {"_Z1fIXngLi1EEEvv", P, "void f<-(1)>()"},
      {"_Z1fIXquLb1ELi1ELi2EEEvv", P, "void f<(true) ? (1) : (2)>()"},
      {"_Z1fIXstiEEvv", P, "void f<sizeof (int)>()"},
      {"_Z1fIiEvPAszT__i", P, "void f<int>(int (*) [sizeof (int)])"},
      {"_Z1fIXsrN1A1BE1cEEvv", P, "void f<A::B::c>()"},
      {"_Z1fIXcviLi1EEEvv", P, "void f<(int)(1)>()"},
      {"_Z1fIXclLi1EEEvv", P, nullptr},  // a call has no operand count
      {"_Z1fIXplLi1EEEvv", P, nullptr},
  });
}

TEST(DemangleV3, FunctionPointerAndArrayTypes) {
  // A pointer or reference to a function or array has to print inside the type it points to, hence
  // the parentheses around it. A qualifier on an array goes to the element type, and one on a
  // member function goes after the parameters. In "PFvE" the only "v" is the return type, so the
  // parameter list is missing.
  expect_table({
      {"_Z1fPFviE", P, "f(void (*)(int))"},
      {"_Z1fRFviE", P, "f(void (&)(int))"},
      {"_Z1fPFPFivEvE", P, "f(int (*(*)())())"},
      {"_Z1fRA10_i", P, "f(int (&) [10])"},
      {"_Z1fA10_i", P, "f(int [10])"},
      {"_Z1fPA10_i", P, "f(int (*) [10])"},
      {"_Z1fA10_A20_i", P, "f(int [10][20])"},
      {"_Z1fPA_i", P, "f(int (*) [])"},
      {"_Z1fRA10_Ki", P, "f(int const (&) [10])"},
      {"_Z1fM1AFivE", P, "f(int (A::*)())"},
      {"_Z1fM1AKFvvE", P, "f(void (A::*)() const)"},
      {"_Z1fM1Ai", P, "f(int A::*)"},
      {"_Z1fPKc", P, "f(char const*)"},
      {"_Z1fPVKi", P, "f(int const volatile*)"},
      {"_Z1fPKPKc", P, "f(char const* const*)"},
      {"_Z1fOi", P, "f(int&&)"},
      {"_Z1fCd", P, "f(double complex )"},
      {"_Z1fGd", P, "f(double imaginary )"},
      {"_Z1fu3foo", P, "f(foo)"},
      {"_Z1fU3farPi", P, "f(int* far)"},
      {"_Z1fFivE", P, "f(int ()())"},
      {"_Z1fPFvvE", P, "f(void (*)())"},
      {"_Z1fPFvzE", P, "f(void (*)(...))"},
      {"_Z1fPFvE", P, nullptr},  // a function type needs a parameter
      {"_Z1fA10", P, nullptr},
      {"_Z1fk", P, nullptr},  // an empty builtin row
  });
}

TEST(DemangleV3, BuiltinTypesAndBareTypes) {
  // A "v" among other parameters prints as void; only when it stands alone does it mean an empty
  // list. Names without "_Z" are read as types just with DEMANGLE_TYPES, and then the whole text
  // has to be used up.
  expect_table({
      {"_Z1fabcdefghijlmnostvwxyz", P,
       "f(signed char, bool, char, double, long double, float, __float128, unsigned char, "
       "int, unsigned int, long, unsigned long, __int128, unsigned __int128, short, "
       "unsigned short, void, wchar_t, long long, unsigned long long, ...)"},
      {"i", PT, "int"},
      {"PKc", PT, "char const*"},
      {"N1A1BE", PT, "A::B"},
      {"St6vectorIiSaIiEE", PT, "std::vector<int, std::allocator<int> >"},
      {"i", P, nullptr},
      {"foo", P, nullptr},
      {"", P, nullptr},
      {"iX", PT, nullptr},  // left-over text
  });
}

TEST(DemangleV3, GlobalConstructorsAndTrailingText) {
  expect_table({
      {"_GLOBAL__I_foo", P, "global constructors keyed to foo"},
      {"_GLOBAL__I_foo", 0, "global constructors keyed to foo"},
      {"_GLOBAL_.D_Z1fv", P, "global destructors keyed to Z1fv"},
      {"_GLOBAL_$I_x", P, "global constructors keyed to x"},
      {"_GLOBAL__X_foo", P, nullptr},
      {"_Z1fvX", P, nullptr},
      {"_Z1fvX", 0, "f"},
      {"_Z", P, nullptr},
      {"_Z1", P, nullptr},
      {"_Z3ab", P, nullptr},
      {"_ZNE", P, nullptr},
      {"_ZN1A", P, nullptr},
  });
}

TEST(DemangleV3, Java) {
  // The Java entry point takes no options, so these rows have no such field. The return type
  // prints after the parameters, pointers lose their star, and JArray becomes "[]". "__U41_" is
  // the character with hex code 41, "A"; "__U4x_" is not hex and stays as it is. In resource names
  // "$S", "$_" and "$$" stand for "/", "." and "$", and the length includes the leading
  // underscore.
  struct JavaCase {
    const char* mangled;
    const char* expected;
  };
  const JavaCase cases[] = {
      {"_ZN4java4lang6Object8toStringEJPNS0_6StringEv",
       "java.lang.Object.toString()java.lang.String"},
      {"_ZN1A1fEP6JArrayIiE", "A.f(int[])"},
      {"_ZN1A1fEbcjwx", "A.f(boolean, byte, unsigned, char, long)"},
      {"_ZN1A7a__U41_Ev", "A.aA()"},
      {"_ZN1A7a__U4x_Ev", "A.a__U4x_()"},
      {"_ZGr9_foo$Sbar", "java resource foo/bar"},
      {"_ZGr11_a$_b$$c$Sd", "java resource a.b$c/d"},
      {"_ZN3Foo3bar$Ev", "Foo.bar()"},
  };
  for (const JavaCase& c : cases) {
    char* s = java_demangle_v3(c.mangled);
    ASSERT_NE(s, nullptr) << c.mangled;
    EXPECT_STREQ(s, c.expected);
    free(s);
  }
  // Refused in turn: an unknown escape, a length that covers only the underscore, and a length
  // that runs past the end of the text.
  EXPECT_EQ(java_demangle_v3("_ZGr9_foo$Xbar"), nullptr);
  EXPECT_EQ(java_demangle_v3("_ZGr1_a"), nullptr);
  EXPECT_EQ(java_demangle_v3("_ZGr9_foo"), nullptr);
}

TEST(DemangleV3, OptionBitsChangeOnlyWhatTheyName) {
  // The same names under PARAMS with and without RET_POSTFIX and TYPES.
  expect_table({
      {"_Z1fIiEvT_", P | DEMANGLE_RET_POSTFIX, "f<int>(int)void"},
      {"_Z1fIiEvT_", PT, "void f<int>(int)"},
      {"_Z1fIiEvT_", PV, "void f<int>(int)"},
      {"_ZN1A1fEv", P | DEMANGLE_JAVA, "A.f()"},
  });
}

// Concatenates the pieces handed to the callback.
void collect(const char* text, size_t length, void* opaque) {
  // The opaque pointer is the vector passed to cplus_demangle_v3_callback. The piece is copied by
  // its length, so nothing depends on a terminator or on the buffer outliving the call.
  auto* pieces = static_cast<std::vector<std::string>*>(opaque);
  pieces->emplace_back(text, length);
}

TEST(DemangleV3, LongOutputReachesTheCallbackInPieces) {
  std::string mangled = "_Z1f";
  std::string expected = "f(";
  // Sixty names of 12 characters, 59 separators of 2 and the 3 characters of "f(" and ")" make 841
  // characters, which needs at least four pieces of up to 255.
  for (int i = 0; i < 60; ++i) {
    mangled += "N5abcde5fghijE";
    if (i > 0) expected += ", ";
    expected += "abcde::fghij";
  }
  expected += ")";
  std::vector<std::string> pieces;
  ASSERT_EQ(cplus_demangle_v3_callback(mangled.c_str(), P, collect, &pieces), 1);
  ASSERT_GT(pieces.size(), 2u);
  std::string joined;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), 255u);
    joined += p;
  }
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(cplus_demangle_v3_callback("_Z1fS_", P, collect, &pieces), 0);
}

TEST(DemangleV3, HostileInputsFailCleanly) {
  // Deep nesting of every recursive rule, a megabyte of a name, and an exponential
  // expansion through substitutions: all fail instead of crashing or hanging.
  std::vector<std::string> names;
  // Each input aims at one recursive rule: pointers here, then nested names with template
  // arguments, templates alone, local names and unary expressions. The depth has to be bounded by
  // the demangler, or the stack would overflow.
  names.push_back("_Z1f" + std::string(100000, 'P') + "i");
  std::string nested = "_Z1f";
  for (int i = 0; i < 5000; ++i) nested += "N1aIN1bI";
  names.push_back(nested);
  std::string templ = "_Z1f";
  for (int i = 0; i < 20000; ++i) templ += "1aI";
  names.push_back(templ);
  std::string local = "_Z";
  for (int i = 0; i < 20000; ++i) local += "Z";
  names.push_back(local + "1fvE1x");
  std::string expr = "_Z1fIX";
  for (int i = 0; i < 20000; ++i) expr += "ng";
  names.push_back(expr + "Li1EEEvv");
  std::string mega = "_Z1f";
  while (mega.size() < (1u << 20)) mega += "N5abcde5fghijE";
  // The trailing X alone makes this long name fail; the same text without it is demangled at the
  // end of the test.
  names.push_back(mega + "X");

  // Each step is y<previous, previous>, doubling the text: 2^40 characters in all.
  auto base36 = [](int v) {
    // Substitution numbers are base 36 with the digits 0-9 and A-Z, so 37 becomes "11". The do
    // loop makes 0 come out as "0" and not as an empty string.
    std::string digits;
    do {
      int d = v % 36;
      digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
      v /= 36;
    } while (v > 0);
    return digits;
  };
  std::string bomb = "_Z1f1x";
  for (int i = 0; i < 40; ++i) {
    // The first step uses S_, which is x. Each step then adds two slots, the bare y and y with its
    // arguments, so the result of step i-1 is number 2*i-1: step 1 uses S1_ and step 2 uses S3_.
    std::string prev = i == 0 ? "S_" : "S" + base36(2 * i - 1) + "_";
    bomb += "N1yI" + prev + prev + "EE";
  }
  names.push_back(bomb);

  for (const std::string& n : names) {
    char* s = cplus_demangle_v3(n.c_str(), P);
    // The message shows only the first 40 characters, since some of these names are a megabyte
    // long.
    EXPECT_EQ(s, nullptr) << n.substr(0, 40);
    free(s);
  }

  // A megabyte name that is well formed and shallow still demangles.
  char* s = cplus_demangle_v3(mega.c_str(), P);
  // Has to stop the test on null, because the next line builds a std::string from the pointer. The
  // 15 characters compared are "f(", the 12 of the first name and a comma.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s).substr(0, 15), "f(abcde::fghij,");
  free(s);
}

TEST(DemangleV3, RandomBytesNeverCrash) {
  // The fixed seed gives the same inputs on every run, so a crash can be reproduced. The results
  // are not compared; the test only needs the calls to return.
  std::mt19937 rng(12345);
  const char alphabet[] = "_ZNESIKVrPRCGUFAMTLXsrvcdpliEzyx0123456789_";
  for (int round = 0; round < 20000; ++round) {
    std::string n = "_Z";
    int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) {
      // Even rounds draw on characters of the mangling grammar, which get further into the parser.
      // Odd rounds use byte values 1 to 255, leaving out 0 because it would end the string early.
      if (round % 2 == 0)
        n += alphabet[rng() % (sizeof alphabet - 1)];
      else
        n += static_cast<char>(1 + rng() % 255);
    }
    for (int options : {0, P, PV | DEMANGLE_TYPES, P | DEMANGLE_JAVA | DEMANGLE_RET_POSTFIX}) {
      free(cplus_demangle_v3(n.c_str(), options));
      // Skipping "_Z" sends the same bytes through the parser for bare types. The string always
      // holds these two characters, so the pointer reaches the terminator at the furthest.
      free(cplus_demangle_v3(n.c_str() + 2, options | DEMANGLE_TYPES));
    }
  }
}

TEST(DemangleV3, ComponentsAndPrint) {
  // The tree lives in the block returned through memory, so it must be printed before that block
  // is freed, and dc itself is not freed.
  void* memory = nullptr;
  demangle_component* dc = cplus_demangle_v3_components("_ZN1A1fIiEEvT_", P, &memory);
  ASSERT_NE(dc, nullptr);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(dc->type, DCOMP_TYPED_NAME);
  size_t allocated = 0;
  // The size hint of 4 is far below the 19 characters of the result, so the buffer has to grow.
  // The size reported back must also leave room for the terminator.
  char* s = cplus_demangle_print(P, dc, 4, &allocated);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "void A::f<int>(int)");
  EXPECT_GT(allocated, strlen(s));
  free(s);
  free(memory);

  // After a failure memory is still null, so the caller has nothing to free.
  memory = nullptr;
  EXPECT_EQ(cplus_demangle_v3_components("_Z1fvX", P, &memory), nullptr);
  EXPECT_EQ(memory, nullptr);
  EXPECT_EQ(cplus_demangle_v3_components("i", P, &memory), nullptr);
  dc = cplus_demangle_v3_components("PKc", DEMANGLE_TYPES, &memory);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->type, DCOMP_POINTER);
  free(memory);
}

TEST(DemangleV3, FillRoutinesBuildPrintableTrees) {
  // The caller owns the nodes and the fill routines link them by pointer, so they must stay alive
  // and unchanged until the tree has been printed.
  demangle_component n[8];
  ASSERT_EQ(cplus_demangle_fill_name(&n[0], "A", 1), 1);
  ASSERT_EQ(cplus_demangle_fill_name(&n[1], "f", 1), 1);
  ASSERT_EQ(cplus_demangle_fill_component(&n[2], DCOMP_QUAL_NAME, &n[0], &n[1]), 1);
  ASSERT_EQ(cplus_demangle_fill_builtin_type(&n[3], "unsigned int"), 1);
  ASSERT_EQ(cplus_demangle_fill_component(&n[4], DCOMP_ARGLIST, &n[3], nullptr), 1);
  // The null left child means that there is no return type, which is why the text starts with
  // "A::f".
  ASSERT_EQ(cplus_demangle_fill_component(&n[5], DCOMP_FUNCTION_TYPE, nullptr, &n[4]), 1);
  ASSERT_EQ(cplus_demangle_fill_component(&n[6], DCOMP_TYPED_NAME, &n[2], &n[5]), 1);
  size_t allocated;
  char* s = cplus_demangle_print(P, &n[6], 0, &allocated);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "A::f(unsigned int)");
  free(s);

  // An operator is found by its exact text, including the trailing blank, together with its number
  // of operands. That is how "-" with one operand gives the code "ng", and "+" with three finds
  // nothing.
  ASSERT_EQ(cplus_demangle_fill_operator(&n[7], "sizeof ", 1), 1);
  EXPECT_STREQ(n[7].u.op->code, "st");
  EXPECT_EQ(cplus_demangle_fill_operator(&n[7], "+", 3), 0);
  EXPECT_EQ(cplus_demangle_fill_operator(&n[7], "-", 1), 1);
  EXPECT_STREQ(n[7].u.op->code, "ng");

  // Refusals.
  EXPECT_EQ(cplus_demangle_fill_name(&n[0], "A", 0), 0);
  EXPECT_EQ(cplus_demangle_fill_name(nullptr, "A", 1), 0);
  EXPECT_EQ(cplus_demangle_fill_builtin_type(&n[0], "quad"), 0);
  // The generic routine accepts only kinds made of child components, and with the right children:
  // a name needs its own fill routine, and a pointer takes one child, not two.
  EXPECT_EQ(cplus_demangle_fill_component(&n[0], DCOMP_NAME, nullptr, nullptr), 0);
  EXPECT_EQ(cplus_demangle_fill_component(&n[0], DCOMP_POINTER, &n[3], &n[3]), 0);
  EXPECT_EQ(cplus_demangle_fill_component(&n[0], DCOMP_COMPOUND_NAME, &n[3], &n[3]), 0);
  EXPECT_EQ(cplus_demangle_fill_extended_operator(&n[0], -1, &n[1]), 0);
  EXPECT_EQ(cplus_demangle_fill_ctor(&n[0], DEMANGLE_CTOR_BASE, nullptr), 0);
  // This overwrites n[0], which the tree under n[6] still points to, so that tree must not be
  // printed from here on.
  ASSERT_EQ(cplus_demangle_fill_dtor(&n[0], DEMANGLE_DTOR_DELETING, &n[1]), 1);
  s = cplus_demangle_print(P, &n[0], 0, &allocated);
  EXPECT_STREQ(s, "~f");
  free(s);

  // A template parameter outside any template has nothing to refer to.
  demangle_component param;
  param.type = DCOMP_TEMPLATE_PARAM;
  param.u.number = 0;
  // A value other than zero shows that the failed print itself sets the size to 0.
  allocated = 99;
  EXPECT_EQ(cplus_demangle_print(P, &param, 0, &allocated), nullptr);
  EXPECT_EQ(allocated, 0u);
}

}  // namespace
