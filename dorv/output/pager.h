// The formatted-output family: "filtered" output to dorv_stdout is paged and broken at
// wrap points; "unfiltered" output goes straight to the stream.
#pragma once

#include "dorv/shell/defs.h"

struct ui_file;

extern unsigned int lines_per_page;
extern unsigned int chars_per_line;
extern int pagination_enabled;
extern int sevenbit_strings;
extern int demangle;
extern int asm_demangle;

void fputs_filtered(const char* linebuffer, ui_file* stream);
void puts_filtered(const char* string);
void puts_unfiltered(const char* string);
int putchar_filtered(int c);
int putchar_unfiltered(int c);
int fputc_filtered(int c, ui_file* stream);
int fputc_unfiltered(int c, ui_file* stream);
void vfprintf_filtered(ui_file* stream, const char* format, va_list args) ATTRIBUTE_PRINTF(2, 0);
void vfprintf_unfiltered(ui_file* stream, const char* format, va_list args) ATTRIBUTE_PRINTF(2, 0);
void vprintf_filtered(const char* format, va_list args) ATTRIBUTE_PRINTF(1, 0);
void vprintf_unfiltered(const char* format, va_list args) ATTRIBUTE_PRINTF(1, 0);
void fprintf_filtered(ui_file* stream, const char* format, ...) ATTRIBUTE_PRINTF(2, 3);
void fprintf_unfiltered(ui_file* stream, const char* format, ...) ATTRIBUTE_PRINTF(2, 3);
void printf_filtered(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
void printf_unfiltered(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
void fprintfi_filtered(int spaces, ui_file* stream, const char* format, ...) ATTRIBUTE_PRINTF(3, 4);
void printfi_filtered(int spaces, const char* format, ...) ATTRIBUTE_PRINTF(2, 3);
void print_spaces(int n, ui_file* stream);
void print_spaces_filtered(int n, ui_file* stream);
void dorv_print_host_address(const void* addr, ui_file* stream);
void fprintf_symbol_filtered(ui_file* stream, const char* name, int lang, int arg_mode);
void fputstr_filtered(const char* str, int quoter, ui_file* stream);
void fputstr_unfiltered(const char* str, int quoter, ui_file* stream);
void fputstrn_filtered(const char* str, int n, int quoter, ui_file* stream);
void fputstrn_unfiltered(const char* str, int n, int quoter, ui_file* stream);

void wrap_here(const char* indent);
// Writes out text still held back after the last wrap point (at exit, say).
void flush_wrapped_output();
void begin_line();
void reinitialize_more_filter();
void puts_filtered_tabular(char* string, int width, int right);
char* n_spaces(int n);
void init_page_info();
void set_screen_size();
void set_width();
void initialize_utils();
void puts_debug(const char* prefix, const char* string, const char* suffix);

// Counts of what was written to dorv_stdout since the last reset (for tests and front ends).
extern unsigned int lines_printed;
extern unsigned int chars_printed;
