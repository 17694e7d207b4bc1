// Scheme: programs that embed an interpreter whose objects are one word of type SCM. The
// reader, the decoding of SCM words, lookups and evaluation through the interpreter in the
// program, and the printers.
#pragma once

#include "dorv/shell/defs.h"

struct type;
struct ui_file;
struct value;

// The SCM words the reader and the printer name.
constexpr LONGEST SCM_BOOL_F = 0x2174;  // also the end of a list
constexpr LONGEST SCM_BOOL_T = 0x2374;
// A fixnum's word: n * 4 + 2.
constexpr LONGEST scm_make_fixnum(LONGEST n) {
  return static_cast<LONGEST>(static_cast<ULONGEST>(n) * 4 + 2);
}

// The type "SCM": signed, as long as the target's long.
extern type* builtin_type_scm;
int is_scmvalue_type(type* type);

// The integer an SCM word stands for (context: the type code the value is used as, so a
// boolean context takes any word but false as true).
LONGEST scm_unpack(type* type, const unsigned char* valaddr, int context);
// The word at index of the cell at address, sign-extended.
LONGEST scm_get_field(LONGEST address, int index);

// The program's interpreter: a name's value, and the value of a text evaluated.
value* scm_lookup_name(const char* name);
value* scm_evaluate_string(const char* text, int length);

// The reader: one datum from lexptr into the expression.
int scm_parse();
LONGEST scm_istring2number(const char* text, int length, int radix);
LONGEST scm_istr2int(const char* text, int length, int radix);

void scm_printchar(int c, ui_file* stream);
void scm_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);
int scm_val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                  int format, int deref_ref, int recurse, int pretty);
int scm_value_print(value* val, ui_file* stream, int format, int pretty);
// The debugger's own decoding of a word.
void scm_scmval_print(LONGEST svalue, ui_file* stream, int format, int deref_ref, int recurse, int pretty);
