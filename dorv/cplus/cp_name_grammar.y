/* The C++ name grammar and its lexer: demangled names to component trees.

   Declarators are built inside out. Every declarator value carries its "hole", the slot
   where the type it applies to is stored once known: a pointer wraps what follows it, an
   array or function suffix puts itself into the hole and its element or return slot
   becomes the new hole, and the finished declarator receives its base type in the hole.
   A parenthesised abstract declarator takes a parameter clause that follows into itself
   (a pointer to function); otherwise the clause waits as the pending function type. */

%define api.pure full
%define api.prefix {cpname_}
%param {cpname_state* st}

%code requires {
#include "dorv/cplus/cp_name_parser.h"

struct cpname_state;

// A tree under construction with the slot still to be filled.
struct cp_nested {
  demangle_component* comp;
  demangle_component** last;
};

// An abstract declarator: the tree and its hole, a function type not yet applied, the
// start of a function-local name, and whether it was written in parentheses.
struct cp_abstract {
  demangle_component* comp;
  demangle_component** last;
  cp_nested fn;
  demangle_component* start;
  int fold_flag;
};
}

%union {
  demangle_component* comp;
  cp_nested nested;
  cp_abstract abstract;
  int lval;
  const char* opname;
}

%code {
int cpname_lex(CPNAME_STYPE* lvalp, cpname_state* st);
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/cplus/cp_name_state.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

// Qualifier bits.
constexpr int QUAL_CONST = 1, QUAL_RESTRICT = 2, QUAL_VOLATILE = 4;
// Integer-type bits.
constexpr int INT_CHAR = 1, INT_SHORT = 2, INT_LONG = 4, INT_LLONG = 8, INT_SIGNED = 16,
              INT_UNSIGNED = 32;

using dc = demangle_component;

// Each builder answers null when the demangler refuses the node; the grammar turns that
// into a failed parse, so no returned tree has a node left unfilled.
dc* fill(cpname_state* st, int kind, dc* left, dc* right) {
  dc* node = st->info->new_component();
  if (!cplus_demangle_fill_component(node, static_cast<demangle_component_type>(kind), left, right)) return nullptr;
  return node;
}

// A node whose left slot is filled later through the hole.
dc* fill_open(cpname_state* st, int kind) {
  dc* node = st->info->new_component();
  node->type = static_cast<demangle_component_type>(kind);
  return node;
}

dc* make_name(cpname_state* st, const char* s, int len) {
  dc* node = st->info->new_component();
  return cplus_demangle_fill_name(node, s, len) ? node : nullptr;
}

dc* make_operator(cpname_state* st, const char* name, int args) {
  dc* node = st->info->new_component();
  return cplus_demangle_fill_operator(node, name, args) ? node : nullptr;
}

dc* make_builtin(cpname_state* st, const char* name) {
  dc* node = st->info->new_component();
  return cplus_demangle_fill_builtin_type(node, name) ? node : nullptr;
}

dc* make_dtor(cpname_state* st, dc* name) {
  dc* node = st->info->new_component();
  return cplus_demangle_fill_dtor(node, DEMANGLE_DTOR_COMPLETE, name) ? node : nullptr;
}

dc* make_unary(cpname_state* st, const char* name, dc* operand) {
  dc* op = make_operator(st, name, 1);
  return op == nullptr ? nullptr : fill(st, DCOMP_UNARY, op, operand);
}

dc* make_binary(cpname_state* st, const char* name, dc* left, dc* right) {
  dc* op = make_operator(st, name, 2);
  if (op == nullptr) return nullptr;
  dc* args = fill(st, DCOMP_BINARY_ARGS, left, right);
  return args == nullptr ? nullptr : fill(st, DCOMP_BINARY, op, args);
}

// Wraps a tree in its qualifiers, const innermost, so that it prints "const volatile".
dc* qualify(cpname_state* st, dc* inner, int quals, bool method) {
  if (inner == nullptr) return nullptr;
  if (quals & QUAL_CONST) inner = fill(st, method ? DCOMP_CONST_THIS : DCOMP_CONST, inner, nullptr);
  if (inner != nullptr && (quals & QUAL_VOLATILE))
    inner = fill(st, method ? DCOMP_VOLATILE_THIS : DCOMP_VOLATILE, inner, nullptr);
  if (inner != nullptr && (quals & QUAL_RESTRICT))
    inner = fill(st, method ? DCOMP_RESTRICT_THIS : DCOMP_RESTRICT, inner, nullptr);
  return inner;
}

const char* int_type_name(int bits) {
  switch (bits) {
    case 0: case INT_SIGNED: return "int";
    case INT_CHAR: return "char";
    case INT_SIGNED | INT_CHAR: return "signed char";
    case INT_SHORT: case INT_SIGNED | INT_SHORT: return "short";
    case INT_LONG: case INT_SIGNED | INT_LONG: return "long";
    case INT_LONG | INT_LLONG: case INT_SIGNED | INT_LONG | INT_LLONG: return "long long";
    case INT_UNSIGNED: return "unsigned int";
    case INT_UNSIGNED | INT_CHAR: return "unsigned char";
    case INT_UNSIGNED | INT_SHORT: return "unsigned short";
    case INT_UNSIGNED | INT_LONG: return "unsigned long";
    case INT_UNSIGNED | INT_LONG | INT_LLONG: return "unsigned long long";
    default: return nullptr;
  }
}

// A cast in a template argument: a literal simply takes the type.
dc* make_cast(cpname_state* st, dc* type, dc* operand) {
  if (operand->type == DCOMP_LITERAL || operand->type == DCOMP_LITERAL_NEG) {
    operand->u.sub.left = type;
    return operand;
  }
  dc* cast = fill(st, DCOMP_CAST, type, nullptr);
  return cast == nullptr ? nullptr : fill(st, DCOMP_UNARY, cast, operand);
}

// Applies a pending function type: it goes into the hole and its return slot becomes
// the hole.
void apply_pending(cp_abstract* a) {
  if (a->fn.comp == nullptr) return;
  *a->last = a->fn.comp;
  a->last = a->fn.last;
  a->fn = {nullptr, nullptr};
}

// A finished abstract declarator receives its base type.
dc* finish_abstract(cp_abstract a, dc* base) {
  apply_pending(&a);
  *a.last = base;
  return a.comp;
}

cp_abstract abstract_of(cp_nested n) { return {n.comp, n.last, {nullptr, nullptr}, nullptr, 0}; }

// Appends a link (kind 39 or 40) for an element to a list under construction.
bool append_link(cpname_state* st, cp_nested* list, int kind, dc* element) {
  dc* link = fill(st, kind, element, nullptr);
  if (link == nullptr) return false;
  *list->last = link;
  list->last = &link->u.sub.right;
  return true;
}

}  // namespace

