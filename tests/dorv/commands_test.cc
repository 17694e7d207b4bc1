// Commands read from a pipe: prompts, line handling, the command tree's lookup and errors,
// help, settings of every kind, and the general commands.
#include <gtest/gtest.h>

#include <regex>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Runs dorv with commands on standard input and compares complete sessions, prompts included. Most
// tests hand a table of cases to expect_dorv_cases, with output and error text kept apart; where
// the output is long or varies between runs, a test calls run_dorv itself and checks selected
// pieces. Input from a pipe is not echoed, so an expected text shows a prompt for each line read,
// and adjacent prompts mark commands that wrote nothing to standard output. The marker {dir} in
// expected text stands for the scratch directory of the run.
const std::vector<std::string> kQuiet = {"-nx", "-q"};

// A case that types input at the prompt and expects each output after its prompt.
DorvCase typed(std::string name, std::string input, std::string out, std::string err = "", int status = 0) {
  // The status defaults to 0, since a failed command does not make a piped session fail: errors
  // are reported and reading goes on. Rows that need other options, files or environment variables
  // spell out the whole structure instead.
  return {std::move(name), kQuiet, std::move(input), std::move(out), std::move(err), status};
}

TEST(DorvCommands, LineHandling) {
  // In these strings "\\n" is the two characters that echo turns into a newline, while "\n" ends
  // the typed line. So "echo r\\n\n\n" is one command and one empty line, and r is printed twice.
  // After dont-repeat the empty line does nothing, which leaves three prompts in a row.
  expect_dorv_cases({
      typed("end of input quits quietly", "", "(dorv) "),
      typed("echo with escapes", "echo a\\tb\\\\c\\n\n", "(dorv) a\tb\\c\n(dorv) "),
      {"echo keeps a blank before a final backslash", {"-nx", "-batch", "-ex", "echo x \\", "-ex", "echo |\\n"}, "",
       "x |\n"},
      typed("empty line repeats", "echo r\\n\n\n", "(dorv) r\n(dorv) r\n(dorv) "),
      typed("blank line repeats", "echo r\\n\n  \t\n", "(dorv) r\n(dorv) r\n(dorv) "),
      typed("dont-repeat", "echo r\\n\ndont-repeat\n\n", "(dorv) r\n(dorv) (dorv) (dorv) "),
      typed("server line leaves the repeated line", "echo r\\n\nserver echo s\\n\n\n",
            "(dorv) r\n(dorv) s\n(dorv) r\n(dorv) "),
      typed("comment", "# echo no\n", "(dorv) (dorv) "),
      typed("continuation line", "echo a\\\nb\\n\n", "(dorv) ab\n(dorv) "),
      typed("carriage return before the newline", "echo cr\\n\r\n", "(dorv) cr\n(dorv) "),
      typed("an error goes on with the next line", "nosuch\necho after\\n\n", "(dorv) (dorv) after\n(dorv) ",
            "Undefined command: \"nosuch\".  Try \"help\".\n"),
  });
}

