// The build-id note of the elf_i386 emulation.
#pragma once

// Makes ".note.rez.build-id" in the first input for the link's --build-id style and sets
// the output's hook that fills it once the output is written; an unknown style is
// reported and dropped.
void elf_create_build_id_note();
