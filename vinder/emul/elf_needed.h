// The search for the libraries that a program's shared inputs need.
#pragma once

// Adds to the link every library named by a shared input's DT_NEEDED entry that is not in
// the link yet, or warns that it was not found (programs only).
void elf_search_needed_libraries();