// A word is matched by its prefix, and both outcomes are pinned: "ec" finds echo alone, while "se"
// fits four commands and is refused with the list of them. Help classes are not candidates, so
// "stat" is undefined although a class called status exists.
TEST(DorvCommands, LookupAbbreviationsAndAliases) {
  // The prefix commands treat unknown words differently. "info foo bar" and "show foo" are
  // undefined commands, but "set foo = 1" is taken as an expression to evaluate and so fails for
  // lack of a symbol table. An error quotes what was typed after the prefix, arguments included,
  // as in "foo bar". A bare "i" is no error: it lists the info subcommands on standard output.
  expect_dorv_cases({
      typed("unique abbreviation", "ec ab\\n\n", "(dorv) ab\n(dorv) "),
      typed("upper case folds", "ECHO up\\n\n", "(dorv) up\n(dorv) "),
      typed("ambiguous word", "se\n", "(dorv) (dorv) ", "Ambiguous command \"se\": search, section, select-frame, set.\n"),
      typed("help classes are no commands", "stat\n", "(dorv) (dorv) ",
            "Undefined command: \"stat\".  Try \"help\".\n"),
      typed("no command word", "&x\n", "(dorv) (dorv) ", "Undefined command: \"\".  Try \"help\".\n"),
      typed("undefined sub-command", "info foo bar\n", "(dorv) (dorv) ",
            "Undefined info command: \"foo bar\".  Try \"help info\".\n"),
      typed("show reports unknown settings", "show foo\n", "(dorv) (dorv) ",
            "Undefined show command: \"foo\".  Try \"help show\".\n"),
      typed("set passes unknown words on", "set foo = 1\n", "(dorv) (dorv) ",
            "No symbol table is loaded.  Use the \"file\" command.\n"),
      typed("abbreviation aliases", "i\nh echo\n",
            "(dorv) \"info\" must be followed by the name of an info command.\n"
            "List of info subcommands:\n\n"
            "info address -- Describe where symbol SYM is stored\n"
            "info all-registers -- List of all registers and their contents\n"
            "info args -- Argument variables of current stack frame\n"
            "info auxv -- Display the inferior's auxiliary vector\n"
            "info breakpoints -- Status of user-settable breakpoints\n"
            "info catch -- Exceptions that can be caught in the current stack frame\n"
            "info checkpoints -- IDs of currently known forks/checkpoints\n"
            "info classes -- All Objective-C classes\n"
            "info common -- Print out the values contained in a Fortran COMMON block\n"
            "info copying -- Conditions for redistributing copies of DORV\n"
            "info dcache -- Print information on the dcache performance\n"
            "info display -- Expressions to display when program stops\n"
            "info extensions -- All filename extensions associated with a source language\n"
            "info files -- Names of targets and files being debugged\n"
            "info float -- Print the status of the floating point unit\n"
            "info forks -- IDs of currently known forks/checkpoints\n"
            "info frame -- All about selected stack frame\n"
            "info functions -- All function names\n"
            "info handle -- What debugger does when program gets various signals\n"
            "info line -- Core addresses of the code for a source line\n"
            "info locals -- Local variables of current stack frame\n"
            "info macro -- Show the definition of MACRO\n"
            "info mem -- Memory region attributes\n"
            "info proc -- Show /proc process information about any running process\n"
            "info program -- Execution status of the program\n"
            "info registers -- List of integer registers and their contents\n"
            "info scope -- List the variables local to a scope\n"
            "info selectors -- All Objective-C selectors\n"
            "info set -- Show all DORV settings\n"
            "info sharedlibrary -- Status of loaded shared object libraries\n"
            "info signals -- What debugger does when program gets various signals\n"
            "info source -- Information about the current source file\n"
            "info sources -- Source files in the program\n"
            "info stack -- Backtrace of the stack\n"
            "info symbol -- Describe what symbol is at location ADDR\n"
            "info target -- Names of targets and files being debugged\n"
            "info terminal -- Print inferior's saved terminal status\n"
            "info threads -- IDs of currently known threads\n"
            "info tracepoints -- Status of tracepoints\n"
            "info types -- All type names\n"
            "info variables -- All global and static variable names\n"
            "info vector -- Print the status of the vector unit\n"
            "info warranty -- Various kinds of warranty you do not have\n"
            "info watchpoints -- Synonym for ``info breakpoints''\n"
            "info win -- List of all displayed windows\n\n"
            "Type \"help info\" followed by info subcommand name for full documentation.\n"
            "Type \"apropos word\" to search for commands related to \"word\".\n"
            "Command name abbreviations are allowed if unambiguous.\n"
            "(dorv) Print a constant string.  Give string as argument.\n"
            "C escape sequences may be used in the argument.\n"
            "No newline is added at the end of the argument;\n"
            "use \"\\n\" if you want a newline to be printed.\n"
            "Since leading and trailing whitespace are ignored in command arguments,\n"
            "if you want to print some you must use \"\\\" before leading whitespace\n"
            "to be printed or after trailing whitespace.\n"
            "(dorv) "),
      typed("a help class run as a command", "support\n", "(dorv) (dorv) ",
            "Undefined command: \"support\".  Try \"help\".\n"),
  });
}

