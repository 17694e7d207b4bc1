// The digests of the build-id note: SHA-1 (FIPS 180-1) and MD5 (RFC 1321), both fed
// incrementally: whole 64-byte blocks go straight through, the rest waits in the
// context's buffer until the next call or the end.
#pragma once

#include <cstddef>
#include <cstdint>

struct sha1_context {
  uint32_t h[5];
  uint32_t total[2];  // bytes processed: low, high
  uint32_t buflen;
  uint8_t buffer[128];
};

struct md5_context {
  uint32_t h[4];
  uint32_t total[2];
  uint32_t buflen;
  uint8_t buffer[128];
};

void sha1_context_init(sha1_context* ctx);
// The callback form: (data, length, context).
void sha1_add_bytes(const void* data, size_t len, void* ctx);
void sha1_add_blocks(const void* data, size_t len, sha1_context* ctx);
// Pads, processes the rest and writes the 20-byte digest (words big-endian).
void* sha1_result(sha1_context* ctx, void* out);
void* sha1_chaining_out(const sha1_context* ctx, void* out);

void md5_context_init(md5_context* ctx);
void md5_add_bytes(const void* data, size_t len, void* ctx);
void md5_add_blocks(const void* data, size_t len, md5_context* ctx);
// Pads, processes the rest and writes the 16-byte digest (words little-endian).
void* md5_result(md5_context* ctx, void* out);
void* md5_chaining_out(const md5_context* ctx, void* out);
