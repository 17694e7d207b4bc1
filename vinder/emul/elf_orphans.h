// Orphan placement of the elf_i386 emulation.
#pragma once

struct zel_section;

bool elf_place_orphan(zel_section* s);
