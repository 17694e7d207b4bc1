// The "complete" command on locations over a program known by its minimal symbols.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(LocationCompletion, FunctionsOfTheProgramOnce) {
  auto batch = [](const std::string& command) {
    return std::vector<std::string>{"-nx", "-batch", "-ex", "symbol-file " + fixture_path("syms_static"), "-ex",
                                    command};
  };
  const std::string loaded = "(no debugging symbols found)\n";
  expect_dorv_cases({
      {"functions", batch("complete list c"), "", loaded + "list compute\nlist counter\n"},
      {"after a quote", batch("complete edit 'hel"), "", loaded + "edit 'helper\n"},
      {"inside a string", batch("complete list \"co"), "", loaded},
      {"no symbols loaded", {"-nx", "-batch", "-ex", "complete list ma"}, "", ""},
  });
}

}  // namespace
