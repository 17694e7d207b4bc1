// Expression trees: folding constructors, evaluation by phase, section-relative
// arithmetic and the built-in functions. Arithmetic is defined for every input:
// 0x80000000 / -1 is 0x80000000, its remainder 0, and shifts by 32 or more give 0.
#include "vinder/script/expr.h"

#include <cstring>

#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/link_pass.h"
#include "vinder/messages.h"
#include "vinder/script/lexer.h"
#include "vinder/script/regions.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"
#include "zel/hash.h"

// Builds linker script expressions as trees and evaluates them once per phase. Unary, binary,
// conditional and name constructors try to evaluate at once and collapse to a number when the
// value is known; assignments and asserts are kept as nodes. Evaluation enters through
// expr_evaluate or expr_evaluate_at, which set the location counter and section, and recurses
// through fold_tree. Results are not returned but left in the shared expld.result, which the next
// evaluation overwrites, and valid_p false means the value is not known in this phase. A side
// table remembers when names used in DEFINED were assigned.
expr_state_t expld;
// Stamped on a tracked name when a script assigns it, so that DEFINED can tell an assignment made
// in this round from one left over from an earlier round.
int statement_iteration;
const expr_origin* evaluating_origin;

namespace {

// root must stay the first member: the hash table deals in zel_hash_entry pointers, which are cast
// to this type and back.
struct definedness_entry {
  zel_hash_entry root;
  int iteration;
};
zel_hash_table definedness_table;
bool definedness_ready;

zel_hash_entry* definedness_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                    const char* string) {
  if (!entry) entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(definedness_entry)));
  if (!entry) return nullptr;
  entry = zel_hash_newfunc(entry, table, string);
  // -1 means that no script assignment has been recorded for the name. definedness_update and
  // DEFINED both rely on this value.
  reinterpret_cast<definedness_entry*>(entry)->iteration = -1;
  return entry;
}

expr_origin here() {
  expr_origin o;
  o.defsym = parsing_defsym;
  o.file = parsing_defsym ? (string_input_text ? stat_strdup(string_input_text) : "")
                          : script_file_name;
  o.line = script_line;
  return o;
}

etree_type* new_node(const etree_type& temp, size_t size) {
  auto* n = static_cast<etree_type*>(stat_alloc(sizeof(etree_type)));
  // A whole etree_type is allocated and cleared although just the variant's own bytes are copied,
  // so any member of the union can be read without running past the node.
  memset(static_cast<void*>(n), 0, sizeof(etree_type));
  memcpy(static_cast<void*>(n), &temp, size);
  return n;
}

void new_abs(zel_vma value) {
  expld.result.valid_p = true;
  expld.result.section = &zel_abs_section;
  expld.result.value = value;
  expld.result.str = nullptr;
}

void new_rel(zel_vma value, const char* str, zel_section* section) {
  expld.result.valid_p = true;
  expld.result.value = value;
  expld.result.str = str;
  expld.result.section = section;
}

// Turns an address into an offset within the current section: 0x1010 in a section at 0x1000
// becomes 0x10. make_abs does the reverse, while new_rel takes a value that is already an offset.
void new_rel_from_abs(zel_vma value) {
  expld.result.valid_p = true;
  expld.result.value = value - expld.section->vma;
  expld.result.str = nullptr;
  expld.result.section = expld.section;
}

void make_abs() {
  expld.result.value += expld.result.section->vma;
  expld.result.section = &zel_abs_section;
}

zel_vma align_n(zel_vma value, zel_vma align) {
  // An alignment of 0 or 1 changes nothing, which also keeps 0 away from the division. Dividing
  // instead of masking allows alignments that are not powers of two: 10 aligned to 6 is 12.
  if (align <= 1) return value;
  return ((value + align - 1) / align) * align;
}

void fold_tree(etree_type* tree);

// Messages raised while a node is evaluated name where the node was read.
struct origin_scope {
  const expr_origin* saved;
  explicit origin_scope(const etree_type* tree) : saved(evaluating_origin) {
    if (expld.phase != phase_parse) evaluating_origin = &tree->type.origin;
  }
  // Restoring the outer origin means that an error found after a child was evaluated names the
  // parent node again, not the child.
  ~origin_scope() { evaluating_origin = saved; }
};

