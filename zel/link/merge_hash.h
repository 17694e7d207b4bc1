// The hash of the strings of mergeable sections. Those of debugging sections run to a
// hundred megabytes in a large link, so one pass finds each string's end and hashes it,
// sixteen bytes at a time; with SSE2 when the processor has it (the code is built for
// processors without), else with the same arithmetic in general registers. Both give
// the same hash.
#pragma once

#include <cstdint>

namespace zel_merge_hash {

// The hash of the bytes at p up to the first zero byte or up to limit, whichever comes
// first; *length receives their count (without the zero byte).
uint32_t string_hash(const uint8_t* p, const uint8_t* limit, uint32_t* length);

// The two ways of computing it, for tests; `sse2` only where `have_sse2()`.
uint32_t portable(const uint8_t* p, const uint8_t* limit, uint32_t* length);
uint32_t sse2(const uint8_t* p, const uint8_t* limit, uint32_t* length);
bool have_sse2();

}  // namespace zel_merge_hash
