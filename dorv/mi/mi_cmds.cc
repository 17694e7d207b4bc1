// The command table and its hash by name.
#include "dorv/mi/mi_cmds.h"

#include <cstdint>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"

namespace {

// Holds the fixed list of machine-interface commands and finds a row by its exact name. The four
// small constructors here fill the rows, each setting the name and at most one way of carrying the
// command out. The hash is an array of pointers into that list, built once, either by
// _initialize_mi_cmds or by the first mi_lookup, whichever comes first. Building and searching
// share lookup_table, so a name is sought along the same path by which it was stored.
constexpr mi_cmd none(const char* name) { return {name, {nullptr, 0}, nullptr, nullptr}; }
// The flag is stored as given: break-info and break-list both name "info break" and differ only in
// args_p, 1 and 0.
constexpr mi_cmd cli(const char* name, const char* command, int args_p) {
  return {name, {command, args_p}, nullptr, nullptr};
}
// The two handler types take different parameters, so giving a handler to the wrong one of text
// and words does not compile.
constexpr mi_cmd text(const char* name, mi_cmd_args_ftype* handler) {
  return {name, {nullptr, 0}, handler, nullptr};
}
constexpr mi_cmd words(const char* name, mi_cmd_argv_ftype* handler) {
  return {name, {nullptr, 0}, nullptr, handler};
}

}  // namespace

// Each name may appear only once, and the row with the null name must stay last because
// build_table stops there. A row made by none still reserves its name: looking it up gives a row
// with no command and no handler, not null. The order of rows affects only which slot colliding
// names receive.
const mi_cmd mi_cmds[] = {
    cli("break-after", "ignore", 1),
    none("break-catch"),
    none("break-commands"),
    cli("break-condition", "cond", 1),
    cli("break-delete", "delete breakpoint", 1),
    cli("break-disable", "disable breakpoint", 1),
    cli("break-enable", "enable breakpoint", 1),
    cli("break-info", "info break", 1),
    words("break-insert", mi_cmd_break_insert),
    cli("break-list", "info break", 0),
    words("break-watch", mi_cmd_break_watch),
    words("data-disassemble", mi_cmd_data_disassemble),
    words("data-evaluate-expression", mi_cmd_data_evaluate_expression),
    words("data-list-changed-registers", mi_cmd_data_list_changed_registers),
    words("data-list-register-names", mi_cmd_data_list_register_names),
    words("data-list-register-values", mi_cmd_data_list_register_values),
    words("data-read-memory", mi_cmd_data_read_memory),
    words("data-write-memory", mi_cmd_data_write_memory),
    words("data-write-register-values", mi_cmd_data_write_register_values),
    words("enable-timings", mi_cmd_enable_timings),
    words("environment-cd", mi_cmd_env_cd),
    words("environment-directory", mi_cmd_env_dir),
    words("environment-path", mi_cmd_env_path),
    words("environment-pwd", mi_cmd_env_pwd),
    none("exec-abort"),
    cli("exec-arguments", "set args", 1),
    text("exec-continue", mi_cmd_exec_continue),
    text("exec-finish", mi_cmd_exec_finish),
    text("exec-interrupt", mi_cmd_exec_interrupt),
    text("exec-next", mi_cmd_exec_next),
    text("exec-next-instruction", mi_cmd_exec_next_instruction),
    text("exec-return", mi_cmd_exec_return),
    text("exec-run", mi_cmd_exec_run),
    none("exec-show-arguments"),
    none("exec-signal"),
    text("exec-step", mi_cmd_exec_step),
    text("exec-step-instruction", mi_cmd_exec_step_instruction),
    text("exec-until", mi_cmd_exec_until),
    none("file-clear"),
    cli("file-exec-and-symbols", "file", 1),
    cli("file-exec-file", "exec-file", 1),
    none("file-list-exec-sections"),
    words("file-list-exec-source-file", mi_cmd_file_list_exec_source_file),
    words("file-list-exec-source-files", mi_cmd_file_list_exec_source_files),
    none("file-list-shared-libraries"),
    none("file-list-symbol-files"),
    cli("file-symbol-file", "symbol-file", 1),
    none("dorv-complete"),
    words("dorv-exit", mi_cmd_dorv_exit),
    cli("dorv-set", "set", 1),
    cli("dorv-show", "show", 1),
    none("dorv-source"),
    cli("dorv-version", "show version", 0),
    words("inferior-tty-set", mi_cmd_inferior_tty_set),
    words("inferior-tty-show", mi_cmd_inferior_tty_show),
    words("interpreter-exec", mi_cmd_interpreter_exec),
    words("list-features", mi_cmd_list_features),
    none("overlay-auto"),
    none("overlay-list-mapping-state"),
    none("overlay-list-overlays"),
    none("overlay-map"),
    none("overlay-off"),
    none("overlay-on"),
    none("overlay-unmap"),
    none("signal-handle"),
    none("signal-list-handle-actions"),
    none("signal-list-signal-types"),
    words("stack-info-depth", mi_cmd_stack_info_depth),
    words("stack-info-frame", mi_cmd_stack_info_frame),
    words("stack-list-arguments", mi_cmd_stack_list_args),
    none("stack-list-exception-handlers"),
    words("stack-list-frames", mi_cmd_stack_list_frames),
    words("stack-list-locals", mi_cmd_stack_list_locals),
    words("stack-select-frame", mi_cmd_stack_select_frame),
    none("symbol-info-address"),
    none("symbol-info-file"),
    none("symbol-info-function"),
    none("symbol-info-line"),
    none("symbol-info-symbol"),
    none("symbol-list-functions"),
    words("symbol-list-lines", mi_cmd_symbol_list_lines),
    none("symbol-list-types"),
    none("symbol-list-variables"),
    none("symbol-locate"),
    none("symbol-type"),
    none("target-attach"),
    none("target-compare-sections"),
    cli("target-detach", "detach", 0),
    cli("target-disconnect", "disconnect", 0),
    text("target-download", mi_cmd_target_download),
    none("target-exec-status"),
    words("target-file-delete", mi_cmd_target_file_delete),
    words("target-file-get", mi_cmd_target_file_get),
    words("target-file-put", mi_cmd_target_file_put),
    none("target-list-available-targets"),
    none("target-list-current-targets"),
    none("target-list-parameters"),
    text("target-select", mi_cmd_target_select),
    none("thread-info"),
    none("thread-list-all-threads"),
    words("thread-list-ids", mi_cmd_thread_list_ids),
    words("thread-select", mi_cmd_thread_select),
    none("trace-actions"),
    none("trace-delete"),
    none("trace-disable"),
    none("trace-dump"),
    none("trace-enable"),
    none("trace-exists"),
    none("trace-find"),
    none("trace-frame-number"),
    none("trace-info"),
    none("trace-insert"),
    none("trace-list"),
    none("trace-pass-count"),
    none("trace-save"),
    none("trace-start"),
    none("trace-stop"),
    words("var-assign", mi_cmd_var_assign),
    words("var-create", mi_cmd_var_create),
    words("var-delete", mi_cmd_var_delete),
    words("var-evaluate-expression", mi_cmd_var_evaluate_expression),
    words("var-info-path-expression", mi_cmd_var_info_path_expression),
    words("var-info-expression", mi_cmd_var_info_expression),
    words("var-info-num-children", mi_cmd_var_info_num_children),
    words("var-info-type", mi_cmd_var_info_type),
    words("var-list-children", mi_cmd_var_list_children),
    words("var-set-format", mi_cmd_var_set_format),
    words("var-set-frozen", mi_cmd_var_set_frozen),
    words("var-show-attributes", mi_cmd_var_show_attributes),
    words("var-show-format", mi_cmd_var_show_format),
    words("var-update", mi_cmd_var_update),
    none(nullptr),
};

