// The current source position, the line offsets of source files, listing lines, and the
// commands info source, info line, forward-search, reverse-search, directory and
// show directories.
#define _REGEX_RE_COMP
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/output/annotate.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/target/exec.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/print/printcmd.h"
#include "dorv/lang/language.h"
#include "dorv/value/value.h"
#include "dorv/shell/completer.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "zel/zel.h"

// Keeps the current source position and lists, searches and describes source lines around it. The
// shared state is src: listing a line moves it, and a later search or info line starts from there.
// Printing and searching open the file, have find_source_lines build the table of line offsets if
// the symtab has none, and seek straight to the line they want. Changing the source path discards
// the cached names and tables, so they are built again on the next use.
void _initialize_substitute_path();

namespace {

struct {
  symtab* current_source_symtab;
  int current_source_line;
  // First and last line of the latest listing. Searches start next to the last one, and info line
  // without an argument describes it.
  int first_line_listed;
  int last_line_listed;
  // Bound directly to the listsize setting in _initialize_source, so it can change between any two
  // commands.
  int lines_to_list = 10;
  // The file of the latest attempt to open one for printing, and the error it gave. Together they
  // stop print_source_lines from trying a file again that has just failed to open.
  symtab* last_source_visited;
  int last_source_error;
} src;

// The argument is the address of the descriptor and not its value, so that variable must still
// exist when the cleanup runs.
void close_cleanup(void* p) { close(*static_cast<int*>(p)); }

// A name of three or more characters ending in ".h".
bool is_header_name(const char* name) {
  size_t len = strlen(name);
  return len > 2 && name[len - 2] == '.' && name[len - 1] == 'h';
}

}  // namespace

symtab_and_line get_current_source_symtab_and_line() {
  symtab_and_line cursal{};
  cursal.symtab = src.current_source_symtab;
  cursal.line = src.current_source_line;
  return cursal;
}

// Returns the position as it was before, so a caller can move it for a while and put it back with
// a second call.
symtab_and_line set_current_source_symtab_and_line(const symtab_and_line* sal) {
  symtab_and_line cursal = get_current_source_symtab_and_line();
  src.current_source_symtab = sal->symtab;
  src.current_source_line = sal->line;
  return cursal;
}

void clear_current_source_symtab_and_line() {
  src.current_source_symtab = nullptr;
  src.current_source_line = 0;
}

int get_lines_to_list() { return src.lines_to_list; }
int get_first_line_listed() { return src.first_line_listed; }
int get_last_line_listed() { return src.last_line_listed; }

// Makes the next print try to open its file again, even when that file failed last time.
void init_last_source_visited() { src.last_source_visited = nullptr; }

void init_source_path() {
  xfree(source_path);
  source_path = xstrdup("$cdir:$cwd");
  // Cached full names were found through the old path and are tried before the path is searched,
  // so they have to go with it.
  forget_cached_source_info();
}

void select_source_symtab(symtab* s) {
  if (s != nullptr) {
    src.current_source_symtab = s;
    src.current_source_line = 1;
    return;
  }
  if (src.current_source_symtab != nullptr) return;

  // The file of main, a little before its first line.
  if (lookup_symbol(main_name(), nullptr, VAR_DOMAIN, nullptr, nullptr) != nullptr) {
    symtabs_and_lines sals = decode_line_spec(main_name(), 1);
    symtab_and_line sal = sals.sals[0];
    // The first entry has been copied out, so the array can be freed before the copy is used.
    xfree(sals.sals);
    src.current_source_symtab = sal.symtab;
    src.current_source_line = std::max(sal.line - (src.lines_to_list - 1), 1);
    if (src.current_source_symtab != nullptr) return;
  }

  // Otherwise the last file that is not a header.
  src.current_source_line = 1;
  objfile* objfile;
  symtab* st;
  ALL_SYMTABS(objfile, st) {
    // There is no break: later symtabs overwrite earlier ones, which makes the last match win.
    if (!is_header_name(st->filename)) src.current_source_symtab = st;
  }
  if (src.current_source_symtab != nullptr) return;

  partial_symtab* cs_pst = nullptr;
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    if (!is_header_name(ps->filename)) cs_pst = ps;
  }
  if (cs_pst != nullptr) {
    // This point is reached only when the full symtabs offered no candidate, so a partial symtab
    // that claims to be read in contradicts that search.
    if (cs_pst->readin)
      internal_error(__FILE__, __LINE__, _("select_source_symtab: readin pst found and no symtabs."));
    src.current_source_symtab = psymtab_to_symtab(cs_pst);
  }
  if (src.current_source_symtab != nullptr) return;
  error(_("Can't find a default source file"));
}

