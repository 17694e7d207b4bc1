/*
 * Reads bytes and signatures, reports unexpected characters and keeps data blocks for the text
 * formats. A reader passes the result of get_byte and its error flag on to report_bad_byte, which
 * uses the flag to tell a short file from a failed read. Copied blocks and decoded contents live
 * in the file's arena, so nothing here frees them.
 */
#include "zel/formats/text_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ixo::text_format {

void printable_char(int c, char buf[8]) {
  // The value should be EOF or 0 to 255, as get_byte returns it, since isprint accepts no other. A
  // carriage return, 13, becomes \015.
  if (isprint(c))
    snprintf(buf, 8, "%c", c);
  else
    snprintf(buf, 8, "\\%03o", static_cast<unsigned int>(c) & 0xff);
}

void report_bad_byte(zel* file, unsigned int lineno, int c, bool error, const char* format) {
  if (c == EOF) {
    if (!error) zel_set_error(zel_error_file_truncated);
    return;
  }
  char buf[8];
  printable_char(c, buf);
  _zel_error_handler(format, file, lineno, buf);
  zel_set_error(zel_error_bad_value);
}

bool add_block(zel* file, DataBlock** head, DataBlock** tail, zel_vma address,
               const void* data, zel_size_type count) {
  auto* copy = static_cast<uint8_t*>(zel_alloc(file, count));
  auto* n = static_cast<DataBlock*>(zel_alloc(file, sizeof(DataBlock)));
  if (copy == nullptr || n == nullptr) return false;
  memcpy(copy, data, count);
  n->data = copy;
  n->address = address;
  n->size = count;
  n->next = nullptr;
  if (*tail == nullptr || address >= (*tail)->address) {
    if (*tail != nullptr)
      (*tail)->next = n;
    else
      *head = n;
    *tail = n;
    return true;
  }
  // A block placed here goes before the tail, whose address is higher, so the tail pointer stays
  // right.
  DataBlock** pp = head;
  while (*pp != nullptr && (*pp)->address < address) pp = &(*pp)->next;
  n->next = *pp;
  *pp = n;
  return true;
}

bool cached_section_contents(zel* file, zel_section* section, void* location, file_ptr offset,
                             zel_size_type count,
                             bool (*read)(zel* file, zel_section* section, uint8_t* contents)) {
  if (count == 0) return true;
  // The sign is tested first because the cast would turn a negative offset into a huge one.
  if (offset < 0 || static_cast<uint64_t>(offset) + count > section->size) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (section->backend_section_data == nullptr) {
    auto* contents = static_cast<uint8_t*>(zel_alloc(file, section->size));
    if (contents == nullptr) return false;
    if (!read(file, section, contents)) return false;
    // The pointer is stored after a successful decode, so a failed one is tried again on the next
    // call.
    section->backend_section_data = contents;
  }
  memcpy(location, static_cast<uint8_t*>(section->backend_section_data) + offset, count);
  return true;
}

bool read_signature(zel* file, uint8_t* buf, zel_size_type n) {
  if (zel_seek(file, 0, SEEK_SET) != 0) return false;
  if (zel_bread(buf, n, file) == n) return true;
  if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_wrong_format);
  return false;
}

int get_byte(zel* file, bool* error) {
  uint8_t c;
  if (zel_bread(&c, 1, file) != 1) {
    if (zel_get_error() != zel_error_file_truncated) *error = true;
    return EOF;
  }
  return c;
}

}  // namespace ixo::text_format
