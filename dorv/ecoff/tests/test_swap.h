// The test back end's swap record and the sizes of its external records, shared by the
// unit tests and the fuzz target.
#pragma once

#include <cstdint>

#include "zel/ecoff.h"

namespace ecoff_test {

constexpr uint32_t kSymWords = 3, kFdrWords = 22, kExtWords = 5, kPdrWords = 16, kRfdWords = 1;
extern const ecoff_swap_ops test_swap;

}  // namespace ecoff_test
