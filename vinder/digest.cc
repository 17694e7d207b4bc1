// SHA-1 and MD5 over 64-byte blocks; the buffering and the padding are shared, the two
// differ in their block function and in the byte order of the length and the words.
#include "vinder/digest.h"

#include <cstring>

namespace {

// Computes a SHA-1 or MD5 digest over data that arrives in pieces. A context is initialised, fed
// through the add functions and closed by the result function, which pads the buffered tail, runs
// the last one or two blocks and writes out the chaining words. Between calls the context carries
// the words, the count of bytes already hashed and up to 64 bytes still waiting. The waiting bytes
// enter the count when they are hashed, or at the start of the padding.
uint32_t rol(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

// Built byte by byte, so p needs no alignment and the host's byte order has no effect. The casts
// come before the shifts because a byte of 0x80 or more, promoted to int, would not fit when
// shifted by 24.
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[1]) << 8 | p[0];
}
void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void put_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void sha1_block(uint32_t h[5], const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = be32(p + 4 * i);
  // Each further word mixes four earlier ones, so the schedule must be filled in rising order:
  // w[16] comes from w[13], w[8], w[2] and w[0].
  for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    // Computed from all five old values before the shifts below overwrite them.
    uint32_t t = rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = t;
  }
  // The block's result is added to the incoming state, not stored over it; this chains the blocks
  // together.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

