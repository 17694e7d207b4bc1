// Expressions: the flat element vector that a grammar writes in postfix order and that is
// turned into prefix order once, the operator codes and their group layouts, the routines
// every grammar writes with, the per-parse state grammars and lexers share, the type stack
// of declarators, and the parse drivers.
#pragma once

#include "dorv/shell/defs.h"

struct block;
struct symbol;
struct type;
struct internalvar;
struct objfile;
struct minimal_symbol;
struct ui_file;
struct value;
struct language_defn;

enum exp_opcode : int32_t {
  OP_NULL = 0,
  BINOP_ADD, BINOP_SUB, BINOP_MUL, BINOP_DIV, BINOP_REM, BINOP_MOD, BINOP_LSH, BINOP_RSH,
  BINOP_LOGICAL_AND, BINOP_LOGICAL_OR, BINOP_BITWISE_AND, BINOP_BITWISE_IOR, BINOP_BITWISE_XOR,
  BINOP_EQUAL, BINOP_NOTEQUAL, BINOP_LESS, BINOP_GTR, BINOP_LEQ, BINOP_GEQ, BINOP_REPEAT,
  BINOP_ASSIGN, BINOP_COMMA, BINOP_SUBSCRIPT, BINOP_EXP, BINOP_MIN, BINOP_MAX, STRUCTOP_MEMBER,
  STRUCTOP_MPTR, BINOP_INTDIV, BINOP_ASSIGN_MODIFY, BINOP_VAL, BINOP_INCL, BINOP_EXCL, BINOP_CONCAT,
  BINOP_IN, BINOP_RANGE, BINOP_END,
  TERNOP_COND, TERNOP_SLICE, TERNOP_SLICE_COUNT, MULTI_SUBSCRIPT, OP_LONG, OP_DOUBLE, OP_VAR_VALUE,
  OP_LAST, OP_REGISTER, OP_INTERNALVAR, OP_FUNCALL, OP_OBJC_MSGCALL, OP_F77_CALL_OR_SUBSCRIPT,
  OP_COMPLEX, OP_STRING, OP_BITSTRING, OP_ARRAY, UNOP_CAST, UNOP_MEMVAL, UNOP_MEMVAL_TLS, UNOP_NEG,
  UNOP_LOGICAL_NOT, UNOP_COMPLEMENT, UNOP_IND, UNOP_ADDR, UNOP_PREINCREMENT, UNOP_POSTINCREMENT,
  UNOP_PREDECREMENT, UNOP_POSTDECREMENT, UNOP_SIZEOF, UNOP_PLUS, UNOP_CAP, UNOP_CHR, UNOP_ORD,
  UNOP_ABS, UNOP_FLOAT, UNOP_HIGH, UNOP_MAX, UNOP_MIN, UNOP_ODD, UNOP_TRUNC, UNOP_LOWER, UNOP_UPPER,
  UNOP_LENGTH,
  OP_BOOL = 85, OP_M2_STRING, STRUCTOP_STRUCT, STRUCTOP_PTR, OP_THIS, OP_OBJC_SELF, OP_OBJC_SELECTOR,
  OP_SCOPE, OP_LABELED, OP_TYPE, OP_NAME, OP_OBJC_NSSTRING, OP_F90_RANGE, OP_DECFLOAT,
};
static_assert(UNOP_LENGTH == 81 && OP_DECFLOAT == 98);

// One 16-byte cell of the vector.
union exp_element {
  exp_opcode opcode;
  symbol* symbol;
  LONGEST longconst;
  long double doubleconst;
  unsigned char decfloatconst[16];
  char string[16];
  type* type;
  internalvar* internalvar;
  const block* block;
  objfile* objfile;
};
static_assert(sizeof(exp_element) == 16);

enum noside { EVAL_NORMAL, EVAL_SKIP, EVAL_AVOID_SIDE_EFFECTS };

