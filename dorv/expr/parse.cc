// The parse driver: the element vector and the routines grammars write it with, the
// measuring of operator groups, the conversion from postfix to prefix order, the type
// stack of declarators, and parse_exp_in_context with its wrappers.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/arch/user_regs.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/frame/frame.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/infrun/stack.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"
#include "zel/flags.h"
#include "zel/zel.h"

// Initialised by position, so the order of these functions must follow the fields of
// exp_descriptor.
const exp_descriptor exp_descriptor_standard = {print_subexp_standard, operator_length_standard, op_name_standard,
                                                dump_subexp_body_standard, evaluate_subexp_standard};

// Parser state from here down is global, and parse_exp_in_context resets it without saving the old
// values, so one parse must finish before another starts.
char* lexptr;
char* prev_lexptr;
int paren_depth;
int comma_terminates;
const block* expression_context_block;
CORE_ADDR expression_context_pc;
const block* innermost_block;
// The vector being built, null between parses. Growth may move it, so take an element's address
// afresh after each write.
expression* expout;
int expout_size;
int expout_ptr;
int arglist_len;
int expressiondebug = 0;

namespace {

std::vector<int> funcall_chain;
char* namecopy;
size_t namecopy_size;
// Declarator pieces, popped from the top by follow_types. A number, such as an array size, lies
// beneath its tag: push the number first, then the tag.
int* type_stack;
int type_stack_depth;
int type_stack_size;

void grow_expout(int need) {
  expout_size = need;
  expout = static_cast<expression*>(xrealloc(expout, expression_bytes(expout_size)));
}

void write_exp_elt(const exp_element& elt) {
  if (expout_ptr >= expout_size) grow_expout(expout_size * 2);
  expout->elts[expout_ptr++] = elt;
}

// Makes room for inline data and the length on either side of it. With 3 elements used, 5 wanted
// and a capacity of 10, 3 + 5 + 2 reaches 10, so the vector grows to max(18, 20) = 20.
void reserve_inline(int elements) {
  if (expout_ptr + elements + 2 >= expout_size) grow_expout(std::max(expout_ptr + elements + 10, expout_size * 2));
}

void show_expressiondebug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Expression debugging is %s.\n"), value);
}

}  // namespace

// Like the writers below, fills one member of a fresh element and appends it. Groups longer than
// one element carry their opcode at both ends, so they can be recognised from the right in postfix
// order and from the left in prefix order.
void write_exp_elt_opcode(exp_opcode opcode) {
  exp_element e{};
  e.opcode = opcode;
  write_exp_elt(e);
}
void write_exp_elt_sym(symbol* sym) {
  exp_element e{};
  e.symbol = sym;
  write_exp_elt(e);
}
void write_exp_elt_block(const block* b) {
  exp_element e{};
  e.block = b;
  write_exp_elt(e);
}
void write_exp_elt_objfile(objfile* objf) {
  exp_element e{};
  e.objfile = objf;
  write_exp_elt(e);
}
void write_exp_elt_longcst(LONGEST v) {
  exp_element e{};
  e.longconst = v;
  write_exp_elt(e);
}
void write_exp_elt_dblcst(long double v) {
  exp_element e{};
  e.doubleconst = v;
  write_exp_elt(e);
}
void write_exp_elt_decfloatcst(const unsigned char bytes[16]) {
  exp_element e{};
  memcpy(e.decfloatconst, bytes, 16);
  write_exp_elt(e);
}
void write_exp_elt_type(type* t) {
  exp_element e{};
  e.type = t;
  write_exp_elt(e);
}
void write_exp_elt_intern(internalvar* var) {
  exp_element e{};
  e.internalvar = var;
  write_exp_elt(e);
}

