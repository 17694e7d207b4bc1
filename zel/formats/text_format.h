// Helpers shared by the line-oriented text formats (S-records, Intel hex, Tektronix hex):
// hexadecimal digits, the text shown for an unexpected character, and a growable block
// list of data to write sorted by address.
#pragma once

#include <cstdint>

#include "support/hex_value.h"
#include "zel/libzel/libzel.h"

namespace ixo::text_format {

inline bool is_hex(int c) { return c >= 0 && c <= 255 && hex_p(c); }
// The byte of two hexadecimal digits (both must be valid).
inline unsigned int hex_byte(const uint8_t* p) { return hex_value(p[0]) * 16 + hex_value(p[1]); }
// The 16-bit value of four hexadecimal digits, most significant first.
inline unsigned int hex_word(const uint8_t* p) { return (hex_byte(p) << 8) | hex_byte(p + 2); }
// Writes the byte as two upper-case hexadecimal digits.
inline void put_hex_byte(char* p, unsigned int v) {
  static const char kDigits[] = "0123456789ABCDEF";
  p[0] = kDigits[(v >> 4) & 0xf];
  p[1] = kDigits[v & 0xf];
}

// The character as a message shows it: itself when printable, else "\ooo".
void printable_char(int c, char buf[8]);

// Reports an unexpected character `c` read at line `lineno`. At EOF nothing is printed: a
// short read that was not a read error (`error` false) sets zel_error_file_truncated.
// Otherwise `format` (taking the file, the line number and the character's text) is
// printed and zel_error_bad_value set.
void report_bad_byte(zel* file, unsigned int lineno, int c, bool error, const char* format);

// A block of data to write, in the file's arena.
struct DataBlock {
  DataBlock* next;
  uint8_t* data;
  zel_vma address;
  zel_size_type size;
};

// Copies the data into the file's arena and inserts it in address order: at the tail when
// its address is not below the tail's, else before the first block with a higher or equal
// address. False when out of memory.
bool add_block(zel* file, DataBlock** head, DataBlock** tail, zel_vma address,
               const void* data, zel_size_type count);

// Copies part of a section's contents, which `read` decodes whole on first use into the
// file's arena and which are kept there. A range outside the section is an invalid
// operation.
bool cached_section_contents(zel* file, zel_section* section, void* location, file_ptr offset,
                             zel_size_type count,
                             bool (*read)(zel* file, zel_section* section, uint8_t* contents));

// Reads a file's first bytes for recognition: a file too short to hold them is not of
// this format (wrong format); only a failing system call is an error of its own.
bool read_signature(zel* file, uint8_t* buf, zel_size_type n);

// Reads one byte; EOF at the end of the file or on a read error (then *error is set,
// unless the read only ran out of file).
int get_byte(zel* file, bool* error);

}  // namespace ixo::text_format
