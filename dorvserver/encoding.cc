/*
 * Converts between the text of the debugger's packets and the stub's own numbers and bytes,
 * keeping no state between calls. The hex helpers lie at the bottom; the packet decoders split a
 * request at its delimiters, pass the numeric fields to decode_address and the payload to the hex
 * or the binary decoder. Bad input is reported in two ways: a missing delimiter or a refused
 * length gives -1, while a bad digit or a broken escape throws through error(), so a caller must
 * be ready for both. Outputs may already be partly written when either happens.
 */
#include "dorvserver/encoding.h"

#include <cstdlib>
#include <cstring>

#include "dorvserver/errors.h"

int fromhex(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  error("Reply contains invalid hex digit");
}

int tohex(int n) { return n < 10 ? '0' + n : 'a' + n - 10; }

int unhexify(char* bin, const char* hex, int count) {
  int i = 0;
  for (; i < count; ++i) {
    if (hex[0] == 0 || hex[1] == 0) return i;
    bin[i] = static_cast<char>(fromhex(hex[0]) * 16 + fromhex(hex[1]));
    hex += 2;
  }
  return i;
}

int hexify(char* hex, const char* bin, int count) {
  if (count == 0) count = static_cast<int>(std::strlen(bin));
  for (int i = 0; i < count; ++i) {
    // Without the unsigned step a byte such as 0xf0 would be negative where char is signed, and
    // the shift would give -1 instead of 15.
    unsigned char b = static_cast<unsigned char>(bin[i]);
    *hex++ = static_cast<char>(tohex(b >> 4));
    *hex++ = static_cast<char>(tohex(b & 15));
  }
  *hex = 0;
  return count;
}

void convert_int_to_ascii(const unsigned char* from, char* to, int n) {
  hexify(to, reinterpret_cast<const char*>(from), n);
  // hexify takes a count of 0 as a request to measure the text, so an empty block is cut back to
  // an empty string here.
  if (n == 0) *to = 0;
}

void convert_ascii_to_int(const char* from, unsigned char* to, int n) {
  for (int i = 0; i < n; ++i) {
    to[i] = static_cast<unsigned char>(fromhex(from[0]) * 16 + fromhex(from[1]));
    from += 2;
  }
}

// Leading zeros may make the field as long as it likes; a value past 64 bits stays at all
// ones, which names no memory and no thread, instead of wrapping onto one that does.
void decode_address(uint64_t* addrp, const char* start, int len) {
  // A field with no digits leaves this at 0 and raises no error.
  uint64_t addr = 0;
  bool overflow = false;
  for (int i = 0; i < len; ++i) {
    unsigned digit = static_cast<unsigned>(fromhex(start[i]));
    // Tested before the shift, because a digit in the top four bits is pushed out by the next one.
    // Sixteen f's pass; a seventeenth sets the flag. The loop still runs on, so fromhex checks the
    // remaining digits too.
    if (addr >> 60 != 0) overflow = true;
    addr = (addr << 4) | digit;
  }
  *addrp = overflow ? UINT64_MAX : addr;
}

const char* decode_address_to_semicolon(uint64_t* addrp, const char* start) {
  const char* end = start;
  while (*end != 0 && *end != ';') ++end;
  decode_address(addrp, start, static_cast<int>(end - start));
  // Without a semicolon the result stays on the terminating NUL, so it can still be read as an
  // empty rest.
  return *end == ';' ? end + 1 : end;
}

int remote_escape_output(const unsigned char* buffer, int len, unsigned char* out_buf,
                         int* out_len, int out_maxlen) {
  int input = 0, output = 0;
  for (; input < len; ++input) {
    unsigned char b = buffer[input];
    bool escape = b == '$' || b == '#' || b == '}' || b == '*';
    // A pair is written whole or not at all: with one byte of room left, a '#' ends the loop and
    // is not counted in *out_len.
    if (output + (escape ? 2 : 1) > out_maxlen) break;
    if (escape) {
      out_buf[output++] = '}';
      out_buf[output++] = b ^ 0x20;
    } else {
      out_buf[output++] = b;
    }
  }
  *out_len = input;
  return output;
}

int remote_unescape_input(const unsigned char* buffer, int len, unsigned char* out_buf,
                          int out_maxlen) {
  int output = 0;
  for (int input = 0; input < len; ++input) {
    unsigned char b = buffer[input];
    if (b == '}') {
      if (++input == len) error("Unmatched escape character in target response.");
      b = buffer[input] ^ 0x20;
    }
    // Checked before the store, so exactly out_maxlen bytes pass and one more raises the error. An
    // escaped pair counts as one byte.
    if (output == out_maxlen) error("Received too much data from the target.");
    out_buf[output++] = b;
  }
  return output;
}

