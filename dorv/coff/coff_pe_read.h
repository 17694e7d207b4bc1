// Minimal symbols from the export directory of a PE image, for images that carry no COFF
// symbol table: each exported name in .text, .data or .bss becomes "DLL!name" and "name".
#pragma once

struct objfile;
struct zel;

// True for the PE image vectors the export reader reads: "pe-i386", "pei-i386" and the
// three IA-32 EFI vectors.
bool pe_export_target_p(const zel* file);

void read_pe_exported_syms(objfile* objfile);
