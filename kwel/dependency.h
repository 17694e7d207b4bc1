// The dependency file (--MD), the debug prefix map and the cached working directory.
#pragma once

void dependency_start(const char* name);
void dependency_register(const char* name);
void dependency_write();
void debug_prefix_map_add(const char* argument);
// The name with the newest matching prefix replaced (a new string), or the name itself.
const char* debug_prefix_remap(const char* name);
const char* cached_working_directory();