namespace {

// Null until build_table runs, which is how the other functions tell whether the hash exists. A
// null slot is free; a used slot points at a row of mi_cmds and owns nothing.
const mi_cmd** mi_table;

// Gives the address of a slot, not a row, so that build_table can fill it and mi_lookup can read
// it. The slot either holds the row of this name or is the free one where the name would go.
// mi_table must already be allocated.
const mi_cmd** lookup_table(const char* command) {
  uint32_t index = 0;
  // The hash is taken modulo 227 at every character, so index * 64 stays small. For "ab", 97 is
  // followed by (97 * 64 + 98) % 227 = 6306 % 227 = 177. The cast through signed char gives bytes
  // from 0x80 on the same value whether or not plain char is signed.
  for (const char* chp = command; *chp != '\0'; chp++)
    index = (index * 64 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*chp)))) %
            MI_TABLE_SIZE;
  for (;;) {
    const mi_cmd** entry = &mi_table[index];
    // Rows are never removed, so a free slot proves the name absent. At least one slot must stay
    // free, or the search for an unknown name would not end; keep MI_TABLE_SIZE above the number
    // of rows.
    if (*entry == nullptr) return entry;
    if (strcmp(command, (*entry)->name) == 0) return entry;
    // A collision moves on to the next slot, and slot 226 is followed by slot 0.
    index = (index + 1) % MI_TABLE_SIZE;
  }
}

void build_table(const mi_cmd* commands) {
  // The zeroed memory makes every slot free, and mi_table has to be set before the loop because
  // lookup_table reads it.
  mi_table = static_cast<const mi_cmd**>(xcalloc(MI_TABLE_SIZE, sizeof(const mi_cmd*)));
  for (const mi_cmd* command = commands; command->name != nullptr; command++) {
    const mi_cmd** entry = lookup_table(command->name);
    // An occupied slot coming back here means the same name was stored earlier, since a mere
    // collision has already been stepped over.
    if (*entry != nullptr)
      internal_error(__FILE__, __LINE__, _("command `%s' appears to be duplicated"), command->name);
    *entry = command;
  }
}

}  // namespace

// Returns a pointer into mi_cmds that the caller must not free, or null for an unknown name. The
// comparison is by exact, case-sensitive spelling; abbreviations do not match.
const mi_cmd* mi_lookup(const char* command) {
  // Lets a lookup work even before _initialize_mi_cmds has run.
  if (mi_table == nullptr) build_table(mi_cmds);
  return *lookup_table(command);
}

// Does nothing if an earlier lookup has already built the hash, so the order of the two does not
// matter.
void _initialize_mi_cmds() {
  if (mi_table == nullptr) build_table(mi_cmds);
}
