// Start-up: options, banner, init files, command files and commands from the command
// line, and the exit statuses of the ways start-up can end.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Runs the debugger once per table row with the given options and compares its standard output,
// its error output and its exit status. Most rows pass -nx, so that no init file adds output, and
// many pass -batch, so that the run ends after the options without a prompt. The effect of an
// option is then made visible by a later -ex command such as "show annotate". In arguments,
// expected texts and environment values, {dir} stands for the directory that holds the files of
// the row. The closed-input test cannot be written as a row and starts the debugger through a
// shell instead.
const std::string kBanner =
    "Ixo dorv 0.1\n"
    "Copyright (C) 2026 The Ixo developers.\n"
    "This is free software, covered by the MIT licence; you are welcome to change it\n"
    "and/or distribute copies of it under certain conditions.\n"
    "Type \"show copying\" to see the conditions.\n"
    "There is absolutely no warranty for DORV.  Type \"show warranty\" for details.\n"
    "This DORV was configured as \"i686-pc-linux-rez\".";

// Compared as a whole, so the order of the options, the column spacing and the two tabs after --nw
// all count. It ends with its own newline, while kBanner does not and has one added where it is
// used.
const std::string kHelp =
    "This is the Ixo debugger.  Usage:\n\n"
    "    dorv [options] [executable-file [core-file or process-id]]\n"
    "    dorv [options] --args executable-file [inferior-arguments ...]\n\n"
    "Options:\n\n"
    "  --args             Arguments after executable-file are passed to inferior\n"
    "  -b BAUDRATE        Set serial port baud rate used for remote debugging.\n"
    "  --batch            Exit after processing options.\n"
    "  --batch-silent     As for --batch, but suppress all dorv stdout output.\n"
    "  --return-child-result\n"
    "                     DORV exit code will be the child's exit code.\n"
    "  --cd=DIR           Change current directory to DIR.\n"
    "  --command=FILE, -x Execute DORV commands from FILE.\n"
    "  --eval-command=COMMAND, -ex\n"
    "                     Execute a single DORV command.\n"
    "                     May be used multiple times and in conjunction\n"
    "                     with --command.\n"
    "  --core=COREFILE    Analyze the core dump COREFILE.\n"
    "  --pid=PID          Attach to running process PID.\n"
    "  --dbx              DBX compatibility mode.\n"
    "  --directory=DIR    Search for source files in DIR.\n"
    "  --epoch            Output information used by epoch ruvit-DORV interface.\n"
    "  --exec=EXECFILE    Use EXECFILE as the executable.\n"
    "  --fullname         Output information used by ruvit-DORV interface.\n"
    "  --help             Print this message.\n"
    "  --interpreter=INTERP\n"
    "                     Select a specific interpreter / user interface\n"
    "  -l TIMEOUT         Set timeout in seconds for remote debugging.\n"
    "  --nw\t\t     Do not use a window interface.\n"
    "  --nx               Do not read .dorvinit file.\n"
    "  --quiet            Do not print version number on startup.\n"
    "  --readnow          Fully read symbol files on first access.\n"
    "  --se=FILE          Use FILE as symbol file and executable file.\n"
    "  --symbols=SYMFILE  Read symbols from SYMFILE.\n"
    "  --tty=TTY          Use TTY for input/output by the program being debugged.\n"
    "  --tui              Use a terminal user interface.\n"
    "  --version          Print version information and then exit.\n"
    "  -w                 Use a window interface.\n"
    "  --write            Set writing into executable and core files.\n"
    "  --xdb              XDB compatibility mode.\n"
    "\nFor more information, type \"help\" from within DORV, or consult the\n"
    "DORV manual (available as on-line info or a printed manual).\n"
    "Report bugs to \"https://ixo.invalid/bugs\".\n";

// Follows the errors found while the options themselves are parsed: unknown, ambiguous or lacking
// an argument. Errors found afterwards, such as --args without a program or an unknown
// interpreter, stand without it.
const std::string kUseHelp = "Use `dorv --help' for a complete list of options.\n";

