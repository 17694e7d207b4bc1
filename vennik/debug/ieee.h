// IEEE-695 debugging information: the record stream a ".debug" section holds (numbers,
// names, expressions, NN/TY/BB/BE/ATN/ASN records and the C++ miscellaneous records),
// read into the generic debugging model and written from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vennik/debug/debug.h"

struct zel;

// Reads the whole stream into the model. The file gives the name used in messages, the
// sections that section-address terms of expressions name, and the architecture of
// register numbers; it may be null. False after a message on standard error: a malformed
// stream, or one that ends inside a block.
bool read_ieee_debug_records(debug_model* m, zel* file, const uint8_t* bytes, size_t length);

// Writes the model as a new ".debug" section of `file` (an output being built). True
// without a section when the model holds nothing to write.
bool write_ieee_debug_section(zel* file, debug_model* m);