// len, the characters with a NUL after them, len.
void write_exp_string(stoken str) {
  int len = str.length;
  // The extra byte is for the NUL, which the memset supplies, so even an empty string occupies
  // data space.
  int lenelt = BYTES_TO_EXP_ELEM(len + 1);
  reserve_inline(lenelt);
  write_exp_elt_longcst(len);
  char* strdata = reinterpret_cast<char*>(&expout->elts[expout_ptr]);
  memset(strdata, 0, EXP_ELEM_TO_BYTES(lenelt));
  if (len > 0) memcpy(strdata, str.ptr, len);
  expout_ptr += lenelt;
  write_exp_elt_longcst(len);
}

// len in bits, the bytes without a terminator, len.
void write_exp_bitstring(stoken str) {
  // The token's length counts bits here, not bytes: 10 bits give (10 + 7) / 8 = 2 bytes to copy
  // from str.ptr.
  int bits = str.length;
  int len = (bits + 7) / 8;
  int lenelt = BYTES_TO_EXP_ELEM(len);
  reserve_inline(lenelt);
  write_exp_elt_longcst(bits);
  char* strdata = reinterpret_cast<char*>(&expout->elts[expout_ptr]);
  memset(strdata, 0, EXP_ELEM_TO_BYTES(lenelt));
  if (len > 0) memcpy(strdata, str.ptr, len);
  expout_ptr += lenelt;
  write_exp_elt_longcst(bits);
}

// Writes the address as a constant operand, then a memory-value operator around it. The nodebug
// type, chosen by the kind of symbol, stands in for the type a minimal symbol lacks.
void write_exp_msymbol(minimal_symbol* msymbol) {
  const builtin_type_set* bt = builtin_type(current_dorvarch);
  zel_section* section = msymbol->ginfo.zsection;
  CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msymbol);
  if (overlay_debugging) addr = symbol_overlayed_address(addr, section);
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(bt->builtin_core_addr);
  write_exp_elt_longcst(static_cast<LONGEST>(addr));
  write_exp_elt_opcode(OP_LONG);

  // A thread-local symbol cannot be read at a plain address, so its group also names the objfile
  // owning the section, or null if none matches.
  if (section != nullptr && (section->flags & SEC_THREAD_LOCAL) != 0) {
    objfile* ofp = nullptr;
    for (objfile* o = object_files; o != nullptr; o = o->next)
      if (o->ozel == section->owner) {
        ofp = o;
        break;
      }
    write_exp_elt_opcode(UNOP_MEMVAL_TLS);
    write_exp_elt_objfile(ofp);
    write_exp_elt_type(bt->nodebug_tls_symbol);
    write_exp_elt_opcode(UNOP_MEMVAL_TLS);
    return;
  }
  write_exp_elt_opcode(UNOP_MEMVAL);
  switch (MSYMBOL_TYPE(msymbol)) {
    case mst_text:
    case mst_file_text:
    case mst_solib_trampoline: write_exp_elt_type(bt->nodebug_text_symbol); break;
    case mst_data:
    case mst_file_data:
    case mst_bss:
    case mst_file_bss: write_exp_elt_type(bt->nodebug_data_symbol); break;
    default: write_exp_elt_type(bt->nodebug_unknown_symbol); break;
  }
  write_exp_elt_opcode(UNOP_MEMVAL);
}