void fold_unary(etree_type* tree) {
  fold_tree(tree->unary.child);
  if (!expld.result.valid_p) return;
  switch (tree->type.node_code) {
    case ALIGN_K:
      // The one-operand ALIGN rounds the location counter and gives an offset in the current
      // section: with dot 0x1003 in a section at 0x1000, ALIGN(8) gives offset 8. NEXT rounds the
      // same way but gives the absolute 0x1008. While parsing, dot is unknown, so the result is
      // invalid and the node is kept.
      if (expld.phase != phase_parse) new_rel_from_abs(align_n(expld.dot, expld.result.value));
      else expld.result.valid_p = false;
      break;
    case ABSOLUTE: make_abs(); break;
    case '~': make_abs(); expld.result.value = ~expld.result.value; break;
    case '!': make_abs(); expld.result.value = !expld.result.value; break;
    case '-': make_abs(); expld.result.value = -expld.result.value; break;
    case NEXT:
      if (expld.phase != phase_parse) {
        make_abs();
        expld.result.value = align_n(expld.dot, expld.result.value);
      } else {
        expld.result.valid_p = false;
      }
      break;
    case DATA_SEGMENT_END:
      // Has a value just outside output sections, and before the final phase just while a data
      // segment is open or being retried. The first evaluation records the segment's end and
      // closes it; retries and the final phase pass the operand through and leave the record
      // alone.
      if (expld.phase != phase_parse && expld.section == &zel_abs_section &&
          (expld.dataseg.phase == seg_aligned || expld.dataseg.phase == seg_relro_marked ||
           expld.dataseg.phase == seg_page_retry || expld.dataseg.phase == seg_relro_retry ||
           expld.phase == phase_final)) {
        if (expld.dataseg.phase == seg_aligned || expld.dataseg.phase == seg_relro_marked) {
          expld.dataseg.phase = seg_ended;
          expld.dataseg.end = expld.result.value;
        }
      } else {
        expld.result.valid_p = false;
      }
      break;
    default: expld.result.valid_p = false; break;
  }
}

// Division and remainder are signed, while comparisons, MAX, MIN and right shifts are unsigned:
// 0xfffffff8 / 2 is 0xfffffffc, yet 0xffffffff > 1 is true. The caller must have ruled out a zero
// divisor.
zel_vma arith(int op, zel_vma l, zel_vma r) {
  auto sl = static_cast<int32_t>(l), sr = static_cast<int32_t>(r);
  switch (op) {
    case '+': return l + r;
    case '-': return l - r;
    case '*': return l * r;
    case '/':
      if (sr == -1) return -l;  // 0x80000000 / -1 wraps to itself
      return static_cast<zel_vma>(sl / sr);
    case '%':
      if (sr == -1) return 0;
      return static_cast<zel_vma>(sl % sr);
    case '&': return l & r;
    case '|': return l | r;
    case '^': return l ^ r;
    case LSHIFT: return r >= 32 ? 0 : l << r;
    case RSHIFT: return r >= 32 ? 0 : l >> r;
    case '<': return l < r;
    case '>': return l > r;
    case LE: return l <= r;
    case GE: return l >= r;
    case EQ: return l == r;
    case NE: return l != r;
    case ANDAND: return l && r;
    case OROR: return l || r;
    case MAX_K: return l > r ? l : r;
    case MIN_K: return l < r ? l : r;
    case ALIGN_K: return align_n(l, r);
    default: return 0;
  }
}

void fold_segment_start(etree_type* tree) {
  // The default is evaluated first and remains the result when no setting names the segment. With
  // a constant default the node collapses to a number while parsing, so settings must be listed
  // before the script is read; one added later would not be seen. The right operand is a name node
  // that is read, not evaluated.
  fold_tree(tree->binary.lhs);
  if (!expld.result.valid_p) return;
  const char* segment = tree->binary.rhs->name.name;
  for (section_start_setting* s = section_start_settings; s; s = s->next) {
    if (strcmp(s->name, segment) == 0) {
      s->used = true;
      new_abs(s->value);
      return;
    }
  }
}

