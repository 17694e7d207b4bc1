/* The Ada expression grammar. The actions write the expression vector in postfix order;
   names are settled while parsing (ada_parse_names.cc) or left as placeholders for the
   overload resolution that follows the parse. */

%{
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parser_stacks.h"
#include "dorv/lang/language.h"
#include "dorv/types/dorvtypes.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC parser_stack_alloc
#define YYFREE parser_stack_free
#define YYFPRINTF parser_fprintf

namespace {

// The type of the innermost qualified expression being parsed; it types character
// literals.
type* type_qualifier = nullptr;

void write_int(LONGEST value, type* t) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(value);
  write_exp_elt_opcode(OP_LONG);
}

void write_type_op(exp_opcode op, type* t) {
  write_exp_elt_opcode(op);
  write_exp_elt_type(t);
  write_exp_elt_opcode(op);
}

void write_long_op(exp_opcode op, LONGEST n) {
  write_exp_elt_opcode(op);
  write_exp_elt_longcst(n);
  write_exp_elt_opcode(op);
}

void write_exp_op_with_string(exp_opcode op, stoken str) {
  write_exp_elt_opcode(op);
  write_exp_string(str);
  write_exp_elt_opcode(op);
}

// A character literal inside T'(...) where T is an enumeration with a literal "QUxx".
LONGEST convert_char_literal(type* t, LONGEST val) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_ENUM) return val;
  char name[8];
  snprintf(name, sizeof name, "QU%02x", static_cast<int>(val & 0xff));
  for (int f = 0; f < TYPE_NFIELDS(t); f++) {
    const char* field = TYPE_FIELD_NAME(t, f);
    if (field == nullptr) continue;
    // The literal's own name, without its qualification.
    const char* last = field;
    for (const char* q = field; *q != '\0'; q++) {
      if (*q == '.') last = q + 1;
      if (q[0] == '_' && q[1] == '_') last = q + 2;
    }
    if (strcmp(name, last) == 0) return TYPE_FIELD_BITPOS(t, f);
  }
  return val;
}

}  // namespace
%}

%define api.prefix {ada_yy}

%union {
  LONGEST lval;
  struct {
    LONGEST val;
    struct type* type;
  } typed_val;
  struct {
    long double dval;
    struct type* type;
  } typed_val_float;
  struct type* tval;
  stoken sval;
  const struct block* bval;
}

%{
#define ada_yylex ada_lex
#define ada_yyerror ada_error
%}

%type <lval> positional_list component_groups component_associations aggregate_component_list
%type <tval> var_or_type type_prefix opt_type_prefix save_qualifier
%type <bval> block
%type <lval> arglist tick_arglist

%token <typed_val> INT NULL_PTR CHARLIT
%token <typed_val_float> FLOAT
%token COLONCOLON
%token <sval> STRING NAME DOT_ID
%token DOT_ALL
%token <sval> SPECIAL_VARIABLE

%nonassoc ASSIGN
%left _AND_ OR XOR THEN ELSE
%left '=' NOTEQUAL '<' '>' LEQ GEQ IN DOTDOT
%left '@'
%left '+' '-' '&'
%left UNARY
%left '*' '/' MOD REM
%right STARSTAR ABS NOT

/* The prefix forms '*', '&' and '{type}' come after the attribute suffixes are
   applied and before the postfix forms. */
%nonassoc VAR
%nonassoc ARROW '|'
%token <lval> TICK_ACCESS TICK_ADDRESS TICK_FIRST TICK_LAST TICK_LENGTH
%token <lval> TICK_MAX TICK_MIN TICK_MODULUS
%token <lval> TICK_POS TICK_RANGE TICK_SIZE TICK_TAG TICK_VAL
%right TICK_ACCESS TICK_ADDRESS TICK_FIRST TICK_LAST TICK_LENGTH TICK_MAX TICK_MIN TICK_MODULUS TICK_POS TICK_RANGE TICK_SIZE TICK_TAG TICK_VAL
%left PREFIX_FORM
%right '.' '(' '[' DOT_ID DOT_ALL