void set_default_source_symtab_and_line() {
  if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  if (src.current_source_symtab == nullptr) select_source_symtab(nullptr);
}

// Builds s->line_charpos, in which entry n - 1 is the offset of line n. It reads from the
// descriptor's current position, so pass one that was just opened, and seek before reading from it
// again. The descriptor stays open and belongs to the caller.
void find_source_lines(symtab* s, int desc) {
  dorv_assert(s);
  struct stat st;
  if (fstat(desc, &st) < 0) perror_with_name(s->filename);
  // A symtab without an objfile is compared with the executable. With neither there is no time to
  // compare, and the warning is left out.
  zel* owner = s->objfile != nullptr ? s->objfile->ozel : exec_zel;
  if (owner != nullptr && zel_get_mtime(owner) < st.st_mtime) warning(_("Source file is more recent than executable."));

  std::string data(static_cast<size_t>(st.st_size), '\0');
  int size = myread(desc, data.data(), static_cast<int>(st.st_size));
  if (size < 0) perror_with_name(s->filename);
  std::vector<int> offsets;
  offsets.reserve(1000);
  offsets.push_back(0);
  for (int i = 0; i < size; i++)
    if (data[i] == '\n' && i + 1 < size) offsets.push_back(i + 1);
  xfree(s->line_charpos);
  s->nlines = static_cast<int>(offsets.size());
  s->line_charpos = static_cast<int*>(xmalloc(sizeof(int) * offsets.size()));
  std::copy(offsets.begin(), offsets.end(), s->line_charpos);
}

// Announces a line through an annotation in place of printing its text, and makes it the current
// line and the whole of the last listing. Returns 0 with the position untouched when the file
// cannot be opened or the line is outside it.
int identify_source_line(symtab* s, int line, int mid_statement, CORE_ADDR pc) {
  // With the offsets already cached the file is not opened at all.
  if (s->line_charpos == nullptr) {
    int desc = open_source_file(s);
    if (desc < 0) return 0;
    find_source_lines(s, desc);
    close(desc);
  }
  if (s->fullname == nullptr || line < 1 || line > s->nlines) return 0;
  annotate_source(s->fullname, line, s->line_charpos[line - 1], mid_statement, pc);
  src.current_source_line = line;
  src.first_line_listed = line;
  src.last_line_listed = line;
  src.current_source_symtab = s;
  return 1;
}

