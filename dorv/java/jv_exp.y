/* The Java expression grammar and its lexer: one nonterminal per precedence level, so no
   precedence declarations are needed. Dotted names are resolved while parsing into a
   variable with field selections, a class, or a class scope. The actions write the
   expression vector in postfix order. */

%{
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parser_stacks.h"
#include "dorv/java/jv_lang.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/completer.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC parser_stack_alloc
#define YYFREE parser_stack_free
#define YYFPRINTF parser_fprintf

namespace {

struct typed_val_int {
  LONGEST val;
  type* type;
};

struct typed_val_float {
  long double dval;
  type* type;
};

// Names joined while parsing that are not one stretch of the input, freed at the end of
// the parse.
std::vector<char*> joined_names;

void write_type_group(exp_opcode op, type* t) {
  write_exp_elt_opcode(op);
  write_exp_elt_type(t);
  write_exp_elt_opcode(op);
}

void write_constant(type* t, LONGEST v) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(v);
  write_exp_elt_opcode(OP_LONG);
}

void push_expression_name(stoken name);
void push_fieldnames(stoken name);
type* java_type_from_name(stoken name);
void move_name_before_index(stoken name);
void cast_by_parenthesised_type();

}  // namespace

static int parse_number_token(const char* p, int len, int parsed_float, void* putithere);
%}

%define api.prefix {java_}

%union {
  typed_val_int typed_val_int;
  typed_val_float typed_val_float;
  stoken sval;
  type* tval;
  int ival;
  LONGEST lval;
  exp_opcode opcode;
}

%{
int java_lex();
%}

%token <typed_val_int> INTEGER_LITERAL
%token <typed_val_float> FLOATING_POINT_LITERAL
%token <sval> IDENTIFIER STRING_LITERAL NAME_OR_INT
%token <lval> BOOLEAN_LITERAL
%token <opcode> ASSIGN_MODIFY
%token VARIABLE ERROR
%token SUPER NEW
%token LONG SHORT BYTE INT CHAR BOOLEAN DOUBLE FLOAT
%token OROR ANDAND NOTEQUAL EQUAL GEQ LEQ RSH LSH DECREMENT INCREMENT

%type <tval> PrimitiveOrArrayType PrimitiveType NumericType IntegralType FloatingPointType
%type <tval> ClassOrInterfaceType ClassType ArrayType
%type <sval> Name SimpleName QualifiedName ForcedName
%type <ival> Dims Dims_opt
%type <lval> rcurly

%%

start	:	exp1
	|	type_exp
	;

type_exp:	PrimitiveOrArrayType
			{ write_type_group(OP_TYPE, $1); }
	;

PrimitiveOrArrayType:	PrimitiveType
	|	ArrayType
	;

StringLiteral:	STRING_LITERAL
			{ write_exp_elt_opcode(OP_STRING);
			  write_exp_string($1);
			  write_exp_elt_opcode(OP_STRING); }
	;

Literal	:	INTEGER_LITERAL
			{ write_constant($1.type, $1.val); }
	|	NAME_OR_INT
			{ YYSTYPE val;
			  parse_number_token($1.ptr, $1.length, 0, &val);
			  write_constant(val.typed_val_int.type, val.typed_val_int.val); }
	|	FLOATING_POINT_LITERAL
			{ write_exp_elt_opcode(OP_DOUBLE);
			  write_exp_elt_type($1.type);
			  write_exp_elt_dblcst($1.dval);
			  write_exp_elt_opcode(OP_DOUBLE); }
	|	BOOLEAN_LITERAL
			{ write_constant(java_boolean_type, $1); }
	|	StringLiteral
	;

PrimitiveType:	NumericType
	|	BOOLEAN		{ $$ = java_boolean_type; }
	;

NumericType:	IntegralType
	|	FloatingPointType
	;

IntegralType:	BYTE		{ $$ = java_byte_type; }
	|	SHORT		{ $$ = java_short_type; }
	|	INT		{ $$ = java_int_type; }
	|	LONG		{ $$ = java_long_type; }
	|	CHAR		{ $$ = java_char_type; }
	;

FloatingPointType:	FLOAT	{ $$ = java_float_type; }
	|	DOUBLE		{ $$ = java_double_type; }
	;