// Needs a token that starts with '$'. History references store a signed number: '$' gives 0, '$$'
// gives -1, '$5' gives 5 and '$$3' gives -3.
void write_dollar_variable(stoken str) {
  int negate = 0;
  int i = 1;
  if (str.length >= 2 && str.ptr[1] == '$') {
    negate = 1;
    i = 2;
  }
  if (i == str.length) {
    write_exp_elt_opcode(OP_LAST);
    write_exp_elt_longcst(negate ? -1 : 0);
    write_exp_elt_opcode(OP_LAST);
    return;
  }
  bool digits = true;
  for (int j = i; j < str.length; j++)
    if (!(str.ptr[j] >= '0' && str.ptr[j] <= '9')) digits = false;
  if (digits) {
    LONGEST index = 0;
    // A number beyond any history stays the largest one, never wrapping round.
    constexpr LONGEST kMost = std::numeric_limits<LONGEST>::max();
    // The comparison comes before the arithmetic, so times ten plus nine still fits. kMost itself
    // exceeds the limit and therefore sticks through the remaining digits; negating it cannot
    // overflow either.
    for (int j = i; j < str.length; j++)
      index = index > (kMost - 9) / 10 ? kMost : index * 10 + (str.ptr[j] - '0');
    write_exp_elt_opcode(OP_LAST);
    write_exp_elt_longcst(negate ? -index : index);
    write_exp_elt_opcode(OP_LAST);
    return;
  }

  // A register of the selected frame's architecture, an existing convenience variable, a
  // symbol or minimal symbol of the whole name, else a new convenience variable.
  frame_info* frame = deprecated_safe_get_selected_frame();
  dorvarch* arch = frame != nullptr ? get_frame_arch(frame) : current_dorvarch;
  // The number found serves just as a test: the group stores the register's name, without the '$'.
  if (user_reg_map_name_to_regnum(arch, str.ptr + 1, str.length - 1) >= 0) {
    stoken name{str.ptr + 1, str.length - 1};
    write_exp_elt_opcode(OP_REGISTER);
    write_exp_string(name);
    write_exp_elt_opcode(OP_REGISTER);
    return;
  }
  std::string varname(str.ptr + 1, str.length - 1);
  if (internalvar* var = lookup_only_internalvar(varname.c_str())) {
    write_exp_elt_opcode(OP_INTERNALVAR);
    write_exp_elt_intern(var);
    write_exp_elt_opcode(OP_INTERNALVAR);
    return;
  }
  std::string whole(str.ptr, str.length);
  symtab* found_symtab = nullptr;
  if (symbol* sym = lookup_symbol(whole.c_str(), nullptr, VAR_DOMAIN, nullptr, &found_symtab)) {
    write_exp_elt_opcode(OP_VAR_VALUE);
    write_exp_elt_block(found_symtab != nullptr
                            ? BLOCKVECTOR_BLOCK(found_symtab->blockvector, STATIC_BLOCK)
                            : nullptr);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
    return;
  }
  if (minimal_symbol* msym = lookup_minimal_symbol(whole.c_str(), nullptr, nullptr)) {
    write_exp_msymbol(msym);
    return;
  }
  // Creation happens while parsing, so the variable exists even if the expression is never
  // evaluated.
  write_exp_elt_opcode(OP_INTERNALVAR);
  write_exp_elt_intern(create_internalvar(varname.c_str()));
  write_exp_elt_opcode(OP_INTERNALVAR);
}

// Pair with end_arglist around each argument list. If f has one argument counted when the list of
// a nested g(b, c) starts, 1 is saved here; end_arglist then returns 2 for g and restores 1 for f.
void start_arglist() {
  funcall_chain.push_back(arglist_len);
  arglist_len = 0;
}

int end_arglist() {
  int val = arglist_len;
  if (!funcall_chain.empty()) {
    arglist_len = funcall_chain.back();
    funcall_chain.pop_back();
  }
  return val;
}

// The result lies in one shared buffer: the next call overwrites or moves it, so copy a name that
// must last longer.
char* copy_name(stoken token) {
  if (namecopy_size < static_cast<size_t>(token.length) + 1) {
    namecopy_size = token.length + 1;
    namecopy = static_cast<char*>(xrealloc(namecopy, namecopy_size));
  }
  memcpy(namecopy, token.ptr, token.length);
  namecopy[token.length] = '\0';
  return namecopy;
}