// Prints from line up to but not including stopline. The position in src is set before the file is
// opened, so it moves even when nothing can be printed. noerror chooses the short note with line
// and file name over a system error message.
void print_source_lines(symtab* s, int line, int stopline, int noerror) {
  src.current_source_symtab = s;
  src.current_source_line = line;
  src.first_line_listed = line;

  int desc = -1;
  // Two cases skip opening the file: an output that does not want source text, and a file that
  // failed on the attempt just before. Both print the short note, so a missing file gives its
  // system error once and not at each stop.
  if (!ui_out_test_flags(uiout, ui_source_list) || (src.last_source_visited == s && src.last_source_error != 0)) {
    noerror = 1;
  } else {
    src.last_source_visited = s;
    desc = open_source_file(s);
    if (desc < 0) src.last_source_error = desc;
  }
  if (desc < 0) {
    if (!noerror) {
      std::string name = std::to_string(line) + "\t" + s->filename;
      print_sys_errmsg(name.c_str(), errno);
    } else {
      ui_out_field_int(uiout, "line", line);
      ui_out_text(uiout, "\tin ");
      ui_out_field_string(uiout, "file", s->filename);
      ui_out_text(uiout, "\n");
    }
    return;
  }
  // A successful open clears the error, so that the test above does not block the next print of
  // this file.
  src.last_source_error = 0;
  cleanup* chain = make_cleanup(close_cleanup, &desc);
  if (s->line_charpos == nullptr) find_source_lines(s, desc);
  if (line < 1 || line > s->nlines)
    error(_("Line number %d out of range; %s has %d lines."), line, s->filename, s->nlines);
  if (lseek(desc, s->line_charpos[line - 1], SEEK_SET) < 0) perror_with_name(s->filename);

  // Only the lines asked for are read: where each line starts is known.
  size_t wanted = SIZE_MAX;
  if (stopline <= line)
    wanted = 0;
  else if (stopline <= s->nlines)
    wanted = static_cast<size_t>(s->line_charpos[stopline - 1] - s->line_charpos[line - 1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // A read may return less than asked for, hence the loop; 0 at the end of the file or a negative
  // result stops it.
  while (text.size() < wanted && (n = read(desc, buf, std::min(sizeof buf, wanted - text.size()))) > 0)
    text.append(buf, static_cast<size_t>(n));
  size_t pos = 0;
  while (pos < text.size() && line < stopline) {
    src.last_line_listed = src.current_source_line;
    std::string out = std::to_string(src.current_source_line) + "\t";
    src.current_source_line++;
    line++;
    for (; pos < text.size(); pos++) {
      unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c == '\n') {
        out += '\n';
        pos++;
        break;
      }
      // Control characters are shown in caret form, so they do not act on the terminal: code 1
      // plus octal 0100 is "A", which prints as "^A". Tabs go through unchanged.
      if (c < 040 && c != '\t' && c != '\r') {
        out += '^';
        out += static_cast<char>(c + 0100);
      } else if (c == 0177) {
        out += "^?";
      } else if (c == '\r') {
        // The carriage return of a CR LF line end is dropped; one anywhere else is shown as "^M".
        if (pos + 1 < text.size() && text[pos + 1] == '\n') continue;
        out += "^M";
      } else {
        out += static_cast<char>(c);
      }
    }
    ui_out_text(uiout, out.c_str());
  }
  do_cleanups(chain);
}

namespace {

void line_info(char* arg, int from_tty) {
  symtabs_and_lines sals;
  // Without an argument a list of one entry is built by hand for the last listed line. It is
  // allocated with xmalloc because the same cleanup frees either kind of list.
  if (arg == nullptr) {
    symtab_and_line curr{};
    curr.symtab = src.current_source_symtab;
    curr.line = src.last_line_listed;
    sals.sals = static_cast<symtab_and_line*>(xmalloc(sizeof(symtab_and_line)));
    sals.sals[0] = curr;
    sals.nelts = 1;
  } else {
    sals = decode_line_spec_1(arg, 0);
    dont_repeat();
  }
  cleanup* chain = make_cleanup(xfree, sals.sals);
  for (int i = 0; i < sals.nelts; i++) {
    symtab_and_line sal = sals.sals[i];
    CORE_ADDR start_pc, end_pc;
    if (sal.symtab == nullptr) {
      printf_filtered(_("No line number information available"));
      if (sal.pc != 0) {
        printf_filtered(" for address ");
        wrap_here("  ");
        print_address(sal.pc, dorv_stdout);
      } else {
        printf_filtered(".");
      }
      printf_filtered("\n");
    } else if (sal.line > 0 && find_line_pc_range(sal, &start_pc, &end_pc)) {
      // An empty range still has an address, which is worth reporting, but no instructions belong
      // to the line.
      if (start_pc == end_pc) {
        printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
        wrap_here("  ");
        printf_filtered(" is at address ");
        print_address(start_pc, dorv_stdout);
        wrap_here("  ");
        printf_filtered(" but contains no code.\n");
      } else {
        printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
        wrap_here("  ");
        printf_filtered(" starts at address ");
        print_address(start_pc, dorv_stdout);
        wrap_here("  ");
        printf_filtered(" and ends at ");
        print_address(end_pc, dorv_stdout);
        printf_filtered(".\n");
      }
      // Makes the start of the line the default address for the "x" command.
      set_next_address(start_pc);
      // One past the described line, so info line without an argument goes on to the next.
      src.last_line_listed = sal.line + 1;
      if (annotation_level != 0 && sals.nelts == 1) identify_source_line(sal.symtab, sal.line, 0, start_pc);
    } else {
      printf_filtered(_("Line number %d is out of range for \"%s\".\n"), sal.line, sal.symtab->filename);
    }
  }
  do_cleanups(chain);
}

void source_info(char*, int) {
  symtab* s = src.current_source_symtab;
  if (s == nullptr) {
    printf_filtered(_("No current source file.\n"));
    return;
  }
  printf_filtered(_("Current source file is %s\n"), s->filename);
  if (s->dirname != nullptr) printf_filtered(_("Compilation directory is %s\n"), s->dirname);
  // Full name and line count are filled in lazily. They are printed only if the file has already
  // been located or its offsets read.
  if (s->fullname != nullptr) printf_filtered(_("Located in %s\n"), s->fullname);
  if (s->nlines != 0) printf_filtered(_("Contains %d line%s.\n"), s->nlines, s->nlines == 1 ? "" : "s");
  printf_filtered(_("Source language is %s.\n"), language_str(static_cast<enum language>(s->language)));
  printf_filtered(_("Compiled with %s debugging format.\n"), s->debugformat);
  printf_filtered(_("%s preprocessor macro info.\n"), s->macro_table != nullptr ? "Includes" : "Does not include");
}

// One line of the file at the descriptor's position, without a carriage return before
// its newline; false at the end of the file.
bool read_source_line(FILE* stream, std::string* line) {
  line->clear();
  // An int, so that EOF stays distinct from a byte of value 255.
  int c;
  while ((c = getc(stream)) != EOF) {
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (line->empty()) return false;
  // "ab\r\n" becomes "ab\n", so an expression ending in "$" is not held up by the carriage return.
  // The size test keeps a lone newline from being looked at before its start.
  if (line->size() > 1 && line->back() == '\n' && (*line)[line->size() - 2] == '\r') {
    line->erase(line->size() - 2, 1);
  }
  return true;
}

// Printing comes first because it sets last_line_listed to the found line, from which the next
// search goes on. It also moves current_source_line, which is then set again to put the match in
// the middle of a following listing: with 10 lines, a match at 50 gives 45, and one at 3 gives 1.
void found_line(int line) {
  print_source_lines(src.current_source_symtab, line, line + 1, 0);
  set_internalvar_integer("_", line);
  src.current_source_line = std::max(line - src.lines_to_list / 2, 1);
}

void search_source(char* regex, bool forward) {
  // Compiled before anything else, so a bad expression is reported without selecting a default
  // file. It replaces the one expression that re_exec uses.
  const char* msg = re_comp(regex);
  if (msg != nullptr) error("%s", msg);
  if (src.current_source_symtab == nullptr) select_source_symtab(nullptr);
  symtab* s = src.current_source_symtab;
  int desc = open_source_file(s);
  if (desc < 0) perror_with_name(s->filename);
  if (s->line_charpos == nullptr) find_source_lines(s, desc);
  // The last listed line itself is left out, so repeating a search moves on from the previous
  // match.
  int line = forward ? src.last_line_listed + 1 : src.last_line_listed - 1;
  if (line < 1 || line > s->nlines) {
    // Up to fdopen no cleanup is in place, so each error path closes the descriptor by hand.
    close(desc);
    error(_("Expression not found"));
  }
  if (lseek(desc, s->line_charpos[line - 1], SEEK_SET) < 0) {
    close(desc);
    perror_with_name(s->filename);
  }
  // The stream takes over the descriptor, and the fclose in the cleanup closes both. It must not
  // be closed separately from here on.
  FILE* stream = fdopen(desc, "r");
  clearerr(stream);
  cleanup* chain = make_cleanup([](void* f) { fclose(static_cast<FILE*>(f)); }, stream);
  std::string text;
  if (forward) {
    while (read_source_line(stream, &text)) {
      if (re_exec(text.c_str()) > 0) {
        // The stream is finished with before the line is printed, since print_source_lines opens
        // the file for itself.
        do_cleanups(chain);
        found_line(line);
        return;
      }
      line++;
    }
  } else {
    while (line > 1) {
      // Reading a line moves the stream forward, so going backwards needs a seek to the start of
      // each line.
      if (fseek(stream, s->line_charpos[line - 1], SEEK_SET) < 0) perror_with_name(s->filename);
      read_source_line(stream, &text);
      if (re_exec(text.c_str()) > 0) {
        do_cleanups(chain);
        found_line(line);
        return;
      }
      line--;
    }
  }
  // A search that fails leaves the listed lines as they were, so the next one starts from the same
  // place.
  printf_filtered(_("Expression not found\n"));
  do_cleanups(chain);
}

void forward_search_command(char* regex, int) { search_source(regex, true); }
void reverse_search_command(char* regex, int) { search_source(regex, false); }

void show_directories(char*, int) {
  puts_filtered("Source directories searched: ");
  puts_filtered(source_path);
  puts_filtered("\n");
}

void directory_command(char* dirname, int from_tty) {
  dont_repeat();
  if (dirname == nullptr) {
    // Asked wherever the command comes from: the question answers itself yes with confirm
    // off (silently) and when the input is no terminal (saying so).
    if (query(_("Reinitialize source path to empty? "))) init_source_path();
  } else {
    mod_path(dirname, &source_path);
    // A file that could not be opened before may be found on the new path, so its remembered
    // failure is dropped.
    init_last_source_visited();
  }
  if (from_tty) show_directories(nullptr, from_tty);
  // Done for both branches, and even if the question was answered no: the names cached under the
  // old path would otherwise be used first.
  forget_cached_source_info();
}

void show_lines_to_list(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Number of source lines dorv will list by default is %s.\n"), value);
}

}  // namespace

void _initialize_source() {
  src.current_source_symtab = nullptr;
  // Allocated on the heap, because init_source_path frees the old value before it sets a new one.
  source_path = xstrdup("$cdir:$cwd");
  // The search commands and the symbol searches use grep's expression syntax.
  re_set_syntax(2822);

  cmd_list_element* c = add_cmd("directory", class_files, directory_command,
                                _("Add directory DIR to beginning of search path for source files.\nForget cached "
                                  "info on source file locations and line positions.\nDIR can also be $cwd for the "
                                  "current working directory, or $cdir for the\ndirectory in which the source file was "
                                  "compiled into object code.\nWith no argument, reset the search path to $cdir:$cwd, "
                                  "the default."),
                                &cmdlist);
  if (dbx_commands) add_com_alias("use", "directory", class_files, 0);
  set_cmd_completer(c, filename_completer);
  add_cmd("directories", no_class, show_directories,
          _("Current search path for finding source files.\n$cwd in the path means the current working "
            "directory.\n$cdir in the path means the compilation directory of the source file."),
          &showlist);
  if (xdb_commands) {
    add_com_alias("D", "directory", class_files, 0);
    add_cmd("ld", no_class, show_directories,
            _("Current search path for finding source files.\n$cwd in the path means the current working "
              "directory.\n$cdir in the path means the compilation directory of the source file."),
            &cmdlist);
  }
  add_info("source", source_info, _("Information about the current source file."));
  add_info("line", line_info,
           _("Core addresses of the code for a source line.\nLine can be specified as\n  LINENUM, to list around that "
             "line in current file,\n  FILE:LINENUM, to list around that line in that file,\n  FUNCTION, to list "
             "around beginning of that function,\n  FILE:FUNCTION, to distinguish among like-named static "
             "functions.\nDefault is to describe the last source line that was listed.\n\nThis sets the default "
             "address for \"x\" to the line's first instruction\nso that \"x/i\" suffices to start examining the "
             "machine code.\nThe address is also stored as the value of \"$_\"."));
  add_com("forward-search", class_files, forward_search_command,
          _("Search for regular expression (see regex(3)) from last line listed.\nThe matching line number is also "
            "stored as the value of \"$_\"."));
  add_com_alias("search", "forward-search", class_files, 0);
  add_com("reverse-search", class_files, reverse_search_command,
          _("Search backward for regular expression (see regex(3)) from last line listed.\nThe matching line number "
            "is also stored as the value of \"$_\"."));
  if (xdb_commands) {
    add_com_alias("/", "forward-search", class_files, 0);
    add_com_alias("?", "reverse-search", class_files, 0);
  }
  // The setting writes straight into src.lines_to_list and has no hook of its own, so code that
  // uses the value has to read it afresh each time.
  add_setshow_integer_cmd("listsize", class_support, &src.lines_to_list,
                          _("Set number of source lines dorv will list by default."),
                          _("Show number of source lines dorv will list by default."), nullptr, nullptr,
                          show_lines_to_list, &setlist, &showlist);
  _initialize_substitute_path();
}
