// The target stack's unit tests share one initialisation: output captured, the stack with
// its dummy target, the memory-region commands, and a scripted process to push.
#pragma once

#include <string>

#include "dorv/target/fake_target.h"

namespace ixo::dorv::test {

// Sets everything up once; pops every target above the dummy one and forgets the user's
// memory regions.
void reset_target_stack();
// Takes every target above the dummy one off the stack when a test ends, before its
// local targets go.
struct StackGuard {
  ~StackGuard();
};
// Runs one command line; the error text when it raised one, else "".
std::string run_command(const char* line);

}  // namespace ixo::dorv::test
