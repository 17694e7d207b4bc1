// The linker's settings records and global flags.
#include "vinder/config.h"

// Defines the shared settings; those without an initialiser start as zero, false or null, because
// they have static storage.
linker_args_t command_line;
linker_config_t config;
zel_link_info link_info;

const char* program_name = "vinder";
const char* output_file_name = "a.out";
zel* output_zel;
bool output_opened;
bool force_output;
bool trace_file_opens;
bool verbose;
bool version_printed;
bool demangle_names;
bool whole_archive;
bool as_needed;
bool add_needed = true;
int small_data_size = 8;
int overflow_report_limit = 10;
bool have_input_file;
const char* default_target_name;
const char* sysroot;
const char* canonical_sysroot;
// Minus one means that no canonical sysroot is set; choose_sysroot stores the length otherwise.
int canonical_sysroot_len = -1;
FILE* script_file_stream;
const char* string_input_text;
bool parsing_defsym;
char* saved_y_path;
