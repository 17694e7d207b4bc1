// The target stack as the debugger's foundations use it; the stack itself lives in
// dorv/target/.
#pragma once

#include "dorv/target/target.h"