// An abbreviation has to fit one option only: -vers is enough for version, but -bat fits both
// -batch and -batch-silent. The full name -batch is still accepted although it is also the
// beginning of the longer one, as the other tests rely on.
TEST(DorvStartup, VersionHelpAndBadOptions) {
  // Version and help print to standard output and end with status 0, even with both given. The
  // refused combinations print to standard error alone and end with status 1.
  expect_dorv_cases({
      {"version", {"--version"}, "", kBanner + "\n", "", 0},
      {"one dash and a unique prefix", {"-vers"}, "", kBanner + "\n", "", 0},
      {"version wins over help", {"--help", "--version"}, "", kBanner + "\n", "", 0},
      {"help", {"--help"}, "", kHelp, "", 0},
      {"unknown option", {"--bogus"}, "", "", "dorv: unrecognized option '--bogus'\n" + kUseHelp, 1},
      {"ambiguous prefix", {"-bat"}, "", "",
       "dorv: option '-bat' is ambiguous; possibilities: '-batch-silent' '-batch'\n" + kUseHelp, 1},
      {"missing argument", {"-x"}, "", "", "dorv: option '-x' requires an argument\n" + kUseHelp, 1},
      {"args without a program", {"--args"}, "", "", "dorv: `--args' specified but no program specified\n", 1},
      {"unknown interpreter", {"-nx", "-q", "--interpreter=mi9"}, "", "", "Interpreter `mi9' unrecognized\n", 1},
      // Over pipes the windows stay off and the session goes on in line mode.
      {"tui over pipes", {"-nx", "-q"}, "", "(dorv) ", "", 0, {}, {}, "dorvtui"},
      {"--tui over pipes", {"-nx", "-q", "--tui"}, "", "(dorv) ", ""},
      {"core and pid together", {"-nx", "-batch", "--core=c", "--pid=1"}, "", "",
       "Can't attach to process and specify a core file at the same time.\n", 1},
  });
}

// With -batch an error about a program, a core file or a command does not change the exit status:
// a missing program file still gives 0. Only --return-child-result changes it here, to 255 when no
// child was run.
TEST(DorvStartup, BannerAndQuietAndBatch) {
  // The complaint about excess words comes before the files are opened and names just the first
  // word, with "..." if more follow: x and y give "(x ...)", x alone gives "(x)". After --args the
  // words "-x nofile" belong to the program, so no command file is looked for. Numbers follow the
  // C prefixes: 0x100 is 256 and 010 is 8. A value that is no number brings a warning, and a later
  // valid -l still takes effect.
  expect_dorv_cases({
      {"banner before the first prompt", {"-nx"}, "", kBanner + "\n(dorv) ", "", 0},
      {"quiet", {"-nx", "-q"}, "echo x\\n\n", "(dorv) x\n(dorv) ", "", 0},
      {"silent is quiet", {"-nx", "-silent"}, "", "(dorv) ", "", 0},
      {"batch reads no standard input", {"-nx", "-batch"}, "echo no\\n\n", "", "", 0},
      {"batch-silent drops standard output", {"-nx", "-batch-silent", "-ex", "echo gone\\n", "-ex", "nosuch"},
       "", "", "Undefined command: \"nosuch\".  Try \"help\".\n", 0},
      {"child result without a child", {"-nx", "-batch", "--return-child-result"}, "", "", "", 255},
      {"excess arguments", {"-nx", "-batch", "-ex", "echo on\\n", "{dir}/p", "{dir}/c", "x", "y"}, "", "on\n",
       std::string("Excess command line arguments ignored. (x ...)\n") + "\"{dir}/p\": not in executable format: File format not recognized\n" +
           "\"{dir}/c\" is not a core dump: File format not recognized\n", 0,
       {{"p", "", 0644}, {"c", "", 0644}}},
      {"one excess argument", {"-nx", "-batch", "{dir}/p", "{dir}/c", "x"}, "", "",
       std::string("Excess command line arguments ignored. (x)\n") + "\"{dir}/p\": not in executable format: File format not recognized\n" +
           "\"{dir}/c\" is not a core dump: File format not recognized\n", 0,
       {{"p", "", 0644}, {"c", "", 0644}}},
      {"missing program file", {"-nx", "-batch", "nofile"}, "", "", "nofile: No such file or directory.\n", 0},
      {"args keeps the words after the program", {"-nx", "-batch", "--args", "{dir}/p", "-x", "nofile"}, "", "",
       "\"{dir}/p\": not in executable format: File format not recognized\n", 0, {{"p", "", 0644}}},
      {"bad baud rate", {"-nx", "-batch", "-b", "abc", "-ex", "show remotebaud"}, "",
       "Baud rate for remote serial I/O is 4294967295.\n", "warning: could not set baud rate to `abc'.\n", 0},
      {"baud rate in hex", {"-nx", "-batch", "-b", "0x100", "-ex", "show remotebaud"}, "",
       "Baud rate for remote serial I/O is 256.\n", "", 0},
      {"timeout", {"-nx", "-batch", "-l", "x", "-l", "010", "-ex", "show remotetimeout"}, "",
       "Timeout limit to wait for target to respond is 8.\n", "warning: could not set timeout limit to `x'.\n", 0},
  });
}