constexpr uint32_t md5_k[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Rotation per step: each row of 16 serves one round and repeats its four amounts. None is 0,
// which rol could not take, since it would then shift by 32.
constexpr unsigned md5_s[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void md5_block(uint32_t h[4], const uint8_t* p) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = le32(p + 4 * i);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (unsigned i = 0; i < 64; ++i) {
    uint32_t f;
    unsigned g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Rounds two to four read the same 16 words in other orders: step 16 takes word 1 and step
      // 17 word 6, step 32 takes word 5, and step 49 takes word 7.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t t = d;
    d = c;
    c = b;
    // Uses the old a, while b, c and d have already moved on one place; f was therefore worked out
    // before the moves, and a gets the old d last.
    b = b + rol(a + f + md5_k[i] + m[g], md5_s[i]);
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

// The low word wraps modulo 2^32, and a sum below its old value reveals the wrap: 0xffffffc0 plus
// 64 gives 0, so one is carried into the high word.
void count(uint32_t total[2], size_t len) {
  uint32_t low = total[0];
  total[0] += static_cast<uint32_t>(len);
  if (total[0] < low) ++total[1];
}

template <typename Ctx, typename Block>
void add_bytes(Ctx* ctx, const uint8_t* p, size_t len, Block block) {
  if (ctx->buflen) {
    // Tops the buffer up to at most 128 bytes. If input remains after this, the buffer was filled,
    // so the step below empties it and the direct path can go on without reordering bytes.
    size_t take = len < 128 - ctx->buflen ? len : 128 - ctx->buflen;
    std::memcpy(ctx->buffer + ctx->buflen, p, take);
    ctx->buflen += static_cast<uint32_t>(take);
    p += take;
    len -= take;
    // Exactly 64 bytes stay buffered: 10 waiting plus 54 new ones give 64, which are hashed by the
    // next non-empty call or by finish. With 70 bytes, one block is hashed and 6 move to the
    // front.
    if (ctx->buflen > 64) {
      size_t whole = ctx->buflen & ~63u;
      for (size_t at = 0; at < whole; at += 64) block(ctx->h, ctx->buffer + at);
      count(ctx->total, whole);
      ctx->buflen -= static_cast<uint32_t>(whole);
      std::memmove(ctx->buffer, ctx->buffer + whole, ctx->buflen);
    }
  }
  if (len >= 64) {
    // Whole blocks are hashed from the caller's memory without a copy; of 150 bytes, 128 go
    // through here and 22 are buffered.
    size_t whole = len & ~static_cast<size_t>(63);
    for (size_t at = 0; at < whole; at += 64) block(ctx->h, p + at);
    count(ctx->total, whole);
    p += whole;
    len -= whole;
  }
  if (len) {
    std::memcpy(ctx->buffer + ctx->buflen, p, len);
    ctx->buflen += static_cast<uint32_t>(len);
    if (ctx->buflen >= 64) {
      block(ctx->h, ctx->buffer);
      count(ctx->total, 64);
      ctx->buflen -= 64;
      std::memmove(ctx->buffer, ctx->buffer + 64, ctx->buflen);
    }
  }
}

// Pads to 56 bytes modulo 64 and appends the bit length in the given byte order.
template <typename Ctx, typename Block>
void finish(Ctx* ctx, Block block, bool big_endian) {
  uint32_t bytes = ctx->buflen;
  count(ctx->total, bytes);
  // The marker byte and the 8 length bytes must fit: 55 waiting bytes just fill one block, while
  // 56 need a second.
  size_t pad = bytes < 56 ? 64 : 128;
  // Zeroes first, then the marker, because the cleared range starts at the marker's own position.
  std::memset(ctx->buffer + bytes, 0, pad - bytes);
  ctx->buffer[bytes] = 0x80;
  uint32_t low = ctx->total[0] << 3;
  // Bytes times eight is the bit count; the three bits shifted out of the low word move into the
  // high one, so 0x20000000 bytes give high 1 and low 0.
  uint32_t high = (ctx->total[1] << 3) | (ctx->total[0] >> 29);
  if (big_endian) {
    put_be32(ctx->buffer + pad - 8, high);
    put_be32(ctx->buffer + pad - 4, low);
  } else {
    put_le32(ctx->buffer + pad - 8, low);
    put_le32(ctx->buffer + pad - 4, high);
  }
  for (size_t at = 0; at < pad; at += 64) block(ctx->h, ctx->buffer + at);
  ctx->buflen = 0;
}

}  // namespace

void sha1_context_init(sha1_context* ctx) {
  static constexpr uint32_t start[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                        0xc3d2e1f0};
  std::memcpy(ctx->h, start, sizeof start);
  ctx->total[0] = ctx->total[1] = 0;
  ctx->buflen = 0;
}

void sha1_add_bytes(const void* data, size_t len, void* ctx) {
  add_bytes(static_cast<sha1_context*>(ctx), static_cast<const uint8_t*>(data), len, sha1_block);
}

// Goes past the buffer, so it belongs where no bytes are waiting; otherwise these blocks would be
// hashed ahead of them. Only whole blocks are taken: a length of 100 processes 64 bytes.
void sha1_add_blocks(const void* data, size_t len, sha1_context* ctx) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t whole = len & ~static_cast<size_t>(63);
  for (size_t at = 0; at < whole; at += 64) sha1_block(ctx->h, p + at);
  count(ctx->total, whole);
}

// Writes the current state without padding, so bytes still in the buffer are not reflected. out
// needs room for 20 bytes but no alignment.
void* sha1_chaining_out(const sha1_context* ctx, void* out) {
  for (int i = 0; i < 5; ++i) put_be32(static_cast<uint8_t*>(out) + 4 * i, ctx->h[i]);
  return out;
}

// The padding changes the state in place, so the context needs a new init before it can serve
// another message.
void* sha1_result(sha1_context* ctx, void* out) {
  finish(ctx, sha1_block, true);
  return sha1_chaining_out(ctx, out);
}

void md5_context_init(md5_context* ctx) {
  static constexpr uint32_t start[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::memcpy(ctx->h, start, sizeof start);
  ctx->total[0] = ctx->total[1] = 0;
  ctx->buflen = 0;
}

void md5_add_bytes(const void* data, size_t len, void* ctx) {
  add_bytes(static_cast<md5_context*>(ctx), static_cast<const uint8_t*>(data), len, md5_block);
}

void md5_add_blocks(const void* data, size_t len, md5_context* ctx) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t whole = len & ~static_cast<size_t>(63);
  for (size_t at = 0; at < whole; at += 64) md5_block(ctx->h, p + at);
  count(ctx->total, whole);
}

// Like its SHA-1 counterpart, but 16 bytes with the low byte of each word first.
void* md5_chaining_out(const md5_context* ctx, void* out) {
  for (int i = 0; i < 4; ++i) put_le32(static_cast<uint8_t*>(out) + 4 * i, ctx->h[i]);
  return out;
}

void* md5_result(md5_context* ctx, void* out) {
  finish(ctx, md5_block, false);
  return md5_chaining_out(ctx, out);
}
