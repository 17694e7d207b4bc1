// Services of subsystems that the debugger's foundations call but that are not part of
// the debugger yet. Each has a do-nothing (or "not available") default here, defined weak,
// so that the module that owns the service replaces it simply by defining it.
#pragma once

#include "dorv/cli/script.h"
#include "dorv/defs.h"

#include <string>

// Values and expressions.
void free_all_values();
void disable_current_display();
// Languages: the checks that follow every command (language changed, frame language).
void check_language_after_command();
void set_language_c_at_startup();

// Execution control.
void run_stop_bpstat_actions();
// A "commands" block inside a body: gives the breakpoint's command list.
command_control_type commands_from_control_command(char* arg, command_line* cmd);
void clear_stop_bpstat_actions();
void exec_file_attach(char* filename, int from_tty);
void core_file_command(char* filename, int from_tty);
void attach_command(char* args, int from_tty);
void tty_command(char* file, int from_tty);
void set_inferior_args_vector(int argc, char** argv);
void initialize_stdin_serial();

// Memory of the program through the target stack: 0 or an errno value; the error of a
// failed access; the error of a command that needs a process.
int target_read_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len);
int target_write_memory(CORE_ADDR memaddr, const unsigned char* myaddr, int len);
[[noreturn]] void memory_error(int status, CORE_ADDR memaddr);
[[noreturn]] void noprocess();
// The bytes of an expression's value for "dump value", and its address when it has one.
// False when the expression gives no value.
bool evaluate_value_bytes(const char* exp, std::string* bytes, CORE_ADDR* address, bool* is_lval);

// The asynchronous target: its events, switching its asynchronous mode off, giving it up,
// and a second interrupt while it runs.
void fetch_inferior_event(void* client_data);
void target_async_off();
void pop_target();
void async_remote_interrupt_twice(void* arg);

// Symbol tables and sources.
void symbol_file_add_main(char* args, int from_tty);
void directory_switch(char* dirname, int from_tty);
void forget_cached_source_info();

// Architectures.
void initialize_current_architecture();

// Command-line completion: the current language's word-break characters, and the symbol
// and source-file candidate lists of the symbol tables.
const char* current_language_word_break_characters();
char** make_symbol_completion_list(char* text, char* word);
char** make_file_symbol_completion_list(char* text, char* word, char* srcfile);
char** make_source_files_completion_list(char* text, char* word);

// Services the symbol tables call.
struct objfile;
struct obj_section;
struct general_symbol_info;
struct zel_section;
struct block;
struct complaints;
// Languages: names and codes, and switching the current language.
const char* language_str(enum language lang);
enum language language_enum(const char* name);
enum language set_language(enum language lang);
// Decoders of the other languages' names: the Objective-C demangler (heap string or
// null), the Ada decoded name of a symbol, and the main programs of Ada and Pascal.
char* objc_demangle(const char* mangled, int options);
const char* ada_decode_symbol(const general_symbol_info* gsymbol);
const char* ada_main_name();
const char* pascal_main_name();
// The C++ ABI that "auto" stands for.
void set_cp_abi_as_auto_default(const char* short_name);
// The expression context and innermost blocks of the expression parser.
extern const block* expression_context_block;
extern const block* innermost_block;
// Values detach from an objfile's types before it goes; auto-displays; variable objects.
void preserve_values(objfile* objfile);
void clear_displays();
void varobj_invalidate();
// Frames, breakpoints and the executable target.
void reinit_frame_cache();
void breakpoint_re_set();
void set_default_breakpoint(int valid, CORE_ADDR addr, void* symtab, int line);
void disable_overlay_breakpoints();
void enable_overlay_breakpoints();
void exec_set_section_address(const char* filename, int index, CORE_ADDR address);
void no_shared_libraries(char* ignored, int from_tty);
// The format name under which symbol files are opened: the "ixotarget" setting's value,
// as the object-file library takes it ("auto" lets the library recognise the format).
const char* ixotarget_for_open();
// The debugging-information readers and their complaint book.
extern complaints* symfile_complaints;
void complaint(complaints* book, const char* fmt, ...) ATTRIBUTE_PRINTF(2, 3);
void clear_complaints(complaints* book, int less_verbose, int noisy);
bool dwarf2_has_info(objfile* objfile);
void dwarf2_build_psymtabs(objfile* objfile, int mainline);
void dwarf2_build_frame_info(objfile* objfile);
void dwarf2_free_objfile(objfile* objfile);
void elfmdebug_build_psymtabs(objfile* objfile, zel_section* sec);
void elfstab_build_psymtabs(objfile* objfile, int mainline, zel_section* stabsect, int64_t stabstroffset,
                            unsigned int stabstrsize);
void stabsread_new_init();
void buildsym_new_init();
