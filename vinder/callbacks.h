// The linker's fifteen link callbacks, through which the library reports every event of
// a link that needs a decision or a message.
#pragma once

#include "zel/link/link.h"

extern const zel_link_callbacks link_callbacks;