ClassOrInterfaceType:	Name
			{ $$ = java_type_from_name($1); }
	;

ClassType:	ClassOrInterfaceType
	;

ArrayType:	PrimitiveType Dims
			{ $$ = java_array_type($1, $2); }
	|	Name Dims
			{ $$ = java_array_type(java_type_from_name($1), $2); }
	;

Name	:	IDENTIFIER
	|	QualifiedName
	;

ForcedName:	SimpleName
	|	QualifiedName
	;

SimpleName:	IDENTIFIER
	|	NAME_OR_INT
	;

QualifiedName:	Name '.' SimpleName
			{ if ($1.ptr + $1.length + 1 == $3.ptr && $1.ptr[$1.length] == '.') {
			    $$.ptr = $1.ptr;
			    $$.length = $1.length + $3.length + 1;
			  } else {
			    char* joined = xstrprintf("%.*s.%.*s", $1.length, $1.ptr, $3.length, $3.ptr);
			    joined_names.push_back(joined);
			    $$.ptr = joined;
			    $$.length = static_cast<int>(strlen(joined));
			  } }
	;

exp1	:	Expression
	|	exp1 ',' Expression
			{ write_exp_elt_opcode(BINOP_COMMA); }
	;

Primary	:	PrimaryNoNewArray
	|	ArrayCreationExpression
	;

PrimaryNoNewArray:	Literal
	|	ClassInstanceCreationExpression
	|	FieldAccess
	|	MethodInvocation
	|	ArrayAccess
	|	lcurly ArgumentList rcurly
			{ write_exp_elt_opcode(OP_ARRAY);
			  write_exp_elt_longcst(0);
			  write_exp_elt_longcst($3);
			  write_exp_elt_opcode(OP_ARRAY); }
	|	'(' Expression ')'
	;

lcurly	:	'{'
			{ start_arglist(); }
	;

rcurly	:	'}'
			{ $$ = end_arglist() - 1; }
	;

ClassInstanceCreationExpression:	NEW ClassType '(' ArgumentList_opt ')'
			{ internal_error("jv-exp", 394, _("FIXME - ClassInstanceCreationExpression")); }
	;

ArgumentList:	Expression
			{ arglist_len = 1; }
	|	ArgumentList ',' Expression
			{ arglist_len++; }
	;

ArgumentList_opt:	/* empty */
			{ arglist_len = 0; }
	|	ArgumentList
	;

ArrayCreationExpression:	NEW PrimitiveType DimExprs Dims_opt
			{ internal_error("jv-exp", 413, _("FIXME - ArrayCreationExpression")); }
	|	NEW ClassOrInterfaceType DimExprs Dims_opt
			{ internal_error("jv-exp", 416, _("FIXME - ArrayCreationExpression")); }
	;

DimExprs:	DimExpr
	|	DimExprs DimExpr
	;

DimExpr	:	'[' Expression ']'
	;

Dims	:	'[' ']'
			{ $$ = 1; }
	|	Dims '[' ']'
			{ $$ = $1 + 1; }
	;

Dims_opt:	Dims
	|	/* empty */
			{ $$ = 0; }
	;

FieldAccess:	Primary '.' SimpleName
			{ push_fieldnames($3); }
	|	VARIABLE '.' SimpleName
			{ push_fieldnames($3); }
	;

FuncStart:	Name '('
			{ push_expression_name($1); }
	;

MethodInvocation:	FuncStart
			{ start_arglist(); }
		ArgumentList_opt ')'
			{ write_exp_elt_opcode(OP_FUNCALL);
			  write_exp_elt_longcst(end_arglist());
			  write_exp_elt_opcode(OP_FUNCALL); }
	|	Primary '.' SimpleName '(' ArgumentList_opt ')'
			{ error(_("Form of method invocation not implemented")); }
	|	SUPER '.' SimpleName '(' ArgumentList_opt ')'
			{ error(_("Form of method invocation not implemented")); }
	;

ArrayAccess:	Name '[' Expression ']'
			{ move_name_before_index($1);
			  write_exp_elt_opcode(BINOP_SUBSCRIPT); }
	|	VARIABLE '[' Expression ']'
			{ write_exp_elt_opcode(BINOP_SUBSCRIPT); }
	|	PrimaryNoNewArray '[' Expression ']'
			{ write_exp_elt_opcode(BINOP_SUBSCRIPT); }
	;

