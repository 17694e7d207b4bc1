// The hash of a string, block by block: the four words of each 16-byte block, xor a key
// that moves on with each block, are multiplied in pairs; the products, and the block
// with its halves swapped, are added into two 64-bit sums, which are folded with the
// length at the end. The block that holds the terminating zero byte counts with the
// bytes from the zero on cleared, so that what follows a string does not matter.
#include "zel/link/merge_hash.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define ZEL_MERGE_HASH_SSE2 1
#endif

namespace zel_merge_hash {
namespace {

alignas(16) constexpr uint32_t kKey[4] = {0x9e3779b1u, 0x85ebca77u, 0xc2b2ae3du, 0x27d4eb2fu};
alignas(16) constexpr uint32_t kStep[4] = {0x165667b1u, 0xd3a2646cu, 0xfd7046c5u, 0xb55a4f09u};

uint32_t rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Four bytes at p, the first in the low bits.
uint32_t word_at(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The bytes of w that are zero, each as its top bit (exact up to the first one).
uint32_t zero_bytes(uint32_t w) { return (w - 0x01010101u) & ~w & 0x80808080u; }

struct sums {
  uint64_t a, b;
};

void add_block(sums& s, const uint32_t d[4], const uint32_t key[4]) {
  uint32_t k0 = d[0] ^ key[0], k1 = d[1] ^ key[1], k2 = d[2] ^ key[2], k3 = d[3] ^ key[3];
  s.a += static_cast<uint64_t>(k0) * k1 + (d[2] | static_cast<uint64_t>(d[3]) << 32);
  s.b += static_cast<uint64_t>(k2) * k3 + (d[0] | static_cast<uint64_t>(d[1]) << 32);
}

uint32_t finish(const sums& s, uint32_t n) {
  uint32_t h = static_cast<uint32_t>(s.a) ^ rotl(static_cast<uint32_t>(s.a >> 32), 8) ^
               rotl(static_cast<uint32_t>(s.b), 16) ^ rotl(static_cast<uint32_t>(s.b >> 32), 24);
  h ^= n * 0x9e3779b1u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  return h ^ (h >> 16);
}

// The last block when fewer than 16 bytes are left before limit: the bytes up to the
// zero byte or limit, then zeros. Returns where the string ends.
const uint8_t* short_block(const uint8_t* q, const uint8_t* limit, uint8_t block[16]) {
  std::memset(block, 0, 16);
  uint32_t i = 0;
  for (; q + i < limit && q[i]; ++i) block[i] = q[i];
  return q + i;
}

}  // namespace

uint32_t portable(const uint8_t* p, const uint8_t* limit, uint32_t* length) {
  uint32_t key[4] = {kKey[0], kKey[1], kKey[2], kKey[3]};
  sums s{0, 0};
  uint32_t d[4];
  for (const uint8_t* q = p;; q += 16) {
    if (limit - q < 16) {
      uint8_t block[16];
      *length = static_cast<uint32_t>(short_block(q, limit, block) - p);
      for (int i = 0; i < 4; ++i) d[i] = word_at(block + 4 * i);
      break;
    }
    for (int i = 0; i < 4; ++i) d[i] = word_at(q + 4 * i);
    int w = 0;
    uint32_t z = 0;
    while (w < 4 && (z = zero_bytes(d[w])) == 0) ++w;
    if (w < 4) {
      uint32_t at = static_cast<uint32_t>(__builtin_ctz(z)) >> 3;
      d[w] &= (uint32_t{1} << (8 * at)) - 1;
      for (int i = w + 1; i < 4; ++i) d[i] = 0;
      *length = static_cast<uint32_t>(q - p) + 4 * w + at;
      break;
    }
    add_block(s, d, key);
    for (int i = 0; i < 4; ++i) key[i] += kStep[i];
  }
  add_block(s, d, key);
  return finish(s, *length);
}

#ifdef ZEL_MERGE_HASH_SSE2

namespace {

// 16 bytes to keep, then 16 to clear: from 16 - n on, a mask that keeps n bytes.
alignas(16) constexpr uint8_t kKeep[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                           0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

__attribute__((target("sse2"))) __m128i add_block(__m128i sum, __m128i d, __m128i key) {
  __m128i k = _mm_xor_si128(d, key);
  // Words 0 and 2 times words 1 and 3, as two 64-bit products.
  __m128i products = _mm_mul_epu32(k, _mm_shuffle_epi32(k, _MM_SHUFFLE(0, 3, 0, 1)));
  __m128i swapped = _mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2));
  return _mm_add_epi64(sum, _mm_add_epi64(products, swapped));
}

}  // namespace

__attribute__((target("sse2"))) uint32_t sse2(const uint8_t* p, const uint8_t* limit,
                                              uint32_t* length) {
  __m128i key = _mm_load_si128(reinterpret_cast<const __m128i*>(kKey));
  const __m128i step = _mm_load_si128(reinterpret_cast<const __m128i*>(kStep));
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  __m128i d;
  for (const uint8_t* q = p;; q += 16) {
    if (limit - q < 16) {
      alignas(16) uint8_t block[16];
      *length = static_cast<uint32_t>(short_block(q, limit, block) - p);
      d = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
      break;
    }
    d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, zero)));
    if (zeros) {
      auto at = static_cast<uint32_t>(__builtin_ctz(zeros));
      d = _mm_and_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - at)));
      *length = static_cast<uint32_t>(q - p) + at;
      break;
    }
    sum = add_block(sum, d, key);
    key = _mm_add_epi32(key, step);
  }
  sum = add_block(sum, d, key);
  alignas(16) uint64_t out[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(out), sum);
  return finish(sums{out[0], out[1]}, *length);
}

bool have_sse2() {
  static const bool have = __builtin_cpu_supports("sse2");
  return have;
}

#else

uint32_t sse2(const uint8_t* p, const uint8_t* limit, uint32_t* length) {
  return portable(p, limit, length);
}

bool have_sse2() { return false; }

#endif

uint32_t string_hash(const uint8_t* p, const uint8_t* limit, uint32_t* length) {
  return have_sse2() ? sse2(p, limit, length) : portable(p, limit, length);
}

}  // namespace zel_merge_hash
