// The linker's settings: the two records the command line fills (`linker_args`,
// `linker_config`), the link record handed to the library, and the few global flags the
// other modules read. The driver sets the built-in defaults before any option is read.
#pragma once

#include <cstdio>

#include "zel/link/link.h"

enum endian_choice : int { endian_unset = 0, endian_big = 1, endian_little = 2 };
enum symbolic_choice : int { symbolic_unset = 0, symbolic = 1, symbolic_functions = 2 };
enum dynamic_list_choice : int { dynamic_list_unset = 0, dynamic_list_data = 1, dynamic_list = 2 };
enum sort_choice : int { sort_by_none = 0, sort_by_name = 1, sort_by_alignment = 2 };

struct linker_args_t {
  bool define_common;
  bool no_define_common;
  bool relax;
  bool force_exe_suffix;
  bool cref;
  bool warn_mismatch;
  bool warn_search_mismatch;
  bool check_sections;
  bool accept_unknown_input_arch;
  endian_choice endian;
  symbolic_choice symbolic;
  dynamic_list_choice dynamic_list;
  const char* dynamic_linker;
  const char* soname;
  char* rpath;
  char* rpath_link;
  const char* filter;
  char** auxiliary_filters;
  const char* version_exports_section;
  const char* default_script;
  sort_choice section_sort;
};

struct linker_config_t {
  bool demand_paged;
  bool output_valid;
  bool search_shared;
  bool shared_supported;
  bool build_constructors;
  bool warn_constructors;
  bool warn_common;
  bool warn_once;
  bool warn_multiple_gp;
  bool warn_section_align;
  bool fatal_warnings;
  bool sort_common;
  bool text_readonly;
  bool print_stats;
  bool unique_orphans;
  bool only_command_line_dirs;
  char path_separator;
  const char* map_file_name;
  FILE* map_stream;
  unsigned split_by_reloc;
  unsigned split_by_file;
  unsigned hash_size;
  unsigned max_page_size;
  unsigned common_page_size;
};

extern linker_args_t command_line;
extern linker_config_t config;
extern zel_link_info link_info;

extern const char* program_name;
extern const char* output_file_name;
extern zel* output_zel;   // the output file, once the link pass has opened it
extern bool output_opened;
extern bool force_output;
extern bool trace_file_opens;
extern bool verbose;
extern bool version_printed;
extern bool demangle_names;
extern bool whole_archive;
extern bool as_needed;
extern bool add_needed;
extern int small_data_size;
extern int overflow_report_limit;
extern bool have_input_file;
extern const char* default_target_name;
extern const char* sysroot;
extern const char* canonical_sysroot;
extern int canonical_sysroot_len;
extern FILE* script_file_stream;
// The text of a --defsym argument or built-in script being scanned, and whether a
// --defsym argument is being parsed (both read by the message printer's %S).
extern const char* string_input_text;
extern bool parsing_defsym;
// The -Y path saved until parsing ends.
extern char* saved_y_path;

// Configured constants of this build.
namespace vinder {
inline constexpr const char* bin_dir = "/opt/velto/bin";
inline constexpr const char* tool_bin_dir = "/opt/velto/i486-pc-linux-rez/bin";
inline constexpr const char* default_sysroot = "/opt/velto/i486-pc-linux-rez/libc";
inline constexpr const char* script_dir = "/opt/velto/i486-pc-linux-rez/lib";
inline constexpr const char* target_triplet = "i486-pc-linux-rez";
inline constexpr const char* default_emulation = "elf_i386";
inline constexpr const char* version_text = "0.1";
inline constexpr const char* bug_address = "<https://ixo.invalid/bugs>";
}  // namespace vinder
