// Objective-C: method symbols' names, and what the debugger asks of the program's
// Objective-C run time (classes and selectors by name, new string objects). Every call
// into the program needs a live process: without one the answers are 0 or null.
#pragma once

#include "dorv/shell/defs.h"

struct block;
struct symbol;
struct value;

// The structure tag name in block (null: the global scope); null with noerr when there is
// none or it is not a structure, else an error.
symbol* lookup_struct_typedef(const char* name, const block* block, int noerr);
// The class object of a name in the program, 0 when there is none.
CORE_ADDR lookup_objc_class(const char* name);
// The selector id of a selector name, 0 when there is none.
CORE_ADDR lookup_child_selector(const char* name);
// A pointer to a new string object made from len bytes at ptr, null without a process.
value* value_nsstring(const char* ptr, int len);
// "-[Class sel:]" or "+[Class(Category) sel:]" for an instance ("_i_") or class ("_c_")
// method symbol, as a new heap string; null for other names. options is not used.
char* objc_demangle(const char* mangled, int options);

// The grammar's entry (generated), and the descriptor's parser around it: each parse
// starts with an empty selector stack and frees what an error leaves behind.
int objc_parse();
int objc_parse_expression();
int objc_lex();
void objc_error(const char* msg);
// The selector of a message expression, built while it is parsed; end_msglist writes
// the selector id and the argument count and gives the count.
struct stoken;
void start_msglist();
void add_msglist(const stoken* str, int addcolon);
int end_msglist();

// The descriptor's printers: bytes as themselves, after a backslash when they are one or
// the quote, or as \a \b \t \n \f \r \e or three octal digits.
struct ui_file;
void objc_printchar(int c, ui_file* stream);
void objc_emit_char(int c, ui_file* stream, int quoter);
void objc_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);
// "print-object": asks the object for its description and prints it.
void print_object_command(char* args, int from_tty);

// Method and selector specifications, parsed in place: the position after the
// specification, or null when the text is none. type is '+', '-' or 0; a null category
// is none.
char* parse_selector(char* method, char** selector);
char* parse_method(char* method, char* type, char** theclass, char** category, char** selector);
// The methods of the program (of symtab only, when it is not null) that match; the
// counts of all and of those with debugging information, which come first in syms.
struct symtab;
struct minimal_symbol;
void find_methods(symtab* symtab, char type, const char* theclass, const char* category, const char* selector,
                  symbol** syms, unsigned* nsym, unsigned* ndebug);
// The implementations a location names: the text after the specification (the text
// itself when nothing matched), or null when it is no method or selector specification.
// syms gets nsym entries (full symbols first) and a null.
char* find_imps(symtab* symtab, const block* block, char* method, symbol** syms, unsigned* nsym,
                unsigned* ndebug);
// "info selectors" and "info classes".
void selectors_info(char* regexp, int from_tty);
void classes_info(char* regexp, int from_tty);

// The run-time records in the program's memory, and the method a message reaches.
struct objc_object {
  CORE_ADDR isa;
};
struct objc_class {
  CORE_ADDR isa;
  CORE_ADDR super_class;
  CORE_ADDR name;
  long version;
  long info;
  long instance_size;
  CORE_ADDR ivars;
  CORE_ADDR methods;
  CORE_ADDR cache;
  CORE_ADDR protocols;
};
struct objc_super {
  CORE_ADDR receiver;
  CORE_ADDR theclass;
};
struct objc_method {
  CORE_ADDR name;
  CORE_ADDR types;
  CORE_ADDR imp;
};
void read_objc_object(CORE_ADDR addr, objc_object* object);
void read_objc_super(CORE_ADDR addr, objc_super* super);
void read_objc_class(CORE_ADDR addr, objc_class* theclass);
unsigned long read_objc_methlist_nmethods(CORE_ADDR addr);
void read_objc_methlist_method(CORE_ADDR addr, unsigned long num, objc_method* method);
void read_objc_method(CORE_ADDR addr, objc_method* method);
CORE_ADDR find_implementation_from_class(CORE_ADDR theclass, CORE_ADDR sel);
CORE_ADDR find_implementation(CORE_ADDR object, CORE_ADDR sel);
// Whether pc is in a message-send function whose target is unknown (1) or not (0);
// the target, when known, through new_pc.
struct frame_info;
int find_objc_msgcall(CORE_ADDR pc, CORE_ADDR* new_pc);
CORE_ADDR objc_skip_trampoline(frame_info* frame, CORE_ADDR stop_pc);
