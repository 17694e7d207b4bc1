// The module initialisers, called once at start-up in one fixed order. Every module that
// registers commands, settings, targets, interpreters, observers or readers has one, defined
// in the module and declared in init.h; a module with nothing to register has none and is
// named here in a comment at its place in the order.
#include "dorv/shell/init.h"

#include "dorv/lang/language.h"

void initialize_all_files() {
  _initialize_dorvtypes();
  _initialize_i386_tdep();
  _initialize_i386_linux_tdep();
  _initialize_solib();
  _initialize_svr4_solib();
  _initialize_symfile_mem();
  _initialize_corelow();
  _initialize_ser_hardwire();
  _initialize_ser_pipe();
  _initialize_ser_tcp();
  _initialize_i386_nat();
  _initialize_i386_linux_nat();
  // proc_service has no initialiser: the thread library's callbacks keep no state.
  _initialize_thread_db();
  _initialize_gcore();
  _initialize_linux_nat();
  _initialize_linux_fork();
  _initialize_remote();
  _initialize_dcache();
  _initialize_tracepoint();
  _initialize_ax_dorv();
  _initialize_elfread();
  _initialize_ada_exp();
  _initialize_annotate();
  _initialize_addrmap();
  _initialize_auxv();
  _initialize_breakpoint();
  _initialize_catch();  // the catch and tcatch commands of the breakpoint module
  _initialize_regcache();
  _initialize_charset();
  _initialize_dummy_frame();
  _initialize_source();
  _initialize_values();
  _initialize_valops();
  // valarith has no initialiser: value arithmetic registers nothing.
  _initialize_valprint();
  _initialize_printcmd();
  _initialize_symtab();
  _initialize_symfile();
  _initialize_symmisc();
  _initialize_infcall();
  _initialize_infcmd();
  _initialize_infrun();
  _initialize_stack();
  _initialize_thread();
  _initialize_interpreter();
  _initialize_macrocmd();
  _initialize_dorvarch();
  _initialize_dorvarch_utils();
  _initialize_dorv_osabi();
  _initialize_copying();
  _initialize_mem();
  _initialize_parse();
  _initialize_language();
  _initialize_frame_reg();
  _initialize_signals();
  _initialize_dorv_events();
  _initialize_exec();
  _initialize_observer();
  _initialize_maint_cmds();
  _initialize_maint_sections();
  _initialize_demangler();
  _initialize_dbxread();
  _initialize_coffread();
  _initialize_dwarf2_read();
  _initialize_mipsread();
  _initialize_stabsread();
  _initialize_core();
  _initialize_dwarf2_frame();
  _initialize_ada_language();
  _initialize_c_language();
  _initialize_f_language();
  _initialize_objc_language();
  _initialize_ui_out();
  _initialize_cli_out();
  _initialize_varobj();
  _initialize_java_language();
  _initialize_m2_language();
  _initialize_pascal_language();
  _initialize_pascal_valprint();
  _initialize_scheme_language();
  _initialize_complaints();
  _initialize_typeprint();
  _initialize_cp_valprint();
  _initialize_f_valprint();
  _initialize_serial();
  _initialize_mdebugread();
  _initialize_user_regs();
  _initialize_frame();
  _initialize_frame_unwind();
  // doublest has no initialiser: its float-format pairs are constant tables.
  _initialize_frame_base();
  // The C++ ABI registry registers "auto" first, so that it heads the list and is current
  // when the version-2 ABI makes itself the automatic default.
  _initialize_cp_abi();
  _initialize_ixo_v2_abi();
  _initialize_ixo_v3_abi();
  _initialize_cp_support();
  _initialize_cp_namespace();
  _initialize_reggroup();
  _initialize_null_solib();
  _initialize_xml_support();
  _initialize_target_descriptions();
  _initialize_inflow();
  _initialize_cli_dump();
  _initialize_cli_logging();
  _initialize_cli_interp();
  _initialize_mi_out();
  _initialize_mi_cmds();
  _initialize_mi_cmd_env();
  _initialize_mi_interp();
  _initialize_dorv_mi_common();
  _initialize_tui_hooks();
  _initialize_tui_interp();
  _initialize_tui_layout();
  _initialize_tui_out();
  _initialize_tui_regs();
  _initialize_tui_stack();
  _initialize_tui_win();
  // Expressions are C from here on; start-up confirms it once the options are read.
  set_language_c_at_startup();
}
