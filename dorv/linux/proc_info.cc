// "info proc": a process's command line, directories, memory map, status and stat
// fields from /proc.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/linux/linux_proc.h"
#include "dorv/linux/proc_maps.h"
#include "dorv/output/pager.h"
#include "dorv/target/ptid.h"
#include "dorv/text/utils.h"
#include "support/argv.h"

namespace {

// Prints what /proc/PID holds about a process. linux_nat_info_proc_cmd first turns the arguments
// into a process id and a set of flags, checks that the directory exists, then calls one printer
// per chosen section with the directory's path. The printers share no state; each opens its own
// entry, and one that cannot be read gives a warning and leaves the other sections to be printed.
// The same constant bounds link targets and the command line, while the maps, status and stat
// lines are read at any length.
constexpr size_t kMaxPath = 4096;

// Lets keywords be shortened: "m" or "map" selects "mappings". An empty word is a prefix of every
// keyword, and a word longer than the keyword never matches.
bool is_prefix_of(const char* word, const char* keyword) {
  return std::strncmp(word, keyword, std::strlen(word)) == 0;
}

void print_link(const std::string& name, const char* label) {
  std::string target(kMaxPath, '\0');
  ssize_t n = readlink(name.c_str(), target.data(), kMaxPath);
  // readlink returns a byte count and adds no terminator, so the string is cut to that count
  // below. A failed call and an empty target both end in the warning.
  if (n <= 0) {
    warning(_("unable to read link '%s'"), name.c_str());
    return;
  }
  target.resize(static_cast<size_t>(n));
  printf_filtered("%s = '%s'\n", label, target.c_str());
}

FILE* open_proc_file(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "r");
  if (f == nullptr) warning(_("unable to open /proc file '%s'"), name.c_str());
  return f;
}

void print_cmdline(const std::string& dir) {
  std::string name = dir + "/cmdline";
  FILE* f = open_proc_file(name);
  if (f == nullptr) return;
  std::string text(kMaxPath, '\0');
  size_t n = std::fread(text.data(), 1, kMaxPath, f);
  std::fclose(f);
  text.resize(n);
  // The length 2 is needed because the NUL would otherwise end the literal. The kernel separates
  // arguments with NULs, so "ls\0-l\0" is cut to "ls".
  size_t cut = text.find_first_of(std::string("\n\0", 2));
  if (cut != std::string::npos) text.resize(cut);
  printf_filtered("cmdline = '%s'\n", text.c_str());
}

void print_mappings(const std::string& dir) {
  std::string name = dir + "/maps";
  FILE* f = open_proc_file(name);
  if (f == nullptr) return;
  printf_filtered(_("Mapped address spaces:\n\n"));
  // Only the column widths depend on this: 10 characters for 32-bit addresses, 18 for others,
  // enough for 0x and 16 digits.
  bool wide = dorvarch_addr_bit(current_dorvarch) != 32;
  if (!wide)
    printf_filtered("\t%10s %10s %10s %10s %7s\n", "Start Addr", "  End Addr", "      Size", "    Offset", "objfile");
  else
    printf_filtered("  %18s %18s %10s %10s %7s\n", "Start Addr", "  End Addr", "      Size", "    Offset", "objfile");
  proc_mapping m;
  // Ends at the end of the file or at the first line without a start address.
  while (read_mapping(f, &m)) {
    // The end address is exclusive: 08048000-0804c000 has size 0x4000.
    unsigned long long size = m.end - m.start;
    if (!wide)
      printf_filtered("\t%#10llx %#10llx %#10llx %#10llx %7s\n", m.start, m.end, size, m.offset, m.filename.c_str());
    else
      printf_filtered("  %#18llx %#18llx %#10llx %#10llx %7s\n", m.start, m.end, size, m.offset,
                      m.filename.c_str());
  }
  std::fclose(f);
}

void print_status(const std::string& dir) {
  std::string name = dir + "/status";
  FILE* f = open_proc_file(name);
  if (f == nullptr) return;
  std::string line;
  while (read_proc_line(f, &line)) printf_filtered("%s\n", line.c_str());
  std::fclose(f);
}

// The fields of /proc/PID/stat after the name, in order, each with its label format.
struct stat_field {
  // Only 'u' is treated apart when parsing; 'd' and 'l' both go through strtoll. The value is
  // passed as a long long or unsigned long long, so each format needs an ll conversion of matching
  // sign.
  char kind;  // 'd' int, 'u' unsigned long, 'l' long
  const char* format;
};

// Position alone ties a label to its value. Leaving out or inserting an entry would shift all the
// labels after it.
const stat_field stat_fields[] = {
    {'d', "Parent process: %lld\n"},
    {'d', "Process group: %lld\n"},
    {'d', "Session id: %lld\n"},
    {'d', "TTY: %lld\n"},
    {'d', "TTY owner process group: %lld\n"},
    {'u', "Flags: 0x%llx\n"},
    {'u', "Minor faults (no memory page): %llu\n"},
    {'u', "Minor faults, children: %llu\n"},
    {'u', "Major faults (memory page faults): %llu\n"},
    {'u', "Major faults, children: %llu\n"},
    {'l', "utime: %lld\n"},
    {'l', "stime: %lld\n"},
    {'l', "utime, children: %lld\n"},
    {'l', "stime, children: %lld\n"},
    {'l', "jiffies remaining in current time slice: %lld\n"},
    {'l', "'nice' value: %lld\n"},
    {'u', "jiffies until next timeout: %llu\n"},
    {'u', "jiffies until next SIGALRM: %llu\n"},
    {'l', "start time (jiffies since system boot): %lld\n"},
    {'u', "Virtual memory size: %llu\n"},
    {'u', "Resident set size: %llu\n"},
    {'u', "rlim: %llu\n"},
    {'u', "Start of text: 0x%llx\n"},
    {'u', "End of text: 0x%llx\n"},
    {'u', "Start of stack: 0x%llx\n"},
};

