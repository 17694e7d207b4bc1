// The "complete" command on locations and expressions over a program known by its
// minimal symbols.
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
      // An expression: the symbol after the operator.
      {"expression", batch("complete print 1 + comp"), "", loaded + "print 1 + compute\n"},
  });
}

TEST(LocationCompletion, SourceFilesAndTheSymbolsOfOneFile) {
  // Two files that include one header: each file name is offered once, beside the
  // functions of the same beginning.
  auto batch = [](const std::string& command) {
    return std::vector<std::string>{"-nx", "-batch", "-ex", "symbol-file " + fixture_path("bp_dwarf"), "-ex",
                                    command};
  };
  expect_dorv_cases({
      {"files and functions", batch("complete list t"), "", "list t.c\nlist twice\nlist two.c\n"},
      {"the header", batch("complete list sh"), "", "list shared.h\nlist shared_step\n"},
      {"one file's symbols", batch("complete list t.c:s"), "", "list t.c:shared_step\nlist t.c:sq\n"},
  });
}

}  // namespace