TEST(DorvCommands, Help) {
  // Shared by the cases whose closing hint is the plain one. Help on a prefix words its first line
  // differently and may break it, so those cases spell the text out.
  const std::string help_tail =
      "Type \"help\" followed by command name for full documentation.\n"
      "Type \"apropos word\" to search for commands related to \"word\".\n"
      "Command name abbreviations are allowed if unambiguous.\n";
  // The hint for "set history" would be 87 characters long, so it breaks after "full ", and the
  // blank before the break stays in the expected text. The one for "info" is 73 characters and
  // fits on a line. Apropos searches more than it prints: "set debug target" is listed for "verb"
  // although neither its name nor its summary has that word.
  expect_dorv_cases({
      typed("classes", "help\n",
            "(dorv) List of classes of commands:\n\n"
            "aliases -- Aliases of other commands\n"
            "breakpoints -- Making program stop at certain points\n"
            "data -- Examining data\n"
            "files -- Specifying and examining files\n"
            "internals -- Maintenance commands\n"
            "obscure -- Obscure features\n"
            "running -- Running the program\n"
            "stack -- Examining the stack\n"
            "status -- Status inquiries\n"
            "support -- Support facilities\n"
            "tracepoints -- Tracing of program execution without stopping the program\n"
            "user-defined -- User-defined commands\n\n"
            "Type \"help\" followed by a class name for a list of commands in that class.\n"
            "Type \"help all\" for the list of all commands.\n" +
                help_tail + "(dorv) "),
      typed("a class, abbreviations hidden", "help files\n",
            "(dorv) Specifying and examining files.\n\n"
            "List of commands:\n\n"
            "add-shared-symbol-files -- Load the symbols from shared objects in the dynamic linker's link map\n"
            "add-symbol-file -- Load symbols from FILE\n"
            "add-symbol-file-from-memory -- Load the symbols out of memory from a dynamically loaded object file\n"
            "cd -- Set working directory to DIR for debugger and program being debugged\n"
            "core-file -- Use FILE as core dump for examining memory and registers\n"
            "directory -- Add directory DIR to beginning of search path for source files\n"
            "edit -- Edit specified file or function\n"
            "exec-file -- Use FILE as program for getting contents of pure memory\n"
            "file -- Use FILE as program to be debugged\n"
            "forward-search -- Search for regular expression (see regex(3)) from last line listed\n"
            "generate-core-file -- Save a core file with the current state of the debugged process\n"
            "list -- List specified function or line\n"
            "load -- Dynamically load FILE into the running program\n"
            "nosharedlibrary -- Unload all shared object library symbols\n"
            "path -- Add directory DIR(s) to beginning of search path for object files\n"
            "pwd -- Print working directory\n"
            "remote -- Manipulate files on the remote system\n"
            "remote delete -- Delete a remote file\n"
            "remote get -- Copy a remote file to the local system\n"
            "remote put -- Copy a local file to the remote system\n"
            "reverse-search -- Search backward for regular expression (see regex(3)) from last line listed\n"
            "search -- Search for regular expression (see regex(3)) from last line listed\n"
            "section -- Change the base address of section SECTION of the exec file to ADDR\n"
            "sharedlibrary -- Load shared object library symbols for files matching REGEXP\n"
            "symbol-file -- Load symbol table from executable file FILE\n\n" +
                help_tail + "(dorv) "),
      typed("an ordinary command", "help quit\n", "(dorv) Exit dorv.\n(dorv) "),
      // The hint line is broken at its last wrap point before column 80.
      typed("a prefix", "help set history\n",
            "(dorv) Generic command for setting command history parameters.\n\n"
            "List of set history subcommands:\n\n"
            "set history expansion -- Set history expansion on command input\n"
            "set history filename -- Set the filename in which to record the command history\n"
            "set history save -- Set saving of the history record on exit\n"
            "set history size -- Set the size of the command history\n\n"
            "Type \"help set history\" followed by set history subcommand name for full \n"
            "documentation.\n"
            "Type \"apropos word\" to search for commands related to \"word\".\n"
            "Command name abbreviations are allowed if unambiguous.\n"
            "(dorv) "),
      typed("an unknown topic", "help nosuch\n", "(dorv) (dorv) ", "Undefined command: \"nosuch\".  Try \"help\".\n"),
      typed("apropos", "apropos verb\n",
            "(dorv) set debug target -- Set target debugging\n"
            "set remote verbose-resume-packet -- Set use of remote protocol `vCont' (verbose-resume) packet\n"
            "set verbose -- Set verbosity\n"
            "show debug target -- Show target debugging\n"
            "show remote verbose-resume-packet -- Show current use of remote protocol `vCont' (verbose-resume) packet\n"
            "show verbose -- Show verbosity\n(dorv) "),
      typed("apropos without a pattern", "apropos\n", "(dorv) (dorv) ", "REGEXP string is empty\n"),
      typed("complete", "complete sh\n", "(dorv) sharedlibrary\nshell\nshow\n(dorv) "),
  });
}

