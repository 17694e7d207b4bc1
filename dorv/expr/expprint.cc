// Expressions printed back as source text, with parentheses only where the context binds
// tighter than the operator; the names of the operator codes; the raw and prefix dumps.
#include <cctype>
#include <algorithm>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Here pc is the index of the first text element, not of the opcode. The text runs on through the
// bytes of the elements that follow.
const char* inline_string(const expression* exp, int pc) { return &exp->elts[pc].string[0]; }

// The operand texts of a group whose name sits at elts[pc + 1 ..]: its length and text.
int string_length(const expression* exp, int pc) { return longest_to_int(exp->elts[pc + 1].longconst); }

// Returns the first row with this opcode, so the order of rows matters if a table lists an opcode
// twice. A row with a null string ends the table, and callers must expect a null answer.
const op_print* find_op(const language_defn* lang, exp_opcode opcode) {
  for (const op_print* row = lang->la_op_print_tab; row != nullptr && row->string != nullptr; row++)
    if (row->opcode == opcode) return row;
  return nullptr;
}

// Shared by the nested calls of dump_subexp, each of which adds 2 on the way in and takes it off
// on the way out.
int dump_indent = 0;

// Elements of the prefix group that starts at pc, from the inline data after its opcode.
// Counts that do not fit the vector measure the rest of it.
int prefix_group_length(const expression* exp, int pc) {
  // An index past the end reads as a count of 0 instead of touching memory outside the vector.
  auto count = [&](int at) -> LONGEST { return at < exp->nelts ? exp->elts[at].longconst : 0; };
  auto text_group = [&](int fixed, int at) -> LONGEST {
    LONGEST n = count(at);
    // Text of n bytes needs n + 1 with its NUL, in elements of 16 bytes: n = 5 gives 21 / 16 = 1
    // element, and n = 16 gives 32 / 16 = 2. An impossible length answers with the size of the
    // whole vector, which is cut down at the end.
    return n < 0 || n > exp->nelts * 16L ? exp->nelts : fixed + (n + 16) / 16;
  };
  LONGEST len;
  switch (exp->elts[pc].opcode) {
    // An opcode, one inline value and the opcode again.
    case MULTI_SUBSCRIPT: case OP_F77_CALL_OR_SUBSCRIPT: case OP_BOOL: case OP_F90_RANGE: len = 3; break;
    case OP_OBJC_MSGCALL: case OP_DECFLOAT: len = 4; break;
    case OP_THIS: case OP_OBJC_SELF: len = 2; break;
    case OP_STRING: case OP_M2_STRING: case OP_OBJC_SELECTOR: case OP_LABELED: case OP_NAME:
    // The fixed 4 are the opcode and the length, each stored at both ends of the text.
    case OP_OBJC_NSSTRING: len = text_group(4, pc + 1); break;
    case OP_BITSTRING: {
      LONGEST bits = count(pc + 1);
      // Bits are rounded up to bytes and those to elements, with no NUL: 10 bits take 2 bytes and
      // so 1 element, 5 in all with the fixed ones.
      len = bits < 0 || bits > exp->nelts * 128L ? exp->nelts : 4 + ((bits + 7) / 8 + 15) / 16;
      break;
    }
    default: len = 1; break;
  }
  // Never reaches beyond the vector. For a pc inside it the answer is at least 1, so a dump that
  // steps by it always moves on.
  return static_cast<int>(std::min<LONGEST>(len, exp->nelts - pc));
}

}  // namespace

// PREC_NULL means that no operator surrounds the expression, so the outermost one asks for no
// parentheses.
void print_expression(expression* exp, ui_file* stream) {
  int pc = 0;
  print_subexp(exp, &pc, stream, PREC_NULL);
}

// Operands are printed through this function and not directly through the standard printer, so a
// language with its own printer is consulted at every level and the nesting check runs each time.
void print_subexp(expression* exp, int* pos, ui_file* stream, int prec) {
  check_expression_nesting();
  exp->language_defn->la_exp_desc->print_subexp(exp, pos, stream, prec);
}

