// The ELF symbol reader's service to the stabs reader.
#pragma once

struct objfile;
struct partial_symtab;

// Gives a stabs partial symtab the section addresses recorded for its source file.
void elfstab_offset_sections(objfile* objfile, partial_symtab* pst);