TEST(DorvCommands, HelpAllGroupsByClass) {
  ScratchDir dir;
  // The empty expected output is not used here: run_dorv just returns the result, and the test
  // compares the parts it cares about.
  RunResult r = run_dorv(typed("help all", "help all\n", ""), dir);
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // prefix test. It covers the first two classes in full and the start of the third, which fixes
  // the order of the classes, the blank lines between them and the nesting of subcommands below
  // their command.
  EXPECT_EQ(r.out.rfind("(dorv) \nCommand class: aliases\n\n"
                        "ni -- Step one instruction\n"
                        "si -- Step one instruction exactly\n"
                        "stepping -- Specify single-stepping behavior at a tracepoint\n"
                        "tp -- Set a tracepoint at a specified line or function or address\n"
                        "tty -- Set terminal for future runs of program being debugged\n"
                        "where -- Print backtrace of all stack frames\n"
                        "ws -- Specify single-stepping behavior at a tracepoint\n\n"
                        "Command class: breakpoints\n\n"
                        "awatch -- Set a watchpoint for an expression\n"
                        "break -- Set breakpoint at specified line or function\n"
                        "catch -- Set catchpoints to catch events\n"
                        "clear -- Clear breakpoint at specified line or function\n"
                        "commands -- Set commands to be executed when a breakpoint is hit\n"
                        "condition -- Specify breakpoint number N to break only if COND is true\n"
                        "delete -- Delete some breakpoints or auto-display expressions\n"
                        "delete breakpoints -- Delete some breakpoints\n"
                        "delete checkpoint -- Delete a fork/checkpoint (experimental)\n"
                        "delete display -- Cancel some expressions to be displayed when program stops\n"
                        "delete mem -- Delete memory region\n"
                        "delete tracepoints -- Delete specified tracepoints\n"
                        "disable -- Disable some breakpoints\n"
                        "disable breakpoints -- Disable some breakpoints\n"
                        "disable display -- Disable some expressions to be displayed when program stops\n"
                        "disable mem -- Disable memory region\n"
                        "disable tracepoints -- Disable specified tracepoints\n"
                        "enable -- Enable some breakpoints\n"
                        "enable delete -- Enable breakpoints and delete when hit\n"
                        "enable display -- Enable some expressions to be displayed when program stops\n"
                        "enable mem -- Enable memory region\n"
                        "enable once -- Enable breakpoints for one hit\n"
                        "enable tracepoints -- Enable specified tracepoints\n"
                        "hbreak -- Set a hardware assisted breakpoint\n"
                        "ignore -- Set ignore-count of breakpoint number N to COUNT\n"
                        "rbreak -- Set a breakpoint for all functions matching REGEXP\n"
                        "rwatch -- Set a read watchpoint for an expression\n"
                        "tbreak -- Set a temporary breakpoint\n"
                        "tcatch -- Set temporary catchpoints to catch events\n"
                        "thbreak -- Set a temporary hardware assisted breakpoint\n"
                        "watch -- Set a watchpoint for an expression\n\n"
                        "Command class: data\n\nappend -- Append target code/data to a local file\n",
                        0),
            0u);
  // The leading newline ties the first name to the start of a line. Giving the three rows as one
  // string also shows that nothing is listed between them.
  EXPECT_NE(r.out.find("\ndisassemble -- Disassemble a specified section of memory\n"
                       "display -- Print value of expression EXP each time the program stops\n"
                       "dump -- Dump target code/data to a local file\n"),
            std::string::npos);
  // Again two neighbouring rows as one string: a command sorted in between, or a subcommand of
  // restore, would break the match.
  EXPECT_NE(r.out.find("\nrestore -- Restore the contents of FILE to target memory\n"
                       "set -- Evaluate expression EXP and assign result to variable VAR\n"),
            std::string::npos);
  // Pins the heading's layout and the first command of the class: one blank line, then apropos.
  EXPECT_NE(r.out.find("\nCommand class: support\n\napropos -- Search for commands matching a REGEXP\n"),
            std::string::npos);
  // A command registered without a class would bring up this heading, so adding one makes the test
  // fail here.
  EXPECT_EQ(r.out.find("\nUnclassified commands\n"), std::string::npos);  // every command has a class
  // The one-letter name works as a command, as another test shows, but must not have a row of its
  // own.
  EXPECT_EQ(r.out.find("\nq -- "), std::string::npos);                     // abbreviations are hidden
}

