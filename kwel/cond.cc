// Conditional assembly: .if and its kin open a frame that is assembled or skipped; the
// conditional directives themselves always run so that nesting is tracked.
#include "kwel/cond.h"

#include <cstring>
#include <string>
#include <vector>

#include "kwel/directives.h"
#include "kwel/input.h"
#include "kwel/listing.h"
#include "kwel/messages.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "support/safe_ctype.h"
#include "zel/zel.h"

namespace {

// Keeps a stack of open conditionals and answers whether the input at hand is to be skipped. The
// handlers of the opening directives work out their condition and push a frame through open_frame;
// .elseif and .else rework the top frame, and .endif pops it. A conditional met inside skipped
// input gets a frame too, dead from the start, so that its .endif finds a partner.
// cond_ignoring_input looks at the top frame alone, which is enough because a new frame takes over
// the skipping of the one around it.
struct cond_frame {
  const char* if_file;
  unsigned if_line;
  // Place of the latest .elseif or .else; s_elseif fills it without setting else_seen.
  const char* else_file;
  unsigned else_line;
  bool else_seen;
  bool ignoring;
  // No later branch may be assembled: the enclosing frame skips, or .elseif found that an earlier
  // branch was taken.
  bool dead;
  int macro_level;
};

std::vector<cond_frame> frames;

cond_frame* current() { return frames.empty() ? nullptr : &frames.back(); }

// With -ac the lines a conditional skips are left out of the listing: it goes off where
// the innermost frame starts to skip and on where it stops, unless an enclosing frame
// skips anyway. `on` is 1 (list) or 2 (list no more after this line).
void list_conditional(int on) {
  if (!(settings.listing_bits & LISTING_NOCOND)) return;
  // Expects the frame in question on top of the stack, so open_frame calls this after its push and
  // s_endif before its pop.
  if (frames.size() >= 2 && frames[frames.size() - 2].ignoring) return;
  listing_list(on);
}

void open_frame(bool ignoring_test) {
  cond_frame f{};
  input_where(&f.if_file, &f.if_line);
  // Read before the push, while current() is still the enclosing frame.
  f.dead = current() && current()->ignoring;
  f.macro_level = macro_nesting_level();
  f.ignoring = f.dead || ignoring_test;
  frames.push_back(f);
  if (f.ignoring) list_conditional(2);
}

bool test(int op, int32_t v) {
  switch (op) {
    case op_eq: return v == 0;
    case op_ne: return v != 0;
    case op_lt: return v < 0;
    case op_le: return v <= 0;
    case op_ge: return v >= 0;
    case op_gt: return v > 0;
    default: kwel_abort();
  }
}

// An operand of .ifc: up to the terminator or the statement's end, trailing blanks cut.
std::string string_operand(char terminator) {
  skip_blank();
  char* start = input_pointer;
  // A quoted operand keeps its quotes and folds a doubled quote into one: 'a''b' gives 'a'b'. A
  // terminator inside the quotes does not end it, and 'ab' differs from a bare ab.
  if (*start == '\'') {
    std::string out = "'";
    ++input_pointer;
    while (!is_end_of_statement(*input_pointer)) {
      if (*input_pointer == '\'') {
        if (input_pointer[1] == '\'') {
          out += '\'';
          input_pointer += 2;
          continue;
        }
        ++input_pointer;
        out += '\'';
        break;
      }
      out += *input_pointer++;
    }
    skip_blank();
    return out;
  }
  while (!is_end_of_statement(*input_pointer) && *input_pointer != terminator) ++input_pointer;
  char* end = input_pointer;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
  return std::string(start, end);
}

// In MRI mode .else and .endif take no operands: anything after them is a comment.
void skip_mri_operands() {
  if (!settings.mri) return;
  while (!is_end_of_statement(*input_pointer)) ++input_pointer;
}

}  // namespace

void cond_init() { frames.clear(); }

bool cond_ignoring_input() {
  // The pointer may stand on the dot or just past it. Names are compared by prefix, so "if" also
  // covers .ifdef and .ifeqs.
  if (input_pointer[-1] == '.' || (input_pointer[0] == '.')) {
    const char* p = input_pointer[0] == '.' ? input_pointer + 1 : input_pointer;
    if (strncasecmp(p, "if", 2) == 0 || strncasecmp(p, "else", 4) == 0 || strncasecmp(p, "endif", 5) == 0 ||
        strncasecmp(p, "endc", 4) == 0)
      return false;
  }
  return current() && current()->ignoring;
}

void cond_check_closed(int level) {
  cond_frame* f = current();
  // Looks at the innermost frame alone and leaves it on the stack; cond_drop_macro_frames does the
  // removing.
  if (!f || f->macro_level < level) return;
  report_error(level < 0 ? "end of file inside conditional" : "end of macro inside conditional");
  report_error_at(f->if_file, f->if_line, "here is the start of the unterminated conditional");
  if (f->else_seen) report_error_at(f->else_file, f->else_line, "here is the \"else\" of the unterminated conditional");
}

