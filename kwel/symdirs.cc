// Symbol, section and control directives.
#include <strings.h>

#include <cstring>
#include <string>

#include "kwel/config/obj_elf.h"
#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/macro.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "kwel/write.h"
#include "zel/zel.h"

namespace {

// A symbol that now holds a number or expression must not stay on a frag whose address would be
// added to it. Frags of type frag_none are left as they are.
void detach_to_zero_frag(asm_symbol* s) {
  if (s->sy_frag && s->sy_frag->type != frag_none) s->sy_frag = &zero_address_frag;
}

// Reads the expression at the input pointer and assigns it to s. Depending on what is known now, s
// becomes a number, a register, a copy of a label's location, or an expression to be resolved
// later. A bad expression is reported and becomes 0, so that s still ends up defined.
void pseudo_set(asm_symbol* s) {
  kwel_assert(s);
  expr_rec e;
  // A forward reference has its evaluation deferred, so its operands can be looked up afresh at
  // each use.
  expr(0, &e, (s->flags & SYMF_FORWARD_REF) ? expr_defer : expr_normal);
  if (e.op == op_illegal) {
    report_error("illegal expression");
    e = expr_rec{};
    e.op = op_constant;
  } else if (e.op == op_absent) {
    report_error("missing expression");
    e = expr_rec{};
    e.op = op_constant;
  } else if (e.op == op_big) {
    // The sign of add_number tells the two kinds of big value apart: zero or less is a floating
    // point number, positive a bignum.
    report_error(e.add_number <= 0 ? "floating point number invalid" : "bignum invalid");
    e = expr_rec{};
    e.op = op_constant;
  } else if (e.op == op_subtract && !(s->flags & SYMF_FORWARD_REF) && e.add_symbol && e.op_symbol &&
             symbol_section_of(e.add_symbol) == symbol_section_of(e.op_symbol) &&
             section_is_normal(symbol_section_of(e.add_symbol)) && e.add_symbol->sy_frag == e.op_symbol->sy_frag &&
             e.add_symbol->value.op == op_constant && e.op_symbol->value.op == op_constant) {
    // Two labels in one frag have a fixed distance whatever the layout, so offsets 12 and 4 give
    // the constant 8 at once. Forward references skip this because their operands may still
    // change.
    int32_t v = e.add_symbol->value.add_number - e.op_symbol->value.add_number + e.add_number;
    e = expr_rec{};
    e.op = op_constant;
    e.add_number = v;
  }
  // Checked only after the expression has been read, so the operand is already consumed when this
  // returns.
  if (symbol_is_section_symbol(s)) {
    report_error("attempt to set value of section symbol");
    return;
  }
  switch (e.op) {
    case op_constant:
      S_SET_SEGMENT(s, &zel_abs_section);
      symbol_assign_value(s, static_cast<uint32_t>(e.add_number));
      detach_to_zero_frag(s);
      break;
    case op_register:
      S_SET_SEGMENT(s, reg_section);
      symbol_assign_value(s, static_cast<uint32_t>(e.add_number));
      // Set last, because symbol_assign_value always leaves a constant.
      s->value.op = op_register;
      detach_to_zero_frag(s);
      break;
    case op_symbol: {
      asm_symbol* t = e.add_symbol;
      zel_section* ts = symbol_section_of(t);
      if (t == s && (ts != &zel_und_section || s->value.op != op_constant)) {
        // An assignment like x = x + 4 adjusts the value in place; storing the expression would
        // make x refer to itself and end as a definition loop.
        s->value.add_number += e.add_number;
      } else if (!(s->flags & SYMF_FORWARD_REF) && ts != &zel_und_section && ts != expr_section &&
                 t->value.op == op_constant) {
        if (zel_is_com_section(ts))
          report_error("`%s' can't be equated to common symbol '%s'", symbol_name_of(s), symbol_name_of(t));
        // The target's place is known, so s becomes a second label there instead of an equate: for
        // a label at offset 8, label+4 gives offset 12 in the same frag and section. The function
        // or object type goes along.
        S_SET_SEGMENT(s, ts);
        symbol_assign_value(s, static_cast<uint32_t>(e.add_number + t->value.add_number));
        s->sy_frag = t->sy_frag;
        s->bsym->flags |= t->bsym->flags & (SYM_FUNCTION | SYM_OBJECT);
        obj_elf_copy_symbol_attributes(s, t);
      } else {
        // The target isn't settled, so the expression is kept. Placed in the undefined section, s
        // counts as not defined but as equated, and that is why redefinition checks test both.
        S_SET_SEGMENT(s, ts == expr_section ? expr_section : &zel_und_section);
        symbol_assign_expr(s, e);
        detach_to_zero_frag(s);
      }
      break;
    }
    default:
      S_SET_SEGMENT(s, expr_section);
      symbol_assign_expr(s, e);
      detach_to_zero_frag(s);
      break;
  }
}

// Mode 0 makes the symbol redefinable, -1 makes it a forward reference, and other values give a
// plain single definition. An assignment to "." moves the location counter instead and creates no
// symbol.
void symbol_assign_statement(const char* name, int mode) {
  if (strcmp(name, ".") == 0) {
    expr_rec address;
    zel_section* seg = get_known_segmented_expression(&address);
    if (!need_pass_2) org_to(seg, &address, 0);
    return;
  }
  asm_symbol* s = symbol_lookup(name);
  if (!s) s = symbol_lookup_or_create(name);
  else if ((symbol_is_defined(s) || symbol_is_equated(s)) && symbol_section_of(s) != reg_section) {
    if (mode == 0 && (s->flags & SYMF_VOLATILE)) {
      // The copy takes over the name and starts with the old value, so x = x + 1 works while
      // earlier uses keep the value they saw.
      s = symbol_copy(s, true);
    } else {
      report_error("symbol `%s' is already defined", name);
      // The value goes to a stray copy: the operand still gets parsed, and the first definition
      // stays intact.
      s = symbol_copy(s, false);
    }
  }
  // The flags must be set before pseudo_set, which looks at the forward-reference one to choose
  // how to evaluate.
  if (mode == 0) symbol_make_volatile(s);
  else if (mode == -1) s->flags |= SYMF_FORWARD_REF;
  pseudo_set(s);
}

}  // namespace