struct expression;
struct exp_descriptor {
  void (*print_subexp)(expression* exp, int* pos, ui_file* stream, int prec);
  void (*operator_length)(expression* exp, int pc, int* oplen, int* args);
  const char* (*op_name)(exp_opcode opcode);
  int (*dump_subexp_body)(expression* exp, ui_file* stream, int elt);
  value* (*evaluate_exp)(type* expect_type, expression* exp, int* pos, enum noside noside);
};
extern const exp_descriptor exp_descriptor_standard;

struct expression {
  const language_defn* language_defn;
  int nelts;
  exp_element elts[1];
};
// Bytes of an expression block of n elements.
constexpr size_t EXP_ELEM_TO_BYTES(int n) { return static_cast<size_t>(n) * sizeof(exp_element); }
constexpr size_t expression_bytes(int n) { return offsetof(expression, elts) + EXP_ELEM_TO_BYTES(n); }
// Elements a string of n characters occupies (room for its NUL).
constexpr int BYTES_TO_EXP_ELEM(int n) { return (n + static_cast<int>(sizeof(exp_element)) - 1) / static_cast<int>(sizeof(exp_element)); }

// Per-parse state.
extern char* lexptr;
extern char* prev_lexptr;
extern int paren_depth;
extern int comma_terminates;
extern CORE_ADDR expression_context_pc;
extern expression* expout;
extern int expout_size;
extern int expout_ptr;
extern int arglist_len;
extern int expressiondebug;

// Texts with a length, as tokens carry them.
struct stoken {
  char* ptr;
  int length;
};

void write_exp_elt_opcode(exp_opcode opcode);
void write_exp_elt_sym(symbol* sym);
void write_exp_elt_block(const block* b);
void write_exp_elt_objfile(objfile* objf);
void write_exp_elt_longcst(LONGEST v);
void write_exp_elt_dblcst(long double v);
void write_exp_elt_decfloatcst(const unsigned char bytes[16]);
void write_exp_elt_type(type* t);
void write_exp_elt_intern(internalvar* var);
void write_exp_string(stoken str);
void write_exp_bitstring(stoken str);
void write_exp_msymbol(minimal_symbol* msymbol);
void write_dollar_variable(stoken str);
void start_arglist();
int end_arglist();
char* copy_name(stoken token);
char* find_template_name_end(char* p);

// The type stack of declarators.
enum type_pieces { tp_end = -1, tp_pointer, tp_reference, tp_array, tp_function, tp_const, tp_volatile, tp_space_identifier };
void push_type(type_pieces tp);
void push_type_int(int n);
void push_type_address_space(char* string);
int pop_type();
int pop_type_int();
type* follow_types(type* follow_type);

void parser_fprintf(FILE* x, const char* y, ...) ATTRIBUTE_PRINTF(2, 3);

void operator_length(expression* exp, int end, int* oplenp, int* argsp);
void operator_length_standard(expression* exp, int end, int* oplenp, int* argsp);
int length_of_subexp(expression* exp, int endpos);
// Called at each level of a recursive walk over an expression: an error before the
// thread's stack runs out.
void check_expression_nesting();
void prefixify_expression(expression* exp);
void null_post_parser(expression** exp, int void_context_p);

expression* parse_exp_in_context(char** stringptr, const block* block, int comma, int void_context_p);
expression* parse_exp_1(char** stringptr, const block* block, int comma);
expression* parse_expression(const char* string);
// Frees an expression (one block) from a cleanup.
struct cleanup* make_cleanup_free_expression(expression* exp);

// Printing and dumping (expprint.cc).
void print_expression(expression* exp, ui_file* stream);
void print_subexp(expression* exp, int* pos, ui_file* stream, int prec);
void print_subexp_standard(expression* exp, int* pos, ui_file* stream, int prec);
const char* op_string(exp_opcode op);
const char* op_name(expression* exp, exp_opcode opcode);
const char* op_name_standard(exp_opcode opcode);
void dump_raw_expression(expression* exp, ui_file* stream, const char* note);
void dump_prefix_expression(expression* exp, ui_file* stream);
int dump_subexp(expression* exp, ui_file* stream, int elt);
int dump_subexp_body_standard(expression* exp, ui_file* stream, int elt);

// The expression context and innermost blocks of the expression parser.
struct block;
extern const block* expression_context_block;
extern const block* innermost_block;