%token NEW OTHERS

%%

start : exp1
  ;

exp1 : exp
  | exp1 ';' exp { write_exp_elt_opcode(BINOP_COMMA); }
  | primary ASSIGN exp
      { write_exp_elt_opcode(BINOP_ASSIGN); }
  ;

primary : primary DOT_ALL
      { write_exp_elt_opcode(UNOP_IND); }
  ;

primary : primary DOT_ID
      { write_exp_op_with_string(STRUCTOP_STRUCT, $2); }
  ;

primary : primary '(' arglist ')'
      {
        write_exp_elt_opcode(OP_FUNCALL);
        write_exp_elt_longcst($3);
        write_exp_elt_opcode(OP_FUNCALL);
      }
  | var_or_type '(' arglist ')'
      {
        if ($1 != nullptr)
        {
          if ($3 != 1)
            error(_("Invalid conversion"));
          write_type_op(UNOP_CAST, $1);
        }
        else
        {
          write_exp_elt_opcode(OP_FUNCALL);
          write_exp_elt_longcst($3);
          write_exp_elt_opcode(OP_FUNCALL);
        }
      }
  ;

primary : var_or_type '\'' save_qualifier { type_qualifier = $1; }
      '(' exp ')'
      {
        if ($1 == nullptr)
          error(_("Type required for qualification"));
        write_type_op(ada_op(UNOP_QUAL), $1);
        type_qualifier = $3;
      }
  ;

save_qualifier : { $$ = type_qualifier; }
  ;

primary :
      primary '(' simple_exp DOTDOT simple_exp ')'
      { write_exp_elt_opcode(TERNOP_SLICE); }
  | var_or_type '(' simple_exp DOTDOT simple_exp ')'
      { if ($1 == nullptr)
        write_exp_elt_opcode(TERNOP_SLICE);
        else
          error(_("Cannot slice a type"));
      }
  ;

primary : '(' exp1 ')' { }
  ;

primary : var_or_type %prec VAR
      { if ($1 != nullptr)
        write_type_op(OP_TYPE, $1);
      }
  ;

primary : SPECIAL_VARIABLE
      { write_dollar_variable($1); }
  ;

primary : aggregate
  ;

simple_exp : primary
  ;

simple_exp : '-' simple_exp %prec UNARY
      { write_exp_elt_opcode(UNOP_NEG); }
  ;

simple_exp : '+' simple_exp %prec UNARY
      { write_exp_elt_opcode(UNOP_PLUS); }
  ;

