// State shared by the checked allocators and their exhaustion report.
#pragma once

namespace ixo {

// The program name of the exhaustion message ("" until set_alloc_program_name).
extern const char* alloc_program_name;

// Records the current end of the heap once; later calls do nothing.
void record_initial_break();

}  // namespace ixo