// The kinds differ mainly in how they treat 0, -1, a missing value and a partial word, so each
// case sets a value and shows it again. A refused value must leave the old one in place.
TEST(DorvCommands, SettingsOfEveryKind) {
  // For a boolean "of" means off, while "o" and no value at all mean on. Height takes both 0 and
  // -1 as unlimited. The history size takes 0 as unlimited but refuses -1, reported as 4294967295,
  // its value as a 32-bit unsigned number, and still shows 12 afterwards. The baud rate has no
  // such special values and prints 4294967295 and 0 as they are. In the prompt, \101 is octal for
  // A, but \x41 is no hexadecimal escape and leaves x41.
  expect_dorv_cases({
      typed("boolean", "set confirm of\nshow confirm\nset confirm o\nshow confirm\nset confirm off\nset confirm\nshow confirm\nset confirm maybe\n",
            "(dorv) (dorv) Whether to confirm potentially dangerous operations is off.\n"
            "(dorv) (dorv) Whether to confirm potentially dangerous operations is on.\n"
            "(dorv) (dorv) (dorv) Whether to confirm potentially dangerous operations is on.\n(dorv) (dorv) ",
            "\"on\" or \"off\" expected.\n"),
      typed("unsigned integer", "set height 0\nshow height\nset height 7\nshow height\nset height -1\nshow height\nset height\nset height abc\n",
            "(dorv) (dorv) Number of lines dorv thinks are in a page is unlimited.\n"
            "(dorv) (dorv) Number of lines dorv thinks are in a page is 7.\n"
            "(dorv) (dorv) Number of lines dorv thinks are in a page is unlimited.\n(dorv) (dorv) (dorv) ",
            "Argument required (integer to set it to.).\nNo symbol table is loaded.  Use the \"file\" command.\n"),
      typed("integer", "set history size 12\nshow history size\nset history size -1\nset history size 2147483647\n"
            "show history size\nset history size 0\nshow history size\n",
            "(dorv) (dorv) The size of the command history is 12.\n(dorv) (dorv) "
            "(dorv) The size of the command history is 12.\n(dorv) (dorv) The size of the command history is unlimited.\n(dorv) ",
            "integer 4294967295 out of range\ninteger 2147483647 out of range\n"),
      typed("zero-based integer", "set remotebaud -1\nshow remotebaud\nset remotebaud 0\nshow remotebaud\n",
            "(dorv) (dorv) Baud rate for remote serial I/O is 4294967295.\n(dorv) (dorv) Baud rate for remote serial I/O is 0.\n(dorv) "),
      typed("string with escapes", "set prompt [\\x41\\101] \n", "(dorv) [x41A] "),
      typed("string shown with escapes", "set prompt a\\tb\"> \nshow prompt\n",
            "(dorv) a\tb\"> Dorv's prompt is \"a\\tb\\\"> \".\na\tb\"> "),
      typed("file name", "set history filename ~/hist  \nshow history filename\nset history filename\n",
            "(dorv) (dorv) The filename in which to record the command history is \"{dir}/hist\".\n(dorv) (dorv) ",
            "Argument required (filename to set it to.).\n"),
      typed("default show sentence", "show trace-commands\n", "(dorv) State of DORV CLI command tracing is off.\n(dorv) "),
      typed("verbose changes its own help", "set verbose\nshow verbose\nhelp set verbose\nset verbose off\nshow verbose\n",
            "(dorv) (dorv) Verbose printing of informational messages is on.\n(dorv) Set verbose printing of informational messages.\n"
            "(dorv) (dorv) Verbosity is off.\n(dorv) "),
      typed("set debug alone", "set debug\n",
            "(dorv) \"set debug\" must be followed by the name of a print subcommand.\n"
            "List of set debug subcommands:\n\n"
            "set debug arch -- Set architecture debugging\n"
            "set debug event -- Set event debugging\n"
            "set debug expression -- Set expression debugging\n"
            "set debug frame -- Set frame debugging\n"
            "set debug infrun -- Set inferior debugging\n"
            "set debug lin-lwp -- Set debugging of Ixo/Linux lwp module\n"
            "set debug observer -- Set observer debugging\n"
            "set debug overload -- Set debugging of C++ overloading\n"
            "set debug remote -- Set debugging of remote protocol\n"
            "set debug serial -- Set serial debugging\n"
            "set debug target -- Set target debugging\n"
            "set debug xml -- Set XML parser debugging\n\n"
            "Type \"help set debug\" followed by set debug subcommand name for full \n"
            "documentation.\n"
            "Type \"apropos word\" to search for commands related to \"word\".\n"
            "Command name abbreviations are allowed if unambiguous.\n(dorv) "),
      typed("show a prefix's settings", "show debug\nshow history\n",
            "(dorv) arch:  Architecture debugging is 0.\nevent:  Event debugging is 0.\nexpression:  Expression debugging is 0.\nframe:  Frame debugging is 0.\ninfrun:  Inferior debugging is 0.\n"
            "lin-lwp:  Debugging of Ixo/Linux lwp module is 0.\nobserver:  Observer debugging is 0.\n"
            "overload:  Debugging of C++ overloading is 0.\nremote:  Debugging of remote protocol is 0.\n"
            "serial:  Serial debugging is 0.\n"
            "target:  Target debugging is 0.\n"
            "xml:  XML debugging is off.\n"
            "(dorv) expansion:  History expansion on command input is off.\n"
            "filename:  The filename in which to record the command history is \"{dir}/.dorv_history\".\n"
            "save:  Saving of the history record on exit is off.\n"
            "size:  The size of the command history is 256.\n(dorv) "),
      {"a string ending in a blank and a backslash", {"-nx", "-batch", "-ex", "set prompt >> \\", "-ex", "show prompt"}, "",
       "Dorv's prompt is \">> \".\n"},
  });
}