// Fails the parse when a builder refused its node.
#define CHECK(x)                          \
  do {                                    \
    if ((x) == nullptr) {                 \
      cpname_error(st, "syntax error");   \
      YYABORT;                            \
    }                                     \
  } while (0)
}

%type <comp> name_result name_start opt_local_part function_name special_name
%type <comp> operator_spelling conversion_operator unqualified_part template_id
%type <comp> template_argument scoped_name rooted_name ext_name rooted_ext_name any_name
%type <comp> builtin_name array_bounds base_type full_type arg_exp paren_exp
%type <nested> scope_prefix template_arg_list param_list param_clause ptr_op
%type <nested> qualified_conversion declarator_part direct_declarator_part
%type <nested> named_declarator direct_named_declarator
%type <abstract> abstract_part direct_abstract_part function_suffix_decl
%type <lval> opt_cv cv_list cv_qualifier int_word int_words

%token <comp> INT FLOAT NAME KEYED_GLOBAL
%token <lval> SPECIAL_PREFIX
%token <opname> ASSIGN_MODIFY
%token STRUCT CLASS UNION ENUM SIZEOF UNSIGNED COLONCOLON TEMPLATE ERROR NEW DELETE OPERATOR
%token STATIC_CAST REINTERPRET_CAST DYNAMIC_CAST SIGNED_KEYWORD LONG SHORT INT_KEYWORD
%token CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD BOOL ELLIPSIS RESTRICT VOID
%token FLOAT_KEYWORD CHAR WCHAR_T TRUEKEYWORD FALSEKEYWORD CTOR_VTABLE_FOR CTOR_VTABLE_IN
%token ARROW INCREMENT DECREMENT ANDAND OROR EQUAL NOTEQUAL LEQ GEQ LSH RSH

/* Template-argument expressions, loosest first. */
%right '?'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left '<'
%left LEQ GEQ
%left LSH RSH
%left '+' '-'
%left '*'
%left '/' '%'
%precedence UNARY
%precedence ARROW

%%

name_result:	name_start
			{ st->result = $1; }
	|	KEYED_GLOBAL
			{ st->result = $1; }
	;

name_start:	full_type
	|	special_name
	|	function_name
	;

opt_local_part:	%empty
			{ $$ = nullptr; }
	|	COLONCOLON name_start
			{ $$ = $2; }
	;

function_name:	base_type named_declarator
			{ *$2.last = $1; $$ = $2.comp; }
	|	base_type param_clause opt_local_part
			{ $$ = fill(st, DCOMP_TYPED_NAME, $1, $2.comp); CHECK($$);
			  if ($3) { $$ = fill(st, DCOMP_LOCAL_NAME, $$, $3); CHECK($$); } }
	|	rooted_ext_name param_clause opt_local_part
			{ $$ = fill(st, DCOMP_TYPED_NAME, $1, $2.comp); CHECK($$);
			  if ($3) { $$ = fill(st, DCOMP_LOCAL_NAME, $$, $3); CHECK($$); } }
	|	qualified_conversion opt_local_part
			{ $$ = $1.comp;
			  if ($2) { $$ = fill(st, DCOMP_LOCAL_NAME, $$, $2); CHECK($$); } }
	|	qualified_conversion function_suffix_decl
			{ cp_abstract d = $2;
			  if (d.comp != nullptr) { *d.last = *$1.last; *$1.last = d.comp; }
			  $$ = $1.comp;
			  if (d.fn.comp) { $$ = fill(st, DCOMP_TYPED_NAME, $$, d.fn.comp); CHECK($$); }
			  if (d.start) { $$ = fill(st, DCOMP_LOCAL_NAME, $$, d.start); CHECK($$); } }
	;

special_name:	SPECIAL_PREFIX name_start
			{ $$ = fill(st, $1, $2, nullptr); CHECK($$); }
	|	CTOR_VTABLE_FOR name_start CTOR_VTABLE_IN name_start
			{ $$ = fill(st, DCOMP_CONSTRUCTION_VTABLE, $2, $4); CHECK($$); }
	;

