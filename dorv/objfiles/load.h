// Writing an object file's loadable sections into the target.
#pragma once

#include <sys/time.h>

struct ui_file;

// The download of targets that can load: "FILE [OFFSET]".
void generic_load(char* args, int from_tty);
// "Transfer rate: ..." for DATA_COUNT bytes written in WRITE_COUNT writes between the times.
void print_transfer_performance(ui_file* stream, unsigned long data_count, unsigned long write_count,
                                const timeval* start_time, const timeval* end_time);
// Registers the `load` command.
void _initialize_load();

// Set by an interface to follow a download: the section's name, its bytes sent and size,
// all bytes sent and the size of the whole file.
extern void (*deprecated_show_load_progress)(const char* section, unsigned long section_sent,
                                             unsigned long section_size, unsigned long total_sent,
                                             unsigned long total_size);