void fold_binary(etree_type* tree) {
  int op = tree->type.node_code;
  if (op == SEGMENT_START) {
    fold_segment_start(tree);
    return;
  }
  fold_tree(tree->binary.lhs);
  // Copied because evaluating the right operand overwrites expld.result.
  etree_value_result lhs = expld.result;
  fold_tree(tree->binary.rhs);
  if (!(expld.result.valid_p && lhs.valid_p)) {
    expld.result.valid_p = false;
    return;
  }
  // Inside an output section, adding an absolute value to an offset, or subtracting one from it,
  // keeps the section: offset 0x20 plus absolute 4 is offset 0x24. Operands in the same section
  // are combined as plain offsets. Other mixtures, and everything outside output sections, are
  // first made absolute, since offsets from different bases cannot be combined.
  if (expld.section != &zel_abs_section) {
    if (lhs.section == &zel_abs_section && op == '+') {
      expld.result.value += lhs.value;
      return;
    }
    if (expld.result.section == &zel_abs_section && (op == '+' || op == '-')) {
      expld.result.section = lhs.section;
    } else if (lhs.section != expld.result.section) {
      lhs.value += lhs.section->vma;
      make_abs();
    }
  } else {
    lhs.value += lhs.section->vma;
    make_abs();
  }
  zel_vma l = lhs.value, r = expld.result.value;
  switch (op) {
    case '/':
    case '%':
      if (r == 0) {
        // A zero divisor is accepted in phase_mark, where SIZEOF_HEADERS, for one, still reads 0.
        // The result is then the right operand's valid 0.
        if (expld.phase != phase_mark)
          link_report(op == '/' ? "%F%S / by zero\n" : "%F%S %% by zero\n");
        return;
      }
      expld.result.value = arith(op, l, r);
      return;
    case DATA_SEGMENT_ALIGN: {
      data_segment_record& d = expld.dataseg;
      // Before the final phase this needs a segment that is not yet open or is being laid out
      // again. In other states the result is invalid, so a second use cannot overwrite the record.
      if (expld.phase != phase_parse && expld.section == &zel_abs_section &&
          (d.phase == seg_none || d.phase == seg_relro_retry || d.phase == seg_page_retry ||
           expld.phase == phase_final)) {
        zel_vma maxpage = l, commonpage = r;
        zel_vma rounded = align_n(expld.dot, maxpage);
        if (d.phase == seg_relro_retry) {
          // The base held in the segment record replaces the computed one, which lets a retry
          // start the segment at a chosen address.
          expld.result.value = d.base;
        } else if (d.phase == seg_page_retry) {
          // Starts on a common page instead of keeping dot's offset within the page. With dot
          // 0x11234, maxpage 0x10000 and commonpage 0x1000, rounded is 0x20000, the masked part is
          // 0x2000 and the result 0x22000. The mask needs both sizes to be powers of two.
          expld.result.value = rounded;
          if (commonpage < maxpage)
            expld.result.value += (expld.dot + commonpage - 1) & (maxpage - commonpage);
        } else {
          // Moves to the next maximum page but keeps dot's offset within it, so address and file
          // position can stay congruent: dot 0x11234 with maxpage 0x10000 gives 0x21234. The
          // record is filled in during phase_allocate alone, leaving the final phase free to
          // recompute the value without reopening the segment.
          expld.result.value = rounded + (expld.dot & (maxpage - 1));
          if (expld.phase == phase_allocate) {
            d.phase = seg_aligned;
            d.base = expld.result.value;
            d.min_base = rounded;
            d.pagesize = commonpage;
            d.maxpagesize = maxpage;
            d.relro_end = 0;
          }
        }
        expld.result.section = &zel_abs_section;
      } else {
        expld.result.valid_p = false;
      }
      return;
    }
    case DATA_SEGMENT_RELRO_END: {
      data_segment_record& d = expld.dataseg;
      if (expld.phase != phase_parse &&
          (d.phase == seg_aligned || d.phase == seg_page_retry || d.phase == seg_relro_retry ||
           expld.phase == phase_final)) {
        if (d.phase == seg_aligned || d.phase == seg_relro_retry) d.relro_end = l + r;
        // On a retry the protected end must fall on a page boundary, so the returned address is
        // moved up to make it so. With l 0x21e00, r 0x10 and pages of 0x1000, the end 0x21e10
        // becomes 0x22000 and the result 0x21ff0. Otherwise l is returned unchanged.
        if (d.phase == seg_relro_retry && d.pagesize && (d.relro_end & (d.pagesize - 1))) {
          d.relro_end = align_n(d.relro_end, d.pagesize);
          expld.result.value = d.relro_end - r;
        } else {
          expld.result.value = l;
        }
        if (d.phase == seg_aligned) d.phase = seg_relro_marked;
      } else {
        expld.result.valid_p = false;
      }
      return;
    }
    default: expld.result.value = arith(op, l, r); return;
  }
}