PostfixExpression:	Primary
	|	Name
			{ push_expression_name($1); }
	|	VARIABLE
	|	PostIncrementExpression
	|	PostDecrementExpression
	;

PostIncrementExpression:	PostfixExpression INCREMENT
			{ write_exp_elt_opcode(UNOP_POSTINCREMENT); }
	;

PostDecrementExpression:	PostfixExpression DECREMENT
			{ write_exp_elt_opcode(UNOP_POSTDECREMENT); }
	;

UnaryExpression:	PreIncrementExpression
	|	PreDecrementExpression
	|	'+' UnaryExpression
	|	'-' UnaryExpression
			{ write_exp_elt_opcode(UNOP_NEG); }
	|	'*' UnaryExpression
			{ write_exp_elt_opcode(UNOP_IND); }
	|	UnaryExpressionNotPlusMinus
	;

PreIncrementExpression:	INCREMENT UnaryExpression
			{ write_exp_elt_opcode(UNOP_PREINCREMENT); }
	;

PreDecrementExpression:	DECREMENT UnaryExpression
			{ write_exp_elt_opcode(UNOP_PREDECREMENT); }
	;

UnaryExpressionNotPlusMinus:	PostfixExpression
	|	'~' UnaryExpression
			{ write_exp_elt_opcode(UNOP_COMPLEMENT); }
	|	'!' UnaryExpression
			{ write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
	|	CastExpression
	;

CastExpression:	'(' PrimitiveType Dims_opt ')' UnaryExpression
			{ write_type_group(UNOP_CAST, java_array_type($2, $3)); }
	|	'(' Expression ')' UnaryExpressionNotPlusMinus
			{ cast_by_parenthesised_type(); }
	|	'(' Name Dims ')' UnaryExpressionNotPlusMinus
			{ write_type_group(UNOP_CAST, java_array_type(java_type_from_name($2), $3)); }
	;

MultiplicativeExpression:	UnaryExpression
	|	MultiplicativeExpression '*' UnaryExpression
			{ write_exp_elt_opcode(BINOP_MUL); }
	|	MultiplicativeExpression '/' UnaryExpression
			{ write_exp_elt_opcode(BINOP_DIV); }
	|	MultiplicativeExpression '%' UnaryExpression
			{ write_exp_elt_opcode(BINOP_REM); }
	;

AdditiveExpression:	MultiplicativeExpression
	|	AdditiveExpression '+' MultiplicativeExpression
			{ write_exp_elt_opcode(BINOP_ADD); }
	|	AdditiveExpression '-' MultiplicativeExpression
			{ write_exp_elt_opcode(BINOP_SUB); }
	;

ShiftExpression:	AdditiveExpression
	|	ShiftExpression LSH AdditiveExpression
			{ write_exp_elt_opcode(BINOP_LSH); }
	|	ShiftExpression RSH AdditiveExpression
			{ write_exp_elt_opcode(BINOP_RSH); }
	;

RelationalExpression:	ShiftExpression
	|	RelationalExpression '<' ShiftExpression
			{ write_exp_elt_opcode(BINOP_LESS); }
	|	RelationalExpression '>' ShiftExpression
			{ write_exp_elt_opcode(BINOP_GTR); }
	|	RelationalExpression LEQ ShiftExpression
			{ write_exp_elt_opcode(BINOP_LEQ); }
	|	RelationalExpression GEQ ShiftExpression
			{ write_exp_elt_opcode(BINOP_GEQ); }
	;

EqualityExpression:	RelationalExpression
	|	EqualityExpression EQUAL RelationalExpression
			{ write_exp_elt_opcode(BINOP_EQUAL); }
	|	EqualityExpression NOTEQUAL RelationalExpression
			{ write_exp_elt_opcode(BINOP_NOTEQUAL); }
	;

AndExpression:	EqualityExpression
	|	AndExpression '&' EqualityExpression
			{ write_exp_elt_opcode(BINOP_BITWISE_AND); }
	;

ExclusiveOrExpression:	AndExpression
	|	ExclusiveOrExpression '^' AndExpression
			{ write_exp_elt_opcode(BINOP_BITWISE_XOR); }
	;

InclusiveOrExpression:	ExclusiveOrExpression
	|	InclusiveOrExpression '|' ExclusiveOrExpression
			{ write_exp_elt_opcode(BINOP_BITWISE_IOR); }
	;

ConditionalAndExpression:	InclusiveOrExpression
	|	ConditionalAndExpression ANDAND InclusiveOrExpression
			{ write_exp_elt_opcode(BINOP_LOGICAL_AND); }
	;

ConditionalOrExpression:	ConditionalAndExpression
	|	ConditionalOrExpression OROR ConditionalAndExpression
			{ write_exp_elt_opcode(BINOP_LOGICAL_OR); }
	;

ConditionalExpression:	ConditionalOrExpression
	|	ConditionalOrExpression '?' Expression ':' ConditionalExpression
			{ write_exp_elt_opcode(TERNOP_COND); }
	;

AssignmentExpression:	ConditionalExpression
	|	Assignment
	;

Assignment:	LeftHandSide '=' ConditionalExpression
			{ write_exp_elt_opcode(BINOP_ASSIGN); }
	|	LeftHandSide ASSIGN_MODIFY ConditionalExpression
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode($2);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

LeftHandSide:	ForcedName
			{ push_expression_name($1); }
	|	VARIABLE
	|	FieldAccess
	|	ArrayAccess
	;

Expression:	AssignmentExpression
	;

%%

static int parse_number(const char* p, int len, int parsed_float, YYSTYPE* putithere);

static int parse_number_token(const char* p, int len, int parsed_float, void* putithere) {
  return parse_number(p, len, parsed_float, static_cast<YYSTYPE*>(putithere));
}

/* Numbers: a floating token must be converted whole; an integer is int, or long with a
   final 'l', and an int above 0x80000000 becomes a 64-bit unsigned number. */
static int parse_number(const char* p, int len, int parsed_float, YYSTYPE* putithere) {
  if (parsed_float) {
    std::string text(p, len);
    char* end = nullptr;
    putithere->typed_val_float.dval = strtold(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return ERROR;
    putithere->typed_val_float.type = builtin_type(current_dorvarch)->builtin_double;
    return FLOATING_POINT_LITERAL;
  }
  int radix = static_cast<int>(input_radix);
  if (len >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    len -= 2;
    radix = 16;
  } else if (len >= 3 && p[0] == '0' && strchr("tTdD", p[1]) != nullptr) {
    p += 2;
    len -= 2;
    radix = 10;
  } else if (p[0] == '0') {
    radix = 8;
  }
  type* t = java_int_type;
  if (len > 0 && (p[len - 1] == 'l' || p[len - 1] == 'L')) {
    t = java_long_type;
    len--;
  }
  ULONGEST n = 0;
  const ULONGEST limit = ~ULONGEST{0};
  for (int i = 0; i < len; i++) {
    int c = static_cast<unsigned char>(p[i]);
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'Z')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 10;
    else
      return ERROR;
    if (digit >= radix) return ERROR;
    if (n > limit / radix || n * radix > limit - digit) error(_("Numeric constant too large"));
    n = n * radix + digit;
  }
  if (t == java_int_type && n > 0x80000000ULL) t = builtin_type_uint64;
  putithere->typed_val_int.val = static_cast<LONGEST>(n);
  putithere->typed_val_int.type = t;
  return INTEGER_LITERAL;
}

/* The lexer. */

namespace {

struct token {
  const char* op;
  int token;
  exp_opcode opcode;
};

const token tokentab3[] = {{">>=", ASSIGN_MODIFY, BINOP_RSH}, {"<<=", ASSIGN_MODIFY, BINOP_LSH}};

const token tokentab2[] = {
    {"+=", ASSIGN_MODIFY, BINOP_ADD},         {"-=", ASSIGN_MODIFY, BINOP_SUB},
    {"*=", ASSIGN_MODIFY, BINOP_MUL},         {"/=", ASSIGN_MODIFY, BINOP_DIV},
    {"%=", ASSIGN_MODIFY, BINOP_REM},         {"|=", ASSIGN_MODIFY, BINOP_BITWISE_IOR},
    {"&=", ASSIGN_MODIFY, BINOP_BITWISE_AND}, {"^=", ASSIGN_MODIFY, BINOP_BITWISE_XOR},
    {"++", INCREMENT, BINOP_END},             {"--", DECREMENT, BINOP_END},
    {"&&", ANDAND, BINOP_END},                {"||", OROR, BINOP_END},
    {"<<", LSH, BINOP_END},                   {">>", RSH, BINOP_END},
    {"==", EQUAL, BINOP_END},                 {"!=", NOTEQUAL, BINOP_END},
    {"<=", LEQ, BINOP_END},                   {">=", GEQ, BINOP_END},
};

const struct {
  const char* text;
  int token;
} keywords[] = {
    {"int", INT},     {"new", NEW},       {"long", LONG},      {"byte", BYTE},     {"char", CHAR},
    {"short", SHORT}, {"super", SUPER},   {"float", FLOAT},    {"double", DOUBLE}, {"boolean", BOOLEAN},
};

char* tempbuf;
int tempbuf_size;
int tempbuf_used;

void tempbuf_add(char c) {
  if (tempbuf_used + 1 >= tempbuf_size) {
    tempbuf_size += 64;
    tempbuf = static_cast<char*>(xrealloc(tempbuf, tempbuf_size));
  }
  tempbuf[tempbuf_used++] = c;
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_char(int c) { return c == '_' || c == '$' || is_letter(c) || is_digit(c); }

// A name from tokstart (already delimited): a keyword, a literal, a '$' variable, a
// name that reads as a number, or an identifier.
int classify_name(char* tokstart, int namelen) {
  for (const auto& k : keywords)
    if (static_cast<int>(strlen(k.text)) == namelen && strncmp(tokstart, k.text, namelen) == 0) return k.token;
  if (namelen == 4 && strncmp(tokstart, "true", 4) == 0) {
    java_lval.lval = 1;
    return BOOLEAN_LITERAL;
  }
  if (namelen == 5 && strncmp(tokstart, "false", 5) == 0) {
    java_lval.lval = 0;
    return BOOLEAN_LITERAL;
  }
  stoken name{tokstart, namelen};
  if (*tokstart == '$') {
    write_dollar_variable(name);
    return VARIABLE;
  }
  java_lval.sval = name;
  int c = static_cast<unsigned char>(tokstart[0]);
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c < 'a' + static_cast<int>(input_radix) - 10) {
    YYSTYPE newlval;
    if (parse_number(tokstart, namelen, 0, &newlval) == INTEGER_LITERAL) return NAME_OR_INT;
  }
  return IDENTIFIER;
}

int read_number(char* tokstart) {
  char* p = tokstart;
  bool hex = input_radix > 10;
  bool got_dot = false, got_e = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    hex = true;
  } else if (p[0] == '0' && p[1] != '\0' && strchr("tTdD", p[1]) != nullptr) {
    p += 2;
    hex = false;
  }
  for (;; ++p) {
    int c = static_cast<unsigned char>(*p);
    if (!hex && !got_e && (c == 'e' || c == 'E')) {
      got_dot = got_e = true;
    } else if (!got_dot && c == '.') {
      got_dot = true;
    } else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (c == '-' || c == '+')) {
      continue;
    } else if (!is_digit(c) && !is_letter(c)) {
      break;
    }
  }
  int toktype = parse_number(tokstart, static_cast<int>(p - tokstart), got_dot, &java_lval);
  if (toktype == ERROR) error(_("Invalid number \"%s\""), std::string(tokstart, p - tokstart).c_str());
  lexptr = p;
  return toktype;
}

}  // namespace