// Expects p at '<' and returns the position after the matching '>', or null at an unexpected
// character or an early end. '<foo<int> >' is accepted, but '<foo<int>>' fails, because its second
// '>' directly follows another.
char* find_template_name_end(char* p) {
  if (*p != '<') return nullptr;
  int depth = 1;
  bool just_seen_right = false;
  int just_seen_colon = 0;
  while (*++p != '\0') {
    char c = *p;
    if (c == ':') {
      if (just_seen_colon > 1) return nullptr;
      just_seen_colon++;
      just_seen_right = false;
      continue;
    }
    if (c == '<') {
      if (just_seen_colon || just_seen_right) return nullptr;
      depth++;
    } else if (c == '>') {
      if (just_seen_colon || just_seen_right) return nullptr;
      just_seen_right = true;
      just_seen_colon = 0;
      if (--depth == 0) return p + 1;
      continue;
    } else if (!(isalnum(static_cast<unsigned char>(c)) || strchr("_,&*()[] ", c) != nullptr)) {
      return nullptr;
    }
    just_seen_right = false;
    just_seen_colon = 0;
  }
  return nullptr;
}

void push_type(type_pieces tp) {
  if (type_stack_depth == type_stack_size) {
    type_stack_size *= 2;
    type_stack = static_cast<int*>(xrealloc(type_stack, type_stack_size * sizeof(int)));
  }
  type_stack[type_stack_depth++] = tp;
}

void push_type_int(int n) {
  if (type_stack_depth == type_stack_size) {
    type_stack_size *= 2;
    type_stack = static_cast<int*>(xrealloc(type_stack, type_stack_size * sizeof(int)));
  }
  type_stack[type_stack_depth++] = n;
}

// Pushes the number alone; tp_space_identifier must be pushed after it, because follow_types pops
// the tag first.
void push_type_address_space(char* string) {
  push_type_int(address_space_name_to_int(string));
}

int pop_type() { return type_stack_depth > 0 ? type_stack[--type_stack_depth] : tp_end; }
int pop_type_int() { return type_stack_depth > 0 ? type_stack[--type_stack_depth] : 0; }

// Builds outward from follow_type, one popped piece at a time, until tp_end or an empty stack. A
// qualifier waits for the next pointer or reference: popping tp_const, tp_pointer, tp_end over int
// yields a const pointer to int.
type* follow_types(type* follow_type) {
  int make_const = 0, make_volatile = 0, make_addr_space = 0;
  // Each make_cv_type call passes on the type's other qualifier so that it survives. Clearing the
  // flags keeps a qualifier from spreading to the next pointer level.
  auto apply = [&] {
    if (make_const) follow_type = make_cv_type(make_const, TYPE_VOLATILE(follow_type), follow_type, nullptr);
    if (make_volatile) follow_type = make_cv_type(TYPE_CONST(follow_type), make_volatile, follow_type, nullptr);
    if (make_addr_space) follow_type = make_type_with_address_space(follow_type, make_addr_space);
    make_const = make_volatile = make_addr_space = 0;
  };
  for (;;) {
    switch (pop_type()) {
      case tp_end:
        apply();
        return follow_type;
      case tp_const: make_const = 1; break;
      case tp_volatile: make_volatile = 1; break;
      case tp_space_identifier: make_addr_space = pop_type_int(); break;
      case tp_pointer:
        follow_type = lookup_pointer_type(follow_type);
        apply();
        break;
      case tp_reference:
        follow_type = lookup_reference_type(follow_type);
        apply();
        break;
      case tp_array: {
        // A size of 3 gives bounds 0 to 2. A negative size stands for an unknown one: the range is
        // provisionally 0 to 0, and its upper bound is then marked as undetermined.
        int array_size = pop_type_int();
        type* range = create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, 0,
                                        array_size >= 0 ? array_size - 1 : 0);
        follow_type = create_array_type(nullptr, follow_type, range);
        if (array_size < 0) TYPE_ARRAY_UPPER_BOUND_TYPE(follow_type) = BOUND_CANNOT_BE_DETERMINED;
        break;
      }
      case tp_function: follow_type = lookup_function_type(follow_type); break;
      default: break;
    }
  }
}

void parser_fprintf(FILE* x, const char* y, ...) {
  va_list args;
  va_start(args, y);
  if (x != stderr) fputs_unfiltered(" Unknown FILE used.\n", dorv_stderr);
  vfprintf_unfiltered(dorv_stderr, y, args);
  va_end(args);
}