void fold_name(etree_type* tree) {
  // Starts without a value, so each early return below means "not known yet" and, while parsing,
  // makes the constructor keep the node.
  expld.result = {};
  const char* name = tree->name.name;
  switch (tree->type.node_code) {
    case SIZEOF_HEADERS:
      if (expld.phase == phase_parse) return;
      if (expld.phase == phase_mark) new_abs(0);
      else new_abs(static_cast<zel_vma>(zel_sizeof_headers(output_zel, &link_info)));
      return;
    case DEFINED:
      if (expld.phase == phase_parse) {
        // Parsing just registers the name. This has to happen before any later evaluation, because
        // definedness_iteration aborts on a name that is not in the table.
        definedness_track(name);
        return;
      }
      {
        zel_link_hash_entry* h = zel_wrapped_link_hash_lookup(output_zel, &link_info, name, false, false, true);
        bool defined = h && (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined ||
                             h->type == zel_link_entry_common);
        int it = definedness_iteration(name);
        // A symbol the script assigned in an earlier round counts as undefined until its
        // assignment is reached again: an entry stamped 2 gives 0 in round 3. An entry of -1 was
        // not set by the script, so the symbol table alone decides.
        new_abs(defined && (it == statement_iteration || it == -1));
      }
      return;
    case NAME:
      if (expld.phase == phase_parse) return;
      if (strcmp(name, ".") == 0) {
        new_rel_from_abs(expld.dot);
        return;
      }
      {
        // The lookup creates a missing entry, so naming a symbol in an expression also counts as a
        // reference to it; a new entry is turned into an undefined symbol below.
        zel_link_hash_entry* h = zel_wrapped_link_hash_lookup(output_zel, &link_info, name, true, false, true);
        if (!h) link_report("%P%F: zel_link_hash_lookup failed: %E\n");
        if (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined) {
          zel_section* s = h->u.def.section;
          if (zel_is_abs_section(s)) {
            new_abs(h->u.def.value);
          } else if (s->output_section) {
            // Symbol values are offsets in their input section and become offsets in the output
            // section: value 0x10 in an input placed at 0x200 gives 0x210.
            new_rel(h->u.def.value + s->output_offset, nullptr, s->output_section);
          } else if (expld.phase != phase_mark) {
            link_report("%X%S: unresolvable symbol `%s' referenced in expression\n", name);
          }
        } else if (expld.phase == phase_final || expld.assigning_to_dot) {
          link_report("%F%S: undefined symbol `%s' referenced in expression\n", name);
        } else if (h->type == zel_link_entry_new) {
          h->type = zel_link_entry_undefined;
          h->u.undef.file = nullptr;
          // The last symbol on the undefined list has no successor either, so it must be compared
          // with the tail as well, or it would be added twice.
          if (!h->next_undefined && link_info.hash->undefined_tail != h)
            zel_link_add_undef(link_info.hash, h);
        }
      }
      return;
    case ADDR:
    case LOADADDR:
    case SIZEOF:
    case ALIGNOF: {
      if (expld.phase == phase_parse) return;
      lang_output_section_statement_type* os = lang_lookup_output_section(name);
      int op = tree->type.node_code;
      if (!os || !os->zel_section_) {
        if (expld.phase == phase_final)
          link_report("%F%S: undefined section `%s' referenced in expression\n", name);
        // A section that does not exist has size and alignment 0, whereas its address stays
        // unknown.
        if (op == SIZEOF || op == ALIGNOF) new_abs(0);
        return;
      }
      if (op == LOADADDR) {
        if (!os->processed_lma) return;
        if (os->load_base) {
          fold_tree(os->load_base);
          if (expld.result.valid_p) make_abs();
        } else {
          new_abs(os->zel_section_->lma);
        }
        return;
      }
      // Addresses and sizes are given out once the section's address has been processed in this
      // layout; before that, a forward reference has no value. ADDR is offset 0 in the section
      // itself, so it follows the section if that moves. ALIGNOF turns a power into bytes, 4 into
      // 16.
      if (!os->processed_vma) return;
      if (op == ADDR) new_rel(0, nullptr, os->zel_section_);
      else if (op == SIZEOF) new_abs(os->zel_section_->size >> octets_shift);
      else new_abs(static_cast<zel_vma>(1) << os->zel_section_->alignment_power);
      return;
    }
    case ORIGIN:
    case LENGTH: {
      // There is no phase check here, so ORIGIN and LENGTH are resolved while parsing and collapse
      // to numbers. The region must therefore be declared before the expression that uses it.
      lang_memory_region_type* r = lang_region_get(name, false);
      if (!r) link_report("%F%S: undefined MEMORY region `%s' referenced in expression\n", name);
      new_abs(tree->type.node_code == ORIGIN ? r->origin : r->length);
      return;
    }
    case CONSTANT:
      if (strcmp(name, "MAXPAGESIZE") == 0)
        new_abs(zel_emul_get_maxpagesize(page_size_target_name()));
      else if (strcmp(name, "COMMONPAGESIZE") == 0)
        new_abs(zel_emul_get_commonpagesize(page_size_target_name()));
      else
        link_report("%F%S: unknown constant `%s' referenced in expression\n", name);
      return;
    default: VINDER_ABORT();
  }
}