// The stat line: "PID (NAME) STATE FIELDS..."; the name ends at the line's last ")".
void print_stat(const std::string& dir) {
  std::string name = dir + "/stat";
  FILE* f = open_proc_file(name);
  if (f == nullptr) return;
  std::string line;
  read_proc_line(f, &line);
  std::fclose(f);
  const char* p = line.c_str();
  char* end;
  long long pid = std::strtoll(p, &end, 10);
  // An empty line, as after a failed read, has no digits and ends here.
  if (end == p) return;
  printf_filtered(_("Process: %lld\n"), pid);
  p = end;
  while (*p == ' ') p++;
  // The name may itself hold blanks and parentheses. For "42 (a) b) S 1" the last ")" gives the
  // name "a) b", then state S and parent process 1; the first ")" would have put "b" in the
  // state's place.
  size_t close = line.rfind(')');
  if (*p != '(' || close == std::string::npos || line.c_str() + close < p) return;
  std::string exec(p + 1, line.c_str() + close);
  printf_filtered(_("Exec file: %s\n"), exec.c_str());
  p = line.c_str() + close + 1;
  while (*p == ' ') p++;
  if (*p == '\0') return;
  printf_filtered(_("State: %c\n"), *p);
  p++;
  for (const stat_field& field : stat_fields) {
    while (*p == ' ') p++;
    // A line with fewer fields than the table simply ends the listing.
    if (*p == '\0') return;
    if (field.kind == 'u') {
      // strtoull accepts a minus sign and wraps the value, so "-1" would print as a huge number;
      // the listing stops instead.
      if (*p == '-') return;
      unsigned long long v = std::strtoull(p, &end, 10);
      if (end == p) return;
      printf_filtered(_(field.format), v);
    } else {
      long long v = std::strtoll(p, &end, 10);
      if (end == p) return;
      printf_filtered(_(field.format), v);
    }
    p = end;
  }
}

// The command line, cwd and exe are shown whatever the arguments; keywords only add sections. The
// process defaults to the current one.
void linux_nat_info_proc_cmd(char* args, int from_tty) {
  long long pid = ptid_get_pid(inferior_ptid);
  bool cmdline_f = true, cwd_f = true, exe_f = true;
  bool mappings_f = false, status_f = false, stat_f = false;
  if (args != nullptr) {
    char** argv = buildargv(args);
    if (argv == nullptr) nomem(0);
    cleanup* back = make_cleanup_freeargv(argv);
    for (char** word = argv; *word != nullptr; word++) {
      const char* w = *word;
      // A word that starts with a digit is taken as a process id; with several, the last one wins.
      if (w[0] >= '0' && w[0] <= '9') {
        pid = std::strtoll(w, nullptr, 10);
      } else if (is_prefix_of(w, "mappings")) {
        mappings_f = true;
      } else if (std::strcmp(w, "status") == 0) {
        // "status" and "stat" must be written in full, since "stat" is itself a prefix of
        // "status".
        status_f = true;
      } else if (std::strcmp(w, "stat") == 0) {
        stat_f = true;
      } else if (std::strcmp(w, "cmd") == 0 || is_prefix_of(w, "exe") || std::strcmp(w, "cwd") == 0) {
        // Always shown.
      } else if (is_prefix_of(w, "all")) {
        mappings_f = status_f = stat_f = true;
      }
    }
    // Frees the words of argv; only the flags and the number are used from here on.
    do_cleanups(back);
  }
  if (pid == 0) error(_("No current process: you must name one."));
  std::string dir = "/proc/" + std::to_string(pid);
  struct stat st;
  // Checked once here, so that an unknown process gives one error rather than a warning from each
  // printer.
  if (stat(dir.c_str(), &st) != 0) error(_("No /proc directory: '%s'"), dir.c_str());
  printf_filtered(_("process %lld\n"), pid);
  if (cmdline_f) print_cmdline(dir);
  if (cwd_f) print_link(dir + "/cwd", "cwd");
  if (exe_f) print_link(dir + "/exe", "exe");
  if (mappings_f) print_mappings(dir);
  if (status_f) print_status(dir);
  if (stat_f) print_stat(dir);
}

}  // namespace

void linux_proc_add_commands() {
  add_info("proc", linux_nat_info_proc_cmd,
           _("Show /proc process information about any running process.\n"
             "Specify any process id, or use the program being debugged by default.\n"
             "Specify any of the following keywords for detailed info:\n"
             "  mappings -- list of mapped memory regions.\n"
             "  stat     -- list a bunch of random process info.\n"
             "  status   -- list a different bunch of random process info.\n"
             "  all      -- list all available /proc info."));
}