// Goes by the language stored in the expression, not the current one, so a vector measures the
// same after the user switches languages.
void operator_length(expression* exp, int end, int* oplenp, int* argsp) {
  exp->language_defn->la_exp_desc->operator_length(exp, end, oplenp, argsp);
}

// Reads a postfix vector from the right: endpos is one past the closing opcode, and a repeated
// length or count sits at endpos - 2. Yields the size of the operator group and the number of
// operand subexpressions before it. The sizes must match what the writers emit, or
// prefixify_expression cuts groups in the wrong place.
void operator_length_standard(expression* expr, int endpos, int* oplenp, int* argsp) {
  if (endpos < 1) error(_("?error in operator_length_standard"));
  const exp_element* expr_elts = expr->elts;
  int i = expr_elts[endpos - 1].opcode;
  int oplen = 1, args = 0;
  auto count_at = [&](int index) { return longest_to_int(expr_elts[index].longconst); };
  switch (i) {
    case OP_SCOPE:
      oplen = 5 + BYTES_TO_EXP_ELEM(count_at(endpos - 2) + 1);
      break;
    case OP_LONG:
    case OP_DOUBLE:
    case OP_DECFLOAT:
    case OP_VAR_VALUE: oplen = 4; break;
    case OP_TYPE:
    case OP_BOOL:
    case OP_LAST:
    case OP_INTERNALVAR: oplen = 3; break;
    case OP_COMPLEX:
      args = 2;
      break;
    // The thing called or subscripted is an operand too, hence the 1: a call with two arguments
    // has three operands.
    case OP_FUNCALL:
    case OP_F77_CALL_OR_SUBSCRIPT:
    case MULTI_SUBSCRIPT:
      oplen = 3;
      args = 1 + count_at(endpos - 2);
      break;
    case OP_OBJC_MSGCALL:
      oplen = 4;
      args = 1 + count_at(endpos - 2);
      break;
    case UNOP_MAX:
    case UNOP_MIN: oplen = 3; break;
    case BINOP_VAL:
    case UNOP_CAST:
    case UNOP_MEMVAL:
      oplen = 3;
      args = 1;
      break;
    case UNOP_MEMVAL_TLS:
      oplen = 4;
      args = 1;
      break;
    case UNOP_ABS:
    case UNOP_CAP:
    case UNOP_CHR:
    case UNOP_FLOAT:
    case UNOP_HIGH:
    case UNOP_ODD:
    case UNOP_ORD:
    case UNOP_TRUNC: args = 1; break;
    case OP_LABELED:
    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR:
      args = 1;
      [[fallthrough]];
    case OP_REGISTER:
    case OP_M2_STRING:
    case OP_STRING:
    case OP_OBJC_NSSTRING:
    case OP_OBJC_SELECTOR:
    case OP_NAME:
      oplen = 4 + BYTES_TO_EXP_ELEM(count_at(endpos - 2) + 1);
      break;
    case OP_BITSTRING:
      oplen = 4 + BYTES_TO_EXP_ELEM((count_at(endpos - 2) + 7) / 8);
      break;
    case OP_ARRAY:
      // The low bound is at endpos - 3 and the high one at endpos - 2: bounds 0 and 1 mean two
      // element operands.
      oplen = 4;
      args = count_at(endpos - 2) - count_at(endpos - 3) + 1;
      break;
    case TERNOP_COND:
    case TERNOP_SLICE:
    case TERNOP_SLICE_COUNT: args = 3; break;
    case BINOP_ASSIGN_MODIFY:
      oplen = 3;
      args = 2;
      break;
    case OP_THIS:
    case OP_OBJC_SELF: oplen = 2; break;
    case OP_F90_RANGE: {
      oplen = 3;
      switch (count_at(endpos - 2)) {
        case 0: args = 0; break;
        case 1:
        case 2: args = 1; break;
        default: args = 2; break;
      }
      break;
    }
    // Depends on the order of exp_opcode: an opcode without a case above counts as binary below
    // BINOP_END and as unary otherwise, so one of another shape needs its own case.
    default: args = i < BINOP_END ? 2 : 1; break;
  }
  *oplenp = oplen;
  *argsp = args;
}