int java_lex() {
retry:
  prev_lexptr = lexptr;
  char* tokstart = lexptr;
  for (const token& t : tokentab3)
    if (strncmp(tokstart, t.op, 3) == 0) {
      lexptr += 3;
      java_lval.opcode = t.opcode;
      return t.token;
    }
  for (const token& t : tokentab2)
    if (strncmp(tokstart, t.op, 2) == 0) {
      lexptr += 2;
      java_lval.opcode = t.opcode;
      return t.token;
    }
  int c = static_cast<unsigned char>(*tokstart);
  switch (c) {
    case 0: return 0;
    case ' ':
    case '\t':
    case '\n':
      lexptr++;
      goto retry;
    case '\'': {
      lexptr++;
      if (*lexptr == '\0') error(_("Unmatched single quote"));
      int ch = static_cast<unsigned char>(*lexptr++);
      if (ch == '\\')
        ch = parse_escape(const_cast<const char**>(&lexptr));
      else if (ch == '\'')
        error(_("Empty character constant"));
      java_lval.typed_val_int.val = static_cast<signed char>(ch);
      java_lval.typed_val_int.type = java_char_type;
      if (*lexptr == '\'') {
        lexptr++;
        return INTEGER_LITERAL;
      }
      const char* end = skip_quoted(tokstart);
      int namelen = static_cast<int>(end - tokstart);
      if (namelen < 3) error(_("Invalid character constant"));
      if (end[-1] != '\'') error(_("Unmatched single quote"));
      lexptr = const_cast<char*>(end);
      return classify_name(tokstart + 1, namelen - 2);
    }
    case '(':
      paren_depth++;
      lexptr++;
      return c;
    case ')':
      if (paren_depth == 0) return 0;
      paren_depth--;
      lexptr++;
      return c;
    case ',':
      if (comma_terminates && paren_depth == 0) return 0;
      lexptr++;
      return c;
    case '.':
      if (!is_digit(static_cast<unsigned char>(lexptr[1]))) {
        lexptr++;
        return c;
      }
      return read_number(tokstart);
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return read_number(tokstart);
    case '!': case '%': case '&': case '*': case '+': case '-': case '/': case ':': case '<': case '=':
    case '>': case '?': case '[': case ']': case '^': case '{': case '|': case '}': case '~':
      lexptr++;
      return c;
    case '"': {
      tempbuf_used = 0;
      char* p = tokstart + 1;
      for (;;) {
        int ch = static_cast<unsigned char>(*p);
        if (ch == '\0') error(_("Unterminated string in expression"));
        if (ch == '"') break;
        if (ch == '\\') {
          p++;
          int val = parse_escape(const_cast<const char**>(&p));
          if (val >= 0) tempbuf_add(static_cast<char>(val));
          continue;
        }
        tempbuf_add(static_cast<char>(ch));
        p++;
      }
      tempbuf_add('\0');
      tempbuf_used--;
      java_lval.sval = stoken{tempbuf, tempbuf_used};
      lexptr = p + 1;
      return STRING_LITERAL;
    }
    default:
      if (!(c == '_' || c == '$' || is_letter(c))) error(_("Invalid character '%c' in expression"), c);
      break;
  }
  int namelen = 0;
  for (;;) {
    int ch = static_cast<unsigned char>(tokstart[namelen]);
    if (is_name_char(ch)) {
      namelen++;
    } else if (ch == '<') {
      const char* close = strchr(tokstart + namelen, '>');
      namelen = close != nullptr ? static_cast<int>(close - tokstart) + 1 : namelen + 1;
    } else {
      break;
    }
  }
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f') return 0;
  lexptr += namelen;
  return classify_name(tokstart, namelen);
}

