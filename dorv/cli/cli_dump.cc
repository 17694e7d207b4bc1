// "dump", "append" and "restore": memory or a value's bytes into a raw file or a one-section
// S-record, Intel hex or Tektronix hex file written by the object-file library, and files
// loaded back into memory. Everything opened or allocated is released through cleanups.
#include <readline/tilde.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/init.h"
#include "dorv/expr/parse.h"
#include "dorv/output/pager.h"
#include "dorv/target/memory.h"
#include "dorv/expr/eval.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

namespace {

cmd_list_element* dump_cmdlist;
cmd_list_element* append_cmdlist;
cmd_list_element* srec_cmdlist;
cmd_list_element* ihex_cmdlist;
cmd_list_element* tekhex_cmdlist;
cmd_list_element* binary_dump_cmdlist;
cmd_list_element* binary_append_cmdlist;

CORE_ADDR restore_offset;
CORE_ADDR restore_start;
CORE_ADDR restore_end;

void free_text(void* p) { free(p); }

// The next blank-separated word as a file name, tilde-expanded; the text moves past it.
char* scan_filename_with_cleanup(char** cmd, const char* defname) {
  char* filename;
  if (*cmd == nullptr) {
    if (defname == nullptr) error(_("Missing filename."));
    filename = xstrdup(defname);
    make_cleanup(xfree, filename);
  } else {
    char* p = *cmd;
    while (*p == ' ' || *p == '\t') p++;
    char* end = p;
    while (*end != '\0' && *end != ' ' && *end != '\t') end++;
    char* word = savestring(p, end - p);
    make_cleanup(xfree, word);
    while (*end == ' ' || *end == '\t') end++;
    *cmd = end;
    filename = tilde_expand(word);
    make_cleanup(free_text, filename);
  }
  return filename;
}

char* scan_expression_with_cleanup(char** cmd) {
  char* p = *cmd;
  char* end = p;
  while (*end != '\0' && *end != ' ' && *end != '\t') end++;
  char* word = savestring(p, end - p);
  make_cleanup(xfree, word);
  while (*end == ' ' || *end == '\t') end++;
  *cmd = end;
  return word;
}

void close_file(void* f) { fclose(static_cast<FILE*>(f)); }

FILE* fopen_with_cleanup(const char* filename, const char* mode) {
  FILE* file = fopen(filename, mode);
  if (file == nullptr) perror_with_name(filename);
  make_cleanup(close_file, file);
  return file;
}

zel* zel_openw_with_cleanup(const char* filename, const char* target, const char* mode) {
  zel* output;
  if (*mode == 'w') {
    output = zel_openw(filename, target);
    if (output == nullptr) error(_("Failed to open %s: %s."), filename, zel_errmsg(zel_get_error()));
    make_cleanup_zel_close(output);
    if (!zel_set_format(output, zel_object)) error(_("zel_openw_with_cleanup: %s."), zel_errmsg(zel_get_error()));
  } else if (*mode == 'a') {
    error(_("zel_openw does not work with append."));
  } else {
    error(_("zel_openw_with_cleanup: unknown mode %s."), mode);
  }
  return output;
}

zel* zel_openr_with_cleanup(const char* filename, const char* target) {
  zel* input = zel_openr(filename, target);
  if (input == nullptr) error(_("Failed to open %s: %s."), filename, zel_errmsg(zel_get_error()));
  make_cleanup_zel_close(input);
  if (!zel_check_format(input, zel_object)) error(_("'%s' is not a recognized file format."), filename);
  return input;
}

void dump_binary_file(const char* filename, const char* mode, const char* buf, size_t len) {
  FILE* file = fopen_with_cleanup(filename, mode);
  if (len > 0 && fwrite(buf, len, 1, file) != 1) perror_with_name(filename);
}

void dump_zel_file(const char* filename, const char* mode, const char* target, CORE_ADDR vaddr, const char* buf,
                   size_t len) {
  zel* output = zel_openw_with_cleanup(filename, target, mode);
  zel_section* osec = zel_make_section_anyway(output, ".newsec");
  zel_set_section_size(output, osec, len);
  osec->vma = vaddr;
  osec->lma = vaddr;
  osec->alignment_power = 0;
  zel_set_section_flags(output, osec, SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD);
  osec->entry_size = 0;
  if (!zel_set_section_contents(output, osec, buf, 0, len))
    warning(_("writing dump file '%s' (%s)"), filename, zel_errmsg(zel_get_error()));
}

void write_dump(const char* filename, const char* mode, const char* file_format, CORE_ADDR vaddr, const std::string& bytes) {
  if (strcmp(file_format, "binary") == 0)
    dump_binary_file(filename, mode, bytes.data(), bytes.size());
  else
    dump_zel_file(filename, mode, file_format, vaddr, bytes.data(), bytes.size());
}

void dump_memory_to_file(char* cmd, const char* mode, const char* file_format) {
  cleanup* old_cleanups = make_cleanup(null_cleanup, nullptr);
  const char* filename = scan_filename_with_cleanup(&cmd, nullptr);
  if (cmd == nullptr || *cmd == '\0') error(_("Missing start address."));
  char* lo_exp = scan_expression_with_cleanup(&cmd);
  if (cmd == nullptr || *cmd == '\0') error(_("Missing stop address."));
  char* hi_exp = cmd;
  CORE_ADDR lo = parse_and_eval_address(lo_exp);
  CORE_ADDR hi = parse_and_eval_address(hi_exp);
  if (hi <= lo) error(_("Invalid memory address range (start >= end)."));
  std::string bytes(hi - lo, '\0');
  int status = target_read_memory(lo, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(hi - lo));
  if (status != 0) memory_error(status, lo);
  write_dump(filename, mode, file_format, lo, bytes);
  do_cleanups(old_cleanups);
}

void dump_value_to_file(char* cmd, const char* mode, const char* file_format) {
  cleanup* old_cleanups = make_cleanup(null_cleanup, nullptr);
  const char* filename = scan_filename_with_cleanup(&cmd, nullptr);
  if (cmd == nullptr || *cmd == '\0') error(_("No value to %s."), *mode == 'a' ? "append" : "dump");
  std::string bytes;
  CORE_ADDR vaddr = 0;
  bool is_lval = false;
  if (!evaluate_value_bytes(cmd, &bytes, &vaddr, &is_lval)) error(_("Invalid expression."));
  if (strcmp(file_format, "binary") != 0 && !is_lval) {
    vaddr = 0;
    warning(_("value is not an lval: address assumed to be zero"));
  }
  write_dump(filename, mode, file_format, vaddr, bytes);
  do_cleanups(old_cleanups);
}

struct dump_context {
  void (*func)(char* cmd, const char* mode, const char* format);
  const char* mode;
  const char* format;
};

void call_dump_func(cmd_list_element* c, char* args, int) {
  auto* d = static_cast<dump_context*>(get_cmd_context(c));
  d->func(args, d->mode, d->format);
}

// One command under a dump list; its context says what and how to write.
void add_dump_entry(const char* name, void (*func)(char*, const char*, const char*), const char* mode,
                    const char* format, const char* doc, cmd_list_element** list) {
  cmd_list_element* c = add_cmd(name, all_commands, nullptr, doc, list);
  set_cmd_completer(c, filename_completer);
  auto* d = static_cast<dump_context*>(xmalloc(sizeof(dump_context)));
  *d = {func, mode, format};
  set_cmd_context(c, d);
  c->dispatch = call_dump_func;
}

// "memory" and "value" under "dump" (raw, truncating) and "append" (raw, appending); the
// append texts begin "Append" where the dump texts begin "Write".
void add_dump_command(const char* name, void (*func)(char*, const char*, const char*), const char* descr) {
  add_dump_entry(name, func, "wb", "binary", descr, &dump_cmdlist);
  std::string appended = std::string("Append") + (descr + strlen("Write"));
  add_dump_entry(name, func, "ab", "binary", xstrdup(appended.c_str()), &append_cmdlist);
}

void dump_command(char*, int) {
  printf_unfiltered(_("\"dump\" must be followed by a subcommand.\n\n"));
  help_list(dump_cmdlist, "dump ", all_commands, dorv_stdout);
}

void append_command(char*, int) {
  printf_unfiltered(_("\"append\" must be followed by a subcommand.\n\n"));
  help_list(append_cmdlist, "append ", all_commands, dorv_stdout);
}

#define DUMP_PREFIX(fn, text, list, prefix)            \
  void fn(char*, int) {                                \
    printf_unfiltered(text);                           \
    help_list(list, prefix, all_commands, dorv_stdout); \
  }
DUMP_PREFIX(srec_dump_command, _("\"dump srec\" must be followed by a subcommand.\n"), srec_cmdlist, "dump srec ")
DUMP_PREFIX(ihex_dump_command, _("\"dump ihex\" must be followed by a subcommand.\n"), ihex_cmdlist, "dump ihex ")
DUMP_PREFIX(tekhex_dump_command, _("\"dump tekhex\" must be followed by a subcommand.\n"), tekhex_cmdlist,
            "dump tekhex ")
DUMP_PREFIX(binary_dump_command, _("\"dump binary\" must be followed by a subcommand.\n"), binary_dump_cmdlist,
            "dump binary ")
DUMP_PREFIX(binary_append_command, _("\"append binary\" must be followed by a subcommand.\n"),
            binary_append_cmdlist, "append binary ")
#undef DUMP_PREFIX

void restore_binary_file(const char* filename, int) {
  FILE* file = fopen_with_cleanup(filename, "rb");
  if (fseeko(file, 0, SEEK_END) != 0) perror_with_name(filename);
  off_t len = ftello(file);
  if (len < 0) perror_with_name(filename);
  if (len <= static_cast<off_t>(restore_start))
    error(_("Start address is greater than length of binary file %s."), filename);
  if (restore_end != 0 && static_cast<off_t>(restore_end) < len) len = restore_end;
  printf_filtered("Restoring binary file %s into memory (0x%lx to 0x%lx)\n", filename,
                  static_cast<unsigned long>(restore_offset + restore_start),
                  static_cast<unsigned long>(restore_offset + len));
  if (fseeko(file, restore_start, SEEK_SET) != 0) perror_with_name(filename);
  std::string buf(len - restore_start, '\0');
  if (fread(buf.data(), 1, buf.size(), file) != buf.size()) perror_with_name(filename);
  int status = target_write_memory(restore_start + restore_offset, reinterpret_cast<unsigned char*>(buf.data()),
                                   static_cast<int>(buf.size()));
  if (status != 0) warning(_("restore: memory write failed (%s)."), safe_strerror(status));
}

void restore_section_callback(zel* input, zel_section* isec, void*) {
  if (!(isec->flags & SEC_LOAD)) return;
  CORE_ADDR sec_start = isec->vma;
  CORE_ADDR size = isec->size;
  CORE_ADDR sec_end = sec_start + size;
  if (sec_end <= restore_start || (restore_end != 0 && sec_start >= restore_end)) {
    printf_filtered("skipping section %s...\n", isec->name);
    return;
  }
  CORE_ADDR sec_offset = sec_start < restore_start ? restore_start - sec_start : 0;
  CORE_ADDR sec_load_count = size - sec_offset;
  if (restore_end != 0 && sec_end > restore_end) sec_load_count -= sec_end - restore_end;

  std::string buf(size, '\0');
  if (!zel_get_section_contents(input, isec, buf.data(), 0, size))
    error(_("Failed to read zel file %s: '%s'."), input->filename, zel_errmsg(zel_get_error()));
  printf_filtered("Restoring section %s (0x%lx to 0x%lx)", isec->name, static_cast<unsigned long>(sec_start),
                  static_cast<unsigned long>(sec_end));
  if (restore_offset != 0 || restore_start != 0 || restore_end != 0)
    printf_filtered(" into memory (0x%s to 0x%s)\n", paddr_nz(sec_start + sec_offset + restore_offset),
                    paddr_nz(sec_start + sec_offset + restore_offset + sec_load_count));
  else
    printf_filtered("\n");
  int status = target_write_memory(sec_start + sec_offset + restore_offset,
                                   reinterpret_cast<unsigned char*>(buf.data()) + sec_offset,
                                   static_cast<int>(sec_load_count));
  if (status != 0) warning(_("restore: memory write failed (%s)."), safe_strerror(status));
}

void restore_command(char* args, int from_tty) {
  if (!target_has_execution()) noprocess();
  restore_offset = restore_start = restore_end = 0;
  cleanup* old_cleanups = make_cleanup(null_cleanup, nullptr);
  const char* filename = scan_filename_with_cleanup(&args, nullptr);
  bool binary_flag = false;
  if (args != nullptr && *args != '\0') {
    if (strncmp(args, "binary", 6) == 0) {
      binary_flag = true;
      args += 6;
      while (*args == ' ' || *args == '\t') args++;
    }
    if (*args != '\0') {
      restore_offset = parse_and_eval_address(scan_expression_with_cleanup(&args));
      if (*args != '\0') {
        restore_start = parse_and_eval_long(scan_expression_with_cleanup(&args));
        if (*args != '\0') {
          restore_end = parse_and_eval_long(args);
          if (restore_end <= restore_start) error(_("Start must be less than end."));
        }
      }
    }
  }
  if (info_verbose)
    printf_filtered("Restore file %s offset 0x%lx start 0x%lx end 0x%lx\n", filename,
                    static_cast<unsigned long>(restore_offset), static_cast<unsigned long>(restore_start),
                    static_cast<unsigned long>(restore_end));
  if (binary_flag) {
    restore_binary_file(filename, from_tty);
  } else {
    zel* input = zel_openr_with_cleanup(filename, nullptr);
    zel_map_over_sections(input, restore_section_callback, nullptr);
  }
  do_cleanups(old_cleanups);
}

struct format_entry {
  const char* format;
  const char* words;  // what the documentation calls the file
  cmd_list_element** list;
};

}  // namespace