void fold_assignment(etree_type* tree) {
  const char* dst = tree->assign.dst;
  if (strcmp(dst, ".") == 0) {
    if (tree->type.node_class == etree_provide)
      link_report("%F%S can not PROVIDE assignment to location counter\n");
    // Inside an output section, dot is assigned in the mark and allocate phases but not in the
    // final one, where the result is simply invalid.
    if (expld.phase == phase_mark || expld.phase == phase_allocate ||
        (expld.phase == phase_final && expld.section == &zel_abs_section)) {
      // While this flag is set, fold_name reports an undefined symbol at once instead of leaving
      // the value open, since layout cannot go on without a new dot.
      expld.assigning_to_dot = true;
      fold_tree(tree->assign.src);
      expld.assigning_to_dot = false;
      if (!expld.result.valid_p) {
        if (expld.phase != phase_mark)
          link_report("%F%S invalid assignment to location counter\n");
      } else if (!expld.dotp) {
        link_report("%F%S assignment to location counter invalid outside of SECTION\n");
      } else {
        // Dot is an absolute address, so an offset is converted first: in a section at 0x1000, a
        // result of 0x20 moves dot to 0x1020. Moving backwards is refused inside a section but
        // allowed outside.
        zel_vma nextdot = expld.result.value + expld.result.section->vma;
        if (nextdot < expld.dot && expld.section != &zel_abs_section) {
          link_report("%F%S cannot move location counter backwards (from %V to %V)\n",
                      expld.dot, nextdot);
        } else {
          // Both copies must change: expld.dot serves the rest of this evaluation, and dotp hands
          // the new location back to the caller of expr_evaluate_at.
          expld.dot = nextdot;
          *expld.dotp = nextdot;
        }
      }
    } else {
      expld.result.valid_p = false;
    }
    return;
  }
  zel_link_hash_entry* h = nullptr;
  if (tree->type.node_class == etree_provide) {
    // An undefined symbol, weak or not, is one somebody asked for (the C library's
    // references to the bounds of its orphan sections are weak).
    h = zel_link_hash_lookup(link_info.hash, dst, false, false, true);
    if (!h || !(h->type == zel_link_entry_new || h->type == zel_link_entry_undefined ||
                h->type == zel_link_entry_weak_undefined || h->type == zel_link_entry_common)) {
      // A symbol nobody refers to, or one that already has a definition, is left alone. The result
      // is still marked valid, as skipping is not an error.
      expld.result.valid_p = true;
      return;
    }
  }
  fold_tree(tree->assign.src);
  if (!expld.result.valid_p || expld.phase == phase_parse) return;
  if (!h) {
    h = zel_link_hash_lookup(link_info.hash, dst, true, false, true);
    if (!h) link_report("%P%F:%s: hash creation failed\n", dst);
  }
  // Must run before the type is changed below, because it looks at the old type to see whether
  // something other than the script had already defined the symbol.
  definedness_update(dst, h);
  h->type = zel_link_entry_defined;
  h->u.def.value = expld.result.value;
  h->u.def.section = expld.result.section;
  // The symbol now counts as defined, so a node still marked etree_provide would be skipped in the
  // next pass and keep an outdated value. As etree_provided it is assigned again each time.
  if (tree->type.node_class == etree_provide) tree->type.node_class = etree_provided;
  etree_type* src = tree->assign.src;
  // A plain alias such as a = b also takes over the symbol type of b; a larger expression such as
  // b + 4 does not.
  if (src->type.node_class == etree_name && src->type.node_code == NAME) {
    zel_link_hash_entry* from = zel_link_hash_lookup(link_info.hash, src->name.name, false, false, true);
    if (from) zel_copy_link_hash_symbol_type(output_zel, h, from);
  }
}

