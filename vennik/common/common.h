// Code every object-file utility links: diagnostics with the program name, the texts of
// the library's errors, the target and architecture lists, the version banner, address
// options, the regular-file size check, archive-member naming and temporary names.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <sys/types.h>

#include "zel/zel.h"

// The program name every message begins with; set by each program's main from argv[0].
extern const char* program_name;

// The configured default target triplet and the package version text.
extern const char* const vennik_target_triplet;  // "i486-pc-linux-rez"
extern const char* const vennik_version_text;    // "(Ixo Vennik) 2.18.50.20070820"

void report_message(const char* format, va_list args);
void warn_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_library_error(const char* subject);
[[noreturn]] void fatal_library_error(const char* subject);

void list_known_targets(const char* name, FILE* stream);
void list_known_architectures(const char* name, FILE* stream);
void list_matching_target_names(char** names);
int show_target_matrix();
const char* endian_name(zel_endian order);

const char* zel_get_archive_filename(zel* file);
char* temp_template_in_dir(const char* path);
char* make_temp_dir_near(const char* path);
char* make_temp_file_name_near(const char* path);
void print_member_listing_line(FILE* stream, zel* file, bool verbose);
void file_mode_letters(unsigned long mode, char* buf);
off_t regular_file_size(const char* name);
zel_vma parse_address_arg(const char* text, const char* option);
void set_default_target_or_die();
[[noreturn]] void print_program_version(const char* program_word);

// Start-up of a utility that reads object files: the program name (for messages and the
// allocators), '@' file arguments, the library and the default target.
void start_utility(int* argc, char*** argv);
// The style of a --demangle=STYLE option; an unknown name ends the program.
void set_demangling_style_or_die(const char* style_name);
// Reports a file that is not of the format asked for, with the matching targets when
// several match, and frees that list.
void report_unrecognised_file(const char* name, char** matching);
// Visits every member of an archive in order, closing each once the next is open
// (`before_close` runs first). False when the walk ended on an error other than the end
// of the members; the library's error is then left set for the caller to report.
bool walk_archive_members(zel* archive, const std::function<void(zel*)>& visit,
                          const std::function<void()>& before_close = {});

// Whether an archive member's stored name may be used as a path below the current
// directory: not when it begins with '/' or has a component that is exactly "..".
bool is_safe_member_name(const char* name);
