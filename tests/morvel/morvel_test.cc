// morvel: names as arguments and on standard input, its options, texts and statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

// One run of the program: the arguments and standard input going in, then the exact output, error
// text and status expected. A row that stops after its output leaves err empty and status 0, so it
// also checks that the run succeeds without a message.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status = 0;
};

// Runs morvel with argv[0] "morvel" (so messages name it that way) in a scratch directory.
RunResult run_morvel(const std::vector<std::string>& args, const std::string& input,
                     const ScratchDir& dir) {
  RunSpec spec;
  spec.program = program_path("morvel");
  spec.argv0 = "morvel";
  spec.args = args;
  spec.input = input;
  // Relative names in the arguments, such as the @opts of ResponseFiles, resolve against this
  // directory.
  spec.cwd = dir.path();
  return run(spec);
}

// Gives each case a new scratch directory, so no case sees another's files. A mismatch is recorded
// under the case's name and the remaining cases still run.
void expect_morvel(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_morvel(c.args, c.input, dir);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// Must stay an array: HelpVersionAndBadOptions takes the text's length as sizeof kUsage - 1, which
// on a pointer would be the pointer's size.
const char kUsage[] =
    "Usage: morvel [options] [mangled names]\n"
    "Options are:\n"
    "  [-_|--strip-underscore]     Ignore first leading underscore\n"
    "  [-n|--no-strip-underscore]  Do not ignore a leading underscore (default)\n"
    "  [-p|--no-params]            Do not display function arguments\n"
    "  [-i|--no-verbose]           Do not show implementation details (if any)\n"
    "  [-t|--types]                Also attempt to demangle type encodings\n"
    "  [-s|--format {none,auto,ixo,lucid,arm,hp,edg,ixo-v3,java,kemb}]\n"
    "  [@<file>]                   Read extra options from <file>\n"
    "  [-h|--help]                 Display this information\n"
    "  [-v|--version]              Show the version information\n"
    "Demangled names are displayed to stdout.\n"
    "If a name cannot be demangled it is just echoed to stdout.\n"
    "If no names are provided on the command line, stdin is read.\n";

// What Ss in a mangled name expands to unless -i shortens it to std::string. The blank before the
// last > is part of the compared text.
const char kVerboseString[] =
    "std::basic_string<char, std::char_traits<char>, std::allocator<char> >";

// Each argument yields one line, in order, demangled or not. The dollar goes only when the rest
// demangles, so $plain comes back whole.
TEST(Morvel, NamesAsArguments) {
  expect_morvel({
      {"one per line", {"_Z1fv", "foo__Fi", "notmangled", "_ZN1A1fEi"}, "",
       "f()\nfoo(int)\nnotmangled\nA::f(int)\n"},
      {"a leading dot stays, a dollar goes", {"._Z1fv", "$_Z1fv", ".plain", "$plain"}, "",
       ".f()\nf()\n.plain\n$plain\n"},
      {"percent signs are text", {"%s%n%d"}, "", "%s%n%d\n"},
      {"an empty name", {""}, "", "\n"},
  });
}

// With -_, __Z1fv loses one underscore and demangles as _Z1fv. _Z1fv would become Z1fv, which is
// no mangled name, so it is echoed with its underscore intact.
TEST(Morvel, Options) {
  expect_morvel({
      {"-_ strips one underscore", {"-_", "__Z1fv", "_Z1fv"}, "", "f()\n_Z1fv\n"},
      {"--strip-underscore", {"--strip-underscore", "__ZN1A1fEv"}, "", "A::f()\n"},
      {"without -_ the underscore stays", {"__Z1fv"}, "", "__Z1fv\n"},
      {"-n undoes -_", {"-_", "-n", "__Z1fv"}, "", "__Z1fv\n"},
      {"--no-strip-underscore", {"-_", "--no-strip-underscore", "__Z1fv"}, "", "__Z1fv\n"},
      {"-p drops arguments", {"-p", "_ZN1A1fEi", "foo__Fi"}, "", "A::f\nfoo\n"},
      {"--no-params", {"--no-params", "_ZNK1A1fEv"}, "", "A::f\n"},
      {"verbose by default", {"_Z1fSs"}, "", std::string("f(") + kVerboseString + ")\n"},
      {"-i", {"-i", "_Z1fSs"}, "", "f(std::string)\n"},
      {"--no-verbose", {"--no-verbose", "_ZNSsC1Ev"}, "",
       std::string(kVerboseString) + "::basic_string()\n"},
      {"types only with -t", {"i", "PKc"}, "", "i\nPKc\n"},
      {"-t", {"-t", "i", "PKc"}, "", "int\nchar const*\n"},
      {"--types", {"--types", "N1A1BE"}, "", "A::B\n"},
      {"ANSI qualifiers on", {"foo__FPCc"}, "", "foo(char const *)\n"},
  });
}

// foo__Fi and _Z1fv swap results between ixo and ixo-v3: each style demangles its own form and
// echoes the other.
TEST(Morvel, Styles) {
  expect_morvel({
      {"ixo", {"-s", "ixo", "foo__Fi", "_Z1fv"}, "", "foo(int)\n_Z1fv\n"},
      {"ixo-v3", {"-s", "ixo-v3", "foo__Fi", "_Z1fv"}, "", "foo__Fi\nf()\n"},
      {"java", {"--format=java", "_ZN1A1fEv"}, "", "A.f()\n"},
      {"kemb", {"-s", "kemb", "pkg__sub", "plain"}, "", "pkg.sub\nplain\n"},
      {"arm", {"--format", "arm", "__ct__3FooFi"}, "", "Foo::Foo(int)\n"},
      {"none echoes names", {"-s", "none", "_Z1fv"}, "", "_Z1fv\n"},
      {"unknown style", {"-s", "bogus", "_Z1fv"}, "", "",
       "morvel: unknown demangling style `bogus'\n", 1},
  });
}

// No case here passes a name, since options alone still leave standard input to be read. Text
// between words is copied as it stands, so _Z1fv() becomes f()(). Under hp the comma and angle
// brackets belong to the word, so x,_Z1fv is looked up whole and echoed.
TEST(Morvel, StandardInput) {
  // The x's run straight into _Z1fv. As one word the whole would be echoed; f() appears only
  // because a word ends after 32767 characters and the next starts at _Z1fv.
  std::string long_run(32767, 'x');
  expect_morvel({
      {"words replaced in place",
       {},
       "int main() { _Z1fv(); return _ZN1A1fEi+1; } // 100% _ZNK1A1gEv\n",
       "int main() { f()(); return A::f(int)+1; } // 100% A::g() const\n"},
      {"several lines and no final newline", {}, "_Z1fv\n\n  foo__Fi\t_Z1gv", "f()\n\n  foo(int)\tg()"},
      {"dots belong to words", {}, "._Z1fv _Z1fv. $_Z1fv\n", ".f() _Z1fv. f()\n"},
      {"format texts", {}, "%s %d %n %%\n", "%s %d %n %%\n"},
      {"options apply", {"-p", "-_"}, "__ZN1A1fEi\n", "A::f\n"},
      {"hp words take more characters", {"-s", "hp"}, "x,_Z1fv <_Z1fv>\n", "x,_Z1fv <_Z1fv>\n"},
      {"others split there", {}, "x,_Z1fv <_Z1fv>\n", "x,f() <f()>\n"},
      {"a long run is split", {}, long_run + "_Z1fv\n", long_run + "f()\n"},
      {"empty input", {}, "", ""},
      {"no alphabet for style none", {"-s", "none"}, "_Z1fv\n", "",
       "morvel: Internal error: no symbol alphabet for current style\n", 1},
  });
}

TEST(Morvel, HelpVersionAndBadOptions) {
  expect_morvel({
      {"--help", {"--help"}, "", std::string(kUsage) + "Report bugs to <https://ixo.invalid/bugs>.\n"},
      {"-h", {"-h", "_Z1fv"}, "", std::string(kUsage) + "Report bugs to <https://ixo.invalid/bugs>.\n"},
  });
  ScratchDir dir;
  RunResult r = run_morvel({"-x", "_Z1fv"}, "", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Stops the test before the subtraction below, which on a shorter text would wrap around and
  // make substr throw.
  ASSERT_GE(r.err.size(), sizeof kUsage - 1);
  // Only the end of the error text is compared, leaving open what is printed ahead of the usage.
  EXPECT_EQ(r.err.substr(r.err.size() - (sizeof kUsage - 1)), kUsage);
  r = run_morvel({"--bogus"}, "", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(kUsage), std::string::npos);

  for (const char* option : {"-v", "--version"}) {
    r = run_morvel({option, "_Z1fv"}, "", dir);
    EXPECT_EQ(r.status, 0);
    // Compares the first line with its newline. If there is none, npos + 1 wraps to 0 and the
    // empty string fails the comparison.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Ixo morvel (Ixo Vennik) 2.18.50.20070820\n");
    EXPECT_EQ(r.err, "");
  }
}

// Covers both ways in: a name as argument, and no arguments, where the name comes from standard
// input.
TEST(Morvel, OutputThatCannotBeWrittenFails) {
  // /dev/full refuses every write.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"_Z1fv"}, std::vector<std::string>{}}) {
    RunSpec spec;
    spec.program = "/bin/sh";
    // The shell redirects its own output and exec then replaces it, so the status and error text
    // are the program's. The first word after the command string becomes $0, here the program's
    // path, and the rest become $@, which vanishes when there are none.
    std::string cmd = "exec \"$0\" \"$@\" >/dev/full";
    spec.args = {"-c", cmd, program_path("morvel")};
    for (const std::string& a : args) spec.args.push_back(a);
    spec.input = "_Z1fv\n";
    RunResult r = run(spec);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error writing standard output: No space left on device"),
              std::string::npos) << r.err;
  }
}

TEST(Morvel, ResponseFiles) {
  ScratchDir dir;
  // Expands in place to -p _ZN1A1fEi foo__Fi, the last from the nested @more. The -p also reaches
  // _Z1gi after the file, which prints as g rather than g(int).
  dir.write("opts", "-p _ZN1A1fEi\n@more\n");
  dir.write("more", "foo__Fi\n");
  RunResult r = run_morvel({"@opts", "_Z1gi"}, "", dir);
  EXPECT_EQ(r.out, "A::f\nfoo\ng\n");
  EXPECT_EQ(r.status, 0);
  // An @ argument whose file does not exist stays as it is and is echoed like a name that cannot
  // be demangled.
  r = run_morvel({"@missing"}, "", dir);
  EXPECT_EQ(r.out, "@missing\n");
}

}  // namespace
