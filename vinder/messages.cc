// link_vformat and its entry points. The format is copied to the stream byte by byte;
// text from files only ever reaches the stream as a directive's argument.
#include "vinder/messages.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/xexit.h"
#include "vinder/config.h"
#include "vinder/script/lexer.h"
#include "vinder/script/tree.h"
#include "zel/libzel/libzel.h"

namespace {

// The file, source file and function of the last %C message that named a function.
zel* last_file;
// Held as copies, so a later message is compared by content and does not depend on how long the
// looked-up names live.
std::string last_source;
std::string last_function;
// The remembered file, source and function are read only while this is set; clearing it is enough
// to forget all three.
bool have_last_function;

void forget_function() { have_last_function = false; }

// A null file stands for something the linker made itself. An archive member prints as
// libx.a(a.o).
void print_file(FILE* stream, zel* file) {
  if (!file) {
    fprintf(stream, "%s generated", program_name);
  } else if (file->containing_archive) {
    fprintf(stream, "%s(%s)", file->containing_archive->filename, file->filename);
  } else {
    fputs(file->filename, stream);
  }
}

void print_section(FILE* stream, zel_section* section) {
  fputs(section->name, stream);
  if (const char* group = _zel_section_group_name(section)) fprintf(stream, "[%s]", group);
}

// Falls back to the raw name when demangling is off or yields nothing. The demangled string
// belongs to this function and is freed after printing.
void print_symbol_name(FILE* stream, const char* name) {
  if (!name || !*name) {
    fputs("no symbol", stream);
    return;
  }
  if (demangle_names) {
    char* demangled = zel_demangle(output_zel, name, 3);
    if (demangled) {
      fputs(demangled, stream);
      free(demangled);
      return;
    }
  }
  fputs(name, stream);
}

void print_script_position(FILE* stream) {
  // An expression under evaluation carries the place it was written, which takes precedence over
  // the lexer's current position.
  if (evaluating_origin) {
    const expr_origin* o = evaluating_origin;
    if (o->defsym)
      fprintf(stream, "--defsym %s", o->file);
    else if (o->file)
      fprintf(stream, "%s:%u", o->file, o->line);
    else
      fprintf(stream, "built in linker script:%u", o->line);
    return;
  }
  if (parsing_defsym)
    fprintf(stream, "--defsym %s", string_input_text ? string_input_text : "");
  else if (script_file_name)
    fprintf(stream, "%s:%u", script_file_name, script_line);
  else
    fprintf(stream, "built in linker script:%u", script_line);
}

// An archive member prints as (libx.a)a.o. Otherwise the file name is added only when it differs
// from the name given, as in "-lm (/lib/libm.so)"; `filename` must then be set.
void print_input_statement(FILE* stream, lang_input_statement_type* s) {
  if (s->the_zel && s->the_zel->containing_archive)
    fprintf(stream, "(%s)", s->the_zel->containing_archive->filename);
  fputs(s->local_sym_name, stream);
  if (!(s->the_zel && s->the_zel->containing_archive) &&
      strcmp(s->local_sym_name, s->filename) != 0)
    fprintf(stream, " (%s)", s->filename);
}

void print_position(FILE* stream, char directive, zel* file, zel_section* section,
                    zel_vma offset) {
  bool owned;
  zel_symbol** syms = input_symbol_table(file, &owned, "%B%F: could not read symbols\n");
  const char* filename = nullptr;
  const char* function = nullptr;
  unsigned line = 0;
  if (!zel_find_nearest_line(file, section, syms, offset, &filename, &function, &line)) {
    print_file(stream, file);
    fprintf(stream, ":(");
    print_section(stream, section);
    fprintf(stream, "+0x%" PRIx32 ")", offset);
    // This message names no function, so the next %C has to print its "In function" line again
    // even for the same function.
    forget_function();
    if (owned) free(syms);
    return;
  }
  bool in_function = function && directive == 'C';
  if (in_function) {
    // A missing source name does not count as a difference; file and function alone then decide.
    bool same = have_last_function && last_file == file && last_function == function &&
                (!filename || last_source == filename);
    if (!same) {
      print_file(stream, file);
      fputs(": In function `", stream);
      print_symbol_name(stream, function);
      fputs("':\n", stream);
      last_file = file;
      last_source = filename ? filename : "";
      last_function = function;
      have_last_function = true;
    }
  } else {
    forget_function();
  }
  // Under an "In function" line the source file stands for the object, which that line
  // names; without a source file the object is named again.
  if (!in_function || !filename) {
    print_file(stream, file);
    fputc(':', stream);
  }
  if (filename) fprintf(stream, "%s:", filename);
  if (directive == 'G' && function) {
    print_symbol_name(stream, function);
  } else if (filename && line) {
    // Reached with a known source file and a nonzero line; otherwise the section and offset are
    // printed instead.
    fprintf(stream, "%u", line);
  } else {
    fputc('(', stream);
    print_section(stream, section);
    fprintf(stream, "+0x%" PRIx32 ")", offset);
  }
  if (owned) free(syms);
}

}  // namespace

// When set, it runs after a %F message has been flushed and just before the exit.
void (*link_fatal_hook)();

void link_reset_function_memory() { forget_function(); }