void cond_drop_macro_frames(int level) {
  while (current() && current()->macro_level >= level) frames.pop_back();
}

void s_if(int op) {
  ixo::mri_comment_scope comment;
  skip_blank();
  // A skipped condition is not evaluated, so a bad expression in it raises no error.
  if (current() && current()->ignoring) {
    ignore_rest_of_line();
    open_frame(true);
    return;
  }
  expr_rec e;
  expression_and_evaluate(&e);
  // The frame is opened even after this error, so that the matching .endif is not reported as
  // well.
  if (e.op != op_constant) report_error("non-constant expression in \".if\" statement");
  open_frame(!test(op, e.add_number));
  demand_empty_rest_of_line();
}

void s_ifdef(int negate) {
  skip_blank();
  if (!is_name_beginner(*input_pointer)) {
    report_error("invalid identifier for \".ifdef\"");
    ignore_rest_of_line();
    return;
  }
  char* start = input_pointer;
  char end = read_symbol_name_end();
  // Copied before the character overwritten behind the name is put back.
  std::string name = start;
  *input_pointer = end;
  bool ignoring = true;
  if (!(current() && current()->ignoring)) {
    asm_symbol* s = symbol_lookup(name.c_str());
    bool defined = s && (symbol_is_defined(s) || symbol_is_equated(s)) && symbol_section_of(s) != reg_section;
    // With negate 0, a defined name gives 0 == 1, which is false, and the block is assembled.
    ignoring = negate == defined;
  }
  open_frame(ignoring);
  demand_empty_rest_of_line();
}

void s_ifb(int test_blank) {
  bool ignoring = true;
  if (!(current() && current()->ignoring)) {
    skip_blank();
    bool blank = is_end_of_statement(*input_pointer);
    // With test_blank 1 and an empty operand, 1 != 1 is false and the block is assembled.
    ignoring = test_blank != blank;
  }
  open_frame(ignoring);
  ignore_rest_of_line();
}

void s_ifc(int negate) {
  ixo::mri_comment_scope comment;
  std::string s1 = string_operand(',');
  if (*input_pointer != ',') report_error("bad format for ifc or ifnc");
  else ++input_pointer;
  std::string s2 = string_operand(';');
  open_frame((s1 == s2) == static_cast<bool>(negate));
  demand_empty_rest_of_line();
}

void s_ifeqs(int negate) {
  int l1, l2;
  char* s1 = string_copy_operand_nonul(&l1);
  if (!s1) return;
  skip_blank();
  if (*input_pointer != ',') {
    report_error(".ifeqs syntax error");
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  char* s2 = string_copy_operand_nonul(&l2);
  if (!s2) return;
  // Lengths are compared first, so memcmp stays inside both strings.
  bool equal = l1 == l2 && memcmp(s1, s2, static_cast<size_t>(l1)) == 0;
  open_frame(equal == static_cast<bool>(negate));
  demand_empty_rest_of_line();
}

void s_else(int) {
  cond_frame* f = current();
  if (!f) {
    report_error("\".else\" without matching \".if\"");
  } else if (f->else_seen) {
    report_error("duplicate \"else\"");
    report_error_at(f->else_file, f->else_line, "here is the previous \"else\"");
    report_error_at(f->if_file, f->if_line, "here is the previous \"if\"");
  } else {
    input_where(&f->else_file, &f->else_line);
    // After .if 0 and a taken .elseif, ignoring is false and becomes true here; a dead frame goes
    // on skipping.
    f->ignoring = f->dead || !f->ignoring;
    f->else_seen = true;
    list_conditional(f->ignoring ? 2 : 1);
  }
  skip_mri_operands();
  demand_empty_rest_of_line();
}

void s_elseif(int op) {
  cond_frame* f = current();
  if (!f) {
    report_error("\".elseif\" without matching \".if\"");
    ignore_rest_of_line();
    return;
  }
  if (f->else_seen) {
    report_error("\".elseif\" after \".else\"");
    report_error_at(f->else_file, f->else_line, "here is the previous \"else\"");
    report_error_at(f->if_file, f->if_line, "here is the previous \"if\"");
  } else {
    input_where(&f->else_file, &f->else_line);
    // A frame that was not skipping has had its branch and goes dead. Otherwise ignoring is
    // cleared for the moment and the expression below decides.
    f->dead = f->dead || !f->ignoring;
    f->ignoring = f->dead;
  }
  if (f->ignoring) {
    list_conditional(2);
    ignore_rest_of_line();
    return;
  }
  skip_blank();
  expr_rec e;
  expression_and_evaluate(&e);
  if (e.op != op_constant) report_error("non-constant expression in \".elseif\" statement");
  f->ignoring = f->dead || !test(op, e.add_number);
  list_conditional(f->ignoring ? 2 : 1);
  demand_empty_rest_of_line();
}

void s_endif(int) {
  if (frames.empty()) {
    report_error("\".endif\" without \".if\"");
  } else {
    if (frames.back().ignoring) list_conditional(1);
    frames.pop_back();
  }
  skip_mri_operands();
  demand_empty_rest_of_line();
}