// Works on the prefix form: an opcode, its inline data, the opcode again, then the operands. Each
// case moves *pos past exactly its own group before it prints operands. prec is how tightly the
// surrounding operator binds.
void print_subexp_standard(expression* exp, int* pos, ui_file* stream, int prec) {
  // *pos is now pc + 1, so the steps below are one less than the size of the group. OP_LONG, for
  // example, has an opcode, a type, a value and a closing opcode, and adds 3.
  int pc = (*pos)++;
  exp_opcode opcode = exp->elts[pc].opcode;
  auto paren_if = [&](bool cond, const char* text) {
    if (cond) fputs_filtered(text, stream);
  };
  switch (opcode) {
    case OP_SCOPE: {
      // The type sits between the opcode and the length, hence pc + 1: the length is then read at
      // pc + 2 and the text starts at pc + 3.
      int len = string_length(exp, pc + 1);
      fputs_filtered(type_name_no_tag(exp->elts[pc + 1].type), stream);
      fputs_filtered("::", stream);
      fputs_filtered(std::string(inline_string(exp, pc + 3), len).c_str(), stream);
      *pos += 4 + BYTES_TO_EXP_ELEM(len + 1);
      return;
    }
    case OP_LONG:
      *pos += 3;
      value_print(value_from_longest(exp->elts[pc + 1].type, exp->elts[pc + 2].longconst), stream, 0,
                  Val_no_prettyprint);
      return;
    case OP_DOUBLE:
      *pos += 3;
      value_print(value_from_double(exp->elts[pc + 1].type, exp->elts[pc + 2].doubleconst), stream, 0,
                  Val_no_prettyprint);
      return;
    case OP_DECFLOAT:
      *pos += 3;
      value_print(value_from_decfloat(exp->elts[pc + 1].type, exp->elts[pc + 2].decfloatconst), stream, 0,
                  Val_no_prettyprint);
      return;
    case OP_VAR_VALUE: {
      *pos += 3;
      const block* b = exp->elts[pc + 1].block;
      // A variable whose block belongs to a function is qualified as f::x. With any other block,
      // or none, the bare name is printed.
      if (b != nullptr && b->function != nullptr && SYMBOL_PRINT_NAME(b->function) != nullptr) {
        fputs_filtered(SYMBOL_PRINT_NAME(b->function), stream);
        fputs_filtered("::", stream);
      }
      fputs_filtered(SYMBOL_PRINT_NAME(exp->elts[pc + 2].symbol), stream);
      return;
    }
    case OP_LAST:
      *pos += 2;
      fprintf_filtered(stream, "$%d", longest_to_int(exp->elts[pc + 1].longconst));
      return;
    case OP_REGISTER: {
      int len = string_length(exp, pc);
      *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
      // Printed as a C string, so the text has to carry its NUL. The length serves only to step
      // over the group.
      fprintf_filtered(stream, "$%s", inline_string(exp, pc + 2));
      return;
    }
    case OP_BOOL:
      *pos += 2;
      fputs_filtered(exp->elts[pc + 1].longconst ? "TRUE" : "FALSE", stream);
      return;
    case OP_INTERNALVAR:
      *pos += 2;
      fprintf_filtered(stream, "$%s", internalvar_name(exp->elts[pc + 1].internalvar));
      return;
    case OP_FUNCALL: {
      *pos += 2;
      int nargs = longest_to_int(exp->elts[pc + 1].longconst);
      // The callee is stored ahead of its arguments and must be printed first, since each call
      // moves *pos on to the next operand.
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(" (", stream);
      for (int i = 0; i < nargs; i++) {
        if (i != 0) fputs_filtered(", ", stream);
        // The comma separates arguments here, so an argument that is itself a comma expression
        // gets parentheses, as in f ((a, b), c).
        print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      }
      fputs_filtered(")", stream);
      return;
    }
    case OP_OBJC_MSGCALL: {
      // The selector is read back from the program: each argument follows its part of the
      // name up to the part's colon. Arguments beyond the selector's colons were written
      // after commas ("[obj foo: 1, 2]"), and are printed so.
      CORE_ADDR selector_address = static_cast<CORE_ADDR>(exp->elts[pc + 1].longconst);
      int nargs = longest_to_int(exp->elts[pc + 2].longconst);
      *pos += 3;
      fputs_unfiltered("[", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      char* selector = nullptr;
      if (target_read_string(selector_address, &selector, 1024, nullptr) == 0) {
        // The buffer is released before error, which does not return.
        xfree(selector);
        error(_("bad selector"));
      }
      // Copied into a string so that the buffer can be freed at once. An error raised while an
      // operand prints then leaks nothing.
      std::string name = selector;
      xfree(selector);
      if (nargs == 0) fprintf_filtered(stream, " %s", name.c_str());
      size_t from = 0;
      for (int i = 0; i < nargs; i++) {
        // Once no colon is left, from stays at npos and all later arguments follow commas. With
        // the selector "setX:y:" and three arguments, the colons at 4 and 6 are used up by the
        // first two and the result is [obj setX: a y: b, c].
        size_t colon = from == std::string::npos ? from : name.find(':', from);
        if (colon == std::string::npos) {
          fputs_filtered(", ", stream);
          from = colon;
        } else {
          fprintf_filtered(stream, " %s: ", name.substr(from, colon - from).c_str());
          from = colon + 1;
        }
        print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      }
      fputs_unfiltered("]", stream);
      return;
    }
    case MULTI_SUBSCRIPT: {
      *pos += 2;
      int nargs = longest_to_int(exp->elts[pc + 1].longconst);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_unfiltered(" [", stream);
      for (int i = 0; i < nargs; i++) {
        if (i != 0) fputs_unfiltered(", ", stream);
        print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      }
      fputs_unfiltered("]", stream);
      return;
    }
    case OP_NAME:
    case OP_STRING:
    case OP_OBJC_NSSTRING: {
      int len = string_length(exp, pc);
      *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
      if (opcode == OP_NAME) {
        // Names rely on their terminating NUL, while the strings below are printed by length and
        // may contain NUL bytes.
        fputs_filtered(inline_string(exp, pc + 2), stream);
        return;
      }
      if (opcode == OP_OBJC_NSSTRING) fputs_filtered("@\"", stream);
      LA_PRINT_STRING(stream, reinterpret_cast<const unsigned char*>(inline_string(exp, pc + 2)), len, 1, 0);
      if (opcode == OP_OBJC_NSSTRING) fputs_filtered("\"", stream);
      return;
    }
    case OP_BITSTRING: {
      // The count is in bits here, so it is rounded up to bytes for the step, and no room is added
      // for a NUL.
      int nbits = string_length(exp, pc);
      *pos += 3 + BYTES_TO_EXP_ELEM((nbits + 7) / 8);
      fputs_unfiltered("B'<unimplemented>'", stream);
      return;
    }
    case OP_ARRAY: {
      *pos += 3;
      // The inline data holds the lower bound and then the upper one, so bounds 0 and 3 give 4
      // elements.
      int nargs = longest_to_int(exp->elts[pc + 2].longconst) - longest_to_int(exp->elts[pc + 1].longconst) + 1;
      // A C character array literal reads back as a string.
      type* char_type = builtin_type(current_dorvarch)->builtin_char;
      if (nargs > 0 && exp->elts[*pos].opcode == OP_LONG && exp->elts[*pos + 1].type == char_type &&
          exp->language_defn->la_language == language_c) {
        std::string chars;
        // The scan runs on its own position. If some element is not a plain char constant, *pos is
        // still at the first element and the braces below print all of them.
        int tempos = *pos;
        int count = 0;
        while (count < nargs && exp->elts[tempos].opcode == OP_LONG && exp->elts[tempos + 1].type == char_type) {
          chars.push_back(static_cast<char>(exp->elts[tempos + 2].longconst));
          // The size of one OP_LONG group: opcode, type, value, opcode.
          tempos += 4;
          count++;
        }
        if (count == nargs) {
          *pos = tempos;
          // The last element is taken as the terminator and left out: the three elements 'h', 'i'
          // and 0 print as "hi".
          LA_PRINT_STRING(stream, reinterpret_cast<const unsigned char*>(chars.data()), nargs - 1, 1, 0);
          return;
        }
      }
      fputs_filtered(" {", stream);
      for (int i = 0; i < nargs; i++) {
        if (i != 0) fputs_filtered(", ", stream);
        print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      }
      fputs_filtered("}", stream);
      return;
    }
    case OP_LABELED: {
      int len = string_length(exp, pc);
      *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
      // The label comes before its value both in the vector and in the text, so no reordering is
      // needed, unlike with structure members.
      fputs_filtered(inline_string(exp, pc + 2), stream);
      fputs_filtered(": ", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      return;
    }
    case TERNOP_COND:
      // Anything tighter than a comma context adds parentheses, so a conditional passed as an
      // argument prints as f ((a ? b : c)).
      paren_if(prec > PREC_COMMA, "(");
      print_subexp(exp, pos, stream, PREC_HYPER);
      fputs_filtered(" ? ", stream);
      print_subexp(exp, pos, stream, PREC_HYPER);
      fputs_filtered(" : ", stream);
      print_subexp(exp, pos, stream, PREC_HYPER);
      paren_if(prec > PREC_COMMA, ")");
      return;
    case TERNOP_SLICE:
    case TERNOP_SLICE_COUNT:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered("(", stream);
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      // The second operand is an upper bound after " : " and a number of elements after " UP ".
      fputs_filtered(opcode == TERNOP_SLICE ? " : " : " UP ", stream);
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      fputs_filtered(")", stream);
      return;
    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR: {
      int len = string_length(exp, pc);
      *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
      // The member name is stored before the object but written after it. *pos therefore steps
      // over the name first, the object is printed, and the name is then fetched through pc.
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(opcode == STRUCTOP_STRUCT ? "." : "->", stream);
      fputs_filtered(inline_string(exp, pc + 2), stream);
      return;
    }
    case STRUCTOP_MEMBER:
    case STRUCTOP_MPTR:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(opcode == STRUCTOP_MEMBER ? ".*" : "->*", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      return;
    case BINOP_SUBSCRIPT:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered("[", stream);
      // The brackets already delimit the index, so only a comma expression inside them needs
      // parentheses.
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      fputs_filtered("]", stream);
      return;
    case UNOP_POSTINCREMENT:
    case UNOP_POSTDECREMENT:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(opcode == UNOP_POSTINCREMENT ? "++" : "--", stream);
      return;
    case UNOP_CAST:
      *pos += 2;
      paren_if(prec > PREC_PREFIX, "(");
      fputs_filtered("(", stream);
      type_print(exp->elts[pc + 1].type, "", stream, 0);
      fputs_filtered(") ", stream);
      // Operands at PREC_PREFIX let casts and other prefix operators follow each other without
      // parentheses.
      print_subexp(exp, pos, stream, PREC_PREFIX);
      paren_if(prec > PREC_PREFIX, ")");
      return;
    case UNOP_MEMVAL:
    case UNOP_MEMVAL_TLS: {
      // The thread-local form stores an object file before the type, which puts the type one
      // element further on and makes the group one longer.
      type* t = exp->elts[pc + (opcode == UNOP_MEMVAL ? 1 : 2)].type;
      *pos += opcode == UNOP_MEMVAL ? 2 : 3;
      paren_if(prec > PREC_PREFIX, "(");
      // A function type applied to a constant address is shown as the function's value instead of
      // the {type} address form.
      if (opcode == UNOP_MEMVAL && TYPE_CODE(t) == TYPE_CODE_FUNC && exp->elts[*pos].opcode == OP_LONG) {
        // The constant is read straight from its group, with the value two past the opcode, so all
        // 4 of its elements must be stepped over here and not by print_subexp.
        CORE_ADDR addr = static_cast<CORE_ADDR>(exp->elts[*pos + 2].longconst);
        *pos += 4;
        value_print(value_at_lazy(t, addr), stream, 0, Val_no_prettyprint);
      } else {
        fputs_filtered("{", stream);
        type_print(t, "", stream, 0);
        fputs_filtered("} ", stream);
        print_subexp(exp, pos, stream, PREC_PREFIX);
      }
      paren_if(prec > PREC_PREFIX, ")");
      return;
    }
    case BINOP_ASSIGN_MODIFY: {
      // The operator that is combined with the assignment is stored inline, as an opcode between
      // the two outer ones.
      exp_opcode inner = exp->elts[pc + 1].opcode;
      *pos += 2;
      const op_print* row = find_op(exp->language_defn, inner);
      // Only opcodes up to BINOP_END with a row in the language's table can stand before the
      // equals sign.
      if (row == nullptr || inner > BINOP_END) error(_("Invalid expression"));
      paren_if(PREC_ASSIGN < prec, "(");
      // Assignments group to the right. The left operand is held to one level more, so a += b += c
      // prints bare while (a += b) += c keeps its parentheses.
      print_subexp(exp, pos, stream, PREC_ASSIGN + 1);
      fprintf_filtered(stream, " %s= ", row->string);
      print_subexp(exp, pos, stream, PREC_ASSIGN);
      paren_if(PREC_ASSIGN < prec, ")");
      return;
    }
    case BINOP_VAL:
      *pos += 2;
      // The parentheses belong to the syntax and are printed whatever prec is.
      fputs_unfiltered("VAL(", stream);
      type_print(exp->elts[pc + 1].type, "", stream, 0);
      fputs_unfiltered(",", stream);
      print_subexp(exp, pos, stream, PREC_PREFIX);
      fputs_unfiltered(")", stream);
      return;
    case BINOP_INCL:
    case BINOP_EXCL: error(_("print_subexp:  Not implemented."));
    case OP_THIS:
      // Steps over the closing opcode of the two-element group.
      ++*pos;
      fputs_filtered("this", stream);
      return;
    case OP_OBJC_SELF:
      ++*pos;
      fputs_filtered("self", stream);
      return;
    default: break;
  }

  // Operators without a case of their own are printed from the language's table, which supplies
  // their text, precedence and associativity.
  const op_print* row = find_op(exp->language_defn, opcode);
  if (row == nullptr) error(_("Invalid expression"));
  int myprec = row->precedence;
  int assoc = row->right_assoc;
  paren_if(myprec < prec, "(");
  // Opcodes beyond BINOP_END that get here are printed with a single operand. For these,
  // right_assoc marks an operator written after its operand.
  if (static_cast<int>(opcode) > BINOP_END) {
    if (assoc) {
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(row->string, stream);
    } else {
      fputs_filtered(row->string, stream);
      // A row with this precedence is written like a function, with its operand in parentheses.
      paren_if(myprec == PREC_BUILTIN_FUNCTION, "(");
      print_subexp(exp, pos, stream, PREC_PREFIX);
      paren_if(myprec == PREC_BUILTIN_FUNCTION, ")");
    }
  } else {
    // The side that would regroup is held to one level more. For a left-associative operator assoc
    // is 0, so the left operand uses myprec and the right one myprec + 1: (a - b) - c prints as a
    // - b - c, while a - (b - c) keeps its parentheses.
    print_subexp(exp, pos, stream, myprec + assoc);
    // The comma takes a space after it only.
    if (row->string[0] == ',')
      fprintf_filtered(stream, "%s ", row->string);
    else
      fprintf_filtered(stream, " %s ", row->string);
    print_subexp(exp, pos, stream, myprec + !assoc);
  }
  paren_if(myprec < prec, ")");
}

// Looks in the table of the current language, which need not be that of an expression at hand. The
// answer is null for an opcode without a row.
const char* op_string(exp_opcode op) {
  const op_print* row = find_op(current_language, op);
  return row != nullptr ? row->string : nullptr;
}

const char* op_name(expression* exp, exp_opcode opcode) { return exp->language_defn->la_exp_desc->op_name(opcode); }

// The table is indexed by the value of the opcode, so its order must follow the enumeration, and a
// new opcode needs its name at the same place. Null entries hold the place of codes without a name
// here.
const char* op_name_standard(exp_opcode opcode) {
  static const char* const names[] = {
      "OP_NULL", "BINOP_ADD", "BINOP_SUB", "BINOP_MUL", "BINOP_DIV", "BINOP_REM", "BINOP_MOD", "BINOP_LSH",
      "BINOP_RSH", "BINOP_LOGICAL_AND", "BINOP_LOGICAL_OR", "BINOP_BITWISE_AND", "BINOP_BITWISE_IOR",
      "BINOP_BITWISE_XOR", "BINOP_EQUAL", "BINOP_NOTEQUAL", "BINOP_LESS", "BINOP_GTR", "BINOP_LEQ", "BINOP_GEQ",
      "BINOP_REPEAT", "BINOP_ASSIGN", "BINOP_COMMA", "BINOP_SUBSCRIPT", "BINOP_EXP", "BINOP_MIN", "BINOP_MAX",
      "STRUCTOP_MEMBER", "STRUCTOP_MPTR", "BINOP_INTDIV", "BINOP_ASSIGN_MODIFY", "BINOP_VAL", "BINOP_INCL",
      "BINOP_EXCL", "BINOP_CONCAT", nullptr, "BINOP_RANGE", "BINOP_END", "TERNOP_COND", "TERNOP_SLICE",
      "TERNOP_SLICE_COUNT", "MULTI_SUBSCRIPT", "OP_LONG", "OP_DOUBLE", "OP_VAR_VALUE", "OP_LAST", "OP_REGISTER",
      "OP_INTERNALVAR", "OP_FUNCALL", nullptr, nullptr, nullptr, "OP_STRING", "OP_BITSTRING", "OP_ARRAY",
      "UNOP_CAST", "UNOP_MEMVAL", "UNOP_MEMVAL_TLS", "UNOP_NEG", "UNOP_LOGICAL_NOT", "UNOP_COMPLEMENT",
      "UNOP_IND", "UNOP_ADDR", "UNOP_PREINCREMENT", "UNOP_POSTINCREMENT", "UNOP_PREDECREMENT",
      "UNOP_POSTDECREMENT", "UNOP_SIZEOF", "UNOP_PLUS", "UNOP_CAP", "UNOP_CHR", "UNOP_ORD", "UNOP_ABS",
      "UNOP_FLOAT", "UNOP_HIGH", "UNOP_MAX", "UNOP_MIN", "UNOP_ODD", "UNOP_TRUNC", "UNOP_LOWER", "UNOP_UPPER",
      "UNOP_LENGTH", nullptr, nullptr, nullptr, "OP_BOOL", "OP_M2_STRING", "STRUCTOP_STRUCT", "STRUCTOP_PTR",
      "OP_THIS", "OP_OBJC_SELF", "OP_OBJC_SELECTOR", "OP_SCOPE", "OP_LABELED", "OP_TYPE"};
  // As an unsigned number a negative code becomes very large and fails the bound check like any
  // other that is out of range.
  unsigned code = static_cast<unsigned>(opcode);
  if (code < sizeof names / sizeof names[0] && names[code] != nullptr) return names[code];
  // The buffer is shared by all unknown codes: the next one overwrites it, so the result should be
  // used before another call.
  static char buf[30];
  snprintf(buf, sizeof buf, "<unknown %d>", static_cast<int>(opcode));
  return buf;
}

void dump_raw_expression(expression* exp, ui_file* stream, const char*) {
  fputs_filtered("Dump of expression @ ", stream);
  dorv_print_host_address(exp, stream);
  fprintf_filtered(stream, "'\n\tLanguage %s, %d elements, %ld bytes each.\n", exp->language_defn->la_name,
                   exp->nelts, static_cast<long>(sizeof(exp_element)));
  fprintf_filtered(stream, "\t%5s  %20s  %16s  %s\n", "Index", "Opcode", "Hex Value", "String Value");
  // Goes through single elements rather than groups, with no knowledge of what each holds. Every
  // element is therefore shown as an opcode, a number and bytes, and inline data can appear under
  // the name of some unrelated opcode.
  for (int elt = 0; elt < exp->nelts; elt++) {
    fprintf_filtered(stream, "\t%5d  ", elt);
    fprintf_filtered(stream, "%20s  ", op_name(exp, exp->elts[elt].opcode));
    fprintf_filtered(stream, "%lld", static_cast<long long>(exp->elts[elt].longconst));
    fputs_filtered("  ", stream);
    const char* bytes = exp->elts[elt].string;
    for (size_t j = 0; j < sizeof(exp_element); j++) {
      // isprint is defined only for values of unsigned char and EOF, so a plain char, which may be
      // negative, must not be passed to it.
      unsigned char c = bytes[j];
      fprintf_filtered(stream, "%c", isprint(c) ? c : '.');
    }
    fputs_filtered("\n", stream);
  }
}

namespace {

// Leaves its parenthesis open. Callers close it, either with a plain ")" or with "), value" and
// the constant.
void type_prefix(ui_file* stream, type* t) {
  fputs_filtered("Type @", stream);
  dorv_print_host_address(t, stream);
  fputs_filtered(" (", stream);
  type_print(t, nullptr, stream, 0);
}

}  // namespace

// Prints one line for the opcode at elt, lets the language's routine print the details and
// operands, and returns the index after the whole subexpression.
int dump_subexp(expression* exp, ui_file* stream, int elt) {
  fputs_filtered("\n", stream);
  fprintf_filtered(stream, "\t%5d  ", elt);
  for (int i = 1; i <= dump_indent; i++) fputs_filtered(" ", stream);
  dump_indent += 2;
  fprintf_filtered(stream, "%-20s  ", op_name(exp, exp->elts[elt].opcode));
  elt = exp->language_defn->la_exp_desc->dump_subexp_body(exp, stream, elt);
  dump_indent -= 2;
  return elt;
}

// Returns the index of the next subexpression. When a group would run past the end of the vector,
// the answer is nelts, which ends the loops of the callers.
int dump_subexp_body_standard(expression* exp, ui_file* stream, int elt) {
  // Operands are only followed while they lie inside the vector; inline data is never read
  // as an opcode.
  auto dump = [&](int at) { return at < exp->nelts ? dump_subexp(exp, stream, at) : at; };
  // Asks whether n more elements exist from elt on. It has to be called before elt moves, and n
  // includes the closing opcode.
  auto has = [&](int n) { return elt + n <= exp->nelts; };
  // Held as an int because some cases below are plain numbers, which could not be labels in a
  // switch on the enumeration. elt now points just after the opcode.
  int opcode = exp->elts[elt++].opcode;
  switch (opcode) {
    case TERNOP_COND:
    case TERNOP_SLICE:
    case TERNOP_SLICE_COUNT:
      elt = dump(elt);
      elt = dump(elt);
      elt = dump(elt);
      break;
    case BINOP_ADD: case BINOP_SUB: case BINOP_MUL: case BINOP_DIV: case BINOP_REM: case BINOP_MOD:
    case BINOP_LSH: case BINOP_RSH: case BINOP_LOGICAL_AND: case BINOP_LOGICAL_OR: case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR: case BINOP_BITWISE_XOR: case BINOP_EQUAL: case BINOP_NOTEQUAL: case BINOP_LESS:
    case BINOP_GTR: case BINOP_LEQ: case BINOP_GEQ: case BINOP_REPEAT: case BINOP_ASSIGN: case BINOP_COMMA:
    case BINOP_SUBSCRIPT: case BINOP_EXP: case BINOP_MIN: case BINOP_MAX: case BINOP_INTDIV:
    case BINOP_ASSIGN_MODIFY: case BINOP_VAL: case BINOP_INCL: case BINOP_EXCL: case BINOP_CONCAT:
    case BINOP_IN: case BINOP_RANGE: case BINOP_END: case STRUCTOP_MEMBER: case STRUCTOP_MPTR:
      // The inline opcode or type and the group's closing opcode are stepped over whole,
      // so neither is read as an operand.
      if (opcode == BINOP_ASSIGN_MODIFY || opcode == BINOP_VAL) elt += 2;
      elt = dump(elt);
      // BINOP_VAL has a type inline and only one operand, so a second dump would take in something
      // that belongs to the enclosing expression.
      if (opcode != BINOP_VAL) elt = dump(elt);
      break;
    case UNOP_NEG: case UNOP_LOGICAL_NOT: case UNOP_COMPLEMENT: case UNOP_IND: case UNOP_ADDR:
    case UNOP_PREINCREMENT: case UNOP_POSTINCREMENT: case UNOP_PREDECREMENT: case UNOP_POSTDECREMENT:
    case UNOP_SIZEOF: case UNOP_PLUS: case UNOP_CAP: case UNOP_CHR: case UNOP_ORD: case UNOP_ABS:
    case UNOP_FLOAT: case UNOP_HIGH: case UNOP_MAX: case UNOP_MIN: case UNOP_ODD: case UNOP_TRUNC:
    case UNOP_LOWER: case UNOP_UPPER: case UNOP_LENGTH: case 82: case 83: case 84:
      elt = dump(elt);
      break;
    case OP_LONG:
      // The three are the type, the value and the closing opcode.
      if (!has(3)) return exp->nelts;
      type_prefix(stream, exp->elts[elt].type);
      fprintf_filtered(stream, "), value %ld (0x%lx)", static_cast<long>(exp->elts[elt + 1].longconst),
                       static_cast<long>(exp->elts[elt + 1].longconst));
      elt += 3;
      break;
    case OP_DOUBLE:
      if (!has(3)) return exp->nelts;
      type_prefix(stream, exp->elts[elt].type);
      fprintf_filtered(stream, "), value %g", static_cast<double>(exp->elts[elt + 1].doubleconst));
      elt += 3;
      break;
    case OP_VAR_VALUE:
      if (!has(3)) return exp->nelts;
      fputs_filtered("Block @", stream);
      dorv_print_host_address(exp->elts[elt].block, stream);
      fputs_filtered(", symbol @", stream);
      dorv_print_host_address(exp->elts[elt + 1].symbol, stream);
      fprintf_filtered(stream, " (%s)", SYMBOL_LINKAGE_NAME(exp->elts[elt + 1].symbol));
      elt += 3;
      break;
    case OP_LAST:
      if (!has(2)) return exp->nelts;
      fprintf_filtered(stream, "History element %ld", static_cast<long>(exp->elts[elt].longconst));
      elt += 2;
      break;
    case OP_REGISTER: {
      if (!has(1)) return exp->nelts;
      int len = longest_to_int(exp->elts[elt].longconst);
      // After the opcode come the length, the text, the length again and the closing opcode, which
      // makes span + 1 elements. A text that fits in one element gives a span of 3 and a step of
      // 4.
      int span = 2 + BYTES_TO_EXP_ELEM(len + 1);
      // A negative length or a group that does not fit is given up before the text is read.
      if (len < 0 || !has(span + 1)) return exp->nelts;
      fprintf_filtered(stream, "Register $%s", std::string(exp->elts[elt + 1].string, len).c_str());
      elt += span + 1;
      break;
    }
    case OP_INTERNALVAR:
      if (!has(2)) return exp->nelts;
      fputs_filtered("Internal var @", stream);
      dorv_print_host_address(exp->elts[elt].internalvar, stream);
      fprintf_filtered(stream, " (%s)", internalvar_name(exp->elts[elt].internalvar));
      elt += 2;
      break;
    case OP_FUNCALL: {
      if (!has(2)) return exp->nelts;
      int nargs = longest_to_int(exp->elts[elt].longconst);
      fprintf_filtered(stream, "Number of args: %d", nargs);
      elt += 2;
      // The extra pass is for the callee, which precedes the arguments. The bound on elt ends the
      // loop early when the count exceeds what the vector holds.
      for (int i = 1; i <= nargs + 1 && elt < exp->nelts; i++) elt = dump(elt);
      break;
    }
    case OP_ARRAY: {
      if (!has(3)) return exp->nelts;
      int lower = longest_to_int(exp->elts[elt].longconst);
      int upper = longest_to_int(exp->elts[elt + 1].longconst);
      fprintf_filtered(stream, "Bounds [%d:%d]", lower, upper);
      elt += 3;
      // Bounds [0:2] stand for 3 element subexpressions.
      for (long i = 1; i <= static_cast<long>(upper) - lower + 1 && elt < exp->nelts; i++) elt = dump(elt);
      break;
    }
    case UNOP_MEMVAL:
    case UNOP_CAST:
      if (!has(2)) return exp->nelts;
      type_prefix(stream, exp->elts[elt].type);
      fputs_filtered(")", stream);
      // Passes the type and the closing opcode to reach the operand.
      elt = dump(elt + 2);
      break;
    case UNOP_MEMVAL_TLS: {
      if (!has(3)) return exp->nelts;
      fputs_filtered("TLS type @", stream);
      dorv_print_host_address(exp->elts[elt + 1].type, stream);
      // The object file comes first and the type second, so the type is read at elt + 1. The name
      // is replaced by "(null)" when there is no file or it has none.
      objfile* objf = exp->elts[elt].objfile;
      fprintf_filtered(stream, " (__thread /* \"%s\" */ ", objf != nullptr && objf->name != nullptr ? objf->name : "(null)");
      type_print(exp->elts[elt + 1].type, nullptr, stream, 0);
      fputs_filtered(")", stream);
      elt = dump(elt + 3);
      break;
    }
    case OP_TYPE:
      if (!has(2)) return exp->nelts;
      type_prefix(stream, exp->elts[elt].type);
      fputs_filtered(")", stream);
      elt += 2;
      break;
    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR: {
      if (!has(1)) return exp->nelts;
      int len = longest_to_int(exp->elts[elt].longconst);
      int span = 2 + BYTES_TO_EXP_ELEM(len + 1);
      if (len < 0 || !has(span + 1)) return exp->nelts;
      // The precision keeps the output within len bytes, whether or not a NUL follows them.
      fprintf_filtered(stream, "Element name: `%.*s'", len, exp->elts[elt + 1].string);
      // The object whose member is taken is stored right after this group and is dumped as its
      // operand.
      elt = dump(elt + span + 1);
      break;
    }
    case OP_SCOPE: {
      if (!has(2)) return exp->nelts;
      type_prefix(stream, exp->elts[elt].type);
      fputs_filtered(") ", stream);
      int len = longest_to_int(exp->elts[elt + 1].longconst);
      // One more than for a register or member name, since a type precedes the length.
      int span = 3 + BYTES_TO_EXP_ELEM(len + 1);
      if (len < 0 || !has(span + 1)) return exp->nelts;
      fprintf_filtered(stream, "Field name: `%.*s'", len, exp->elts[elt + 2].string);
      elt += span + 1;
      break;
    }
    default:
      fputs_filtered("Unknown format", stream);
      // elt is already past the opcode, so the group is measured from elt - 1. Only its inline
      // data is stepped over: operands, if it has any, come up next in the caller as
      // subexpressions of their own.
      elt = elt - 1 + prefix_group_length(exp, elt - 1);
      break;
  }
  return elt;
}

void dump_prefix_expression(expression* exp, ui_file* stream) {
  fputs_filtered("Dump of expression @ ", stream);
  dorv_print_host_address(exp, stream);
  fputs_filtered(", after conversion to prefix form:\nExpression: `", stream);
  // A bare type at the front is not sent through the printer, and a fixed message takes its place.
  if (exp->nelts > 0 && exp->elts[0].opcode == OP_TYPE)
    fputs_filtered("Type printing not yet supported....", stream);
  else
    print_expression(exp, stream);
  fprintf_filtered(stream, "'\n\tLanguage %s, %d elements, %ld bytes each.\n", exp->language_defn->la_name,
                   exp->nelts, static_cast<long>(sizeof(exp_element)));
  fputs_filtered("\n", stream);
  // One call covers a complete subexpression, so a well-formed expression takes a single pass.
  // Whatever remains after it is dumped as further entries, until the end of the vector.
  for (int elt = 0; elt < exp->nelts;) elt = dump_subexp(exp, stream, elt);
  fputs_filtered("\n", stream);
}
