/*
 * Copies the fixture objects in before running ar_tool, which reads them from that directory.
 */
#include "tests/bundo/bundo_run.h"

namespace bundo_test {

void put_objects(const ScratchDir& dir) {
  for (const char* name : {"alpha.o", "beta.o", "gamma.o", "main.o"})
    dir.write(name, fixture_object(name));
  ar_tool(dir, {"write", "lib.a", "alpha.o=alpha.o", "beta.o=beta.o", "gamma.o=gamma.o"});
}

}  // namespace bundo_test
