// The commands that take source locations: list and edit.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/source.h"
#include "dorv/output/ui_file.h"

namespace {

// The line COUNT lines after LINE, at most the last line number there can be: with an
// unlimited list size the count is the largest int.
int lines_after(int line, int count) { return line > INT_MAX - count ? INT_MAX : line + count; }

// Each of several positions as "file: ..., line number: ..."; nothing else is done.
void list_ambiguous(const symtabs_and_lines& sals) {
  for (int i = 0; i < sals.nelts; i++)
    printf_filtered("file: \"%s\", line number: %d\n", sals.sals[i].symtab != nullptr ? sals.sals[i].symtab->filename : "",
                    sals.sals[i].line);
}

// Where an address location lies: the address, then its function and line.
void describe_address(const symtab_and_line& sal) {
  // The error leaves the whole command, so in both callers the checks that follow see a location
  // that has a source file.
  if (sal.symtab == nullptr) error(_("No source file for address %s."), paddress(sal.pc));
  symbol* sym = find_pc_function(sal.pc);
  fputs_filtered(paddress(sal.pc), dorv_stdout);
  if (sym != nullptr)
    printf_filtered(" is in %s (%s:%d).\n", SYMBOL_PRINT_NAME(sym), sal.symtab->filename, sal.line);
  else
    printf_filtered(" is at %s:%d.\n", sal.symtab->filename, sal.line);
}

// Decodes one location; false when it gave none or several (those are listed).
bool decode_one(char** arg, symtab* default_symtab, int default_line, symtab_and_line* out) {
  // The decoder advances *arg past the text it consumed. The callers depend on that to find a
  // comma or trailing junk after the location.
  symtabs_and_lines sals = decode_line_1(arg, 0, default_symtab, default_line, nullptr, nullptr);
  // The decoded array belongs to this function. The result is copied out of it and the several
  // positions are printed from it before the chain is run, which frees it.
  cleanup* chain = make_cleanup(xfree, sals.sals);
  bool ok = false;
  if (sals.nelts == 1) {
    *out = sals.sals[0];
    ok = true;
  } else if (sals.nelts > 1) {
    list_ambiguous(sals);
  }
  do_cleanups(chain);
  return ok;
}

}  // namespace

