// The executable file target: the program file's allocated sections as target memory,
// and the "file", "exec-file" and "section" commands.
#pragma once

#include "dorv/target/target.h"

struct zel;

extern zel* exec_zel;
extern target_ops exec_ops;

void exec_file_attach(char* filename, int from_tty);
void exec_file_clear(int from_tty);
void exec_file_command(char* args, int from_tty);
void file_command(char* arg, int from_tty);
// Fills *start..*end with one entry per allocated section of the file; 0.
int build_section_table(zel* some_zel, section_table** start, section_table** end);
void print_section_info(target_ops* t, zel* file);
void exec_set_section_address(const char* filename, int index, CORE_ADDR address);
// Puts the sections of a position-independent executable where the loader put them: each
// at its address in the file plus DISPLACEMENT. Other executables stay where they are.
void exec_relocate_sections(CORE_ADDR displacement);
void exec_set_find_memory_regions(int (*func)(find_memory_region_ftype*, void*));
// The executable's name, or null; with err set, the error that there is none.
char* get_exec_file(int err);
void reopen_exec_file();
void close_exec_file();
void specify_exec_file_hook(void (*hook)(char* filename));