// Handles NAME = EXPR and NAME == EXPR, stepping over one or two equals signs. A reassign of 1
// gives a redefinable symbol; any other value gives a forward reference.
void equals_statement(char* name, int reassign) {
  while (*input_pointer == ' ' || *input_pointer == '\t') ++input_pointer;
  if (*input_pointer == '=') ++input_pointer;
  if (*input_pointer == '=') ++input_pointer;
  while (*input_pointer == ' ' || *input_pointer == '\t') ++input_pointer;
  // Copied before the expression is read, so parsing can't disturb the caller's text.
  std::string copy = name;
  ixo::mri_comment_scope comment;
  symbol_assign_statement(copy.c_str(), reassign == 1 ? 0 : -1);
  // In MRI mode the statement ends here, before its comment field.
  if (settings.mri) demand_empty_rest_of_line();
}

void s_set(int mode) {
  skip_blank();
  char* start = input_pointer;
  // The name is terminated in place and the character that stood there is returned. It must be put
  // back on every path once the name has been copied, or the rest of the line would be cut off.
  char end = read_symbol_name_end();
  if (input_pointer == start) {
    *input_pointer = end;
    report_error("expected symbol name");
    ignore_rest_of_line();
    return;
  }
  std::string name = start;
  *input_pointer = end;
  skip_blank();
  if (*input_pointer != ',') {
    report_error("expected comma after \"%s\"", name.c_str());
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  if (mode == 1) {
    // .equiv refuses a symbol that is already defined.
    asm_symbol* s = symbol_lookup(name.c_str());
    // Stops before the expression is read, so the operand has no effect at all. Register symbols
    // may be given a new value.
    if (s && (symbol_is_defined(s) || symbol_is_equated(s)) && symbol_section_of(s) != reg_section) {
      report_error("symbol `%s' is already defined", name.c_str());
      ignore_rest_of_line();
      return;
    }
  }
  // -2 is neither 0 nor -1, so the symbol becomes neither redefinable nor a forward reference.
  symbol_assign_statement(name.c_str(), mode == 1 ? -2 : mode);
  demand_empty_rest_of_line();
}

// Takes a comma-separated list. A name not seen before is entered as an undefined symbol and made
// global, so the directive may come before the definition. If a name can't be read, those before
// it stay global.
void s_globl(int) {
  ixo::mri_comment_scope comment;
  for (;;) {
    char* name = read_symbol_name();
    if (!name) return;
    asm_symbol* s = symbol_find_or_make(name);
    symbol_make_global(s);
    skip_blank();
    if (*input_pointer != ',') break;
    ++input_pointer;
    skip_blank();
  }
  demand_empty_rest_of_line();
}

// Shared front end for common-style directives: reads NAME, an optional comma and SIZE, then lets
// the extra callback finish the job, or makes an ordinary global common symbol when there is none.
// Returns null if the directive was dropped.
asm_symbol* parse_common_directive(int param, asm_symbol* (*extra)(int, asm_symbol*, uint32_t)) {
  ixo::mri_comment_scope comment;
  char* name = read_symbol_name();
  if (!name) return nullptr;
  skip_blank();
  if (*input_pointer == ',') ++input_pointer;
  expr_rec e;
  int32_t size = absolute_expression_into(&e);
  // The expression is looked at as well as the number, since only it tells an omitted size from a
  // size of 0.
  if (e.op == op_absent) {
    report_error("missing size expression");
    ignore_rest_of_line();
    return nullptr;
  }
  if (size < 0) {
    report_warning("size (%ld) out of range, ignored", static_cast<long>(size));
    ignore_rest_of_line();
    return nullptr;
  }
  asm_symbol* s = symbol_find_or_make(name);
  if ((symbol_is_defined(s) || symbol_is_equated(s)) && !symbol_is_common(s)) {
    if (!(s->flags & SYMF_VOLATILE)) {
      report_error("symbol `%s' is already defined", name);
      ignore_rest_of_line();
      return nullptr;
    }
    // A redefinable symbol gives up its name to a fresh undefined copy; expressions that used the
    // old value keep it.
    s = symbol_copy(s, true);
    S_SET_SEGMENT(s, &zel_und_section);
    symbol_assign_value(s, 0);
    s->sy_frag = &zero_address_frag;
    s->flags &= ~SYMF_VOLATILE;
  }
  // The first nonzero size wins: 16 followed by 32 warns and stays 16.
  uint32_t old = symbol_is_common(s) ? static_cast<uint32_t>(s->value.add_number) : 0;
  if (old && old != static_cast<uint32_t>(size)) {
    report_warning("size of \"%s\" is already %ld; not changing to %ld", name, static_cast<long>(old),
                   static_cast<long>(size));
    size = static_cast<int32_t>(old);
  }
  if (extra) {
    // The callback parses its own further operands. When it returns null it has already dealt with
    // the rest of the line.
    s = extra(param, s, static_cast<uint32_t>(size));
    if (!s) return nullptr;
  } else {
    // For a common symbol the value field holds the size, not an address.
    symbol_assign_value(s, static_cast<uint32_t>(size));
    symbol_make_global(s);
    S_SET_SEGMENT(s, &zel_com_section);
  }
  demand_empty_rest_of_line();
  return s;
}

// Sets aside size bytes for s in subsection 1 of bss, then returns to the section and subsection
// that were current. The alignment is a power of two, so 3 means 8 bytes.
void bss_reserve(asm_symbol* s, uint32_t size, int alignment) {
  zel_section* old_seg = now_seg;
  int32_t old_sub = now_subseg;
  subsection_switch(bss_section, 1);
  if (alignment) {
    section_note_alignment(bss_section, alignment);
    frag_align_fill(alignment, 0, 0);
  }
  // If s already had space in bss, its old frag must stop naming it before s moves to the new one.
  if (symbol_section_of(s) == bss_section && s->sy_frag) s->sy_frag->symbol = nullptr;
  // Taken after the alignment padding, so that s marks the start of its space and not the padding
  // in front of it.
  s->sy_frag = frag_now;
  s->value = expr_rec{};
  s->value.op = op_constant;
  // An org frag aimed at s plus size reserves the space without writing out each byte; whatever
  // follows in the subsection starts there.
  uint8_t* p = frag_close_variable(frag_org, 1, 1, 0, s, static_cast<int32_t>(size), nullptr);
  *p = 0;
  obj_elf_set_size(s, size);
  S_SET_SEGMENT(s, bss_section);
  subsection_switch(old_seg, old_sub);
}

void s_comm(int) { parse_common_directive(0, nullptr); }

// Callback for parse_common_directive. A nonzero param means an alignment operand must follow;
// otherwise the alignment comes from the size.
asm_symbol* lcomm_reserve(int param, asm_symbol* s, uint32_t size) {
  int alignment;
  if (param) {
    skip_blank();
    if (*input_pointer != ',') {
      report_error("expected alignment after size");
      ignore_rest_of_line();
      return nullptr;
    }
    ++input_pointer;
    int32_t a = absolute_expression();
    if (a < 0) {
      report_warning("alignment negative; 0 assumed");
      a = 0;
    }
    alignment = a;
  } else {
    // The alignment grows with the size up to 8 bytes: size 6 gives 2, a 4-byte boundary, and size
    // 100 gives 3.
    alignment = size >= 8 ? 3 : size >= 4 ? 2 : size >= 2 ? 1 : 0;
  }
  bss_reserve(s, size, alignment);
  return s;
}

void s_lcomm(int param) { parse_common_directive(param, lcomm_reserve); }

void s_text(int) {
  int32_t sub = absolute_expression();
  subsection_switch(text_section, sub);
  demand_empty_rest_of_line();
}

void s_data(int) {
  int32_t sub = absolute_expression();
  // Folded data goes into text subsections from 1000 up, which keeps data subsection 0 apart from
  // text subsections with lower numbers.
  if (settings.fold_data_into_text) subsection_switch(text_section, sub + 1000);
  else subsection_switch(data_section, sub);
  demand_empty_rest_of_line();
}

void s_struct(int) {
  ixo::mri_comment_scope comment;
  // The operand must be read before the switch, as it may depend on the section that is current
  // now.
  abs_section_offset = static_cast<uint32_t>(absolute_expression());
  subsection_switch(&zel_abs_section, 0);
  demand_empty_rest_of_line();
}

// `.appline N` (appline 1) and `.linefile N "FILE" FLAGS...`, which the scrubber writes
// for a `# N "FILE" FLAGS` marker. Both name the line that follows. Of the marker flags,
// 1 (entering an included file) and 2 (returning to a file) exclude each other; 3 and 4
// (system header, extern "C") mean nothing here.
void s_linefile(int appline) {
  int32_t line;
  if (appline) {
    line = absolute_expression();
  } else if (!linefile_number(&line)) {
    ignore_rest_of_line();
    return;
  }
  if (line < 0) {
    report_warning("line numbers must be positive; line number %d rejected", static_cast<int>(line));
    if (appline) demand_empty_rest_of_line();
    else ignore_rest_of_line();
    return;
  }
  if (appline) {
    // The number belongs to the next line, so this line gets one less: for 10 it is set to 9, and
    // the line after it counts as 10.
    new_logical_line(nullptr, line - 1);
    demand_empty_rest_of_line();
    return;
  }
  skip_blank();
  if (*input_pointer != '"') {
    // Without a file name the marker is ignored altogether, line number included.
    ignore_rest_of_line();
    return;
  }
  int length;
  const char* file = string_copy_operand(&length);
  if (!file) return;
  int flags = 0;
  int32_t flag;
  while (linefile_number(&flag)) {
    if (flag == 1 || flag == 2) {
      // Each flag is kept as a bit, 2 for flag 1 and 4 for flag 2. After flag 1, a flag 2 finds 2
      // instead of 4, so it is warned about and the first one stays; repeating the same flag is
      // accepted.
      if (flags != 0 && flags != (1 << flag))
        report_warning("incompatible flag %i in line directive", static_cast<int>(flag));
      else flags = 1 << flag;
    } else if (flag != 3 && flag != 4) {
      report_warning("unsupported flag %i in line directive", static_cast<int>(flag));
    }
  }
  new_logical_line_flags(file, line - 1, flags);
  ignore_rest_of_line();
}

void s_end(int) {
  if (settings.mri) {
    skip_blank();
    // In MRI mode an asterisk or exclamation mark here begins a comment, so neither counts as a
    // start address.
    if (!is_end_of_statement(*input_pointer) && *input_pointer != '*' && *input_pointer != '!')
      report_warning("start address not supported");
  }
  ignore_rest_of_line();
}

void s_err(int) {
  report_error(".err encountered");
  demand_empty_rest_of_line();
}

// Serves both .error and .warning. The quoted message is optional, and without it a fixed text is
// used.
void s_error(int is_error) {
  const char* text = is_error ? ".error directive invoked in source file" : ".warning directive invoked in source file";
  skip_blank();
  if (!is_end_of_statement(*input_pointer)) {
    if (*input_pointer != '"') {
      report_error("%s argument must be a string", is_error ? ".error" : ".warning");
      ignore_rest_of_line();
      return;
    }
    int length;
    text = string_copy_operand_nonul(&length);
    if (!text) return;
  }
  // The user's text goes through "%s", so percent signs in it are not taken as format codes.
  if (is_error) report_error("%s", text);
  else report_warning("%s", text);
  demand_empty_rest_of_line();
}

void s_fail(int) {
  ixo::mri_comment_scope comment;
  int32_t v = absolute_expression();
  // Codes of 500 and above only warn; lower ones, negative numbers included, are errors.
  if (v >= 500) report_warning(".fail %ld encountered", static_cast<long>(v));
  else report_error(".fail %ld encountered", static_cast<long>(v));
  demand_empty_rest_of_line();
}

void s_abort(int) { report_fatal(".abort detected.  Abandoning ship."); }

void s_print(int) {
  int length;
  char* s = string_copy_operand_nonul(&length);
  if (!s) return;
  printf("%s\n", s);
  demand_empty_rest_of_line();
}

void s_lsym(int) {
  char* name = read_symbol_name();
  if (!name) return;
  skip_blank();
  if (*input_pointer != ',') {
    report_error("expected comma after \"%s\"", name);
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  expr_rec e;
  expression_and_evaluate(&e);
  // The value is needed at once, so anything that doesn't reduce to a number or register here is
  // refused rather than deferred.
  if (e.op != op_constant && e.op != op_register) {
    report_error("bad expression");
    ignore_rest_of_line();
    return;
  }
  asm_symbol* s = symbol_find_or_make(name);
  if (symbol_section_of(s) == &zel_und_section) {
    // Both kinds store a plain number; the section alone tells a register from an absolute value.
    S_SET_SEGMENT(s, e.op == op_constant ? &zel_abs_section : reg_section);
    symbol_assign_value(s, static_cast<uint32_t>(e.add_number));
  } else {
    report_error("symbol `%s' is already defined", name);
  }
  demand_empty_rest_of_line();
}

// Makes the first name an alias of the second. The alias stays in the undefined section with the
// target as its value, and its flag makes weakness, use and value be taken from the target.
void s_weakref(int) {
  char* alias_name = read_symbol_name();
  if (!alias_name) return;
  asm_symbol* alias = symbol_find_or_make(alias_name);
  if (symbol_is_defined(alias) || symbol_is_equated(alias)) {
    if (!(alias->flags & SYMF_VOLATILE)) {
      report_error("symbol `%s' is already defined", alias_name);
      ignore_rest_of_line();
      return;
    }
    // A redefinable symbol is replaced by a copy, so earlier uses keep its old value and only
    // later ones see the alias.
    alias = symbol_copy(alias, true);
    alias->flags &= ~SYMF_VOLATILE;
  }
  skip_blank();
  if (*input_pointer != ',') {
    report_error("expected comma after \"%s\"", alias_name);
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  char* target_name = read_symbol_name();
  if (!target_name) return;
  asm_symbol* target = symbol_lookup(target_name);
  if (target) {
    // A chain of aliases that comes back to this one would never resolve.
    std::string chain = std::string(alias_name) + " => " + target_name;
    // Follows the aliases that start at the target. With a => b and b => c in place, making c an
    // alias of a walks to b and then c, finds c itself, and reports c => a => b => c.
    for (asm_symbol* s = target; s && (s->flags & SYMF_WEAKREF_ALIAS); s = s->value.add_symbol) {
      asm_symbol* next = s->value.add_symbol;
      if (!next) break;
      chain += std::string(" => ") + symbol_name_of(next);
      if (next == alias) {
        report_error("%s: would close weakref loop: %s", alias_name, chain.c_str());
        ignore_rest_of_line();
        return;
      }
    }
  } else {
    target = symbol_find_or_make(target_name);
    // Only a target first met here starts out weak; one that already exists keeps its binding.
    target->flags |= SYMF_WEAKREF_TARGET;
    symbol_make_weak(target);
  }
  S_SET_SEGMENT(alias, &zel_und_section);
  expr_rec e{};
  e.op = op_symbol;
  e.add_symbol = target;
  symbol_assign_expr(alias, e);
  alias->sy_frag = &zero_address_frag;
  // Must come after symbol_assign_expr, which clears this flag.
  alias->flags |= SYMF_WEAKREF_ALIAS;
  // The alias may have been used before it was one, so that use is passed on to the target now.
  if (alias->flags & SYMF_USED) symbol_note_use(target);
  demand_empty_rest_of_line();
}

void s_linkonce(int) {
  skip_blank();
  // 0 is the discard rule, which also applies when no word is given or the word is not recognized.
  uint32_t rule = 0;
  if (!is_end_of_statement(*input_pointer)) {
    char* start = input_pointer;
    char end = read_symbol_name_end();
    std::string word = start;
    *input_pointer = end;
    if (strcasecmp(word.c_str(), "discard") == 0) rule = 0;
    else if (strcasecmp(word.c_str(), "one_only") == 0) rule = SEC_LINK_DUPLICATES_ONE_ONLY;
    else if (strcasecmp(word.c_str(), "same_size") == 0) rule = SEC_LINK_DUPLICATES_SAME_SIZE;
    else if (strcasecmp(word.c_str(), "same_contents") == 0) rule = SEC_LINK_DUPLICATES_SAME_CONTENTS;
    else report_warning("unrecognized .linkonce type `%s'", word.c_str());
  }
  // The old duplicate rule is cleared first, so a second .linkonce in the same section replaces
  // the rule instead of mixing bits.
  zel_set_section_flags(stdoutput, now_seg, (now_seg->flags & ~SEC_LINK_DUPLICATES) | SEC_LINK_ONCE | rule);
  demand_empty_rest_of_line();
}

// Reads OFFSET, TYPE and an optional EXPR. The relocation is only queued here, with its offset
// kept as a symbol, so the offset may depend on a layout that is not known yet.
void s_reloc(int) {
  ixo::mri_comment_scope comment;
  expr_rec offset;
  expression(&offset);
  if (offset.op == op_illegal || offset.op == op_absent || offset.op == op_register || offset.op == op_big) {
    report_error("missing or bad offset expression");
    ignore_rest_of_line();
    return;
  }
  if (offset.op == op_constant) {
    // A bare number counts from the start of the current section.
    offset.op = op_symbol;
    offset.add_symbol = section_symbol(now_seg);
  }
  asm_symbol* offset_symbol = expr_to_symbol(&offset);
  skip_blank();
  if (*input_pointer != ',') {
    report_error("missing reloc type");
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  skip_blank();
  char* start = input_pointer;
  while (!is_end_of_statement(*input_pointer) && *input_pointer != ',' && *input_pointer != ' ') ++input_pointer;
  std::string type(start, input_pointer);
  const zel_reloc_howto* howto = zel_reloc_name_lookup(stdoutput, type.c_str());
  if (!howto) {
    report_error("unrecognized reloc type");
    ignore_rest_of_line();
    return;
  }
  // Without a third operand the relocation has no symbol and an addend of 0.
  asm_symbol* symbol = nullptr;
  int32_t addend = 0;
  skip_blank();
  if (*input_pointer == ',') {
    ++input_pointer;
    expr_rec e;
    expression_and_evaluate(&e);
    switch (e.op) {
      case op_absent: break;
      case op_constant: addend = e.add_number; break;
      case op_symbol:
        symbol = e.add_symbol;
        addend = e.add_number;
        break;
      case op_illegal: case op_register: case op_big:
        report_error("bad reloc expression");
        ignore_rest_of_line();
        return;
      // An expression too complex for symbol plus number is wrapped in a single expression symbol,
      // with the addend left at 0.
      default: symbol = expr_to_symbol(&e); break;
    }
  }
  reloc_list_add(offset_symbol, howto, symbol, addend);
  demand_empty_rest_of_line();
}

void s_mri(int) {
  // The operand is read under the old mode; the macro code and the operator ranks are then told of
  // the change, and the rest of the line is checked under the new mode.
  settings.mri = absolute_expression() != 0;
  asm_macro_set_mri(settings.mri);
  expr_reset_ranks();
  demand_empty_rest_of_line();
}

// MRI `.common NAME[,ALIGN]`: opens a common area. NAME is made common and global; the
// `.ds` directives that follow (until the next section switch) give it its size, and a
// label among them stands for its offset in the area. A NAME of digits is prefixed to
// the name of the statement's label.
void s_mri_common(int) {
  if (!settings.mri) {
    s_comm(0);
    return;
  }
  ixo::mri_comment_scope comment;
  skip_blank();
  std::string name;
  if (*input_pointer >= '0' && *input_pointer <= '9') {
    while (*input_pointer >= '0' && *input_pointer <= '9') name += *input_pointer++;
    // With operand 1 on a statement labelled foo, the area is named 1foo.
    if (line_label) name += symbol_name_of(line_label);
  } else {
    char* n = read_symbol_name();
    if (!n) return;
    name = n;
  }
  asm_symbol* s = symbol_find_or_make(name.c_str());
  skip_blank();
  int32_t align = 0;
  if (*input_pointer == ',') {
    ++input_pointer;
    align = absolute_expression();
  }
  // An area that is already common may be opened again. Its value, the size so far, is left alone
  // below, so later labels continue from there.
  if (symbol_is_defined(s) && !symbol_is_common(s)) {
    report_error("symbol `%s' is already defined", name.c_str());
    ignore_rest_of_line();
    return;
  }
  symbol_make_global(s);
  S_SET_SEGMENT(s, &zel_com_section);
  // From here on label_define turns each new label into an offset from this symbol.
  mri_common_symbol = s;
  if (align) obj_elf_set_common_alignment(s, static_cast<uint32_t>(align));
  if (line_label) {
    // The statement's own label was defined as an ordinary location; it is changed to stand for
    // the start of the area, offset 0, even when the area is reopened.
    expr_rec e{};
    e.op = op_symbol;
    e.add_symbol = s;
    symbol_assign_expr(line_label, e);
    line_label->sy_frag = &zero_address_frag;
    S_SET_SEGMENT(line_label, expr_section);
    line_label->flags |= SYMF_MRI_COMMON;
  }
  // The type and hptype operands mean nothing here.
  for (int i = 0; i < 2 && *input_pointer == ','; ++i) {
    ++input_pointer;
    while (!is_end_of_statement(*input_pointer) && *input_pointer != ',') ++input_pointer;
  }
  demand_empty_rest_of_line();
}