namespace {

std::string pending_error;

void end_java_parse(void*) {
  for (char* name : joined_names) xfree(name);
  joined_names.clear();
  parser_release_stacks();
}

// A variable of that name, or a field of "this": written, and true; else nothing.
bool push_variable(stoken name) {
  std::string text(name.ptr, name.length);
  int is_a_field_of_this = 0;
  symbol* sym = lookup_symbol(text.c_str(), expression_context_block, VAR_DOMAIN, &is_a_field_of_this, nullptr);
  if (sym != nullptr && SYMBOL_CLASS(sym) != LOC_TYPEDEF) {
    if (symbol_read_needs_frame(sym) &&
        (innermost_block == nullptr || contained_in(block_found, innermost_block)))
      innermost_block = block_found;
    write_exp_elt_opcode(OP_VAR_VALUE);
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
    return true;
  }
  if (is_a_field_of_this) {
    if (innermost_block == nullptr || contained_in(block_found, innermost_block)) innermost_block = block_found;
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(OP_THIS);
    write_exp_elt_opcode(STRUCTOP_PTR);
    write_exp_string(name);
    write_exp_elt_opcode(STRUCTOP_PTR);
    return true;
  }
  return false;
}

type* lookup_class(const char* p, int len) { return java_lookup_class(std::string(p, len).c_str()); }

void push_fieldnames(stoken name) {
  int start = 0;
  for (int i = 0;; i++) {
    if (i == name.length || name.ptr[i] == '.') {
      stoken part{name.ptr + start, i - start};
      write_exp_elt_opcode(STRUCTOP_PTR);
      write_exp_string(part);
      write_exp_elt_opcode(STRUCTOP_PTR);
      start = i + 1;
      if (i == name.length) break;
    }
  }
}

void push_qualified_expression_name(stoken name, int dot_index) {
  stoken head{name.ptr, dot_index};
  if (push_variable(head)) {
    push_fieldnames(stoken{name.ptr + dot_index + 1, name.length - dot_index - 1});
    return;
  }
  // The longest prefix is not tried first: the first prefix that is a class names it.
  for (int end = dot_index;; ) {
    if (type* t = lookup_class(name.ptr, end)) {
      if (end == name.length) {
        write_type_group(OP_TYPE, t);
        return;
      }
      int start = end + 1;
      int next = start;
      while (next < name.length && name.ptr[next] != '.') next++;
      write_exp_elt_opcode(OP_SCOPE);
      write_exp_elt_type(t);
      write_exp_string(stoken{name.ptr + start, next - start});
      write_exp_elt_opcode(OP_SCOPE);
      if (next < name.length) push_fieldnames(stoken{name.ptr + next + 1, name.length - next - 1});
      return;
    }
    if (end == name.length) break;
    end++;
    while (end < name.length && name.ptr[end] != '.') end++;
  }
  error(_("unknown type `%.*s'"), name.length, name.ptr);
}

void push_expression_name(stoken name) {
  for (int i = 0; i < name.length; i++)
    if (name.ptr[i] == '.') {
      push_qualified_expression_name(name, i);
      return;
    }
  if (push_variable(name)) return;
  std::string text(name.ptr, name.length);
  if (type* t = java_lookup_class(text.c_str())) {
    write_type_group(OP_TYPE, t);
    return;
  }
  if (minimal_symbol* msymbol = lookup_minimal_symbol(text.c_str(), nullptr, nullptr))
    write_exp_msymbol(msymbol);
  else if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command"));
  else
    error(_("No symbol \"%s\" in current context"), text.c_str());
}

type* java_type_from_name(stoken name) {
  std::string text(name.ptr, name.length);
  type* t = java_lookup_class(text.c_str());
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT) error(_("No class named `%s'"), text.c_str());
  return t;
}