operator_spelling:
		OPERATOR NEW			{ $$ = make_operator(st, "new", 1); CHECK($$); }
	|	OPERATOR DELETE			{ $$ = make_operator(st, "delete", 1); CHECK($$); }
	|	OPERATOR NEW '[' ']'		{ $$ = make_operator(st, "new[]", 1); CHECK($$); }
	|	OPERATOR DELETE '[' ']'		{ $$ = make_operator(st, "delete[]", 1); CHECK($$); }
	|	OPERATOR '+'			{ $$ = make_operator(st, "+", 2); CHECK($$); }
	|	OPERATOR '-'			{ $$ = make_operator(st, "-", 2); CHECK($$); }
	|	OPERATOR '*'			{ $$ = make_operator(st, "*", 2); CHECK($$); }
	|	OPERATOR '/'			{ $$ = make_operator(st, "/", 2); CHECK($$); }
	|	OPERATOR '%'			{ $$ = make_operator(st, "%", 2); CHECK($$); }
	|	OPERATOR '^'			{ $$ = make_operator(st, "^", 2); CHECK($$); }
	|	OPERATOR '&'			{ $$ = make_operator(st, "&", 2); CHECK($$); }
	|	OPERATOR '|'			{ $$ = make_operator(st, "|", 2); CHECK($$); }
	|	OPERATOR '~'			{ $$ = make_operator(st, "~", 1); CHECK($$); }
	|	OPERATOR '!'			{ $$ = make_operator(st, "!", 1); CHECK($$); }
	|	OPERATOR '='			{ $$ = make_operator(st, "=", 2); CHECK($$); }
	|	OPERATOR '<'			{ $$ = make_operator(st, "<", 2); CHECK($$); }
	|	OPERATOR '>'			{ $$ = make_operator(st, ">", 2); CHECK($$); }
	|	OPERATOR ASSIGN_MODIFY		{ $$ = make_operator(st, $2, 2); CHECK($$); }
	|	OPERATOR LSH			{ $$ = make_operator(st, "<<", 2); CHECK($$); }
	|	OPERATOR RSH			{ $$ = make_operator(st, ">>", 2); CHECK($$); }
	|	OPERATOR EQUAL			{ $$ = make_operator(st, "==", 2); CHECK($$); }
	|	OPERATOR NOTEQUAL		{ $$ = make_operator(st, "!=", 2); CHECK($$); }
	|	OPERATOR LEQ			{ $$ = make_operator(st, "<=", 2); CHECK($$); }
	|	OPERATOR GEQ			{ $$ = make_operator(st, ">=", 2); CHECK($$); }
	|	OPERATOR ANDAND			{ $$ = make_operator(st, "&&", 2); CHECK($$); }
	|	OPERATOR OROR			{ $$ = make_operator(st, "||", 2); CHECK($$); }
	|	OPERATOR INCREMENT		{ $$ = make_operator(st, "++", 1); CHECK($$); }
	|	OPERATOR DECREMENT		{ $$ = make_operator(st, "--", 1); CHECK($$); }
	|	OPERATOR ','			{ $$ = make_operator(st, ",", 2); CHECK($$); }
	|	OPERATOR ARROW '*'		{ $$ = make_operator(st, "->*", 2); CHECK($$); }
	|	OPERATOR ARROW			{ $$ = make_operator(st, "->", 2); CHECK($$); }
	|	OPERATOR '(' ')'		{ $$ = make_operator(st, "()", 0); CHECK($$); }
	|	OPERATOR '[' ']'		{ $$ = make_operator(st, "[]", 2); CHECK($$); }
	;

conversion_operator:
		OPERATOR base_type
			{ $$ = fill(st, DCOMP_CAST, $2, nullptr); CHECK($$); }
	;

/* The hole of a conversion is its cast's target slot. */
qualified_conversion:
		conversion_operator
			{ $$.comp = $1; $$.last = &$1->u.sub.left; }
	|	scope_prefix conversion_operator
			{ *$1.last = $2; $$.comp = $1.comp; $$.last = &$2->u.sub.left; }
	|	COLONCOLON conversion_operator
			{ $$.comp = $2; $$.last = &$2->u.sub.left; }
	|	COLONCOLON scope_prefix conversion_operator
			{ *$2.last = $3; $$.comp = $2.comp; $$.last = &$3->u.sub.left; }
	;

unqualified_part:
		operator_spelling
	|	operator_spelling '<' template_arg_list '>'
			{ $$ = fill(st, DCOMP_TEMPLATE, $1, $3.comp); CHECK($$); }
	|	'~' NAME
			{ $$ = make_dtor(st, $2); CHECK($$); }
	;

/* Each step adds a qualified name whose left is everything so far, so that A::B::c
   nests to the left: (A::B)::c. */
