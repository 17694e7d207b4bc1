// Code every object-file utility links: diagnostics with the program name, the texts of
// the library's errors, the target and architecture lists, the version banner, address
// options, the regular-file size check, archive-member naming and temporary names.
#pragma once

#include <cstdarg>
#include <cstdio>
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

const char* zel_get_archive_filename(zel* abfd);
char* temp_template_in_dir(const char* path);
char* make_temp_dir_near(const char* path);
char* make_temp_file_name_near(const char* path);
void print_member_listing_line(FILE* stream, zel* abfd, bool verbose);
void file_mode_letters(unsigned long mode, char* buf);
off_t regular_file_size(const char* name);
zel_vma parse_address_arg(const char* text, const char* option);
void set_default_target_or_die();
[[noreturn]] void print_program_version(const char* program_word);
