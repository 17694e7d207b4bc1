// Simple forms of the modular-type routines the packed-array code calls; the Ada scalar
// encodings replace them with their own.
#include "dorv/ada/ada_types.h"
#include "dorv/types/dorvtypes.h"

#define WEAK __attribute__((weak))

WEAK int ada_is_modular_type(type*) { return 0; }
WEAK ULONGEST ada_modulus(type* t) { return static_cast<ULONGEST>(TYPE_HIGH_BOUND(t)) + 1; }
