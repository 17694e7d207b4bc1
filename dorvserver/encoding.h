// The small encodings of the remote protocol on the stub's side: lower-case hexadecimal,
// binary escapes, the argument forms of the memory and object packets, XML text.
#pragma once

#include <cstdint>

#include "support/xml_escape.h"

// Lower-case digits only; anything else raises "Reply contains invalid hex digit".
int fromhex(int c);
int tohex(int n);
// Decodes up to count bytes; stops early at the end of the text. Returns bytes decoded.
int unhexify(char* bin, const char* hex, int count);
// count 0: the text length of bin. Writes a NUL.
int hexify(char* hex, const char* bin, int count);
void convert_int_to_ascii(const unsigned char* from, char* to, int n);
void convert_ascii_to_int(const char* from, unsigned char* to, int n);
void decode_address(uint64_t* addrp, const char* start, int len);
const char* decode_address_to_semicolon(uint64_t* addrp, const char* start);

// Escapes '#', '$', '*' and '}' as '}' and the byte XOR 0x20, stopping before out_maxlen
// would be passed. Returns the bytes written; *out_len the input bytes consumed.
int remote_escape_output(const unsigned char* buffer, int len, unsigned char* out_buf,
                         int* out_len, int out_maxlen);
int remote_unescape_input(const unsigned char* buffer, int len, unsigned char* out_buf,
                          int out_maxlen);

// Each answers 0, or -1 for a malformed request (the length of a 'm' is at most 4 digits).
int decode_m_packet(const char* from, uint64_t* mem_addr_ptr, unsigned int* len_ptr);
// 'M' and 'X' refuse a length above max_len or more than the packet holds.
int decode_M_packet(const char* from, uint64_t* mem_addr_ptr, unsigned int* len_ptr,
                    unsigned char* to, unsigned int max_len);
int decode_X_packet(char* from, int packet_len, uint64_t* mem_addr_ptr, unsigned int* len_ptr,
                    unsigned char* to, unsigned int max_len);
int decode_xfer_read(char* buf, char** annex, uint64_t* ofs, unsigned int* len);
int decode_xfer_write(char* buf, int packet_len, char** annex, uint64_t* offset,
                      unsigned int* len, unsigned char* data, unsigned int max_len);

void write_ok(char* buf);
void write_enn(char* buf);