// A missing argument, "+" and "-" are answered at once from the current position. Anything else is
// parsed as FIRST, "FIRST,", ",LAST" or "FIRST,LAST", and the four flags below record which parts
// were given. In the calls to print_source_lines the end line is one past the last line wanted.
void list_command(char* arg, int from_tty) {
  int n = get_lines_to_list();
  if (arg == nullptr || arg[0] == '+' || arg[0] == '-') {
    set_default_source_symtab_and_line();
    symtab_and_line cursal = get_current_source_symtab_and_line();
    if (arg == nullptr || strcmp(arg, "+") == 0) {
      print_source_lines(cursal.symtab, cursal.line, lines_after(cursal.line, n), 0);
      return;
    }
    if (strcmp(arg, "-") == 0) {
      // With ten lines to list and 31 as the first line shown last time, this asks for 21 up to
      // 31, so the new block ends just before the old one. Near the top the start is held at 1.
      int first = std::max(get_first_line_listed() - n, 1);
      print_source_lines(cursal.symtab, first, get_first_line_listed(), 0);
      return;
    }
  }
  // A null argument has returned above, so from here on arg can be read without a test.
  if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));

  // Parsing moves arg1 and leaves arg at the start of the text, which is still needed for the '*'
  // test and the error message.
  char* arg1 = arg;
  symtab_and_line sal{}, sal_end{};
  bool have_first = false, have_last = false, dummy_beg = false, dummy_end = false;
  if (*arg1 == ',') {
    dummy_beg = true;
  } else {
    if (!decode_one(&arg1, nullptr, 0, &sal)) return;
    have_first = true;
  }
  // Whether the first location was a line number alone.
  bool linenum_beg = have_first && strspn(arg, "0123456789") == static_cast<size_t>(strcspn(arg, " \t,"));
  while (*arg1 == ' ' || *arg1 == '\t') arg1++;
  if (*arg1 == ',') {
    arg1++;
    while (*arg1 == ' ' || *arg1 == '\t') arg1++;
    if (*arg1 == '\0') {
      dummy_end = true;
    } else {
      // The second location is decoded with the file and line of the first as defaults. After a
      // leading comma there is no first one to lend them.
      bool ok = dummy_beg ? decode_one(&arg1, nullptr, 0, &sal_end) : decode_one(&arg1, sal.symtab, sal.line, &sal_end);
      if (!ok) return;
      have_last = true;
    }
  }
  if (*arg1 != '\0') error(_("Junk at end of line specification."));
  if (have_first && have_last && sal.symtab != sal_end.symtab)
    error(_("Specified start and end are in different files."));
  if (dummy_beg && dummy_end) error(_("Two empty args do not say what lines to list."));

  // This precedes the check below, so an address without a source file is reported by
  // describe_address in its own words.
  if (*arg == '*') {
    describe_address(sal);
  }
  // A bare line number is left out here. If it has no file, the message about the missing default
  // source file applies instead.
  if (!linenum_beg && have_first && sal.symtab == nullptr) error(_("No line number known for %s."), arg);
  // The argument is emptied in the caller's buffer, so this has to come after the last use of arg.
  if (from_tty) *arg = '\0';

  if (dummy_beg) {
    if (sal_end.symtab == nullptr) error(_("No default source file yet.  Do \"help list\"."));
    print_source_lines(sal_end.symtab, std::max(sal_end.line - (n - 1), 1), lines_after(sal_end.line, 1), 0);
  } else if (sal.symtab == nullptr) {
    error(_("No default source file yet.  Do \"help list\"."));
  } else if (dummy_end) {
    print_source_lines(sal.symtab, sal.line, lines_after(sal.line, n), 0);
  } else if (have_last) {
    print_source_lines(sal.symtab, sal.line, lines_after(sal_end.line, 1), 0);
  } else {
    int first = std::max(sal.line - n / 2, 1);
    print_source_lines(sal.symtab, first, lines_after(first, n), 0);
  }
}

void edit_command(char* arg, int from_tty) {
  symtab_and_line sal{};
  if (arg == nullptr) {
    set_default_source_symtab_and_line();
    sal = get_current_source_symtab_and_line();
    if (sal.symtab == nullptr) error(_("No default source file yet."));
    // The current position is taken as the start of a listing, and half a listing further is about
    // its middle.
    sal.line += get_lines_to_list() / 2;
  } else {
    char* arg1 = arg;
    if (!decode_one(&arg1, nullptr, 0, &sal)) return;
    if (*arg1 != '\0') error(_("Junk at end of line specification."));
    if (*arg == '*') describe_address(sal);
    if (sal.symtab == nullptr) error(_("No line number known for %s."), arg);
  }
  const char* fn = symtab_to_fullname(sal.symtab);
  if (fn == nullptr) fn = "unknown";
  // The editor gets the line and the file as arguments, never as shell text.
  if (getenv("EDITOR") == nullptr) setenv("EDITOR", "/bin/ex", 1);
  // The text is built before vfork because the child borrows the parent's memory and should do
  // nothing there but exec or _exit.
  std::string line = std::to_string(sal.line);
  pid_t pid = vfork();
  if (pid < 0) error(_("Fork failed"));
  if (pid == 0) {
    // The "sh" after the script becomes $0, the line $1 and the file $2. $EDITOR stands unquoted,
    // so a value with options is split into words, while the quoted file name stays one argument.
    execl("/bin/sh", "sh", "-c", "exec $EDITOR \"+$1\" \"$2\"", "sh", line.c_str(), fn, static_cast<char*>(nullptr));
    // Reached if the exec failed. _exit skips the exit handlers and stdio flushing, which would
    // act on the parent's state.
    _exit(127);
  }
  int status;
  // A signal can interrupt the wait before the editor has ended, so EINTR starts it again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}
