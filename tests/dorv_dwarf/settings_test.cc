// The readers' settings: the complaint limit and the unit cache's age.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

const auto batch = dorv_batch;

TEST(ReaderSettings, ComplaintsLimit) {
  expect_dorv_cases({
      {"default and set", batch({"show complaints", "set complaints 3", "show complaints", "set complaints 0",
                                 "show complaints"}),
       "",
       "Max number of complaints about incorrect symbols is 0.\n"
       "Max number of complaints about incorrect symbols is 3.\n"
       "Max number of complaints about incorrect symbols is 0.\n"},
  });
}

}  // namespace