// The options that have no visible effect share one row, whose final echo shows that all of them
// were accepted and that those taking a value consumed exactly one word.
TEST(DorvStartup, OptionsOfTheTable) {
  // A process id above the kernel's limit: the attach finds no such process.
  const std::string attach_error = "ptrace: No such process.\n";
  // The program file of these cases is empty: it is no executable, and its symbols are not read.
  const std::string not_elf = "\"{dir}/p\": not in executable format: File format not recognized\n";
  // --se replaces the names given by -e and -s, so only nx3 is looked for, and it is reported once
  // although it serves both purposes. The program file is handled before the attach, and the
  // attach before the core file. With -p given, the process is already chosen, so a second word is
  // not tried as a process or a core file.
  expect_dorv_cases({
      {"annotate", {"-nx", "-batch", "--annotate=1", "-ex", "show annotate"}, "", "Annotation_level is 1.\n"},
      {"fullname", {"-nx", "-batch", "-f", "-ex", "show annotate"}, "", "Annotation_level is 1.\n"},
      {"flags without visible effect", {"-nx", "-batch", "-readnow", "-r", "-write", "-epoch", "-w", "-windows",
                                        "-nowindows", "--ui=console", "-i", "console", "--tty=/dev/null",
                                        "-d", "{dir}", "--directory={dir}", "-ex", "echo ok\\n"},
       "", "ok\n"},
      {"exec, symbols and se name files", {"-nx", "-batch", "-e", "nx1", "-s", "nx2", "--se=nx3"}, "", "",
       "nx3: No such file or directory.\n"},
      {"exec and symbols apart", {"-nx", "-batch", "--exec=nx1", "--symbols=nx2"}, "", "",
       "nx1: No such file or directory.\nnx2: No such file or directory.\n"},
      // A core file's name is made absolute before it is opened.
      {"core", {"-nx", "-batch", "-c", "nocore"}, "", "", "{dir}/nocore: No such file or directory.\n"},
      {"pid", {"-nx", "-batch", "-p", "99999999"}, "", "", attach_error},
      // A second word starting with a digit is tried as a process first, then as a core file.
      {"digits: attach, then core", {"-nx", "-batch", "{dir}/p", "99999999"}, "", "",
       not_elf + attach_error + "{dir}/99999999: No such file or directory.\n", 0, {{"p", "", 0644}}},
      {"not digits: core only", {"-nx", "-batch", "{dir}/p", "core"}, "", "", not_elf + "{dir}/core: No such file or directory.\n", 0,
       {{"p", "", 0644}}},
      {"pid given: the second word is excess", {"-nx", "-batch", "-p", "99999999", "{dir}/p", "x"}, "", "",
       "Excess command line arguments ignored. (x)\n" + not_elf + attach_error, 0, {{"p", "", 0644}}},
  });
}