void fold_tree(etree_type* tree) {
  if (!tree) {
    expld.result.valid_p = false;
    return;
  }
  origin_scope scope(tree);
  switch (tree->type.node_class) {
    // A number belongs to the current section, so inside an output section it acts as an offset
    // from the section's start, and outside as an absolute address.
    case etree_value: new_rel(tree->value.value, tree->value.str, expld.section); break;
    case etree_rel:
      if (expld.phase != phase_parse) {
        expld.result.valid_p = true;
        expld.result.value = tree->rel.value + tree->rel.section->output_offset;
        expld.result.str = nullptr;
        expld.result.section = tree->rel.section->output_section;
      } else {
        expld.result.valid_p = false;
      }
      break;
    case etree_assert:
      fold_tree(tree->assert_s.child);
      if (expld.phase == phase_final && !expld.result.value)
        link_report("%X%P: %s\n", tree->assert_s.message);
      break;
    case etree_unary: fold_unary(tree); break;
    case etree_binary: fold_binary(tree); break;
    case etree_trinary:
      // Just the chosen branch is evaluated, so errors in the other one, such as an undefined
      // symbol, are not raised. An unknown condition leaves the whole expression unknown.
      fold_tree(tree->trinary.cond);
      if (expld.result.valid_p)
        fold_tree(expld.result.value ? tree->trinary.lhs : tree->trinary.rhs);
      break;
    case etree_assign:
    case etree_provide:
    case etree_provided: fold_assignment(tree); break;
    case etree_name: fold_name(tree); break;
    default: VINDER_ABORT();
  }
}

// Builds a node in a temporary, evaluates it now, and keeps a value node when the
// result is already known.
etree_type* fold_or_keep(const etree_type& temp, size_t size) {
  etree_type copy;
  memcpy(static_cast<void*>(&copy), &temp, sizeof copy);
  // Relies on running in phase_parse: expr_evaluate sets dot to 0, and in a later phase "." would
  // be folded to that 0 for good. The number that replaces the node keeps the value but not the
  // digit string, which matters to expr_fill_value.
  expr_evaluate(&copy);
  if (expld.result.valid_p) return expr_number(expld.result.value);
  return new_node(temp, size);
}

etree_type blank(int code, node_class kind) {
  etree_type t;
  memset(static_cast<void*>(&t), 0, sizeof t);
  t.type.node_code = code;
  t.type.node_class = kind;
  t.type.origin = here();
  return t;
}

}  // namespace

etree_type* expr_number(zel_vma value) {
  etree_type t = blank(INT, etree_value);
  t.value.value = value;
  return new_node(t, sizeof(etree_value_type));
}

// Keeps the digits beside the value so that a fill pattern can be longer than a number can hold.
// The pointer is stored as it is and must stay valid as long as the node.
etree_type* expr_big_number(zel_vma value, const char* digits) {
  etree_type t = blank(INT, etree_value);
  t.value.value = value;
  t.value.str = digits;
  return new_node(t, sizeof(etree_value_type));
}