simple_exp : NOT simple_exp %prec UNARY
      { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
  ;

simple_exp : ABS simple_exp %prec UNARY
      { write_exp_elt_opcode(UNOP_ABS); }
  ;

arglist : { $$ = 0; }
  ;

arglist : exp
      { $$ = 1; }
  | NAME ARROW exp
      { $$ = 1; }
  | arglist ',' exp
      { $$ = $1 + 1; }
  | arglist ',' NAME ARROW exp
      { $$ = $1 + 1; }
  ;

primary : '{' var_or_type '}' primary %prec PREFIX_FORM
      {
        if ($2 == nullptr)
          error(_("Type required within braces in coercion"));
        write_type_op(UNOP_MEMVAL, $2);
      }
  ;

simple_exp : simple_exp STARSTAR simple_exp
      { write_exp_elt_opcode(BINOP_EXP); }
  ;

simple_exp : simple_exp '*' simple_exp
      { write_exp_elt_opcode(BINOP_MUL); }
  ;

simple_exp : simple_exp '/' simple_exp
      { write_exp_elt_opcode(BINOP_DIV); }
  ;

simple_exp : simple_exp REM simple_exp
      { write_exp_elt_opcode(BINOP_REM); }
  ;

simple_exp : simple_exp MOD simple_exp
      { write_exp_elt_opcode(BINOP_MOD); }
  ;

simple_exp : simple_exp '@' simple_exp { write_exp_elt_opcode(BINOP_REPEAT); }
  ;

simple_exp : simple_exp '+' simple_exp
      { write_exp_elt_opcode(BINOP_ADD); }
  ;

simple_exp : simple_exp '&' simple_exp
      { write_exp_elt_opcode(BINOP_CONCAT); }
  ;

simple_exp : simple_exp '-' simple_exp
      { write_exp_elt_opcode(BINOP_SUB); }
  ;

relation : simple_exp
  ;

relation : simple_exp '=' simple_exp
      { write_exp_elt_opcode(BINOP_EQUAL); }
  ;

relation : simple_exp NOTEQUAL simple_exp
      { write_exp_elt_opcode(BINOP_NOTEQUAL); }
  ;

relation : simple_exp LEQ simple_exp
      { write_exp_elt_opcode(BINOP_LEQ); }
  ;

relation : simple_exp IN simple_exp DOTDOT simple_exp
      { write_exp_elt_opcode(ada_op(TERNOP_IN_RANGE)); }
  | simple_exp IN primary TICK_RANGE tick_arglist
      { write_long_op(ada_op(BINOP_IN_BOUNDS), $5); }
  | simple_exp IN var_or_type %prec TICK_ACCESS
      {
        if ($3 == nullptr)
          error(_("Right operand of 'in' must be type"));
        write_type_op(ada_op(UNOP_IN_RANGE), $3);
      }
  | simple_exp NOT IN simple_exp DOTDOT simple_exp
      { write_exp_elt_opcode(ada_op(TERNOP_IN_RANGE));
        write_exp_elt_opcode(UNOP_LOGICAL_NOT);
      }
  | simple_exp NOT IN primary TICK_RANGE tick_arglist
      { write_long_op(ada_op(BINOP_IN_BOUNDS), $6);
        write_exp_elt_opcode(UNOP_LOGICAL_NOT);
      }
  | simple_exp NOT IN var_or_type %prec TICK_ACCESS
      {
        if ($4 == nullptr)
          error(_("Right operand of 'in' must be type"));
        write_type_op(ada_op(UNOP_IN_RANGE), $4);
        write_exp_elt_opcode(UNOP_LOGICAL_NOT);
      }
  ;

relation : simple_exp GEQ simple_exp
      { write_exp_elt_opcode(BINOP_GEQ); }
  ;

relation : simple_exp '<' simple_exp
      { write_exp_elt_opcode(BINOP_LESS); }
  ;

relation : simple_exp '>' simple_exp
      { write_exp_elt_opcode(BINOP_GTR); }
  ;

exp : relation
  | and_exp
  | and_then_exp
  | or_exp
  | or_else_exp
  | xor_exp
  ;

and_exp :
      relation _AND_ relation
      { write_exp_elt_opcode(BINOP_BITWISE_AND); }
  | and_exp _AND_ relation
      { write_exp_elt_opcode(BINOP_BITWISE_AND); }
  ;

and_then_exp :
      relation _AND_ THEN relation
      { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
  | and_then_exp _AND_ THEN relation
      { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
  ;

or_exp :
      relation OR relation
      { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
  | or_exp OR relation
      { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
  ;

or_else_exp :
      relation OR ELSE relation
      { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
  | or_else_exp OR ELSE relation
      { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
  ;

xor_exp : relation XOR relation
      { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
  | xor_exp XOR relation
      { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
  ;

/* Attributes. A type prefix where a value is needed is rejected when evaluated. */

primary : primary TICK_ACCESS
      { write_exp_elt_opcode(UNOP_ADDR); }
  | primary TICK_ADDRESS
      { write_exp_elt_opcode(UNOP_ADDR);
        write_type_op(UNOP_CAST, type_system_address());
      }
  | primary TICK_FIRST tick_arglist
      { write_int($3, type_int());
        write_exp_elt_opcode(ada_op(OP_ATR_FIRST)); }
  | primary TICK_LAST tick_arglist
      { write_int($3, type_int());
        write_exp_elt_opcode(ada_op(OP_ATR_LAST)); }
  | primary TICK_LENGTH tick_arglist
      { write_int($3, type_int());
        write_exp_elt_opcode(ada_op(OP_ATR_LENGTH)); }
  | primary TICK_SIZE
      { write_exp_elt_opcode(ada_op(OP_ATR_SIZE)); }
  | primary TICK_TAG
      { write_exp_elt_opcode(ada_op(OP_ATR_TAG)); }
  | opt_type_prefix TICK_MIN '(' exp ',' exp ')'
      { write_exp_elt_opcode(ada_op(OP_ATR_MIN)); }
  | opt_type_prefix TICK_MAX '(' exp ',' exp ')'
      { write_exp_elt_opcode(ada_op(OP_ATR_MAX)); }
  | opt_type_prefix TICK_POS '(' exp ')'
      { write_exp_elt_opcode(ada_op(OP_ATR_POS)); }
  | type_prefix TICK_VAL '(' exp ')'
      { write_exp_elt_opcode(ada_op(OP_ATR_VAL)); }
  | type_prefix TICK_MODULUS
      { write_exp_elt_opcode(ada_op(OP_ATR_MODULUS)); }
  ;

tick_arglist : %prec '('
      { $$ = 1; }
  | '(' INT ')'
      { $$ = $2.val; }
  ;

type_prefix :
      var_or_type
      {
        if ($1 == nullptr)
          error(_("Prefix must be type"));
        write_type_op(OP_TYPE, $1);
      }
  ;

opt_type_prefix :
      type_prefix
  | /* EMPTY */
      { write_type_op(OP_TYPE, builtin_type(current_dorvarch)->builtin_void); $$ = nullptr; }
  ;

primary : INT
      { write_int($1.val, $1.type); }
  ;

primary : CHARLIT
      { write_int(convert_char_literal(type_qualifier, $1.val),
        (type_qualifier == nullptr)
        ? $1.type : type_qualifier);
      }
  ;

primary : FLOAT
      { write_exp_elt_opcode(OP_DOUBLE);
        write_exp_elt_type($1.type);
        write_exp_elt_dblcst($1.dval);
        write_exp_elt_opcode(OP_DOUBLE);
      }
  ;

primary : NULL_PTR
      { write_int(0, type_int()); }
  ;

primary : STRING
      {
        write_exp_op_with_string(OP_STRING, $1);
      }
  ;

primary : NEW NAME
      { error(_("NEW not implemented.")); }
  ;

var_or_type: NAME %prec VAR
      { $$ = write_var_or_type(nullptr, $1); }
  | block NAME %prec VAR
      { $$ = write_var_or_type($1, $2); }
  | NAME TICK_ACCESS
      {
        $$ = write_var_or_type(nullptr, $1);
        if ($$ == nullptr)
          write_exp_elt_opcode(UNOP_ADDR);
        else
          $$ = lookup_pointer_type($$);
      }
  | block NAME TICK_ACCESS
      {
        $$ = write_var_or_type($1, $2);
        if ($$ == nullptr)
          write_exp_elt_opcode(UNOP_ADDR);
        else
          $$ = lookup_pointer_type($$);
      }
  ;

block : NAME COLONCOLON
      { $$ = block_lookup(nullptr, $1.ptr); }
  | block NAME COLONCOLON
      { $$ = block_lookup($1, $2.ptr); }
  ;

aggregate :
      '(' aggregate_component_list ')'
      {
        write_long_op(ada_op(OP_AGGREGATE), $2);
      }
  ;

aggregate_component_list :
      component_groups { $$ = $1; }
  | positional_list exp
      { write_long_op(ada_op(OP_POSITIONAL), $1);
        $$ = $1 + 1;
      }
  | positional_list component_groups
      { $$ = $1 + $2; }
  ;

positional_list :
      exp ','
      { write_long_op(ada_op(OP_POSITIONAL), 0);
        $$ = 1;
      }
  | positional_list exp ','
      { write_long_op(ada_op(OP_POSITIONAL), $1);
        $$ = $1 + 1;
      }
  ;

component_groups:
      others { $$ = 1; }
  | component_group { $$ = 1; }
  | component_group ',' component_groups
      { $$ = $3 + 1; }
  ;

others : OTHERS ARROW exp
      { write_exp_elt_opcode(ada_op(OP_OTHERS)); }
  ;

component_group :
      component_associations
      {
        write_long_op(ada_op(OP_CHOICES), $1);
      }
  ;

/* A choice that is a plain NAME is told apart from an expression only by the '=>'
      or '|' after it, which bind tighter than turning the NAME into a var_or_type. */
component_associations :
      NAME ARROW
      { write_name_assoc($1); }
      exp { $$ = 1; }
  | simple_exp ARROW exp
      { $$ = 1; }
  | simple_exp DOTDOT simple_exp ARROW
      /* The range is the one choice: OP_CHOICES counts it and then takes the value. */
      { write_exp_elt_opcode(ada_op(OP_DISCRETE_RANGE)); }
      exp { $$ = 1; }
  | NAME '|'
      { write_name_assoc($1); }
      component_associations { $$ = $4 + 1; }
  | simple_exp '|'
      component_associations { $$ = $3 + 1; }
  | simple_exp DOTDOT simple_exp '|'
      { write_exp_elt_opcode(ada_op(OP_DISCRETE_RANGE)); }
      component_associations { $$ = $6 + 1; }
  ;

/* C's dereference, address and subscript forms, accepted as well. */

primary : '*' primary %prec PREFIX_FORM
      { write_exp_elt_opcode(UNOP_IND); }
  | '&' primary %prec PREFIX_FORM
      { write_exp_elt_opcode(UNOP_ADDR); }
  | primary '[' exp ']'
      { write_exp_elt_opcode(BINOP_SUBSCRIPT); }
  ;

%%

void ada_error(const char* msg) { error(_("Error in expression, near `%s'."), lexptr); }

namespace {

// The names and strings made during one parse; emptied when the next parse starts.
std::vector<std::unique_ptr<char[]>> temp_parse_space;

void end_ada_parse(void*) { type_qualifier = nullptr; }

}  // namespace

char* ada_parse_save(const char* text, int len) {
  temp_parse_space.push_back(std::make_unique<char[]>(static_cast<size_t>(len) + 1));
  char* copy = temp_parse_space.back().get();
  memcpy(copy, text, static_cast<size_t>(len));
  copy[len] = '\0';
  return copy;
}

void* ada_parse_alloc(size_t size) {
  temp_parse_space.push_back(std::make_unique<char[]>(size));
  char* block = temp_parse_space.back().get();
  memset(block, 0, size);
  return block;
}

int ada_parse() {
  lexer_init();
  type_qualifier = nullptr;
  temp_parse_space.clear();
  struct cleanup* back_to = make_cleanup(end_ada_parse, nullptr);
  int result = ada_yyparse();
  do_cleanups(back_to);
  return result;
}

type* type_int() { return builtin_type(current_dorvarch)->builtin_int; }
type* type_long() { return builtin_type(current_dorvarch)->builtin_long; }
type* type_long_long() { return builtin_type(current_dorvarch)->builtin_long_long; }
type* type_float() { return builtin_type(current_dorvarch)->builtin_float; }
type* type_double() { return builtin_type(current_dorvarch)->builtin_double; }
type* type_long_double() { return builtin_type(current_dorvarch)->builtin_long_double; }
type* type_char() { return language_string_char_type(current_language, current_dorvarch); }
type* type_system_address() {
  type* t = language_lookup_primitive_type_by_name(current_language, current_dorvarch, "system__address");
  return t != nullptr ? t : lookup_pointer_type(builtin_type(current_dorvarch)->builtin_void);
}

void _initialize_ada_exp() { temp_parse_space.clear(); }