namespace {

// The hex digits of a field up to the delimiter; -1 when the delimiter is missing.
int field_to(const char* from, char delim) {
  const char* end = std::strchr(from, delim);
  return end != nullptr ? static_cast<int>(end - from) : -1;
}

}  // namespace

int decode_m_packet(const char* from, uint64_t* mem_addr_ptr, unsigned int* len_ptr) {
  int n = field_to(from, ',');
  if (n < 0) return -1;
  decode_address(mem_addr_ptr, from, n);
  from += n + 1;
  int digits = static_cast<int>(std::strlen(from));
  // Four digits bound the length at 0xffff, so the narrowing below loses nothing. "1000,40" gives
  // address 0x1000 and length 64.
  if (digits > 4) return -1;
  uint64_t len;
  decode_address(&len, from, digits);
  *len_ptr = static_cast<unsigned int>(len);
  return 0;
}

int decode_M_packet(const char* from, uint64_t* mem_addr_ptr, unsigned int* len_ptr,
                    unsigned char* to, unsigned int max_len) {
  int n = field_to(from, ',');
  if (n < 0) return -1;
  decode_address(mem_addr_ptr, from, n);
  from += n + 1;
  n = field_to(from, ':');
  if (n < 0) return -1;
  uint64_t len;
  decode_address(&len, from, n);
  from += n + 1;
  // Testing max_len first also refuses a length that overflowed to all ones, before it is doubled.
  // Three bytes need six digits; surplus text is ignored.
  if (len > max_len || std::strlen(from) < 2 * len) return -1;
  *len_ptr = static_cast<unsigned int>(len);
  convert_ascii_to_int(from, to, static_cast<int>(len));
  return 0;
}

int decode_X_packet(char* from, int packet_len, uint64_t* mem_addr_ptr, unsigned int* len_ptr,
                    unsigned char* to, unsigned int max_len) {
  char* end = from + packet_len;
  // The searches are bounded by packet_len, as the binary payload may hold NUL bytes and a string
  // search could stop in the wrong place.
  char* comma = static_cast<char*>(std::memchr(from, ',', packet_len));
  if (comma == nullptr) return -1;
  decode_address(mem_addr_ptr, from, static_cast<int>(comma - from));
  char* colon = static_cast<char*>(std::memchr(comma + 1, ':', end - comma - 1));
  if (colon == nullptr) return -1;
  uint64_t len;
  decode_address(&len, comma + 1, static_cast<int>(colon - comma - 1));
  if (len > max_len) return -1;
  *len_ptr = static_cast<unsigned int>(len);
  // With len as the limit, surplus data throws inside remote_unescape_input, while too little
  // comes back as a smaller count and gives -1.
  int got = remote_unescape_input(reinterpret_cast<unsigned char*>(colon + 1),
                                  static_cast<int>(end - colon - 1), to, static_cast<int>(len));
  return got == static_cast<int>(len) ? 0 : -1;
}

// The colon is overwritten with a NUL, so *annex points into buf and is lost once buf is reused.
int decode_xfer_read(char* buf, char** annex, uint64_t* ofs, unsigned int* len) {
  char* colon = std::strchr(buf, ':');
  if (colon == nullptr) return -1;
  *colon = 0;
  *annex = buf;
  return decode_m_packet(colon + 1, ofs, len);
}

// The request carries no length of its own: *len is the number of bytes left after unescaping.
int decode_xfer_write(char* buf, int packet_len, char** annex, uint64_t* offset,
                      unsigned int* len, unsigned char* data, unsigned int max_len) {
  char* end = buf + packet_len;
  char* colon = static_cast<char*>(std::memchr(buf, ':', packet_len));
  if (colon == nullptr) return -1;
  *colon = 0;
  *annex = buf;
  char* colon2 = static_cast<char*>(std::memchr(colon + 1, ':', end - colon - 1));
  if (colon2 == nullptr) return -1;
  decode_address(offset, colon + 1, static_cast<int>(colon2 - colon - 1));
  *len = static_cast<unsigned int>(remote_unescape_input(
      reinterpret_cast<unsigned char*>(colon2 + 1), static_cast<int>(end - colon2 - 1), data,
      static_cast<int>(max_len)));
  return 0;
}

void write_ok(char* buf) { std::strcpy(buf, "OK"); }
void write_enn(char* buf) { std::strcpy(buf, "E01"); }
