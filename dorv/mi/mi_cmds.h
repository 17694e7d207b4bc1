// The machine interface's command table: each command's name and how it is carried out
// (a console command, a handler of the argument text, a handler of the argument words,
// or nothing yet), found through a fixed hash of the names.
#pragma once

enum mi_cmd_result : int {
  MI_RESULT_DONE = 0,
  MI_RESULT_ERROR = 2,
  MI_RESULT_QUIET = 3,
};

typedef mi_cmd_result mi_cmd_argv_ftype(char* command, char** argv, int argc);
typedef mi_cmd_result mi_cmd_args_ftype(char* args, int from_tty);

struct mi_cli {
  const char* cmd;
  int args_p;
};

struct mi_cmd {
  const char* name;
  mi_cli cli;
  mi_cmd_args_ftype* args_func;
  mi_cmd_argv_ftype* argv_func;
};

// The row of exactly this name, or null.
const mi_cmd* mi_lookup(const char* name);

// The table in order, ending with a row whose name is null.
extern const mi_cmd mi_cmds[];
constexpr int MI_TABLE_SIZE = 227;

// Handlers, defined by group in mi_cmd_*.cc.
#define MI_ARGV_HANDLER(name) mi_cmd_argv_ftype name
#define MI_ARGS_HANDLER(name) mi_cmd_args_ftype name

MI_ARGS_HANDLER(mi_cmd_exec_continue);
MI_ARGS_HANDLER(mi_cmd_exec_finish);
MI_ARGS_HANDLER(mi_cmd_exec_interrupt);
MI_ARGS_HANDLER(mi_cmd_exec_next);
MI_ARGS_HANDLER(mi_cmd_exec_next_instruction);
MI_ARGS_HANDLER(mi_cmd_exec_return);
MI_ARGS_HANDLER(mi_cmd_exec_run);
MI_ARGS_HANDLER(mi_cmd_exec_step);
MI_ARGS_HANDLER(mi_cmd_exec_step_instruction);
MI_ARGS_HANDLER(mi_cmd_exec_until);
MI_ARGS_HANDLER(mi_cmd_target_download);
MI_ARGS_HANDLER(mi_cmd_target_select);

MI_ARGV_HANDLER(mi_cmd_dorv_exit);
MI_ARGV_HANDLER(mi_cmd_enable_timings);
MI_ARGV_HANDLER(mi_cmd_interpreter_exec);
MI_ARGV_HANDLER(mi_cmd_list_features);

MI_ARGV_HANDLER(mi_cmd_data_disassemble);
MI_ARGV_HANDLER(mi_cmd_data_evaluate_expression);
MI_ARGV_HANDLER(mi_cmd_data_list_changed_registers);
MI_ARGV_HANDLER(mi_cmd_data_list_register_names);
MI_ARGV_HANDLER(mi_cmd_data_list_register_values);
MI_ARGV_HANDLER(mi_cmd_data_read_memory);
MI_ARGV_HANDLER(mi_cmd_data_write_memory);
MI_ARGV_HANDLER(mi_cmd_data_write_register_values);
MI_ARGV_HANDLER(mi_cmd_target_file_delete);
MI_ARGV_HANDLER(mi_cmd_target_file_get);
MI_ARGV_HANDLER(mi_cmd_target_file_put);

MI_ARGV_HANDLER(mi_cmd_break_insert);
MI_ARGV_HANDLER(mi_cmd_break_watch);
MI_ARGV_HANDLER(mi_cmd_env_cd);
MI_ARGV_HANDLER(mi_cmd_env_dir);
MI_ARGV_HANDLER(mi_cmd_env_path);
MI_ARGV_HANDLER(mi_cmd_env_pwd);
MI_ARGV_HANDLER(mi_cmd_file_list_exec_source_file);
MI_ARGV_HANDLER(mi_cmd_file_list_exec_source_files);
MI_ARGV_HANDLER(mi_cmd_inferior_tty_set);
MI_ARGV_HANDLER(mi_cmd_inferior_tty_show);
MI_ARGV_HANDLER(mi_cmd_stack_info_depth);
MI_ARGV_HANDLER(mi_cmd_stack_info_frame);
MI_ARGV_HANDLER(mi_cmd_stack_list_args);
MI_ARGV_HANDLER(mi_cmd_stack_list_frames);
MI_ARGV_HANDLER(mi_cmd_stack_list_locals);
MI_ARGV_HANDLER(mi_cmd_stack_select_frame);
MI_ARGV_HANDLER(mi_cmd_symbol_list_lines);
MI_ARGV_HANDLER(mi_cmd_thread_list_ids);
MI_ARGV_HANDLER(mi_cmd_thread_select);

MI_ARGV_HANDLER(mi_cmd_var_assign);
MI_ARGV_HANDLER(mi_cmd_var_create);
MI_ARGV_HANDLER(mi_cmd_var_delete);
MI_ARGV_HANDLER(mi_cmd_var_evaluate_expression);
MI_ARGV_HANDLER(mi_cmd_var_info_path_expression);
MI_ARGV_HANDLER(mi_cmd_var_info_expression);
MI_ARGV_HANDLER(mi_cmd_var_info_num_children);
MI_ARGV_HANDLER(mi_cmd_var_info_type);
MI_ARGV_HANDLER(mi_cmd_var_list_children);
MI_ARGV_HANDLER(mi_cmd_var_set_format);
MI_ARGV_HANDLER(mi_cmd_var_set_frozen);
MI_ARGV_HANDLER(mi_cmd_var_show_attributes);
MI_ARGV_HANDLER(mi_cmd_var_show_format);
MI_ARGV_HANDLER(mi_cmd_var_update);