// Two names for one listing: the outputs are compared with each other, and then a few rows are
// looked up to show that the listing is not empty or cut short.
TEST(DorvCommands, ShowAndInfoSetListEverySetting) {
  ScratchDir dir;
  // Both sessions run in the same directory, because the listing contains paths, such as that of
  // the history file, and would differ otherwise.
  RunResult show = run_dorv(typed("show", "show\n", ""), dir);
  RunResult info = run_dorv(typed("info set", "info set\n", ""), dir);
  // The echoed command would make these differ at a terminal; from a pipe both start with the bare
  // prompt, so the whole texts can be equal.
  EXPECT_EQ(show.out, info.out);
  // "show commands" prints no history here, so the next setting follows on its line.
  for (const char* line : {"\ncommands:  complaints:  Max number of complaints about incorrect symbols is 0.\n"
                           "confirm:  Whether to confirm potentially dangerous operations is on.\n",
                           "\nhistory size:  The size of the command history is 256.\n",
                           "\nprint demangle:  Demangling of encoded C++/ObjC names when displaying symbols is on.\n",
                           "\nwidth:  Number of characters dorv thinks are in a line is 79.\n",
                           "(dorv) annotate:  Annotation_level is 0.\n"})
    EXPECT_NE(show.out.find(line), std::string::npos) << line;
}

// The commands that touch the world outside dorv. The two environment rows replace SHELL, so that
// what dorv passes to the shell can be seen without depending on the user's own.
TEST(DorvCommands, DirectoryShellMakeVersionQuit) {
  // The file sub/f is there to make the directory sub exist. With SHELL set to /bin/echo the
  // shell's arguments are printed, which shows "-c" before the command and that make takes the
  // same way. A successful cd prints the new directory, but is silent once confirm is off: that
  // row has three prompts in a row before pwd answers. A quit whose expression fails does not
  // quit. For interpreter-exec the quoted command loses one level of backslashes before echo sees
  // it, so the session needs two.
  expect_dorv_cases({
      typed("pwd", "pwd\npwd x\n", "(dorv) Working directory {dir}.\n(dorv) (dorv) ",
            "The \"pwd\" command does not take an argument: x\n"),
      {"cd relative, up and back", kQuiet, "cd sub/\ncd ..\ncd /\ncd .\ncd tmp/..\ncd nodir\ncd\n",
       "(dorv) Working directory {dir}/sub.\n(dorv) Working directory {dir}.\n(dorv) Working directory /.\n"
       "(dorv) Working directory /.\n(dorv) Working directory /.\n(dorv) (dorv) (dorv) ",
       "nodir: No such file or directory.\nArgument required (new working directory).\n", 0, {{"sub/f", "", 0644}}},
      {"confirm off: commands are not from a terminal", kQuiet, "set confirm off\ncd sub\npwd\n",
       "(dorv) (dorv) (dorv) Working directory {dir}/sub.\n(dorv) ", "", 0, {{"sub/f", "", 0644}}},
      typed("shell", "shell echo from-shell\n", "(dorv) from-shell\n(dorv) "),
      {"shell from SHELL, make through it", kQuiet, "shell a b\nmake\nmake -k all\n",
       "(dorv) -c a b\n(dorv) -c make\n(dorv) -c make -k all\n(dorv) ", "", 0, {}, {{"SHELL", "/bin/echo"}}},
      {"a shell that cannot start", kQuiet, "shell x\necho after\\n\n", "(dorv) (dorv) after\n(dorv) ",
       "Cannot execute /nonexistent/sh: No such file or directory\n", 0, {}, {{"SHELL", "/nonexistent/sh"}}},
      typed("quit with a status", "quit 3\necho not reached\n", "(dorv) ", "", 3),
      typed("q is quit", "q\n", "(dorv) ", "", 0),
      typed("quit with a bad status", "quit 1+\nquit x\necho on\\n\n", "(dorv) (dorv) (dorv) on\n(dorv) ",
            "A syntax error in expression, near `'.\nNo symbol table is loaded.  Use the \"file\" command.\n"),
      typed("interpreter-exec", "interpreter-exec console \"echo a\\\\n\" \"echo b\\\\n\"\n", "(dorv) a\nb\n(dorv) "),
      typed("interpreter-exec errors", "interpreter-exec\ninterpreter-exec console\ninterpreter-exec mi9 x\n"
            "interpreter-exec console nosuch\n",
            "(dorv) (dorv) (dorv) (dorv) (dorv) ",
            "unable to parse arguments\nusage: interpreter-exec <interpreter> [ <command> ... ]\n"
            "Could not find interpreter \"mi9\".\nUndefined command: \"nosuch\".  Try \"help\".\n"
            "error in command: \"nosuch\".\n"),
      // The interpreter names that begin with the word; none for a word that begins none.
      typed("interpreter-exec completes interpreter names",
            "complete interpreter-exec m\ncomplete interpreter-exec con\ncomplete interpreter-exec x\n",
            "(dorv) interpreter-exec mi\ninterpreter-exec mi1\ninterpreter-exec mi2\ninterpreter-exec mi3\n"
            "(dorv) interpreter-exec console\n(dorv) (dorv) "),
  });
}