// name[index]: the index's elements are written and the name's are not; the name's go in
// front of them.
void move_name_before_index(stoken name) {
  int index_end = expout_ptr;
  push_expression_name(name);
  int name_count = expout_ptr - index_end;
  int index_start = index_end - length_of_subexp(expout, index_end);
  std::rotate(expout->elts + index_start, expout->elts + index_end, expout->elts + expout_ptr);
  (void)name_count;
}

// (T) x: the parenthesised expression was a type alone, OP_TYPE type OP_TYPE, right
// before the operand.
void cast_by_parenthesised_type() {
  int operand_end = expout_ptr;
  int operand_start = operand_end - length_of_subexp(expout, operand_end);
  int type_start = operand_start - 3;
  if (type_start < 0 || expout->elts[type_start].opcode != OP_TYPE || expout->elts[type_start + 2].opcode != OP_TYPE)
    error(_("Invalid cast expression"));
  type* t = expout->elts[type_start + 1].type;
  std::copy(expout->elts + operand_start, expout->elts + operand_end, expout->elts + type_start);
  expout_ptr -= 3;
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT) t = lookup_pointer_type(t);
  write_type_group(UNOP_CAST, t);
}

}  // namespace

void java_error(const char* msg) {
  // Recorded while the parser unwinds; reported when the driver calls again with null.
  if (msg != nullptr) {
    pending_error = strcmp(msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
    return;
  }
  std::string what = pending_error;
  pending_error.clear();
  if (prev_lexptr != nullptr) lexptr = prev_lexptr;
  if (!what.empty()) error(_("%s: near `%s'"), what.c_str(), lexptr);
  error(_("error in expression, near `%s'"), lexptr);
}

int java_parse_expression() {
  end_java_parse(nullptr);
  struct cleanup* back_to = make_cleanup(end_java_parse, nullptr);
  int result = java_parse();
  do_cleanups(back_to);
  return result;
}