etree_type* expr_section_relative(zel_section* section, zel_vma offset) {
  etree_type t = blank(REL, etree_rel);
  t.rel.section = section;
  t.rel.value = offset;
  return new_node(t, sizeof(etree_rel_type));
}

etree_type* expr_binary(int op, etree_type* lhs, etree_type* rhs) {
  etree_type t = blank(op, etree_binary);
  t.binary.lhs = lhs;
  t.binary.rhs = rhs;
  return fold_or_keep(t, sizeof(etree_binary_type));
}

etree_type* expr_unary(int op, etree_type* child) {
  etree_type t = blank(op, etree_unary);
  t.unary.child = child;
  return fold_or_keep(t, sizeof(etree_unary_type));
}

etree_type* expr_conditional(int op, etree_type* cond, etree_type* lhs, etree_type* rhs) {
  etree_type t = blank(op, etree_trinary);
  t.trinary.cond = cond;
  t.trinary.lhs = lhs;
  t.trinary.rhs = rhs;
  return fold_or_keep(t, sizeof(etree_trinary_type));
}

etree_type* expr_name(int op, const char* name) {
  etree_type t = blank(op, etree_name);
  t.name.name = name;
  return fold_or_keep(t, sizeof(etree_name_type));
}

etree_type* expr_assign(int op, const char* dst, etree_type* src) {
  etree_type t = blank(op, etree_assign);
  t.assign.dst = dst;
  t.assign.src = src;
  // Not folded, since evaluating an assignment has side effects; it is carried out when the
  // statement is evaluated.
  return new_node(t, sizeof(etree_assign_type));
}

etree_type* expr_provide(const char* dst, etree_type* src, bool hidden) {
  etree_type t = blank('=', etree_provide);
  t.assign.dst = dst;
  t.assign.src = src;
  t.assign.hidden = hidden;
  return new_node(t, sizeof(etree_assign_type));
}

etree_type* expr_assert(etree_type* tree, const char* message) {
  etree_type t = blank('!', etree_assert);
  t.assert_s.child = tree;
  t.assert_s.message = message;
  return new_node(t, sizeof(etree_assert_type));
}

void expr_evaluate(etree_type* tree) {
  expld.dot = 0;
  // With no location to write back to, an assignment to dot is reported as being outside of
  // SECTION.
  expld.dotp = nullptr;
  expld.section = &zel_abs_section;
  fold_tree(tree);
}

void expr_evaluate_at(etree_type* tree, zel_section* section, zel_vma* location) {
  expld.dot = *location;
  expld.dotp = location;
  expld.section = section;
  fold_tree(tree);
}

zel_vma expr_value_or(etree_type* tree, zel_vma def, const char* what) {
  if (!tree) return def;
  expr_evaluate(tree);
  if (expld.result.valid_p) return expld.result.value;
  if (what && expld.phase != phase_mark) {
    origin_scope scope(tree);
    // origin_scope leaves the origin alone in phase_parse, so it is set explicitly here; the
    // scope's destructor restores it.
    evaluating_origin = &tree->type.origin;
    link_report("%F%S: nonconstant expression for %s\n", what);
  }
  return def;
}

// Unlike expr_value_or, which returns the bare offset of a section-relative result, this adds the
// section's address: offset 0x10 in a section at 0x1000 gives 0x1010, not 0x10.
zel_vma expr_absolute_value_or(etree_type* tree, zel_vma def, const char* what) {
  if (!tree) return def;
  expr_evaluate(tree);
  if (expld.result.valid_p) return expld.result.value + expld.result.section->vma;
  if (what && expld.phase != phase_mark) {
    origin_scope scope(tree);
    evaluating_origin = &tree->type.origin;
    link_report("%F%S: nonconstant expression for %s\n", what);
  }
  return def;
}

