// What the native Linux layer reads from /proc: the auxiliary vector, large memory reads
// through /proc/PID/mem, the memory regions and note data for the core writer, and the
// "info proc" command.
#pragma once

#include "dorv/target/target.h"

// Installs the /proc transfer, memory-region and core-note operations on the native
// target, keeping its own transfer for everything else.
void linux_target_install_ops(target_ops* t);
// Registers "info proc".
void linux_proc_add_commands();

LONGEST procfs_xfer_auxv(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                         const unsigned char* writebuf, ULONGEST offset, LONGEST len);
// A memory read of at least three words through /proc/PID/mem: the length when all of it
// was read, else 0.
LONGEST linux_proc_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                                const unsigned char* writebuf, ULONGEST offset, LONGEST len);
int linux_nat_find_memory_regions(find_memory_region_ftype* func, void* output);
char* linux_nat_make_corefile_notes(zel* output, int* note_size);