// The table is cached in the file's input statement, which then owns it; only for a file without a
// statement is `owned` set, and the caller must free the result. `failure` needs a %F and takes
// the file as its one argument, because the code after each report relies on the link having
// ended.
zel_symbol** input_symbol_table(zel* file, bool* owned, const char* failure) {
  *owned = false;
  auto* entry = static_cast<lang_input_statement_type*>(file->user_data);
  if (entry && entry->asymbols) return entry->asymbols;
  long size = zel_get_symtab_upper_bound(file);
  if (size < 0) link_report(failure, file);
  // A size of 0 still allocates one slot, as malloc(0) may return null.
  auto* syms = static_cast<zel_symbol**>(malloc(size ? size : sizeof(zel_symbol*)));
  long count = zel_canonicalize_symtab(file, syms);
  if (count < 0) link_report(failure, file);
  if (entry) {
    entry->asymbols = syms;
    entry->symbol_count = static_cast<unsigned>(count);
  } else {
    *owned = true;
  }
  return syms;
}

// Arguments are consumed in directive order; %X, %F, %P, %E, %S and %% take none. %X marks the
// output invalid at once, while %F only sets a flag, so the whole message is printed before the
// link ends, wherever %F stands.
void link_vformat(FILE* stream, const char* fmt, va_list ap, bool is_warning) {
  bool fatal = false;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      fputc(*p, stream);
      continue;
    }
    char c = *++p;
    switch (c) {
      case '\0':
        fputc('%', stream);
        // Steps back so that the loop's increment lands on the terminator instead of passing it.
        --p;
        break;
      case '%': fputc('%', stream); break;
      case 'X': config.output_valid = false; break;
      case 'F': fatal = true; break;
      case 'P': fputs(program_name, stream); break;
      case 'E': fputs(zel_errmsg(zel_get_error()), stream); break;
      case 'S': print_script_position(stream); break;
      case 'V': fprintf(stream, "%08" PRIx32, va_arg(ap, zel_vma)); break;
      case 'v': fprintf(stream, "%" PRIx32, va_arg(ap, zel_vma)); break;
      // Right-aligns the number with its "0x" in ten columns: 0x1a is preceded by 6 spaces.
      case 'W': {
        char digits[16];
        snprintf(digits, sizeof digits, "%" PRIx32, va_arg(ap, zel_vma));
        for (size_t n = strlen(digits); n < 8; ++n) fputc(' ', stream);
        fprintf(stream, "0x%s", digits);
        break;
      }
      case 'T': print_symbol_name(stream, va_arg(ap, const char*)); break;
      case 'A': print_section(stream, va_arg(ap, zel_section*)); break;
      case 'B': print_file(stream, va_arg(ap, zel*)); break;
      case 'I': print_input_statement(stream, va_arg(ap, lang_input_statement_type*)); break;
      case 'R': {
        auto* r = va_arg(ap, zel_reloc_entry*);
        // A relocation without a symbol prints an empty name before the addend.
        const char* name = r->symbol_slot && *r->symbol_slot ? (*r->symbol_slot)->name : "";
        fprintf(stream, "%s+0x%" PRIx32 " (type %s)", name, r->addend,
                r->howto && r->howto->name ? r->howto->name : "");
        break;
      }
      case 'C':
      case 'D':
      case 'G': {
        // Read in separate statements because the order in which function arguments are evaluated
        // is unspecified, and these must come off the list in sequence.
        zel* file = va_arg(ap, zel*);
        zel_section* section = va_arg(ap, zel_section*);
        zel_vma offset = va_arg(ap, zel_vma);
        print_position(stream, c, file, section, offset);
        break;
      }
      case 's': fputs(va_arg(ap, const char*), stream); break;
      case 'd': fprintf(stream, "%d", va_arg(ap, int)); break;
      case 'u': fprintf(stream, "%u", va_arg(ap, unsigned)); break;
      case 'l':
        if (p[1] == 'd') {
          fprintf(stream, "%ld", va_arg(ap, long));
          ++p;
        } else if (p[1] == 'u') {
          fprintf(stream, "%lu", va_arg(ap, unsigned long));
          ++p;
        } else {
          // Neither %ld nor %lu: the text is copied, no argument is consumed, and the following
          // character is handled by the next round.
          fputs("%l", stream);
        }
        break;
      default:
        fputc('%', stream);
        fputc(c, stream);
        break;
    }
  }
  // Applies to every link_report message, with or without %X; info_printf, link_fprintf and
  // map_printf pass false and cannot trigger it.
  if (is_warning && config.fatal_warnings) config.output_valid = false;
  if (fatal) {
    fflush(stream);
    if (link_fatal_hook) link_fatal_hook();
    xexit(1);
  }
}

void link_report(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  link_vformat(stderr, format, ap, true);
  va_end(ap);
}

void info_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  link_vformat(stdout, format, ap, false);
  va_end(ap);
}

void link_fprintf(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  link_vformat(stream, format, ap, false);
  va_end(ap);
}

void map_printf(const char* format, ...) {
  if (!config.map_stream) return;
  va_list ap;
  va_start(ap, format);
  link_vformat(config.map_stream, format, ap, false);
  va_end(ap);
}

// Unlike map_printf, this and map_space do not test the stream, so callers must know that a map is
// being written.
void map_newline() { fputc('\n', config.map_stream); }
void map_space() { fputc(' ', config.map_stream); }

void link_internal_abort(const char* file, int line, const char* function) {
  if (function)
    link_report("%P: internal error: aborting at %s line %d in %s\n", file, line, function);
  else
    link_report("%P: internal error: aborting at %s line %d\n", file, line);
  // The location is reported first without %F, since %F would end the link before this second
  // line. The %F here normally exits, after running the fatal hook.
  link_report("%P%F: please report this bug\n");
  xexit(1);
}

// A failed assertion ends the link too, through the %F in its message.
void link_internal_assert(const char* file, int line) {
  link_report("%F%P: internal error %s %d\n", file, line);
}
