// The debugger's general commands.
#pragma once

struct cmd_list_element;

void init_cli_cmds();
void quit_command(char* args, int from_tty);
void cd_command(char* dir, int from_tty);
void pwd_command(char* args, int from_tty);
void source_command(char* args, int from_tty);
// Runs a command file (tilde-expanded, looked for in the current directory); a missing
// file is an error only when from_tty is set.
void source_script(char* file, int from_tty);
// Whether source_script would find the file.
bool source_script_exists(const char* file);
void shell_escape(char* arg, int from_tty);
int is_complete_command(cmd_list_element* cmd);