void _initialize_cli_dump() {
  add_prefix_cmd("dump", class_vars, dump_command, _("Dump target code/data to a local file."), &dump_cmdlist,
                 "dump ", 0, &cmdlist);
  add_prefix_cmd("append", class_vars, append_command, _("Append target code/data to a local file."),
                 &append_cmdlist, "append ", 0, &cmdlist);

  add_dump_command("memory", dump_memory_to_file,
                   _("Write contents of memory to a raw binary file.\n"
                     "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
                     "range [START .. STOP) to the specifed FILE in raw target ordered bytes."));
  add_dump_command("value", dump_value_to_file,
                   _("Write the value of an expression to a raw binary file.\n"
                     "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION to\n"
                     "the specified FILE in raw target ordered bytes."));

  add_prefix_cmd("srec", all_commands, srec_dump_command, _("Write target code/data to an srec file."),
                 &srec_cmdlist, "dump srec ", 0, &dump_cmdlist);
  add_prefix_cmd("ihex", all_commands, ihex_dump_command, _("Write target code/data to an intel hex file."),
                 &ihex_cmdlist, "dump ihex ", 0, &dump_cmdlist);
  add_prefix_cmd("tekhex", all_commands, tekhex_dump_command, _("Write target code/data to a tekhex file."),
                 &tekhex_cmdlist, "dump tekhex ", 0, &dump_cmdlist);
  add_prefix_cmd("binary", all_commands, binary_dump_command, _("Write target code/data to a raw binary file."),
                 &binary_dump_cmdlist, "dump binary ", 0, &dump_cmdlist);
  add_prefix_cmd("binary", all_commands, binary_append_command,
                 _("Append target code/data to a raw binary file."), &binary_append_cmdlist, "append binary ", 0,
                 &append_cmdlist);

  const format_entry formats[] = {
      {"srec", "an srec file", &srec_cmdlist},
      {"ihex", "an intel hex file", &ihex_cmdlist},
      {"tekhex", "a tekhex file", &tekhex_cmdlist},
      {"binary", "a raw binary file", &binary_dump_cmdlist},
  };
  for (const format_entry& f : formats) {
    char* memory_doc = xstrprintf(_("Write contents of memory to %s.\n"
                                    "Arguments are FILE START STOP.  Writes the contents of memory\n"
                                    "within the range [START .. STOP) to the specifed FILE in %s format."),
                                  f.words, f.format);
    char* value_doc = xstrprintf(_("Write the value of an expression to %s.\n"
                                   "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                                   "to the specified FILE in %s format."),
                                 f.words, f.format);
    add_dump_entry("memory", dump_memory_to_file, "wb", f.format, memory_doc, f.list);
    add_dump_entry("value", dump_value_to_file, "wb", f.format, value_doc, f.list);
  }
  add_dump_entry("memory", dump_memory_to_file, "ab", "binary",
                 _("Append contents of memory to a raw binary file.\n"
                   "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
                   "range [START .. STOP) to the specifed FILE in raw target ordered bytes."),
                 &binary_append_cmdlist);
  add_dump_entry("value", dump_value_to_file, "ab", "binary",
                 _("Append the value of an expression to a raw binary file.\n"
                   "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                   "to the specified FILE in raw target ordered bytes."),
                 &binary_append_cmdlist);

  cmd_list_element* c = add_com("restore", class_vars, restore_command,
                                _("Restore the contents of FILE to target memory.\n"
                                  "Arguments are FILE OFFSET START END where all except FILE are optional.\n"
                                  "OFFSET will be added to the base address of the file (default zero).\n"
                                  "If START and END are given, only the file contents within that range\n"
                                  "(file relative) will be restored to target memory."));
  set_cmd_completer(c, filename_completer);
}
