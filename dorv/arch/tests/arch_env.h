// Sets the debugger's modules up once, as start-up does, for the architecture and type tests.
#pragma once

#include "dorv/arch/registry.h"
#include "dorv/shell/init.h"
#include "dorv/tests/test_env.h"

namespace ixo::dorv::test {

inline void init_architecture() {
  static bool ready = false;
  reset_output();
  if (ready) return;
  initialize_all_files();
  initialize_current_architecture();
  ready = true;
}

}  // namespace ixo::dorv::test