namespace {

// The length of every subexpression ending at or before endpos, indexed by its end, in one
// walk from the right with an explicit stack: nested operands are measured once each, and
// the depth of the C stack stays the same however deep the expression.
std::vector<int> subexp_lengths(expression* expr, int endpos) {
  std::vector<int> lengths(endpos + 1, 0);
  struct pending {
    int end;        // where the subexpression ends
    int cursor;     // where its next operand (from the last) ends
    int remaining;  // operands still to measure
    int total;      // its length so far
  };
  std::vector<pending> stack;
  auto open = [&](int end) {
    int oplen, args;
    operator_length(expr, end, &oplen, &args);
    stack.push_back({end, end - oplen, args, oplen});
  };
  open(endpos);
  while (!stack.empty()) {
    // open may move the stack's storage, so this reference is dead after the call and is fetched
    // again next round.
    pending& top = stack.back();
    if (top.remaining > 0) {
      // A vector written by hand could claim more than it holds; never measure before it.
      if (top.cursor < 1) error(_("?error in operator_length_standard"));
      open(top.cursor);
      continue;
    }
    // Operands done, the length is final. For 1 + 2 each constant takes 4 elements and the sum 1 +
    // 4 + 4 = 9; finishing the right constant moves the parent's cursor from 8 to 4, where the
    // left one ends.
    lengths[top.end] = top.total;
    int len = top.total;
    stack.pop_back();
    if (!stack.empty()) {
      stack.back().total += len;
      stack.back().cursor -= len;
      stack.back().remaining--;
    }
  }
  return lengths;
}

}  // namespace

int length_of_subexp(expression* expr, int endpos) { return subexp_lengths(expr, endpos)[endpos]; }

// Reorders in place while keeping each operator group whole. For 1 + 2, BINOP_ADD moves from index
// 8 to 0 and the constants land at 1 to 4 and 5 to 8. Run it once: a vector already in prefix
// order would be misread.
void prefixify_expression(expression* expr) {
  // The copy lives on the heap: its size is the user's text's.
  size_t len = expression_bytes(expr->nelts);
  auto* temp = static_cast<expression*>(xmalloc(len));
  struct cleanup* old = make_cleanup(xfree, temp);
  memcpy(temp, expr, len);
  if (expr->nelts > 0) {
    std::vector<int> lengths = subexp_lengths(temp, expr->nelts);
    // Each subexpression: its operator group first, then its operands in source order.
    std::vector<std::pair<int, int>> work = {{expr->nelts, 0}};  // (end in temp, start in expr)
    std::vector<int> ends;
    while (!work.empty()) {
      auto [inend, outbeg] = work.back();
      work.pop_back();
      int oplen, args;
      operator_length(temp, inend, &oplen, &args);
      memcpy(&expr->elts[outbeg], &temp->elts[inend - oplen], EXP_ELEM_TO_BYTES(oplen));
      ends.assign(args, 0);
      int cursor = inend - oplen;
      // At first just the last operand's end is known, directly before the group; each length then
      // leads to the operand on its left.
      for (int i = args - 1; i >= 0; i--) {
        ends[i] = cursor;
        cursor -= lengths[cursor];
      }
      int out = outbeg + oplen;
      // Each operand gets its own target range here, so the order in which work is drained does
      // not matter.
      for (int i = 0; i < args; i++) {
        work.push_back({ends[i], out});
        out += lengths[ends[i]];
      }
    }
  }
  do_cleanups(old);
}

void null_post_parser(expression**, int) {}