scope_prefix:	NAME COLONCOLON
			{ $$.comp = fill(st, DCOMP_QUAL_NAME, $1, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	|	scope_prefix NAME COLONCOLON
			{ *$1.last = $2; $$.comp = fill(st, DCOMP_QUAL_NAME, $1.comp, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	|	template_id COLONCOLON
			{ $$.comp = fill(st, DCOMP_QUAL_NAME, $1, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	|	scope_prefix template_id COLONCOLON
			{ *$1.last = $2; $$.comp = fill(st, DCOMP_QUAL_NAME, $1.comp, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	;

template_id:	NAME '<' template_arg_list '>'
			{ $$ = fill(st, DCOMP_TEMPLATE, $1, $3.comp); CHECK($$); }
	;

template_arg_list:
		template_argument
			{ $$.comp = fill(st, DCOMP_TEMPLATE_ARGLIST, $1, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	|	template_arg_list ',' template_argument
			{ $$ = $1; if (!append_link(st, &$$, DCOMP_TEMPLATE_ARGLIST, $3)) CHECK(nullptr); }
	;

template_argument:
		base_type
	|	base_type abstract_part
			{ $$ = finish_abstract($2, $1); }
	|	'&' name_start
			{ $$ = make_unary(st, "&", $2); CHECK($$); }
	|	'&' '(' name_start ')'
			{ $$ = make_unary(st, "&", $3); CHECK($$); }
	|	arg_exp
	;

scoped_name:	scope_prefix NAME
			{ *$1.last = $2; $$ = $1.comp; }
	|	NAME
	|	scope_prefix template_id
			{ *$1.last = $2; $$ = $1.comp; }
	|	template_id
	;

rooted_name:	scoped_name
	|	COLONCOLON scoped_name
			{ $$ = $2; }
	;

ext_name:	scope_prefix unqualified_part
			{ *$1.last = $2; $$ = $1.comp; }
	|	unqualified_part
	;

rooted_ext_name:
		ext_name
	|	COLONCOLON ext_name
			{ $$ = $2; }
	;

any_name:	rooted_name
	|	rooted_ext_name
	;

param_list:	base_type
			{ $$.comp = fill(st, DCOMP_ARGLIST, $1, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	|	base_type abstract_part
			{ $$.comp = fill(st, DCOMP_ARGLIST, finish_abstract($2, $1), nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	|	param_list ',' base_type
			{ $$ = $1; if (!append_link(st, &$$, DCOMP_ARGLIST, $3)) CHECK(nullptr); }
	|	param_list ',' base_type abstract_part
			{ $$ = $1; if (!append_link(st, &$$, DCOMP_ARGLIST, finish_abstract($4, $3))) CHECK(nullptr); }
	|	param_list ',' ELLIPSIS
			{ dc* dots = make_builtin(st, "..."); CHECK(dots);
			  $$ = $1; if (!append_link(st, &$$, DCOMP_ARGLIST, dots)) CHECK(nullptr); }
	;

/* A function type whose return slot is the hole; its qualifiers are the method forms. */
param_clause:	'(' param_list ')' opt_cv
			{ dc* f = fill(st, DCOMP_FUNCTION_TYPE, nullptr, $2.comp); CHECK(f);
			  $$.comp = qualify(st, f, $4, true); CHECK($$.comp); $$.last = &f->u.sub.left; }
	|	'(' VOID ')' opt_cv
			{ dc* f = fill(st, DCOMP_FUNCTION_TYPE, nullptr, nullptr); CHECK(f);
			  $$.comp = qualify(st, f, $4, true); CHECK($$.comp); $$.last = &f->u.sub.left; }
	|	'(' ')' opt_cv
			{ dc* f = fill(st, DCOMP_FUNCTION_TYPE, nullptr, nullptr); CHECK(f);
			  $$.comp = qualify(st, f, $3, true); CHECK($$.comp); $$.last = &f->u.sub.left; }
	;

opt_cv:		%empty
			{ $$ = 0; }
	|	cv_list
	;

cv_list:	cv_qualifier
	|	cv_list cv_qualifier
			{ $$ = $1 | $2; }
	;

cv_qualifier:	RESTRICT		{ $$ = QUAL_RESTRICT; }
	|	VOLATILE_KEYWORD	{ $$ = QUAL_VOLATILE; }
	|	CONST_KEYWORD		{ $$ = QUAL_CONST; }
	;

int_word:	INT_KEYWORD		{ $$ = 0; }
	|	SIGNED_KEYWORD		{ $$ = INT_SIGNED; }
	|	UNSIGNED		{ $$ = INT_UNSIGNED; }
	|	CHAR			{ $$ = INT_CHAR; }
	|	LONG			{ $$ = INT_LONG; }
	|	SHORT			{ $$ = INT_SHORT; }
	;

int_words:	int_word
	|	int_words int_word
			{ $$ = $1 | $2;
			  if (($1 & INT_LONG) && $2 == INT_LONG) $$ |= INT_LLONG; }
	;

builtin_name:	int_words
			{ const char* name = int_type_name($1); CHECK(name);
			  $$ = make_builtin(st, name); CHECK($$); }
	|	FLOAT_KEYWORD		{ $$ = make_builtin(st, "float"); CHECK($$); }
	|	DOUBLE_KEYWORD		{ $$ = make_builtin(st, "double"); CHECK($$); }
	|	LONG DOUBLE_KEYWORD	{ $$ = make_builtin(st, "long double"); CHECK($$); }
	|	BOOL			{ $$ = make_builtin(st, "bool"); CHECK($$); }
	|	WCHAR_T			{ $$ = make_builtin(st, "wchar_t"); CHECK($$); }
	|	VOID			{ $$ = make_builtin(st, "void"); CHECK($$); }
	;

ptr_op:		'*' opt_cv
			{ dc* p = fill_open(st, DCOMP_POINTER);
			  $$.comp = qualify(st, p, $2, false); CHECK($$.comp); $$.last = &p->u.sub.left; }
	|	'&'
			{ dc* r = fill_open(st, DCOMP_REFERENCE); $$.comp = r; $$.last = &r->u.sub.left; }
	|	scope_prefix '*' opt_cv
			{ dc* m = fill_open(st, DCOMP_PTRMEM_TYPE); m->u.sub.left = $1.comp->u.sub.left;
			  $$.comp = qualify(st, m, $3, false); CHECK($$.comp); $$.last = &m->u.sub.right; }
	|	COLONCOLON scope_prefix '*' opt_cv
			{ dc* m = fill_open(st, DCOMP_PTRMEM_TYPE); m->u.sub.left = $2.comp->u.sub.left;
			  $$.comp = qualify(st, m, $4, false); CHECK($$.comp); $$.last = &m->u.sub.right; }
	;

array_bounds:	'[' ']'
			{ $$ = fill_open(st, DCOMP_ARRAY_TYPE); }
	|	'[' INT ']'
			{ $$ = fill_open(st, DCOMP_ARRAY_TYPE); $$->u.sub.left = $2; }
	;

base_type:	builtin_name
	|	cv_list builtin_name
			{ $$ = qualify(st, $2, $1, false); CHECK($$); }
	|	builtin_name cv_list
			{ $$ = qualify(st, $1, $2, false); CHECK($$); }
	|	cv_list builtin_name cv_list
			{ $$ = qualify(st, $2, $1 | $3, false); CHECK($$); }
	|	scoped_name
	|	cv_list scoped_name
			{ $$ = qualify(st, $2, $1, false); CHECK($$); }
	|	scoped_name cv_list
			{ $$ = qualify(st, $1, $2, false); CHECK($$); }
	|	cv_list scoped_name cv_list
			{ $$ = qualify(st, $2, $1 | $3, false); CHECK($$); }
	|	COLONCOLON scoped_name
			{ $$ = $2; }
	|	cv_list COLONCOLON scoped_name
			{ $$ = qualify(st, $3, $1, false); CHECK($$); }
	|	COLONCOLON scoped_name cv_list
			{ $$ = qualify(st, $2, $3, false); CHECK($$); }
	|	cv_list COLONCOLON scoped_name cv_list
			{ $$ = qualify(st, $3, $1 | $4, false); CHECK($$); }
	;

abstract_part:	ptr_op
			{ $$ = abstract_of($1); }
	|	ptr_op abstract_part
			{ $$ = $2; *$$.last = $1.comp; $$.last = $1.last; $$.fold_flag = 0; }
	|	direct_abstract_part
	;

direct_abstract_part:
		'(' abstract_part ')'
			{ $$ = $2; apply_pending(&$$); $$.fold_flag = 1; }
	|	direct_abstract_part param_clause
			{ $$ = $1;
			  if ($1.fold_flag) { *$$.last = $2.comp; $$.last = $2.last; }
			  else { apply_pending(&$$); $$.fn = $2; }
			  $$.fold_flag = 0; }
	|	direct_abstract_part array_bounds
			{ $$ = $1; apply_pending(&$$); *$$.last = $2; $$.last = &$2->u.sub.right; $$.fold_flag = 0; }
	|	array_bounds
			{ $$.comp = $1; $$.last = &$1->u.sub.right; $$.fn = {nullptr, nullptr};
			  $$.start = nullptr; $$.fold_flag = 0; }
	;

/* What may follow the target type of a conversion operator: a declarator, the parameter
   clause of the conversion itself, and a function-local part. */
function_suffix_decl:
		ptr_op
			{ $$ = abstract_of($1); }
	|	ptr_op function_suffix_decl
			{ $$ = $2;
			  if ($2.comp != nullptr) *$$.last = $1.comp; else $$.comp = $1.comp;
			  $$.last = $1.last; }
	|	direct_abstract_part
	|	direct_abstract_part param_clause COLONCOLON name_start
			{ $$ = $1; apply_pending(&$$); $$.fn = $2; $$.start = $4; $$.fold_flag = 0; }
	|	param_clause opt_local_part
			{ $$.comp = nullptr; $$.last = nullptr; $$.fn = $1; $$.start = $2; $$.fold_flag = 0; }
	;

full_type:	base_type
	|	base_type abstract_part
			{ $$ = finish_abstract($2, $1); }
	;

declarator_part:
		ptr_op declarator_part
			{ $$.comp = $2.comp; *$2.last = $1.comp; $$.last = $1.last; }
	|	direct_declarator_part
	;

direct_declarator_part:
		'(' declarator_part ')'
			{ $$ = $2; }
	|	direct_declarator_part param_clause
			{ $$.comp = $1.comp; *$1.last = $2.comp; $$.last = $2.last; }
	|	direct_declarator_part array_bounds
			{ $$.comp = $1.comp; *$1.last = $2; $$.last = &$2->u.sub.right; }
	|	any_name
			{ $$.comp = fill(st, DCOMP_TYPED_NAME, $1, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	;

named_declarator:
		ptr_op named_declarator
			{ $$.comp = $2.comp; *$2.last = $1.comp; $$.last = $1.last; }
	|	any_name
			{ $$.comp = fill(st, DCOMP_TYPED_NAME, $1, nullptr); CHECK($$.comp);
			  $$.last = &$$.comp->u.sub.right; }
	|	direct_named_declarator
	|	any_name param_clause COLONCOLON name_start
			{ dc* fn = fill(st, DCOMP_TYPED_NAME, $1, $2.comp); CHECK(fn);
			  $$.comp = fill(st, DCOMP_LOCAL_NAME, fn, $4); CHECK($$.comp); $$.last = $2.last; }
	|	direct_named_declarator param_clause COLONCOLON name_start
			{ *$1.last = $2.comp;
			  $$.comp = fill(st, DCOMP_LOCAL_NAME, $1.comp, $4); CHECK($$.comp); $$.last = $2.last; }
	;

direct_named_declarator:
		'(' ptr_op declarator_part ')'
			{ $$.comp = $3.comp; *$3.last = $2.comp; $$.last = $2.last; }
	|	direct_named_declarator param_clause
			{ $$.comp = $1.comp; *$1.last = $2.comp; $$.last = $2.last; }
	|	direct_named_declarator array_bounds
			{ $$.comp = $1.comp; *$1.last = $2; $$.last = &$2->u.sub.right; }
	|	any_name param_clause
			{ $$.comp = fill(st, DCOMP_TYPED_NAME, $1, $2.comp); CHECK($$.comp); $$.last = $2.last; }
	|	any_name array_bounds
			{ $$.comp = fill(st, DCOMP_TYPED_NAME, $1, $2); CHECK($$.comp); $$.last = &$2->u.sub.right; }
	;

/* Inside parentheses '>' is an operator; outside it ends the template arguments. */
paren_exp:	arg_exp
	|	arg_exp '>' arg_exp
			{ $$ = make_binary(st, ">", $1, $3); CHECK($$); }
	|	'&' name_start
			{ $$ = make_unary(st, "&", $2); CHECK($$); }
	|	'&' '(' name_start ')'
			{ $$ = make_unary(st, "&", $3); CHECK($$); }
	;

/* Member access with '.' and sizeof have no entry in the demangler's operator table by
   those texts: they are left out, so such arguments are syntax errors. */
arg_exp:	'(' paren_exp ')'
			{ $$ = $2; }
	|	'-' arg_exp %prec UNARY
			{ $$ = make_unary(st, "-", $2); CHECK($$); }
	|	'!' arg_exp %prec UNARY
			{ $$ = make_unary(st, "!", $2); CHECK($$); }
	|	'~' arg_exp %prec UNARY
			{ $$ = make_unary(st, "~", $2); CHECK($$); }
	|	'(' full_type ')' arg_exp %prec UNARY
			{ $$ = make_cast(st, $2, $4); CHECK($$); }
	|	STATIC_CAST '<' full_type '>' '(' paren_exp ')' %prec UNARY
			{ $$ = make_cast(st, $3, $6); CHECK($$); }
	|	DYNAMIC_CAST '<' full_type '>' '(' paren_exp ')' %prec UNARY
			{ $$ = make_cast(st, $3, $6); CHECK($$); }
	|	REINTERPRET_CAST '<' full_type '>' '(' paren_exp ')' %prec UNARY
			{ $$ = make_cast(st, $3, $6); CHECK($$); }
	|	arg_exp '*' arg_exp	{ $$ = make_binary(st, "*", $1, $3); CHECK($$); }
	|	arg_exp '/' arg_exp	{ $$ = make_binary(st, "/", $1, $3); CHECK($$); }
	|	arg_exp '%' arg_exp	{ $$ = make_binary(st, "%", $1, $3); CHECK($$); }
	|	arg_exp '+' arg_exp	{ $$ = make_binary(st, "+", $1, $3); CHECK($$); }
	|	arg_exp '-' arg_exp	{ $$ = make_binary(st, "-", $1, $3); CHECK($$); }
	|	arg_exp LSH arg_exp	{ $$ = make_binary(st, "<<", $1, $3); CHECK($$); }
	|	arg_exp RSH arg_exp	{ $$ = make_binary(st, ">>", $1, $3); CHECK($$); }
	|	arg_exp EQUAL arg_exp	{ $$ = make_binary(st, "==", $1, $3); CHECK($$); }
	|	arg_exp NOTEQUAL arg_exp	{ $$ = make_binary(st, "!=", $1, $3); CHECK($$); }
	|	arg_exp LEQ arg_exp	{ $$ = make_binary(st, "<=", $1, $3); CHECK($$); }
	|	arg_exp GEQ arg_exp	{ $$ = make_binary(st, ">=", $1, $3); CHECK($$); }
	|	arg_exp '<' arg_exp	{ $$ = make_binary(st, "<", $1, $3); CHECK($$); }
	|	arg_exp '&' arg_exp	{ $$ = make_binary(st, "&", $1, $3); CHECK($$); }
	|	arg_exp '^' arg_exp	{ $$ = make_binary(st, "^", $1, $3); CHECK($$); }
	|	arg_exp '|' arg_exp	{ $$ = make_binary(st, "|", $1, $3); CHECK($$); }
	|	arg_exp ANDAND arg_exp	{ $$ = make_binary(st, "&&", $1, $3); CHECK($$); }
	|	arg_exp OROR arg_exp	{ $$ = make_binary(st, "||", $1, $3); CHECK($$); }
	|	arg_exp ARROW NAME	{ $$ = make_binary(st, "->", $1, $3); CHECK($$); }
	|	arg_exp '?' arg_exp ':' arg_exp %prec '?'
			{ dc* op = make_operator(st, "?", 3); CHECK(op);
			  dc* arg2 = fill(st, DCOMP_TRINARY_ARG2, $3, $5); CHECK(arg2);
			  dc* arg1 = fill(st, DCOMP_TRINARY_ARG1, $1, arg2); CHECK(arg1);
			  $$ = fill(st, DCOMP_TRINARY, op, arg1); CHECK($$); }
	|	INT
	|	FLOAT
	|	TRUEKEYWORD
			{ dc* t = make_builtin(st, "bool"); CHECK(t); dc* v = make_name(st, "1", 1); CHECK(v);
			  $$ = fill(st, DCOMP_LITERAL, t, v); CHECK($$); }
	|	FALSEKEYWORD
			{ dc* t = make_builtin(st, "bool"); CHECK(t); dc* v = make_name(st, "0", 1); CHECK(v);
			  $$ = fill(st, DCOMP_LITERAL, t, v); CHECK($$); }
	;

%%

/* The lexer: one token per call. */

namespace {

bool is_word_char(char c) {
  return c == '_' || c == '$' || std::isalnum(static_cast<unsigned char>(c));
}

struct fixed_token {
  const char* text;
  int token;
};

// Multi-character operators, longest first.
const fixed_token multi_char_ops[] = {
    {"-in-", CTOR_VTABLE_IN}, {"<<=", ASSIGN_MODIFY}, {">>=", ASSIGN_MODIFY}, {"...", ELLIPSIS},
    {"::", COLONCOLON},       {"->", ARROW},          {"++", INCREMENT},      {"--", DECREMENT},
    {"&&", ANDAND},           {"||", OROR},           {"==", EQUAL},          {"!=", NOTEQUAL},
    {"<=", LEQ},              {">=", GEQ},            {"<<", LSH},            {">>", RSH},
    {"+=", ASSIGN_MODIFY},    {"-=", ASSIGN_MODIFY},  {"*=", ASSIGN_MODIFY},  {"/=", ASSIGN_MODIFY},
    {"%=", ASSIGN_MODIFY},    {"&=", ASSIGN_MODIFY},  {"|=", ASSIGN_MODIFY},  {"^=", ASSIGN_MODIFY},
};

const fixed_token keywords[] = {
    {"int", INT_KEYWORD},
    {"new", NEW},
    {"void", VOID},
    {"bool", BOOL},
    {"char", CHAR},
    {"enum", ENUM},
    {"long", LONG},
    {"true", TRUEKEYWORD},
    {"false", FALSEKEYWORD},
    {"class", CLASS},
    {"union", UNION},
    {"float", FLOAT_KEYWORD},
    {"short", SHORT},
    {"const", CONST_KEYWORD},
    {"delete", DELETE},
    {"struct", STRUCT},
    {"signed", SIGNED_KEYWORD},
    {"sizeof", SIZEOF},
    {"double", DOUBLE_KEYWORD},
    {"wchar_t", WCHAR_T},
    {"operator", OPERATOR},
    {"restrict", RESTRICT},
    {"unsigned", UNSIGNED},
    {"template", TEMPLATE},
    {"volatile", VOLATILE_KEYWORD},
    {"static_cast", STATIC_CAST},
    {"dynamic_cast", DYNAMIC_CAST},
    {"reinterpret_cast", REINTERPRET_CAST},
};

// The demangler's prefixes of special names, with the component kind of each.
struct special_prefix {
  const char* text;
  int kind;
};
const special_prefix special_prefixes[] = {
    {"vtable for ", DCOMP_VTABLE},
    {"VTT for ", DCOMP_VTT},
    {"typeinfo for ", DCOMP_TYPEINFO},
    {"typeinfo name for ", DCOMP_TYPEINFO_NAME},
    {"typeinfo fn for ", DCOMP_TYPEINFO_FN},
    {"non-virtual thunk to ", DCOMP_THUNK},
    {"virtual thunk to ", DCOMP_VIRTUAL_THUNK},
    {"covariant return thunk to ", DCOMP_COVARIANT_THUNK},
    {"guard variable for ", DCOMP_GUARD},
    {"reference temporary for ", DCOMP_REFTEMP},
};

bool starts_with(const char* p, const char* text) { return std::strncmp(p, text, std::strlen(text)) == 0; }

int lex_error(cpname_state* st, const char* message) {
  cpname_error(st, message);
  return ERROR;
}

// A literal of a builtin type whose text is [start, end).
int make_literal(CPNAME_STYPE* lvalp, cpname_state* st, const char* type_name, const char* start,
                 const char* end, bool negative, int token) {
  dc* type = make_builtin(st, type_name);
  dc* text = make_name(st, start, static_cast<int>(end - start));
  dc* literal = type != nullptr && text != nullptr
                    ? fill(st, negative ? DCOMP_LITERAL_NEG : DCOMP_LITERAL, type, text)
                    : nullptr;
  if (literal == nullptr) return lex_error(st, "invalid number");
  lvalp->comp = literal;
  return token;
}

// A number: an optional base prefix, then letters, digits, one dot and (in a decimal
// number) one exponent with its sign. The text keeps the prefix and the digits as written.
int lex_number(CPNAME_STYPE* lvalp, cpname_state* st) {
  const char* p = st->lexptr;
  bool negative = *p == '-';
  if (negative) p++;
  const char* start = p;
  bool hex = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    hex = true;
    p += 2;
  } else if (p[0] == '0' && std::strchr("tTdD", p[1]) != nullptr && p[1] != '\0') {
    p += 2;
  }
  bool got_dot = false, got_exponent = false;
  for (;; p++) {
    char c = *p;
    if (!hex && !got_exponent && (c == 'e' || c == 'E')) {
      got_dot = got_exponent = true;
      if (p[1] == '+' || p[1] == '-') p++;
    } else if (!got_dot && c == '.') {
      got_dot = true;
    } else if (!std::isalnum(static_cast<unsigned char>(c))) {
      break;
    }
  }
  st->lexptr = p;
  const char* end = p;
  if (got_dot) {
    char last = end[-1];
    const char* type;
    if (last == 'f' || last == 'F') {
      type = "float";
      end--;
    } else if (last == 'l' || last == 'L') {
      type = "long double";
      end--;
    } else if (std::isdigit(static_cast<unsigned char>(last)) || last == '.') {
      type = "double";
    } else {
      return lex_error(st, "invalid number");
    }
    return make_literal(lvalp, st, type, start, end, negative, FLOAT);
  }
  int longs = 0;
  bool is_unsigned = false;
  while (end > start && std::strchr("uUlL", end[-1]) != nullptr) {
    if (end[-1] == 'l' || end[-1] == 'L')
      longs++;
    else
      is_unsigned = true;
    end--;
  }
  const char* type = longs == 0 ? "int" : longs == 1 ? "long" : "long long";
  std::string name = is_unsigned ? std::string("unsigned ") + type : type;
  return make_literal(lvalp, st, name.c_str(), start, end, negative, INT);
}

// A character literal: one character or an escape, between single quotes. Its text is
// the whole quoted form.
int lex_char(CPNAME_STYPE* lvalp, cpname_state* st) {
  const char* start = st->lexptr;
  const char* p = start + 1;
  if (*p == '\\') {
    p++;
    if (*p >= '0' && *p <= '7') {
      for (int i = 0; i < 3 && *p >= '0' && *p <= '7'; i++) p++;
    } else if (*p == '^') {
      p++;
      if (*p != '\0') p++;
    } else if (*p != '\0') {
      p++;
    }
  } else if (*p == '\'') {
    st->lexptr = p + 1;
    return lex_error(st, "empty character constant");
  } else if (*p != '\0') {
    p++;
  }
  if (*p != '\'') {
    st->lexptr = p;
    return lex_error(st, "invalid character constant");
  }
  p++;
  st->lexptr = p;
  return make_literal(lvalp, st, "char", start, p, false, INT);
}

int lex_token(CPNAME_STYPE* lvalp, cpname_state* st) {
  const char* p = st->lexptr;
  while (*p == ' ' || *p == '\t' || *p == '\n') p++;
  st->lexptr = p;
  st->prev_lexptr = p;
  if (*p == '\0') return 0;

  if (starts_with(p, "(anonymous namespace)")) {
    lvalp->comp = make_name(st, p, 21);
    st->lexptr = p + 21;
    return NAME;
  }
  for (const fixed_token& op : multi_char_ops) {
    if (!starts_with(p, op.text)) continue;
    size_t len = std::strlen(op.text);
    // Two closing brackets of nested template argument lists written without a space
    // ("A<B<int>>") are two tokens.
    if (op.token == RSH && st->open_angles >= 2 && st->previous_token != OPERATOR) {
      st->lexptr = p + 1;
      st->open_angles--;
      return '>';
    }
    st->lexptr = p + len;
    if (op.token == ASSIGN_MODIFY) {
      static const char* const texts[] = {"<<=", ">>=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
      for (const char* t : texts)
        if (std::strcmp(t, op.text) == 0) lvalp->opname = t;
    }
    return op.token;
  }
  char c = *p;
  if (std::isdigit(static_cast<unsigned char>(c)) ||
      ((c == '-' || c == '.') && std::isdigit(static_cast<unsigned char>(p[1]))))
    return lex_number(lvalp, st);
  if (c == '\'') return lex_char(lvalp, st);
  if (c == '"') {
    st->lexptr = p + 1;
    return lex_error(st, "unexpected string literal");
  }
  if (std::strchr("(),?@[]{}~!%&*+-./:<=>^|", c) != nullptr) {
    st->lexptr = p + 1;
    // Angle brackets are counted per level of parentheses.
    if (c == '(') {
      st->outer_angles.push_back(st->open_angles);
      st->open_angles = 0;
    } else if (c == ')' && !st->outer_angles.empty()) {
      st->open_angles = st->outer_angles.back();
      st->outer_angles.pop_back();
    } else if (c == '<' && st->previous_token != OPERATOR) {
      st->open_angles++;
    } else if (c == '>' && st->previous_token != OPERATOR && st->open_angles > 0) {
      st->open_angles--;
    }
    return c;
  }
  if (!is_word_char(c)) {
    st->lexptr = p + 1;
    return lex_error(st, "invalid character");
  }

  for (const special_prefix& sp : special_prefixes) {
    if (starts_with(p, sp.text)) {
      st->lexptr = p + std::strlen(sp.text);
      lvalp->lval = sp.kind;
      return SPECIAL_PREFIX;
    }
  }
  if (starts_with(p, "construction vtable for ")) {
    st->lexptr = p + std::strlen("construction vtable for ");
    return CTOR_VTABLE_FOR;
  }
  for (int destructors = 0; destructors < 2; destructors++) {
    const char* prefix = destructors ? "global destructors keyed to " : "global constructors keyed to ";
    if (!starts_with(p, prefix)) continue;
    const char* name = p + std::strlen(prefix);
    const char* end = name;
    while (is_word_char(*end) || *end == '.') end++;
    if (end == name) break;
    dc* node = st->info->new_component();
    node->type = destructors ? DCOMP_GLOBAL_DESTRUCTORS : DCOMP_GLOBAL_CONSTRUCTORS;
    node->u.sub.left = make_name(st, name, static_cast<int>(end - name));
    st->lexptr = end;
    lvalp->comp = node;
    return KEYED_GLOBAL;
  }

  const char* end = p;
  while (is_word_char(*end)) end++;
  size_t len = static_cast<size_t>(end - p);
  st->lexptr = end;
  for (const fixed_token& k : keywords) {
    if (std::strlen(k.text) == len && std::memcmp(k.text, p, len) == 0) return k.token;
  }
  lvalp->comp = make_name(st, p, static_cast<int>(len));
  return NAME;
}

}  // namespace

int cpname_lex(CPNAME_STYPE* lvalp, cpname_state* st) {
  int token = lex_token(lvalp, st);
  st->previous_token = token;
  return token;
}
