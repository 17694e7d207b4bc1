// Declarations of services the debugger's foundations call, each defined by the module
// that owns it; they move to the owners' headers.
#pragma once

#include "dorv/cli/script.h"
#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"
#include "dorv/value/value.h"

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
// Reads that raise the memory error on failure.
void read_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len);
// The program's own bytes under inserted breakpoints: 0 or an error number, never raising.
int read_memory_nobpt(CORE_ADDR memaddr, unsigned char* myaddr, int len);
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

// Architectures: what the vector's defaults and the request completion call.
void initialize_current_architecture();
struct zel;
struct dorvarch;
struct type;
struct value;
struct frame_info;
struct ui_file;
struct bp_target_info;
struct target_desc;
struct zel_arch_info;
// The executable and core file, or null.
extern zel* exec_zel;
extern zel* core_zel;
const target_desc* target_current_description();
const zel_arch_info* tdesc_architecture(const target_desc* target_desc);
void default_print_registers_info(dorvarch* dorvarch, ui_file* file, frame_info* frame, int regnum,
                                  int print_all);
int default_memory_insert_breakpoint(dorvarch* dorvarch, bp_target_info* bp_tgt);
int default_memory_remove_breakpoint(dorvarch* dorvarch, bp_target_info* bp_tgt);
// The words joined by blanks, shell-special characters escaped, an empty word as ''.
char* construct_inferior_arguments(dorvarch* dorvarch, int argc, char** argv);
value* default_value_from_register(type* type, int regnum, frame_info* frame);
CORE_ADDR unsigned_pointer_to_address(type* type, const unsigned char* buf);
void unsigned_address_to_pointer(type* type, unsigned char* buf, CORE_ADDR addr);
value* value_of_register(int regnum, frame_info* frame);
// Languages: the current one, and the character type of its strings.
struct language_defn;
extern const language_defn* current_language;
type* language_string_char_type(const language_defn* language, dorvarch* dorvarch);
// Symbol lookup as the type module needs it, until the symbol tables answer: the type of
// the symbol of that name in the structure domain (tags) or, for typedef names, in the
// variable domain with the typedef class; null when there is none. Whether a symbol
// table is being read; the complete type of an opaque one.
struct block;
enum { TYPE_LOOKUP_STRUCT_DOMAIN = 0, TYPE_LOOKUP_TYPEDEF = 1 };
type* lookup_domain_type(const char* name, const block* block, int which);
extern int currently_reading_symtab;
type* lookup_transparent_type(const char* name);
// Values and expressions as the type module needs them: a type's declaration printed in
// the current language, a language's primitive type of a name, the type an expression
// text names (stored through result; 0 when the text names none or fails to parse), and a
// value's type and numbers.
type* language_lookup_primitive_type_by_name(const language_defn* language, dorvarch* dorvarch,
                                             const char* name);
int dorv_parse_and_eval_type(const char* p, int length, type** result);
type* value_type(value* value);
LONGEST value_as_long(value* value);
value* allocate_value(type* type);
unsigned char* value_contents_raw(value* value);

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
// Decoders of the other languages' names: the Ada decoded name of a symbol, and the main
// programs of Ada and Pascal.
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
struct symtab;
void set_default_breakpoint(int valid, CORE_ADDR addr, symtab* symtab, int line);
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
struct ecoff_swap_ops;
void elfmdebug_build_psymtabs(objfile* objfile, const ecoff_swap_ops* swap, zel_section* sec);
void buildsym_new_init();
// The current language's lookup hooks: its code, whether a name is a member of the
// current object ("this"), its non-local lookup, and whether names compare without case.
enum language current_language_enum();
bool language_name_is_member_of_this(const char* name);
struct symbol;
struct symtab;
symbol* language_lookup_symbol_nonlocal(const char* name, const char* linkage_name, const block* block, int domain,
                                        symtab** symtab);
