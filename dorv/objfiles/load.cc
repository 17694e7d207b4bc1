// Loading an object file's sections into the target's memory: the `load` command, the
// download with its progress lines and transfer report.
#include "dorv/objfiles/load.h"

#include <readline/tilde.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/shell/completer.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/interps.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/overlay.h"
#include "dorv/target/core.h"
#include "dorv/target/exec.h"
#include "dorv/target/memory_blocks.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "support/argv.h"
#include "zel/zel.h"

void (*deprecated_show_load_progress)(const char* section, unsigned long section_sent, unsigned long section_size,
                                      unsigned long total_sent, unsigned long total_size);

namespace {

struct load_totals {
  unsigned long write_count;
  unsigned long data_count;
  ULONGEST total_size;
};

struct section_progress {
  load_totals* cumulative;
  const char* section_name;
  ULONGEST section_sent;
  ULONGEST section_size;
  CORE_ADDR lma;
  const unsigned char* buffer;
};

void load_progress(ULONGEST bytes, void* untyped) {
  auto* args = static_cast<section_progress*>(untyped);
  if (args == nullptr) return;
  if (bytes == 0 && args->section_sent == 0) {
    ui_out_message(uiout, 0, "Loading section %s, size 0x%s lma 0x%s\n", args->section_name,
                   paddr_nz(static_cast<CORE_ADDR>(args->section_size)), paddr_nz(args->lma));
    return;
  }
  load_totals* totals = args->cumulative;
  totals->data_count += static_cast<unsigned long>(bytes);
  args->lma += static_cast<CORE_ADDR>(bytes);
  args->buffer += bytes;
  totals->write_count += 1;
  args->section_sent += bytes;
  if (quit_flag) {
    quit_flag = 0;
    error(_("Canceled the download"));
  }
  if (deprecated_show_load_progress != nullptr)
    deprecated_show_load_progress(args->section_name, static_cast<unsigned long>(args->section_sent),
                                  static_cast<unsigned long>(args->section_size), totals->data_count,
                                  static_cast<unsigned long>(totals->total_size));
}

// The name with a backslash before each character that word splitting would take apart.
std::string quoted_for_splitting(const char* name) {
  std::string out;
  for (const char* p = name; *p != '\0'; p++) {
    if (std::strchr("\\\"' \t", *p) != nullptr) out += '\\';
    out += *p;
  }
  return out;
}

void load_command(char* arg, int from_tty) {
  std::string text = arg != nullptr ? arg : "";
  if (arg == nullptr) text = quoted_for_splitting(get_exec_file(1));
  reopen_exec_file();
  reread_symbols();
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  target_load(buffer.data(), from_tty);
  // The program's code has changed under its overlays.
  overlay_cache_invalid = 1;
}

}  // namespace

