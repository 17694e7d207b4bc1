// The debugger's general utilities: checked allocation, formatted allocation, number and
// address texts in rotating result cells, number parsing, escapes, name comparison, paths.
#pragma once

#include <unistd.h>

#include <string>

#include "dorv/shell/defs.h"
#include "support/argv.h"
#include "support/paths.h"
#include "support/xmalloc.h"
#include "support/xstring.h"

// Allocation never returns failure: exhaustion is an internal problem (nomem).
// xmalloc, xcalloc and xrealloc are defined by the debugger itself (alloc.cc), in place of
// the support library's.
void* xzalloc(size_t size);
void xfree(void* block);
char* savestring(const char* text, size_t length);

char* xstrprintf(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
char* xstrvprintf(const char* format, va_list ap) ATTRIBUTE_PRINTF(1, 0);
void xasprintf(char** ret, const char* format, ...) ATTRIBUTE_PRINTF(2, 3);
void xvasprintf(char** ret, const char* format, va_list ap) ATTRIBUTE_PRINTF(2, 0);
int xsnprintf(char* str, size_t size, const char* format, ...) ATTRIBUTE_PRINTF(3, 4);

int myread(int desc, char* addr, int len);

// Number and address texts. Results live in 16 rotating cells; never freed by callers.
char* phex(ULONGEST l, int sizeof_l);
char* phex_nz(ULONGEST l, int sizeof_l);
char* hex_string(LONGEST num);
char* hex_string_custom(LONGEST num, int width);
char* paddr(CORE_ADDR addr);
char* paddr_nz(CORE_ADDR addr);
int strlen_paddr();
const char* paddress(CORE_ADDR addr);
char* paddr_u(CORE_ADDR addr);
char* paddr_d(LONGEST addr);
const char* core_addr_to_string(CORE_ADDR addr);
const char* core_addr_to_string_nz(CORE_ADDR addr);
char* int_string(LONGEST val, int radix, int is_signed, int width, int use_c_format);
CORE_ADDR string_to_core_addr(const char* my_string);
ULONGEST strtoulst(const char* num, const char** trailer, int base);
int is_digit_in_base(unsigned char digit, int base);
int digit_to_int(unsigned char c);

// The address width in bits of the current architecture (32 until architectures exist).
int current_addr_bit();

int parse_escape(const char** string_ptr);
// The text past any ABI tags a demangled C++ name carries at this point ("[abi:cxx11]"):
// name comparisons and hashes pass over them, so that "f" finds "f[abi:cxx11](int)".
const char* skip_abi_tags(const char* string);
int strcmp_iw(const char* string1, const char* string2);
int strcmp_iw_ordered(const char* string1, const char* string2);
int streq(const char* lhs, const char* rhs);
int subset_compare(const char* string_to_compare, const char* template_string);

char* dorv_realpath(const char* filename);
char* xfullpath(const char* filename);
char* ldirname(const char* filename);
// The lexical normal form of a recorded file name, the file system unconsulted (the file
// need not exist here): a relative name is first taken in dirname (when there is one);
// then "." components and repeated or trailing slashes go, and each ".." takes away the
// component before it. A ".." at the root of an absolute name goes; one that leads a
// relative name stays. An empty relative result is ".".
std::string lexical_file_name(const char* filename, const char* dirname);
// Whether two recorded file names, each with its directory (or null), name one file: the
// same name (filename_cmp), or the same lexical normal form.
bool same_file_name(const char* filename, const char* dirname, const char* other, const char* other_dirname);
// A file's name as a path: a relative NAME is taken in DIR (NAME as it is without one).
std::string path_in_directory(const char* name, const char* dir);

unsigned long rez_debuglink_crc32(unsigned long crc, const unsigned char* buf, size_t len);
ULONGEST align_up(ULONGEST v, int n);
ULONGEST align_down(ULONGEST v, int n);

// Growable vectors: room for at least reserve more elements (exactly num - reserve in all
// for a negative reserve); the vector may move.
void* vec_p_reserve(void* vec, int reserve);
void* vec_o_reserve(void* vec, int reserve, size_t vec_offset, size_t elt_size);


// Text to lower case in place; and the error of a missing argument.
[[noreturn]] void error_no_arg(const char* why);

#define ISATTY(FP) (isatty(fileno(FP)))
// The process's processor time (user and system) in microseconds.
LONGEST get_run_time_us();
// The program break at start, for the space statistics.
extern char* lim_at_start;

// The allocation pair for hash tables kept on an obstack: zero-filled storage of
// size * count bytes on the obstack, and a release that does nothing.
void* hashtab_obstack_allocate(void* data, size_t size, size_t count);
void dummy_obstack_deallocate(void* object, void* data);