// Sourced files differ from typed lines in how errors travel: an error ends the file it occurs in
// and those that sourced it, but not the session.
TEST(DorvCommands, SourceAndTrace) {
  // Path, contents and mode of each file to create. The set is given to all the cases, though each
  // uses some of them.
  const std::vector<std::tuple<std::string, std::string, int>> files = {
      {"f", "echo in\\n\n", 0644},
      {"outer", "source inner\necho not reached\\n\n", 0644},
      {"inner", "echo inner\\n\nnosuch\n", 0644},
      {"quiet", "source nofile\necho quiet\\n\n", 0644},
  };
  // Tracing by "source -v" lasts for that file, as the untraced command after it shows; "set
  // trace-commands on" stays, and even the quit at the end of input is traced. In the nested case
  // the outer file's position is printed first, then the inner one's, then the cause. A missing
  // file is an error when typed, but inside the sourced file quiet it passes without a message and
  // the next line runs.
  expect_dorv_cases({
      {"source", kQuiet, "source f\nsource -v f\nset trace-commands on\necho t\\n\n",
       "(dorv) in\n(dorv) +echo in\\n\nin\n(dorv) (dorv) +echo t\\n\nt\n(dorv) quit\n+quit\n", "", 0, files},
      // The error unwinds both files, each adding its position; reading goes on from the pipe.
      {"nested files", kQuiet, "source outer\necho back\\n\n", "(dorv) inner\n(dorv) back\n(dorv) ",
       "{dir}/outer:1: Error in sourced command file:\n{dir}/inner:2: Error in sourced command file:\n"
       "Undefined command: \"nosuch\".  Try \"help\".\n",
       0, files},
      {"missing files", kQuiet, "source nofile\nsource quiet\nsource\n", "(dorv) (dorv) quiet\n(dorv) (dorv) ",
       "nofile: No such file or directory.\nsource command requires file name of file to source.\n", 0, files},
  });
}

