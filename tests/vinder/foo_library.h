// A small shared library that the ELF symbol tests link programs against: the variable
// `foovar`, an initialised 1, and the functions `foo` and `bar`.
#pragma once

#include <string>

#include "tests/vinder/vinder_run.h"

namespace vinder_test {

inline const char kFooLibrary[] = R"(
	.data
	.globl foovar
	.type foovar,@object
	.size foovar,4
foovar:	.long 1
	.text
	.globl foo, bar
	.type foo,@function
	.type bar,@function
foo:	ret
bar:	ret
)";

// Assembles `source` and links it into NAME.so (soname NAME.so) in `dir`; its path.
inline std::string make_library(const ixo::test::ScratchDir& dir, const std::string& name,
                                const std::string& source = kFooLibrary) {
  std::string lib = dir.file(name + ".so");
  ixo::test::RunResult r =
      run_vinder({"-shared", "-soname", name + ".so", "-o", lib, assemble(dir, name, source)});
  EXPECT_EQ(r.status, 0) << r.err;
  return lib;
}

}  // namespace vinder_test