bool case_sensitivity_is_off();
type* language_lookup_transparent_type(const char* name);
// The shared-library back end's global lookup for one objfile.
symbol* solib_global_lookup(objfile* objfile, const char* name, const char* linkage_name, int domain, symtab** symtab);
// The terminal goes back to the debugger for output.
void target_terminal_ours_for_output();
// Type printing in the current language.
struct type;
struct ui_file;
void type_print(type* type, const char* varstring, ui_file* stream, int show);
void typedef_print(type* type, symbol* newobj, ui_file* stream);
// The thread list: whether a ptid is in it, its number (0 when unknown), whether a
// number names a thread.
struct ptid_t;
int in_thread_list(ptid_t ptid);
int pid_to_thread_id(ptid_t ptid);
int valid_thread_id(int num);
// Whether values and tables print addresses ("set print address").
extern int addressprint;
// The expression at *cursor in the scope of a block, advancing the cursor past it.
struct expression;
expression* parse_exp_1(char** stringptr, const block* block, int comma);
// Breakpoints at a location text.
void break_command(char* arg, int from_tty);
// Values and expressions: the current language's array flags (arrays decay to pointers;
// the first index of a string), decimal floating numbers as host numbers, memory writes
// that raise the memory error, and printing a value whole.
int current_language_c_style_arrays();
int current_language_string_lower_bound();
long double decimal_to_doublest(const unsigned char* from, int len);
void write_memory(CORE_ADDR memaddr, const unsigned char* myaddr, int len);
// Frames as values need them: the selected frame (null without a stack), finding a frame
// again by its id, selecting one, and a register's bytes as seen in a frame.
frame_info* deprecated_safe_get_selected_frame();
frame_info* frame_find_by_id(frame_id id);
frame_id get_frame_id(frame_info* frame);
void select_frame(frame_info* frame);
void frame_register(frame_info* frame, int regnum, int* optimizedp, enum lval_type* lvalp, CORE_ADDR* addrp,
                    int* realnump, unsigned char* bufferp);
int get_frame_register_bytes(frame_info* frame, int regnum, CORE_ADDR offset, int len, unsigned char* myaddr);
void put_frame_register_bytes(frame_info* frame, int regnum, CORE_ADDR offset, int len, const unsigned char* myaddr);
CORE_ADDR get_frame_args_address(frame_info* frame);
CORE_ADDR get_frame_locals_address(frame_info* frame);
// Value arithmetic, member lookup and run-time types: whether a value is zero, a bit of a
// bitstring, a member or base class of a structure value, and the full object of a value.
int value_logical_not(value* arg1);
int value_bit_index(type* type, const unsigned char* addr, int index);
value* search_struct_field(const char* name, value* arg1, int offset, type* type, int looking_for_baseclass);
value* value_full_object(value* argp, type* rtype, int xfull, int xtop, int xusing_enc);
// Decimal floating numbers converted from and to other forms.
void decimal_from_integral(value* from, unsigned char* to, int len);
void decimal_from_floating(value* from, unsigned char* to, int len);
void decimal_convert(const unsigned char* from, int len_from, unsigned char* to, int len_to);
int decimal_from_string(unsigned char* decbytes, int len, const char* string);
// Calling a function of the program (execution control), the Ada argument conversion
// it applies, and the watchpoints it switches off for the call's duration.
value* call_function_by_hand(value* function, int nargs, value** args);
value* ada_convert_actual(value* actual, type* formal_type, CORE_ADDR* sp);
void disable_watchpoints_before_interactive_call_start();
void enable_watchpoints_after_interactive_call_stop();
// The target stack's register transfers.
struct regcache;
void target_fetch_registers(regcache* regcache, int regnum);
void target_prepare_to_store(regcache* regcache);
void target_store_registers(regcache* regcache, int regnum);
int is_integral_type(type* t);
struct symtabs_and_lines;
// Execution control: the selected frame's block, the default
// address of "x" and the "$_" variable, and the breakpoints' own linespec decoding.
const block* get_selected_block(CORE_ADDR* addr_in_block);
void set_next_address(CORE_ADDR addr);
void print_address(CORE_ADDR addr, ui_file* stream);
symtabs_and_lines decode_line_spec_1(char* string, int funfirstline);
// Values: setting an integer convenience variable, and an integer value of the history or
// of a convenience variable as a line number (false when it is not an integer).
void set_internalvar_integer(const char* name, LONGEST value);
bool history_value_as_line(int index, LONGEST* value);
bool convenience_value_as_line(const char* name, LONGEST* value);
// The address expression at *cursor, advancing the cursor past it.
CORE_ADDR parse_and_eval_address_1(char** cursor);
// What the frame chain needs of execution control and languages: whether the target has
// registers and memory, the frames-invalid annotation, and whether the current language
// follows the selected frame (language mode "auto").
int target_has_registers();
int target_has_memory();
void annotate_frames_invalid();
bool language_mode_auto();
// Thread-local storage: the address of OFFSET in the current thread's block of OBJFILE.
CORE_ADDR target_translate_tls_address(objfile* objfile, CORE_ADDR offset);
// What run control asks of the shared-library code and the displays: whether a pc is in
// the dynamic linker's resolver, and showing the auto-displays at a stop.
int in_solib_dynsym_resolve_code(CORE_ADDR pc);
void do_displays();
