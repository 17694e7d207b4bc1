// Builds a 256-entry initialiser list f(0), f(1), ..., f(255) from a constexpr function,
// for constant lookup tables indexed by a byte that keep plain C array types.
#pragma once

#define IXO_ROW4(f, n) f(n), f(n + 1), f(n + 2), f(n + 3)
#define IXO_ROW16(f, n) IXO_ROW4(f, n), IXO_ROW4(f, n + 4), IXO_ROW4(f, n + 8), IXO_ROW4(f, n + 12)
#define IXO_ROW64(f, n) \
  IXO_ROW16(f, n), IXO_ROW16(f, n + 16), IXO_ROW16(f, n + 32), IXO_ROW16(f, n + 48)
#define IXO_BYTE_TABLE(f) IXO_ROW64(f, 0), IXO_ROW64(f, 64), IXO_ROW64(f, 128), IXO_ROW64(f, 192)