void generic_load(char* args, int from_tty) {
  if (args == nullptr) error_no_arg(_("file to load"));
  std::unique_ptr<char*, void (*)(char**)> argv(buildargv(args), freeargv);
  if (argv == nullptr || argv.get()[0] == nullptr) error_no_arg(_("file to load"));
  std::unique_ptr<char, void (*)(void*)> filename(tilde_expand(argv.get()[0]), xfree);

  CORE_ADDR load_offset = 0;
  if (argv.get()[1] != nullptr) {
    const char* offset_text = argv.get()[1];
    char* end;
    load_offset = static_cast<CORE_ADDR>(std::strtoul(offset_text, &end, 0));
    if (end == offset_text) error(_("Invalid download offset:%s."), offset_text);
    if (argv.get()[2] != nullptr) error(_("Too many parameters."));
  }

  zel* loadfile = zel_openr(filename.get(), ixotarget);
  if (loadfile == nullptr) perror_with_name(filename.get());
  std::unique_ptr<zel, bool (*)(zel*)> closer(loadfile, zel_close);
  if (!zel_check_format(loadfile, zel_object))
    error(_("\"%s\" is not an object file: %s"), filename.get(), zel_errmsg(zel_get_error()));

  load_totals totals{};
  for (zel_section* s = loadfile->sections; s != nullptr; s = s->next) totals.total_size += s->size;

  std::vector<memory_write_request> requests;
  std::vector<std::unique_ptr<unsigned char[]>> contents;
  std::vector<std::unique_ptr<section_progress>> records;
  for (zel_section* s = loadfile->sections; s != nullptr; s = s->next) {
    if ((s->flags & SEC_LOAD) == 0 || s->size == 0) continue;
    CORE_ADDR begin = static_cast<CORE_ADDR>(s->lma) + load_offset;
    contents.push_back(std::make_unique<unsigned char[]>(s->size));
    if (!zel_get_section_contents(loadfile, s, contents.back().get(), 0, s->size))
      error(_("\"%s\": cannot read section %s: %s"), filename.get(), s->name, zel_errmsg(zel_get_error()));
    records.push_back(std::make_unique<section_progress>(
        section_progress{&totals, s->name, 0, s->size, begin, contents.back().get()}));
    requests.push_back({begin, static_cast<ULONGEST>(begin) + s->size, contents.back().get(), records.back().get()});
  }

  timeval start_time, end_time;
  gettimeofday(&start_time, nullptr);
  if (target_write_memory_blocks(requests, flash_discard, load_progress) != 0) error(_("Load failed"));
  gettimeofday(&end_time, nullptr);

  CORE_ADDR entry = static_cast<CORE_ADDR>(loadfile->start_address);
  ui_out_text(uiout, "Start address ");
  ui_out_field_fmt(uiout, "address", "0x%s", paddr_nz(entry));
  ui_out_text(uiout, ", load size ");
  ui_out_field_fmt(uiout, "load-size", "%lu", totals.data_count);
  ui_out_text(uiout, "\n");
  write_pc(entry);

  print_transfer_performance(dorv_stdout, totals.data_count, totals.write_count, &start_time, &end_time);
}

void print_transfer_performance(ui_file* stream, unsigned long data_count, unsigned long write_count,
                                const timeval* start_time, const timeval* end_time) {
  ULONGEST time_count = static_cast<ULONGEST>((end_time->tv_sec - start_time->tv_sec) * 1000LL +
                                              (end_time->tv_usec - start_time->tv_usec) / 1000);
  ui_out_text(uiout, "Transfer rate: ");
  if (time_count > 0) {
    unsigned long rate = static_cast<unsigned long>(static_cast<ULONGEST>(data_count) * 1000 / time_count);
    if (ui_out_is_mi_like_p(uiout)) {
      ui_out_field_fmt(uiout, "transfer-rate", "%lu", rate * 8);
      ui_out_text(uiout, " bits/sec");
    } else if (rate < 1024) {
      ui_out_field_fmt(uiout, "transfer-rate", "%lu", rate);
      ui_out_text(uiout, " bytes/sec");
    } else {
      ui_out_field_fmt(uiout, "transfer-rate", "%lu", rate / 1024);
      ui_out_text(uiout, " KB/sec");
    }
  } else {
    ui_out_field_fmt(uiout, "transferred-bits", "%lu", data_count * 8);
    ui_out_text(uiout, " bits in <1 sec");
  }
  if (write_count > 0) {
    ui_out_text(uiout, ", ");
    ui_out_field_fmt(uiout, "write-rate", "%lu", data_count / write_count);
    ui_out_text(uiout, " bytes/write");
  }
  ui_out_text(uiout, ".\n");
  (void)stream;
}

void _initialize_load() {
  cmd_list_element* c = add_cmd("load", class_files, load_command,
                                _("Dynamically load FILE into the running program, and record its symbols\n"
                                  "for access from DORV.\n"
                                  "A load OFFSET may also be given."),
                                &cmdlist);
  set_cmd_completer(c, filename_completer);
}