namespace {

void free_funcalls(void*) { funcall_chain.clear(); }

void free_expout(void*) {
  xfree(expout);
  expout = nullptr;
}

}  // namespace

// On success *stringptr moves to where the lexer stopped, and the caller owns the returned prefix
// vector, to be released with xfree. An error in the grammar leaves *stringptr alone, and the
// cleanups free the partial vector.
expression* parse_exp_in_context(char** stringptr, const block* block, int comma, int void_context_p) {
  lexptr = *stringptr;
  prev_lexptr = nullptr;
  paren_depth = 0;
  type_stack_depth = 0;
  comma_terminates = comma;
  if (lexptr == nullptr || *lexptr == '\0') error_no_arg(_("expression to compute"));

  struct cleanup* old_chain = make_cleanup(free_funcalls, nullptr);
  funcall_chain.clear();

  // The scope for names is the given block, else the selected one, else the static block of the
  // current source file.
  if (block != nullptr) {
    expression_context_block = block;
    expression_context_pc = block->startaddr;
  } else if (const struct block* selected = get_selected_block(&expression_context_pc)) {
    expression_context_block = selected;
  } else {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    if (cursal.symtab != nullptr) {
      expression_context_block = BLOCKVECTOR_BLOCK(cursal.symtab->blockvector, STATIC_BLOCK);
      if (expression_context_block != nullptr) expression_context_pc = expression_context_block->startaddr;
    }
  }

  // Modules tested without the start-up sequence parse as C.
  if (current_language == nullptr) current_language = c_language_descriptor();

  expout_size = 10;
  expout_ptr = 0;
  expout = static_cast<expression*>(xmalloc(expression_bytes(expout_size)));
  expout->language_defn = current_language;
  make_cleanup(free_expout, nullptr);

  // Nonzero means the parse failed. The null asks the language's error routine to raise the
  // message recorded while the parser ran.
  if (current_language->la_parser() != 0) current_language->la_error(nullptr);

  // The vector must outlive this call, so the cleanups are dropped before ownership passes from
  // expout to result.
  discard_cleanups(old_chain);
  expression* result = expout;
  expout = nullptr;
  result->nelts = expout_ptr;
  // Trims spare capacity, keeping room for one element even if none was written.
  result = static_cast<expression*>(xrealloc(result, expression_bytes(std::max(expout_ptr, 1))));

  if (expressiondebug) dump_raw_expression(result, dorv_stdlog, "before conversion to prefix form");
  prefixify_expression(result);
  // Runs after the conversion, so it sees prefix order, and may replace the vector through the
  // pointer.
  current_language->la_post_parser(&result, void_context_p);
  if (expressiondebug) dump_prefix_expression(result, dorv_stdlog);

  *stringptr = lexptr;
  return result;
}

expression* parse_exp_1(char** stringptr, const block* block, int comma) {
  return parse_exp_in_context(stringptr, block, comma, 0);
}

// Unlike parse_exp_1, insists that the parse consumes the whole text.
expression* parse_expression(const char* string) {
  char* text = const_cast<char*>(string);
  expression* exp = parse_exp_1(&text, nullptr, 0);
  if (*text != '\0') {
    // error does not return, so the vector has to be freed first.
    xfree(exp);
    error(_("Junk after end of expression."));
  }
  return exp;
}

cleanup* make_cleanup_free_expression(expression* exp) { return make_cleanup(xfree, exp); }

// Must run before the first push_type: the push functions grow the stack by doubling, which never
// gets beyond a size of zero.
void _initialize_parse() {
  type_stack_size = 80;
  type_stack_depth = 0;
  type_stack = static_cast<int*>(xmalloc(type_stack_size * sizeof(int)));
  add_setshow_zinteger_cmd("expression", class_maintenance, &expressiondebug, _("Set expression debugging."),
                           _("Show expression debugging."),
                           _("When non-zero, the internal representation of expressions will be printed."),
                           nullptr, show_expressiondebug, &setdebuglist, &showdebuglist);
}
