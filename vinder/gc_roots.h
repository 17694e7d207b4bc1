// The roots of section garbage collection that the linker names: the entry symbol and
// the -u symbols.
#pragma once

// Fills the link's list of root symbols (after the inputs are loaded).
void lang_gc_roots_init();
// Gives the section of every defined root symbol SEC_KEEP.
void lang_keep_root_sections();