// Command files and single commands form one list that runs in command-line order, whichever kind
// each entry is. A failing entry does not stop the entries after it.
TEST(DorvStartup, CommandFilesAndCommandsRunInOrder) {
  const std::string file_a = "echo a1\\n\nbogus-a\necho a2\\n\n";
  const std::string file_c = "echo c\\n\n";
  // An error inside a command file leaves the status of a batch run at 0, but a file that cannot
  // be opened makes it 1, even though the later echo still runs. Outside batch mode the same
  // missing file gives 0. The file sub/f is there only so that the directory sub exists.
  expect_dorv_cases({
      {"-x, -ex, -x in command-line order", {"-nx", "-batch", "-x", "a", "-ex", "echo b\\n", "-ex", "nosuch", "-x", "c"},
       "", "a1\nb\nc\n",
       "{dir}/a:2: Error in sourced command file:\nUndefined command: \"bogus-a\".  Try \"help\".\n"
       "Undefined command: \"nosuch\".  Try \"help\".\n",
       0, {{"a", file_a, 0644}, {"c", file_c, 0644}}},
      {"long names", {"-nx", "-batch", "--command=c", "--eval-command=echo e\\n"}, "", "c\ne\n", "", 0,
       {{"c", file_c, 0644}}},
      {"a missing command file fails a batch run", {"-nx", "-batch", "-x", "nofile", "-ex", "echo after\\n"}, "",
       "after\n", "nofile: No such file or directory.\n", 1},
      {"a missing command file outside batch mode", {"-nx", "-q", "-x", "nofile"}, "", "(dorv) ",
       "nofile: No such file or directory.\n", 0},
      {"cd before the commands", {"-nx", "-batch", "--cd=sub", "-ex", "pwd"}, "", "Working directory {dir}/sub.\n",
       "", 0, {{"sub/f", "", 0644}}},
      {"cd to a missing directory", {"-nx", "-batch", "--cd=nodir", "-ex", "echo on\\n"}, "", "on\n",
       "nodir: No such file or directory.\n", 0},
  });
}

// Started with its standard input closed, the debugger's own descriptors (its signal pipe,
// the program file) must not take that number and be waited on or read as commands: the
// closed input reads as an empty one.
TEST(DorvStartup, ClosedStandardInputReadsAsEmpty) {
  ScratchDir dir;
  // Ends with a space because the rest of the command line is appended to it. The text goes
  // through a shell unquoted, so the paths must not contain spaces or other characters special to
  // the shell.
  const std::string dorv = program_path("dorv") + " -nx -q ";
  // The shell member holds the command without its leading exec, which is added when the case is
  // run. The name only labels a failure.
  struct Case {
    std::string name, shell, out;
  };
  // "<&-" closes descriptor 0 in the shell before the debugger starts. A newly opened file gets
  // the lowest free number, so without precautions the next one opened would become standard
  // input. The second case adds a program file, which is one more file to open.
  const std::vector<Case> cases = {
      {"no program", dorv + "<&-", "(dorv) quit\n"},
      {"a program file", dorv + fixture_path("tui_prog") + " <&-", "(dorv) quit\n"},
  };
  for (const Case& c : cases) {
    // exec replaces the shell with the debugger, so the status and the time limit apply to the
    // debugger itself.
    RunResult r = run({.program = "/bin/sh", .args = {"-c", "exec " + c.shell}, .cwd = dir.path(),
                       .timeout_seconds = 20});
    // A debugger waiting on a wrong descriptor would hang, and the limit turns that into a failure
    // with a name.
    EXPECT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

// These rows leave out -nx, except the one that shows its effect. The init files run before the
// commands of the command line.
TEST(DorvStartup, InitFiles) {
  const std::string init = "echo init\\n\n";
  // Rows that set no HOME have the current directory as their home, so both places name the same
  // file and "init" must appear once. Setting HOME to {dir}/h separates the two. Mode 0666 makes
  // the current directory's file writable by others: it is skipped with a warning, while the one
  // in the home directory still runs. An error ends the init file but leaves the status at 0.
  expect_dorv_cases({
      {"home is the current directory: read once", {"-batch"}, "", "init\n", "", 0, {{".dorvinit", init, 0644}}},
      {"nx reads none", {"-batch", "-nx"}, "", "", "", 0, {{".dorvinit", init, 0644}}},
      {"home first, then the current directory, then the command line",
       {"-batch", "-ex", "echo cmd\\n"}, "", "home\nhere\ncmd\n", "", 0,
       {{"h/.dorvinit", "echo home\\n\n", 0644}, {".dorvinit", "echo here\\n\n", 0644}},
       {{"HOME", "{dir}/h"}}},
      {"a current-directory file writable by others is skipped", {"-batch"}, "", "home\n",
       "warning: not reading \".dorvinit\": it is not owned by you or is writable by group or others\n", 0,
       {{"h/.dorvinit", "echo home\\n\n", 0644}, {".dorvinit", "echo here\\n\n", 0666}}, {{"HOME", "{dir}/h"}}},
      {"an error in an init file names the file and line", {"-batch"}, "", "",
       "{dir}/.dorvinit:1: Error in sourced command file:\nUndefined command: \"nosuch\".  Try \"help\".\n", 0,
       {{".dorvinit", "nosuch\necho not reached\\n\n", 0644}}},
  });
}

}  // namespace