fill_type* expr_fill_value(etree_type* tree, fill_type* def, const char* what) {
  if (!tree) return def;
  expr_evaluate(tree);
  if (!expld.result.valid_p) {
    if (what && expld.phase != phase_mark) {
      origin_scope scope(tree);
      evaluating_origin = &tree->type.origin;
      link_report("%F%S: nonconstant expression for %s\n", what);
    }
    return def;
  }
  fill_type* fill;
  // A digit string sets the pattern's length, two hex digits to a byte. An odd count puts the
  // first digit in a byte of its own: "123ab" becomes 01 23 ab.
  if (expld.result.str && *expld.result.str) {
    const char* s = expld.result.str;
    size_t n = strlen(s);
    size_t bytes = (n + 1) / 2;
    fill = static_cast<fill_type*>(stat_alloc(sizeof(fill_type) + bytes));
    fill->size = static_cast<uint32_t>(bytes);
    auto nibble = [](char c) {
      return static_cast<unsigned>(c >= '0' && c <= '9' ? c - '0' : (c & 0xf) + 9);
    };
    size_t i = 0, out = 0;
    if (n & 1) fill->data[out++] = static_cast<uint8_t>(nibble(s[i++]));
    for (; i < n; i += 2) fill->data[out++] = static_cast<uint8_t>((nibble(s[i]) << 4) | nibble(s[i + 1]));
  } else {
    fill = static_cast<fill_type*>(stat_alloc(sizeof(fill_type) + 4));
    fill->size = 4;
    zel_vma v = expld.result.value;
    // Without digits the pattern is always four bytes, high byte first whatever the target's byte
    // order: 0x90 gives 00 00 00 90.
    fill->data[0] = static_cast<uint8_t>(v >> 24);
    fill->data[1] = static_cast<uint8_t>(v >> 16);
    fill->data[2] = static_cast<uint8_t>(v >> 8);
    fill->data[3] = static_cast<uint8_t>(v);
  }
  return fill;
}

// Walks an expression before layout and creates the output sections that SIZEOF, ADDR and LOADADDR
// mention, as fold_name treats a statement without a section as undefined.
void expr_prepare_sections(etree_type* tree) {
  if (!tree) return;
  switch (tree->type.node_class) {
    case etree_binary:
      expr_prepare_sections(tree->binary.lhs);
      expr_prepare_sections(tree->binary.rhs);
      break;
    case etree_trinary:
      expr_prepare_sections(tree->trinary.cond);
      expr_prepare_sections(tree->trinary.lhs);
      expr_prepare_sections(tree->trinary.rhs);
      break;
    case etree_unary: expr_prepare_sections(tree->unary.child); break;
    case etree_assign:
    case etree_provide:
    case etree_provided: expr_prepare_sections(tree->assign.src); break;
    case etree_assert: expr_prepare_sections(tree->assert_s.child); break;
    case etree_name:
      if (tree->type.node_code == SIZEOF || tree->type.node_code == ADDR ||
          tree->type.node_code == LOADADDR) {
        lang_output_section_statement_type* os = lang_lookup_output_section(tree->name.name);
        if (os && !os->zel_section_) lang_realize_output_section(os);
      }
      break;
    default: break;
  }
}

void definedness_init() {
  if (definedness_ready) return;
  if (!zel_hash_table_init_n(&definedness_table, definedness_newfunc, sizeof(definedness_entry), 3))
    link_report("%P%F: can not create hash table: %E\n");
  definedness_ready = true;
}

void definedness_track(const char* name) {
  definedness_init();
  if (!zel_hash_lookup(&definedness_table, name, true, false))
    link_report("%P%F: zel_hash_lookup failed creating symbol %s\n", name);
}

void definedness_update(const char* name, zel_link_hash_entry* h) {
  if (!definedness_ready) return;
  auto* e = reinterpret_cast<definedness_entry*>(zel_hash_lookup(&definedness_table, name, false, false));
  if (!e) return;
  // A symbol that already had a definition before the script first assigned it stays at -1, so
  // DEFINED remains true for it in each round. Once stamped, an entry is updated on every
  // assignment, even though the symbol is by then defined.
  if (h->type != zel_link_entry_new && h->type != zel_link_entry_undefined &&
      h->type != zel_link_entry_common && e->iteration == -1)
    return;
  e->iteration = statement_iteration;
}

int definedness_iteration(const char* name) {
  auto* e = definedness_ready ? reinterpret_cast<definedness_entry*>(
                                    zel_hash_lookup(&definedness_table, name, false, false))
                              : nullptr;
  if (!e) VINDER_ABORT();
  return e->iteration;
}
