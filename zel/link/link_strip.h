// The strip setting applied to one name: the back-end linkers write no symbol that it
// strips (unless a relocation needs it).
#pragma once

#include "zel/link/link.h"

// True when the link strips NAME: everything is stripped, or only the names of the keep
// table are kept and NAME is not among them.
bool _zel_link_strips_name(const zel_link_info* info, const char* name);
