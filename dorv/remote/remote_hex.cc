// The hexadecimal routines every packet builder and parser uses, and the binary escape.
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/remote/remote.h"

// Converts between bytes, numbers and hexadecimal text, and escapes binary data so that framing
// characters do not appear in it. Digits are read in two ways: fromhex raises an error on a bad
// one, while ishex and stubhex report it to the caller. Output buffers belong to the caller, and
// only the two escape routines are told their size.
int fromhex(int a) {
  if (a >= '0' && a <= '9') return a - '0';
  if (a >= 'a' && a <= 'f') return a - 'a' + 10;
  if (a >= 'A' && a <= 'F') return a - 'A' + 10;
  error(_("Reply contains invalid hex digit %d"), a);
}

// Only the low four bits count, so a whole byte may be passed: 0x9a gives 'a'.
int tohex(int nib) { return "0123456789abcdef"[nib & 0xf]; }

// Converts up to COUNT bytes and returns how many were made. It stops at the NUL, and an odd last
// digit is left out: "4f4" gives the single byte 0x4f.
int hex2bin(const char* hex, unsigned char* bin, int count) {
  int i = 0;
  for (; i < count; i++) {
    if (hex[0] == 0 || hex[1] == 0) break;
    *bin++ = static_cast<unsigned char>(fromhex(hex[0]) * 16 + fromhex(hex[1]));
    hex += 2;
  }
  return i;
}

// A COUNT of 0 means BIN is a NUL-terminated string. HEX needs two characters per byte plus one
// for the NUL.
int bin2hex(const unsigned char* bin, char* hex, int count) {
  if (count == 0) count = static_cast<int>(strlen(reinterpret_cast<const char*>(bin)));
  for (int i = 0; i < count; i++) {
    *hex++ = static_cast<char>(tohex(bin[i] >> 4));
    *hex++ = static_cast<char>(tohex(bin[i]));
  }
  *hex = 0;
  return count;
}

int hexnumlen(ULONGEST num) {
  int i = 0;
  for (; num != 0; i++) num >>= 4;
  // Zero still takes one digit.
  return i > 1 ? i : 1;
}

// Fills from the right, padding with zeros and dropping digits that do not fit: 0x2f at width 4
// gives "002f". BUF needs WIDTH + 1 bytes.
int hexnumnstr(char* buf, ULONGEST num, int width) {
  buf[width] = '\0';
  for (int i = width - 1; i >= 0; i--) {
    buf[i] = "0123456789abcdef"[num & 0xf];
    num >>= 4;
  }
  return width;
}

int hexnumstr(char* buf, ULONGEST num) { return hexnumnstr(buf, num, hexnumlen(num)); }

bool ishex(int ch, int* val) {
  if (ch >= 'a' && ch <= 'f') {
    *val = ch - 'a' + 10;
    return true;
  }
  if (ch >= 'A' && ch <= 'F') {
    *val = ch - 'A' + 10;
    return true;
  }
  if (ch >= '0' && ch <= '9') {
    *val = ch - '0';
    return true;
  }
  return false;
}

int stubhex(int ch) {
  int val;
  return ishex(ch, &val) ? val : -1;
}

// Returns the first character that is not a digit: "1f,4" yields 0x1f and points at the comma.
// With no digits the result is 0 and the pointer is unchanged.
const char* unpack_varlen_hex(const char* buff, ULONGEST* result) {
  ULONGEST retval = 0;
  int nibble;
  while (ishex(*buff, &nibble)) {
    buff++;
    retval = (retval << 4) | static_cast<ULONGEST>(nibble);
  }
  *result = retval;
  return buff;
}

// Returns the bytes written; *OUT_LEN receives the input bytes consumed, which are fewer than LEN
// when the output fills up.
int remote_escape_output(const unsigned char* buffer, int len, unsigned char* out_buf, int* out_len,
                         int out_maxlen) {
  int input_index = 0, output_index = 0;
  for (; input_index < len; input_index++) {
    unsigned char b = buffer[input_index];
    if (b == '$' || b == '#' || b == '}') {
      // An escape pair is never split across packets.
      if (output_index + 2 > out_maxlen) break;
      out_buf[output_index++] = '}';
      // Flipping bit 0x20 turns '#' (0x23) into 0x03; the same operation restores it in
      // remote_unescape_input.
      out_buf[output_index++] = b ^ 0x20;
    } else {
      if (output_index + 1 > out_maxlen) break;
      out_buf[output_index++] = b;
    }
  }
  *out_len = input_index;
  return output_index;
}

int remote_unescape_input(const unsigned char* buffer, int len, unsigned char* out_buf, int out_maxlen) {
  int output_index = 0;
  bool escaped = false;
  for (int input_index = 0; input_index < len; input_index++) {
    unsigned char b = buffer[input_index];
    if (output_index + 1 > out_maxlen) {
      warning(_("Received too much data from remote target; ignoring overflow."));
      return output_index;
    }
    if (escaped) {
      out_buf[output_index++] = b ^ 0x20;
      escaped = false;
    } else if (b == '}') {
      escaped = true;
    } else {
      out_buf[output_index++] = b;
    }
  }
  // The data ended right after a '}', so the byte it announced is absent.
  if (escaped) error(_("Unmatched escape character in target response."));
  return output_index;
}
