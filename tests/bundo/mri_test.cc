// bundo's script mode: the order commands put members in, module lists, listings, the
// scanner's comments and continuations, syntax errors with their line numbers and
// recovery, command errors (exit 9 from a pipe, going on at a terminal), and the
// temporary output that END discards.
#include <gtest/gtest.h>

#include "tests/bundo/bundo_run.h"

using namespace bundo_test;

namespace {

// Feeds scripts to bundo on standard input and compares its output, messages, exit status and,
// where a row names one, the archive left behind. A ScriptCase row is one run; two tests walk
// tables of such rows and build the same inputs in a fresh directory for each, so no run sees
// another's changes. In those tables syntax errors are expected on standard output and command
// errors on standard error. The remaining tests cover what a row cannot express: extracted files,
// a pseudo-terminal session and a script that cannot be read.
struct ScriptCase {
  std::string name;
  std::string script;
  // May hold {temp} and {long NAME}, which the Commands test expands before comparing; the
  // SyntaxErrors test compares the text as it stands.
  std::string out;
  std::string err;
  // In these tables 0 is success, 1 a syntax error and 9 a failed command. A missing name in
  // ADDLIB or REPLACE is reported and still ends with 0.
  int status;
  std::string archive;  // listed with `t' after the run, when not empty
  std::string listing;
};

void put_script_inputs(const ScratchDir& dir) {
  put_objects(dir);
  dir.write("a.o", fixture_object("alpha.o"));
  dir.write("b.o", fixture_object("beta.o"));
  dir.write("c.o", fixture_object("gamma.o"));
  // Member names differ from the objects they hold, so that a listing or an extracted file tells
  // which archive it came from.
  ar_tool(dir, {"write", "xyz.a", "x.o=alpha.o", "y.o=beta.o", "z.o=gamma.o"});
  // Two members share the name a.o, with different contents, for the commands that must deal with
  // duplicates.
  ar_tool(dir, {"write", "twice.a", "a.o=alpha.o", "a.o=beta.o", "b.o=gamma.o"});
  // Cutting 10 bytes off the end leaves a last member shorter than its header says, which is what
  // makes cut.a malformed.
  const std::string whole = dir.read("xyz.a");
  dir.write("cut.a", whole.substr(0, whole.size() - 10));
}

TEST(BundoScript, Commands) {
  // New members go in front of those already there. For example, ADDMOD c.o followed by ADDLIB
  // xyz.a gives z.o, y.o, x.o, c.o: the library x, y, z turned round and put before c.o. Rows that
  // expect exit 9 and name an archive also check that its members are unchanged.
  const ScriptCase cases[] = {
      {"ADDMOD puts its names in front, in the order written",
       "CREATE new.a\nADDMOD b.o a.o\nSAVE\nEND\n", "", "", 0, "new.a", "b.o\na.o\n"},
      {"each ADDMOD goes in front of the earlier ones",
       "CREATE new.a\nADDMOD a.o\nADDMOD b.o\nSAVE\n", "", "", 0, "new.a", "b.o\na.o\n"},
      {"ADDLIB reverses the library in front",
       "create new.a\naddmod c.o\naddlib xyz.a\nsave\n", "", "", 0, "new.a", "z.o\ny.o\nx.o\nc.o\n"},
      {"ADDLIB with a module list",
       "CREATE new.a\nADDLIB xyz.a (y.o x.o)\nSAVE\n", "", "", 0, "new.a", "y.o\nx.o\n"},
      {"ADDLIB of a missing module", "CREATE new.a\nADDLIB xyz.a (nosuch.o, z.o)\nSAVE\n", "",
       "No entry nosuch.o in archive.\n", 0, "new.a", "z.o\n"},
      {"OPEN with a comment, '+' continuation",
       "OPEN lib.a * a comment\nADDMOD a.o +\n b.o ; another\nSAVE\n", "", "", 0, "lib.a",
       "a.o\nb.o\nalpha.o\nbeta.o\ngamma.o\n"},
      {"DELETE removes every member of the name",
       "OPEN twice.a\nDELETE a.o\nSAVE\n", "", "", 0, "twice.a", "b.o\n"},
      {"REPLACE in place, and a missing name appended",
       "OPEN twice.a\nREPLACE a.o,c.o\nSAVE\n", "", "bundo: can't find module file c.o\n", 0, "twice.a",
       "a.o\na.o\nb.o\nc.o\n"},
      {"CLEAR empties the output", "OPEN lib.a\nCLEAR\nADDMOD c.o\nSAVE\n", "", "", 0, "lib.a", "c.o\n"},
      {"END discards unsaved changes", "OPEN lib.a\nADDMOD c.o\nEND\nSAVE\n", "", "", 0, "lib.a",
       "alpha.o\nbeta.o\ngamma.o\n"},
      {"a script ending without END or SAVE changes nothing", "OPEN lib.a\nDELETE beta.o\n", "", "", 0,
       "lib.a", "alpha.o\nbeta.o\ngamma.o\n"},
      {"an EXTRACT keeps the temporary output pending for the end of the script",
       "OPEN lib.a\nEXTRACT beta.o\nDELETE beta.o\n", "", "", 0, "lib.a", "alpha.o\nbeta.o\ngamma.o\n"},
      {"and for a later command error", "OPEN lib.a\nEXTRACT beta.o\nDELETE nosuch.o\n", "",
       "bundo: can't find module file nosuch.o\n", 9, "lib.a", "alpha.o\nbeta.o\ngamma.o\n"},
      {"a last line without its end of line runs and is then an error", "OPEN lib.a\nDELETE beta.o\nSAVE",
       "Syntax error in archive script, line 3\n", "", 1, "lib.a", "alpha.o\ngamma.o\n"},
      {"DIRECTORY to standard output", "DIRECTORY xyz.a\nDIRECTORY xyz.a (x.o z.o)\n", "x.o\ny.o\nz.o\nz.o\nx.o\n",
       "", 0, "", ""},
      {"LIST turns verbose on", "OPEN lib.a\nLIST\nVERBOSE\nVERBOSE\nDIRECTORY xyz.a (z.o)\nEND\n",
       "Current open archive is {temp}\n{long alpha.o}{long beta.o}{long gamma.o}{long z.o}", "", 0, "", ""},
      {"stray characters are echoed", "VERBOSE\t#\"\nVERBOSE + \n", "\t#\"+", "", 0, "", ""},
      {"SAVE before OPEN", "SAVE\nLIST\n", "", "bundo: no open output archive\n", 9, "", ""},
      {"EXTRACT without an archive", "EXTRACT a.o\n", "", "bundo: no open archive\n", 9, "", ""},
      {"ADDLIB without an archive", "ADDLIB lib.a\n", "", "bundo: no output archive specified yet\n", 9, "", ""},
      {"DELETE of a missing module from a pipe", "OPEN lib.a\nDELETE nosuch.o\nSAVE\n", "",
       "bundo: can't find module file nosuch.o\n", 9, "lib.a", "alpha.o\nbeta.o\ngamma.o\n"},
      {"ADDMOD of a missing file", "OPEN lib.a\nADDMOD nosuch.o\n", "", "bundo: can't open file nosuch.o\n", 9,
       "", ""},
      {"OPEN of a missing archive", "OPEN nosuch.a\nSAVE\n", "", "bundo: Can't open input archive nosuch.a\n",
       9, "", ""},
      {"OPEN of an object", "OPEN a.o\n", "", "bundo: file a.o is not an archive\n", 9, "", ""},
      {"OPEN of a truncated archive saves nothing", "OPEN cut.a\nSAVE\n", "", "bundo: cut.a: Malformed archive\n",
       9, "", ""},
      {"DIRECTORY of a missing archive", "DIRECTORY nosuch.a\n", "",
       "bundo: nosuch.a: No such file or directory\n", 9, "", ""},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made inside the loop because rows change lib.a and twice.a; a shared directory would make
    // the result depend on the order of the rows.
    ScratchDir dir;
    put_script_inputs(dir);
    RunResult r = bundo(dir, {"-M"}, c.script);
    std::string out = c.out;
    // Expands {long NAME} into a verbose listing line. The size comes from the object itself, so
    // the table need not change when an object does. Just the first use of a key is replaced, so a
    // row can use each key once.
    for (const char* member : {"alpha.o", "beta.o", "gamma.o", "z.o"}) {
      std::string key = std::string("{long ") + member + "}";
      if (out.find(key) == std::string::npos) continue;
      // z.o is a member of xyz.a and holds gamma.o's bytes, so its size is looked up under that
      // name.
      std::string object = member[0] == 'z' ? "gamma.o" : member;
      char line[80];
      // With a seven-letter member name and a size of up to six digits the line takes 47
      // characters, well within the 80.
      snprintf(line, sizeof line, "rw-r--r-- 0/0 %6zu Jan  1 00:00 1970 %s\n", fixture_object(object).size(), member);
      out.replace(out.find(key), key.size(), line);
    }
    // This must follow the expansion above: the offset found in the expected text is used on the
    // real output, so everything before {temp} has to have its final length. In the LIST row the
    // offset is 24, the length of "Current open archive is ".
    size_t temp = out.find("{temp}");
    if (temp != std::string::npos) {
      // The output's temporary name: "st" and six characters.
      ASSERT_GE(r.out.size(), temp + 8);
      EXPECT_EQ(r.out.substr(temp, 2), "st");
      // Copies the eight characters bundo really printed over the six of the placeholder. The six
      // varying ones are thereby accepted as they are, while the rest of the output is still
      // compared exactly.
      out.replace(temp, 6, r.out.substr(temp, 8));
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    // Runs for failed scripts too, which is how the table shows that an error or a missing SAVE
    // leaves the archive as it was.
    if (!c.archive.empty()) EXPECT_EQ(bundo(dir, {"t", c.archive}).out, c.listing);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
}

TEST(BundoScript, SyntaxErrors) {
  const ScriptCase cases[] = {
      {"mixed case is a word, and a word starting a line an error; the second error of the line too",
       "Open lib.a\nopen lib.a\nDELETE alpha.o\nSAVE\n", "Syntax error in archive script, line 1\nSyntax error in archive script, line 1\n",
       "", 1, "lib.a", "beta.o\ngamma.o\n"},
      {"an error found at the end of the first line names line 2", "OPEN\n",
       "Syntax error in archive script, line 2\n", "", 1, "", ""},
      {"no further message until three tokens are accepted",
       "OPEN\nOPEN\nVERBOSE\nOPEN\n(\n",
       "Syntax error in archive script, line 2\nSyntax error in archive script, line 5\n", "", 1, "", ""},
      {"an erroneous line does nothing; the next one works",
       "CREATE new.a\nADDMOD a.o,\nADDMOD b.o\nSAVE\n", "Syntax error in archive script, line 3\n", "", 1,
       "new.a", "b.o\n"},
      {"FULLDIR and HELP are accepted by no rule", "HELP\n\n\nFULLDIR\n",
       "Syntax error in archive script, line 1\nSyntax error in archive script, line 4\n", "", 1, "", ""},
      {"a missing end of line stops the script", "VERBOSE\nOPEN lib.a",
       "Syntax error in archive script, line 2\n", "", 1, "", ""},
      // A piped script with a line that is no command has failed, END or not.
      {"a line that is no command fails the script", "ADDMD a.o\nEND\n",
       "Syntax error in archive script, line 1\nSyntax error in archive script, line 1\n", "", 1, "", ""},
      {"the key letter M", "", "", "", 0, "", ""},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    put_script_inputs(dir);
    // One row is picked out by its name to pass the key letter without a dash and with an extra
    // argument. Renaming that row without changing this line would run it with -M instead.
    RunResult r = bundo(dir, c.name == "the key letter M" ? std::vector<std::string>{"M", "ignored"}
                                                          : std::vector<std::string>{"-M"},
                        c.script);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (!c.archive.empty()) EXPECT_EQ(bundo(dir, {"t", c.archive}).out, c.listing);
  }
}

TEST(BundoScript, DirectoryIntoAFileAndExtract) {
  ScratchDir dir;
  put_script_inputs(dir);
  ar_tool(dir, {"write", "ab.a", "a.o=alpha.o", "b.o=beta.o"});
  // The listing goes to the file, so standard output is expected to be empty. The modules come out
  // in the reverse of the order written.
  expect_run(dir, "bundo", {"-M"}, "", "", 0, "DIRECTORY ab.a (a.o, b.o) out.txt\n");
  EXPECT_EQ(dir.read("out.txt"), "b.o\na.o\n");
  // When the listing file cannot be opened the listing falls back to standard output and the run
  // still succeeds.
  expect_run(dir, "bundo", {"-M"}, "a.o\n", "Can't open file nodir/out.txt\n", 0, "DIRECTORY ab.a (a.o) nodir/out.txt\n");

  // Extraction runs in a second, empty directory because the first already has an a.o and a b.o,
  // which would hide an extraction that wrote nothing.
  ScratchDir out;
  RunResult r = bundo(out, {"-M"}, "OPEN " + dir.file("twice.a") + "\nVERBOSE\nEXTRACT b.o a.o nosuch.o\nEND\n");
  EXPECT_EQ(r.out, "x - a.o\nx - b.o\n");
  EXPECT_EQ(r.err, "bundo: can't find module file nosuch.o\n");
  // Unlike DELETE, which ends a piped script with 9 for a missing module, EXTRACT reports it and
  // goes on.
  EXPECT_EQ(r.status, 0);
  // twice.a has two members called a.o; the first one, alpha.o, is what gets extracted, and it is
  // announced once.
  EXPECT_EQ(out.read("a.o"), fixture_object("alpha.o"));
  EXPECT_EQ(out.read("b.o"), fixture_object("gamma.o"));
}

// Drives `bundo -M` through a pseudo-terminal: each line is typed once the prompt is
// back, and the whole session is printed, then "status N".
const char kTerminalDriver[] = R"(
import os, pty, sys
program, lines = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(program, ["bundo", "-M"])
seen = b""
def until_prompt():
    global seen
    while seen.count(b"BUNDO >") <= prompts:
        chunk = os.read(fd, 4096)
        if not chunk:
            raise SystemExit("session ended early: %r" % seen)
        seen += chunk
prompts = 0
for line in lines:
    until_prompt()
    prompts += 1
    os.write(fd, line.encode() + b"\n")
try:
    while True:
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        seen += chunk
except OSError:
    pass
_, status = os.waitpid(pid, 0)
sys.stdout.write(seen.decode().replace("\r\n", "\n"))
print("status", os.waitstatus_to_exitcode(status))
)";

TEST(BundoScript, TerminalPromptsAndSurvivesErrors) {
  ScratchDir dir;
  put_script_inputs(dir);
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/python3";
  // After the driver text come the program's path and then the lines to type, one argument for
  // each.
  spec.args = {"-c", kTerminalDriver, ixo::test::program_path("bundo"), "SAVE", "ADDMD x.o", "OPEN lib.a",
               "DELETE nosuch.o", "DELETE beta.o", "SAVE", "END"};
  spec.cwd = dir.path();
  RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.out,
            "BUNDO >SAVE\nbundo: no open output archive\n"
            // At a terminal a line that is no command is only reported.
            "BUNDO >ADDMD x.o\nSyntax error in archive script, line 2\nSyntax error in archive script, line 2\n"
            "BUNDO >OPEN lib.a\n"
            "BUNDO >DELETE nosuch.o\nbundo: can't find module file nosuch.o\n"
            "BUNDO >DELETE beta.o\n"
            "BUNDO >SAVE\n"
            "BUNDO >END\n"
            "status 0\n");
  // Both of bundo's output streams go to the pseudo-terminal, so its messages are part of r.out,
  // and this stream could hold just the driver's own errors.
  EXPECT_EQ(r.err, "");
  // The failed DELETE did not end the session: the later DELETE and SAVE took effect.
  EXPECT_EQ(bundo(dir, {"t", "lib.a"}).out, "alpha.o\ngamma.o\n");
}

// A script that cannot be read (standard input is a directory) is no empty script: the
// run fails with the scanner's message and status 2, and no archive or temporary file is
// left behind.
TEST(BundoScript, UnreadableScriptFails) {
  ScratchDir dir;
  ixo::test::RunSpec spec;
  spec.program = "/bin/sh";
  // With sh -c the first argument after the command becomes $0, here bundo's path. Opening "." for
  // reading succeeds and the first read fails, so the error arises in the scanner. Because of
  // exec, the status is bundo's own.
  spec.args = {"-c", "exec \"$0\" -M < .", ixo::test::program_path("bundo")};
  spec.cwd = dir.path();
  RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "input in flex scanner failed\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

}  // namespace