TEST(DorvCommands, PagerPromptsAtTheEndOfAPage) {
  // With a height of 5 a page is four rows, followed by the pager's question. The first page is
  // two texts and two blank lines. On the second, the 96-character row for add-shared-symbol-files
  // takes two rows of a 79-column screen and add-symbol-file one. The next row is cut after 79
  // characters, where it wraps and fills the fourth. The question is not followed by a newline
  // here because the answer comes from the pipe and is not echoed.
  const std::string page1 =
      "Specifying and examining files.\n\nList of commands:\n\n"
      "---Type <return> to continue, or q <return> to quit---"
      "add-shared-symbol-files -- Load the symbols from shared objects in the dynamic linker's link map\n"
      "add-symbol-file -- Load symbols from FILE\n"
      // A line longer than the screen is wide ends the page where it wraps.
      "add-symbol-file-from-memory -- Load the symbols out of memory from a dynamicall"
      "---Type <return> to continue, or q <return> to quit---";
  // The lines after "help files" are read in turn by the pager and the prompt: the empty one
  // continues, q ends the command with "Quit", and the second empty one reaches the prompt. It
  // must not repeat the help command, hence the two prompts before "after". A height of 0 turns
  // paging off, so a listing longer than a page runs through.
  expect_dorv_cases({
      // Return continues, q quits the command; the answer's line does not repeat anything.
      typed("height 5", "set height 5\nhelp files\n\nq\n\necho after\\n\n",
            "(dorv) (dorv) " + page1 + "(dorv) (dorv) after\n(dorv) ", "Quit\n"),
      typed("height 0 never prompts", "set height 0\nhelp obscure\n",
            "(dorv) (dorv) Obscure features.\n\nList of commands:\n\n"
            "checkpoint -- Fork a duplicate process (experimental)\n"
            "compare-sections -- Compare section data on target to the exec file\n"
            "complete -- List the completions for the rest of the line as a command\n"
            "fork -- Fork <n>: Switch between forked processes\n"
            "monitor -- Send a command to the remote monitor (remote targets only)\n"
            "process -- Process <pid>: Switch between forked processes\n"
            "restart -- Restart <n>: restore program context from a checkpoint\n"
            "stop -- There is no `stop' command\n\n"
            "Type \"help\" followed by command name for full documentation.\n"
            "Type \"apropos word\" to search for commands related to \"word\".\n"
            "Command name abbreviations are allowed if unambiguous.\n(dorv) "),
  });
}

// The options change which words exist, so these cases pass their own argument lists instead of
// kQuiet.
TEST(DorvCommands, CompatibilityModes) {
  // In the first case "v" fails for want of a symbol table, not as an undefined command, which
  // shows that the alias exists. "sm" prints nothing, so its effect is read back with "show
  // pagination". In the second, the same "help status" that would describe a class describes a
  // command.
  expect_dorv_cases({
      {"xdb aliases", {"-nx", "-q", "-xdb"}, "v\n! echo bang\nsm\nshow pagination\n",
       "(dorv) (dorv) bang\n(dorv) (dorv) State of pagination is off.\n(dorv) ",
       "No symbol table is loaded.  Use the \"file\" command.\n"},
      {"dbx drops the status class; the word names the breakpoint listing", {"-nx", "-q", "-dbx"}, "help status\n",
       "(dorv) Status of user-settable breakpoints.\n(dorv) "},
  });
}

TEST(DorvCommands, Statistics) {
  ScratchDir dir;
  // Built with typed for its arguments and input; the output cannot be given as fixed text because
  // times and sizes change from run to run.
  DorvCase c = typed("statistics", "echo x\\n\n", "");
  // Added to this copy of the arguments, so kQuiet stays as it is for the other cases.
  c.args.push_back("-statistics");
  RunResult r = run_dorv(c, dir);
  // The expression must match the whole output, so the order of the lines is fixed: startup
  // figures before the first prompt, then the command's own output followed by its time and space.
  // Times have six decimals, and the change in space may carry a plus or a minus sign. With this
  // option the end of input is shown as "quit".
  EXPECT_TRUE(std::regex_match(r.out, std::regex("Startup time: [0-9]+\\.[0-9]{6}\n"
                                                 "Startup size: data size [0-9]+\n"
                                                 "\\(dorv\\) x\n"
                                                 "Command execution time: [0-9]+\\.[0-9]{6}\n"
                                                 "Space used: [0-9]+ \\(\\+?-?[0-9]+ for this command\\)\n"
                                                 "\\(dorv\\) quit\n")))
      << r.out;
}

TEST(DorvCommands, VersionPrintsTheBanner) {
  ScratchDir dir;
  // The -q option keeps the banner from being printed at startup, so what is found below comes
  // from the command.
  RunResult r = run_dorv(typed("version", "show version\n", ""), dir);
  // The first line of the banner has to follow the prompt directly, with nothing printed before
  // it.
  EXPECT_EQ(r.out.rfind("(dorv) Ixo dorv 0.1\n", 0), 0u);
  // Including the final prompt in the search shows that the configuration line is the last of the
  // banner. The text between the two checks is left open.
  EXPECT_NE(r.out.find("This DORV was configured as \"i686-pc-linux-rez\".\n(dorv) "), std::string::npos);
}

}  // namespace
