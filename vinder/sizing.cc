// Sizing and address assignment: a walk of the statement tree with a location counter
// that aligns and places every input section, grows the output sections, picks memory
// regions and load addresses and inserts padding where alignment or assignments move
// the counter; then the final evaluation of every assignment with settled addresses.
#include "vinder/sizing.h"

#include <algorithm>
#include <cstring>

#include "support/prefetch.h"
#include "vinder/config.h"
#include "vinder/link_pass.h"
#include "vinder/messages.h"
#include "vinder/placement.h"
#include "vinder/script/regions.h"
#include "vinder/script/tokens.h"
#include "zel/flags.h"

namespace {

// Pattern for padding made without a fill: one byte, zero.
fill_type default_fill = {1, {0}};

// Rounds up to a multiple of 2^power and leaves aligned values alone: 0x1001 with power 3 gives
// 0x1008. The power must be below the width of zel_vma.
zel_vma align_power(zel_vma value, unsigned power) {
  zel_vma m = static_cast<zel_vma>(1) << power;
  return (value + m - 1) & ~(m - 1);
}

// Addresses count units of 2^octets_shift octets while section sizes count octets. The division
// rounds down: with a shift of 1, one octet is zero units, which is why data statements are
// widened to at least one unit.
zel_vma to_units(zel_size_type octets) { return octets >> octets_shift; }
zel_size_type to_octets(zel_vma units) { return units << octets_shift; }

// Inserts padding at `link` (owned by `owner`, or the list head), or reuses the padding
// statement that owns the link or stands at it from an earlier pass.
void insert_padding(lang_statement_union_type* owner, lang_statement_union_type** link,
                    fill_type* fill, zel_size_type size, zel_section* out, zel_vma dot) {
  lang_padding_statement_type* pad = nullptr;
  // Reuse matters because the tree is sized several times: without it each pass would add another
  // padding statement. The output section must match, so that padding belonging to another section
  // is not taken over.
  if (owner && owner->header.type == lang_padding_statement_enum &&
      owner->padding_statement.output_section == out)
    pad = &owner->padding_statement;
  else if (*link && (*link)->header.type == lang_padding_statement_enum &&
           (*link)->padding_statement.output_section == out)
    pad = &(*link)->padding_statement;
  if (!pad) {
    auto* s = static_cast<lang_statement_union_type*>(stat_alloc(sizeof(lang_padding_statement_type)));
    memset(static_cast<void*>(s), 0, sizeof(lang_padding_statement_type));
    s->header.type = lang_padding_statement_enum;
    s->header.next = *link;
    *link = s;
    pad = &s->padding_statement;
    pad->fill = fill ? fill : &default_fill;
  }
  // The offset is that of the start of the gap, so callers pass dot as it was before the move. The
  // gap is also added to the section's size here.
  pad->output_offset = dot - out->vma;
  pad->size = size;
  pad->output_section = out;
  out->size += size;
}

// True for allocated sections that are not marked never-load, except thread-local ones without
// load contents. Used only to decide whether a missing memory region deserves a message.
bool loadable(zel_section* s) {
  return !(s->flags & SEC_NEVER_LOAD) && (s->flags & SEC_ALLOC) &&
         !((s->flags & SEC_THREAD_LOCAL) && !(s->flags & SEC_LOAD));
}

lang_memory_region_type* default_region() { return lang_region_get("*default*", false); }

zel_vma size_output_section(lang_output_section_statement_type* t, lang_statement_union_type** prev,
                            zel_vma dot, bool* relax, bool check_regions);

// Walks one list and returns the location counter after it, recursing into wildcards, groups,
// constructors and output sections. `link` is the pointer that leads to the current statement and
// `owner` the statement holding that pointer, null at the head. The two must move together,
// because insert_padding uses both to find old padding. The section's size is built up from zero,
// so lang_reset_regions has to run between passes.
zel_vma size_list(lang_statement_union_type** head, lang_output_section_statement_type* os,
                  fill_type* fill, zel_vma dot, bool* relax, bool check_regions) {
  zel_section* out = os->zel_section_;
  lang_statement_union_type* owner = nullptr;
  input_lookahead lookahead;
  for (lang_statement_union_type** link = head; *link; owner = *link, link = &(*link)->header.next) {
    lang_statement_union_type* s = *link;
    lookahead.step(s);
    switch (s->header.type) {
      case lang_output_section_statement_enum:
        dot = size_output_section(&s->output_section_statement, link, dot, relax, check_regions);
        break;
      case lang_assignment_statement_enum: {
        // Evaluated on a copy, so that a move of the counter can be told from a plain symbol
        // assignment.
        zel_vma newdot = dot;
        etree_type* tree = s->assignment_statement.exp;
        expr_evaluate_at(tree, out, &newdot);
        // A named symbol defined inside the section is remembered, so that
        // lang_drop_empty_output_sections does not mark the statement ignored when the section is
        // empty.
        if ((tree->type.node_class == etree_assign || tree->type.node_class == etree_provided) &&
            strcmp(tree->assign.dst, ".") != 0)
          os->section_relative_symbol = 1;
        if (os->ignored) break;
        // Outside any output section there is nothing to pad. The new address goes to the default
        // region, from which a following section in that region takes its start.
        if (os == abs_output_section) {
          default_region()->current = newdot;
        } else if (newdot != dot) {
          insert_padding(s, &s->header.next, fill, to_octets(newdot - dot), out, dot);
          owner = s;
          link = &s->header.next;  // the walk goes on after the padding
          // Moving the counter reserves space, so the section becomes allocated unless its
          // statement already carries one of these flags.
          if (!(os->flags & (SEC_NEVER_LOAD | SEC_ALLOC))) out->flags |= SEC_ALLOC;
        }
        dot = newdot;
        break;
      }
      case lang_wild_statement_enum:
        dot = size_list(&s->wild_statement.children.head, os, fill, dot, relax, check_regions);
        break;
      case lang_input_section_enum: {
        zel_section* i = s->input_section.section;
        // relax is null in the marking pass, where no section may change size yet. Relaxation
        // comes before placement, because the size it leaves is used below; `again` asks the
        // caller for another round.
        if (relax) {
          bool again = false;
          if (!zel_relax_section(i->owner, i, &link_info, &again))
            link_report("%P%F: can't relax section: %E\n");
          if (again) *relax = true;
        }
        auto* entry = static_cast<lang_input_statement_type*>(i->owner->user_data);
        // Symbol-only inputs and excluded sections take no space. The offset is chosen so that
        // output address plus offset gives back the section's own address.
        if ((entry && entry->just_syms_flag) || (i->flags & SEC_EXCLUDE)) {
          i->output_offset = i->vma - out->vma;
          break;
        }
        // A subsection alignment from the script replaces the input's own, even when smaller. The
        // output section then takes the largest alignment among its inputs, which its start
        // address uses on a later pass.
        if (os->subsection_alignment != -1) i->alignment_power = os->subsection_alignment;
        if (i->alignment_power > out->alignment_power) out->alignment_power = i->alignment_power;
        zel_vma aligned = align_power(dot, i->alignment_power);
        if (aligned != dot) {
          insert_padding(owner, link, os->fill, to_octets(aligned - dot), out, dot);
          // Without this step the loop would come back to s and place it twice. When old padding
          // was reused, *link is still s and nothing moves.
          if (*link != s) link = &(*link)->header.next;  // a new padding stands before s
          dot = aligned;
        }
        i->output_offset = dot - out->vma;
        dot += to_units(i->size);
        // Size is recomputed from the counter, which already includes the padding added just
        // above.
        out->size = to_octets(dot - out->vma);
        break;
      }
      case lang_object_symbols_statement_enum: link_info.create_object_symbols_section = out; break;
      // Applies from here on to padding created by later assignments in this list and in the lists
      // nested in it.
      case lang_fill_statement_enum:
        fill = s->fill_statement.fill;
        s->fill_statement.output_section = out;
        break;
      case lang_data_statement_enum: {
        lang_data_statement_type* d = &s->data_statement;
        d->output_offset = dot - out->vma;
        d->output_section = out;
        zel_vma here = dot;
        // The expression sees a copy of the counter, so evaluating the datum cannot move it; only
        // its size does. The value itself is settled later, in do_assignments.
        expr_evaluate_at(d->exp, &zel_abs_section, &here);
        zel_size_type size = lang_data_size(d->type);
        if (to_units(size) == 0) size = to_octets(1);
        dot += to_units(size);
        out->size += size;
        break;
      }
      case lang_reloc_statement_enum: {
        lang_reloc_statement_type* r = &s->reloc_statement;
        r->output_offset = dot - out->vma;
        r->output_section = out;
        zel_size_type size = zel_get_reloc_size(r->howto);
        dot += to_units(size);
        out->size += size;
        break;
      }
      case lang_padding_statement_enum:
        // Padding from an earlier pass is emptied first. insert_padding fills it again if the gap
        // still exists, so a gap that has closed leaves no stale size.
        s->padding_statement.size = 0;
        s->padding_statement.output_offset = dot - out->vma;
        break;
      case lang_group_statement_enum:
        dot = size_list(&s->group_statement.children.head, os, fill, dot, relax, check_regions);
        break;
      case lang_constructors_statement_enum:
        dot = size_list(&constructor_list.head, os, fill, dot, relax, check_regions);
        break;
      case lang_unused_statement_enum: VINDER_ABORT();
      default: break;
    }
  }
  return dot;
}

// Places one output section, sizes its contents, then settles its load address and advances its
// region. The order matters: children are placed relative to s->vma, and the load address and
// region checks need the final size.
zel_vma size_output_section(lang_output_section_statement_type* t, lang_statement_union_type**,
                            zel_vma dot, bool* relax, bool check_regions) {
  if (t->addr_tree) {
    t->processed_vma = 0;
    expr_evaluate_at(t->addr_tree, &zel_abs_section, &dot);
    // Forward references are tolerated in the marking pass, whose addresses are provisional; in
    // any other phase they are reported.
    if (expld.result.valid_p) {
      dot = expld.result.value + expld.result.section->vma;
    } else if (expld.phase != phase_mark) {
      evaluating_origin = &t->addr_tree->type.origin;
      link_report("%F%S: non constant or forward reference address expression for section %s\n",
                  t->name);
    }
  }
  zel_section* s = t->zel_section_;
  // With no section behind the statement only its address expression has an effect, through dot.
  if (!s) return dot;
  auto flavour = output_zel->target->flavour;
  if ((flavour == zel_target_coff_flavour || flavour == zel_target_ecoff_flavour) &&
      (s->flags & SEC_COFF_SHARED_LIBRARY)) {
    // A shared library's section is where the library put it: the one input section it
    // holds gives the address and the size.
    lang_statement_union_type* only = t->children.head;
    if (!only || only->header.next || only->header.type != lang_input_section_enum) {
      link_report("%P%X: Internal error on COFF shared library section %s\n", t->name);
    } else {
      zel_section* input = only->input_section.section;
      s->vma = input->vma;
      s->lma = input->lma;
      s->size = input->size;
    }
    return dot;
  }
  zel_vma newdot = dot;
  if (zel_is_abs_section(s)) {
    VINDER_ASSERT(s->vma == 0);
  } else {
    int alignment;
    if (!t->addr_tree) {
      if (!t->region || ((s->flags & (SEC_ALLOC | SEC_LOAD)) && strcmp(t->region->name, "*default*") == 0))
        t->region = lang_region_for_flags(s->flags);
      // Reported only if the script defined regions of its own, since with just the default region
      // there is nothing to choose. Relocatable links and the marking pass stay silent.
      if (!t->ignored && loadable(s) && !link_info.relocatable && check_regions &&
          strcmp(t->region->name, "*default*") == 0 && lang_memory_region_list &&
          (strcmp(lang_memory_region_list->name, "*default*") != 0 || lang_memory_region_list->next) &&
          expld.phase != phase_mark) {
        if (command_line.check_sections)
          link_report("%P%F: error: no memory region specified for loadable section `%s'\n", s->name);
        else
          link_report("%P: warning: no memory region specified for loadable section `%s'\n", s->name);
      }
      // Without an address expression the section starts where its region was left, not at dot.
      newdot = t->region->current;
      alignment = static_cast<int>(s->alignment_power);
    } else {
      // An explicit address is rounded only to the alignment given by the script, not to that of
      // the inputs.
      alignment = t->section_alignment;
    }
    if (alignment > 0) {
      zel_vma before = newdot;
      newdot = align_power(newdot, static_cast<unsigned>(alignment));
      if (newdot != before && (config.warn_section_align || t->addr_tree) && expld.phase != phase_mark)
        link_report("%P: warning: changing start of section %s by %lu bytes\n", s->name,
                    static_cast<unsigned long>(newdot - before));
    }
    s->vma = newdot;
    // The load address starts out equal to the address and stays so unless a rule below changes
    // it.
    s->lma = newdot;
    s->address_set_by_user = 1;
    s->output_offset = 0;
  }
  // The returned counter is not needed: the end is computed from s->size, which the walk has just
  // built up.
  size_list(&t->children.head, t, t->fill, newdot, relax, check_regions);
  t->processed_vma = 1;
  if (!zel_is_abs_section(s) && !t->ignored) {
    dot = s->vma;
    // Rounds the end up to a multiple of block_value, which must not be zero. From 0x1000 with
    // size 0x123 and blocks of 0x10, the end becomes 0x1130 and the size 0x130.
    zel_vma end = dot + to_units(s->size) + t->block_value - 1;
    end -= end % t->block_value;
    s->size = to_octets(end - s->vma);
  } else {
    VINDER_ASSERT(s->size == 0 || zel_is_abs_section(s));
  }
  lang_memory_region_type* r = t->region ? t->region : default_region();
  if (t->load_base) {
    s->lma = expr_absolute_value_or(t->load_base, 0, "load base");
  } else if (t->region && t->lma_region && t->lma_region != t->region) {
    // The load address keeps the section's alignment as its address does: that of its
    // inputs, or the one the script gives when larger.
    int alignment = std::max(t->section_alignment, static_cast<int>(s->alignment_power));
    zel_vma lma = t->lma_region->current;
    if (alignment > 0) lma = align_power(lma, static_cast<unsigned>(alignment));
    s->lma = lma;
  } else if (r->last_os && (s->flags & SEC_ALLOC)) {
    zel_section* last = r->last_os->zel_section_;
    if (dot < last->vma && s->size != 0 && dot + to_units(s->size) <= last->vma) {
      // The marking pass lays the sections out too; the real layout gives the warning.
      if (last->vma != last->lma && expld.phase != phase_mark)
        link_report("%P: warning: dot moved backwards before `%s'\n", s->name);
    } else if (dot >= last->vma || s->size == 0) {
      // Normally the distance between address and load address carries over from the last section:
      // with that at 0x2000 and loaded at 0x8000, a section at 0x2400 loads at 0x8400. Overlay
      // members share addresses, so they are loaded one after another instead.
      zel_vma lma = t->sectype == overlay_section ? last->lma + to_units(last->size)
                                                   : dot + last->lma - last->vma;
      if (t->section_alignment != -1) lma = align_power(lma, static_cast<unsigned>(t->section_alignment));
      s->lma = lma;
    }
  }
  t->processed_lma = 1;
  if (zel_is_abs_section(s) || t->ignored) return dot;
  // Thread-local sections without contents occupy no address space: they neither advance dot in a
  // final link nor serve as a reference for later load addresses.
  bool takes_space = (s->flags & SEC_HAS_CONTENTS) || !(s->flags & SEC_THREAD_LOCAL);
  // last_os is the reference for the next section's load address. An empty section does not become
  // the first one unless its load address differs, and later ones must not lie below the current
  // reference.
  if (takes_space && (s->flags & SEC_ALLOC) && !t->lma_region && !link_info.relocatable &&
      (s->size != 0 || (!r->last_os && s->vma != s->lma) ||
       (r->last_os && dot >= r->last_os->zel_section_->vma)))
    r->last_os = t;
  if (takes_space || link_info.relocatable) dot += to_units(s->size);
  if (t->update_dot_tree) {
    zel_vma here = dot;
    expr_evaluate_at(t->update_dot_tree, &zel_abs_section, &here);
    dot = here;
  }
  // The region moves on for everything except sections marked never-load that are neither loaded
  // nor allocated.
  if (t->region && !((s->flags & SEC_NEVER_LOAD) && !(s->flags & (SEC_LOAD | SEC_ALLOC)))) {
    t->region->current = dot;
    if (check_regions) lang_region_check(t, t->region, t->addr_tree, s->vma);
    if (t->lma_region && t->lma_region != t->region) {
      // A separate load region fills up by its own counter, measured from the load address and not
      // from dot.
      t->lma_region->current = s->lma + to_units(s->size);
      if (check_regions) lang_region_check(t, t->lma_region, nullptr, s->lma);
    }
  }
  return dot;
}

// One full walk from address 0 with the absolute section as the enclosing one. A repeated pass
// needs lang_reset_regions first, as region counters and section sizes carry on from where they
// stand.
void sizing_pass(bool* relax, bool check_regions) {
  ++statement_iteration;
  size_list(&statement_list.head, abs_output_section, nullptr, 0, relax, check_regions);
}

// Repeats the walk of size_list without placing anything: addresses and sizes are taken as
// settled, and only the counter is followed so that expressions see the right dot. Data values and
// reloc addends are stored here.
zel_vma do_assignments(lang_statement_union_type* s, lang_output_section_statement_type* os,
                       zel_vma dot) {
  for (; s; s = s->header.next) {
    switch (s->header.type) {
      case lang_output_section_statement_enum: {
        lang_output_section_statement_type* t = &s->output_section_statement;
        if (!t->zel_section_ || t->ignored) break;
        dot = t->zel_section_->vma;
        // The result is dropped because the counter after a section comes from its own address and
        // size, which include block rounding.
        do_assignments(t->children.head, t, dot);
        zel_section* sec = t->zel_section_;
        // Same rule as in size_output_section: thread-local space without contents does not move
        // dot in a final link.
        if (!((sec->flags & SEC_THREAD_LOCAL) && !(sec->flags & SEC_HAS_CONTENTS) &&
              !link_info.relocatable))
          dot = sec->vma + to_units(sec->size);
        // The last member of an overlay moves dot past the largest member, as sizing did,
        // so that assignments after the overlay see the address the next section got.
        if (t->update_dot_tree) expr_evaluate_at(t->update_dot_tree, &zel_abs_section, &dot);
        break;
      }
      case lang_assignment_statement_enum:
        expr_evaluate_at(s->assignment_statement.exp, os->zel_section_, &dot);
        break;
      case lang_wild_statement_enum: dot = do_assignments(s->wild_statement.children.head, os, dot); break;
      case lang_input_section_enum:
        // Alignment gaps need no handling here, since sizing recorded them as padding statements
        // in the list.
        if (!(s->input_section.section->flags & SEC_EXCLUDE))
          dot += to_units(s->input_section.section->size);
        break;
      case lang_data_statement_enum: {
        lang_data_statement_type* d = &s->data_statement;
        zel_vma here = dot;
        expr_evaluate_at(d->exp, &zel_abs_section, &here);
        if (!expld.result.valid_p) link_report("%F%P: invalid data statement\n");
        // A section-relative result is turned into an absolute value by adding its section's
        // address.
        d->value = expld.result.value + expld.result.section->vma;
        zel_size_type size = lang_data_size(d->type);
        if (to_units(size) == 0) size = to_octets(1);
        dot += to_units(size);
        break;
      }
      case lang_reloc_statement_enum: {
        lang_reloc_statement_type* r = &s->reloc_statement;
        zel_vma here = dot;
        expr_evaluate_at(r->addend_exp, &zel_abs_section, &here);
        if (!expld.result.valid_p) link_report("%F%P: invalid reloc statement\n");
        r->addend_value = expld.result.value;
        dot += to_units(zel_get_reloc_size(r->howto));
        break;
      }
      case lang_padding_statement_enum: dot += to_units(s->padding_statement.size); break;
      case lang_group_statement_enum: dot = do_assignments(s->group_statement.children.head, os, dot); break;
      case lang_constructors_statement_enum: dot = do_assignments(constructor_list.head, os, dot); break;
      case lang_unused_statement_enum: VINDER_ABORT();
      default: break;
    }
  }
  return dot;
}

}  // namespace

zel_size_type lang_data_size(int kind) {
  switch (kind) {
    case QUAD: case SQUAD: return 8;
    case LONG: return 4;
    case SHORT: return 2;
    case BYTE: return 1;
    default: VINDER_ABORT();
  }
}

// Prepares for another sizing pass: regions return to their origins and sections count as not yet
// placed.
void lang_reset_regions() {
  for (lang_memory_region_type* r = lang_memory_region_list; r; r = r->next) {
    r->current = r->origin;
    r->last_os = nullptr;
  }
  for (lang_output_section_statement_type* os = output_section_list_head; os; os = os->next) {
    os->processed_vma = 0;
    os->processed_lma = 0;
  }
  for (zel_section* s = output_zel->sections; s; s = s->next) {
    // The old size is kept because lang_drop_empty_output_sections reads it after the reset.
    // Zeroing size is essential, as a pass adds to it.
    s->prior_size = s->size;
    s->size = 0;
  }
}

// Sizes once, then possibly a second time when the expressions met on the way recorded a data
// segment whose start can be improved. The evaluator reads the segment phase during the second
// pass, so it is set before that pass begins.
void lang_size_all_sections(bool* relax, bool check_regions) {
  expld.phase = phase_allocate;
  expld.dataseg.phase = seg_none;
  sizing_pass(relax, check_regions);
  data_segment_record& d = expld.dataseg;
  if (d.phase == seg_ended) {
    if (link_info.relro && d.relro_end) {
      d.phase = seg_relro_retry;
      zel_vma min_base = d.min_base;
      // Adds the distance from relro_end to the next page boundary: with relro_end 0x2e40 and
      // pages of 0x1000 the base moves up by 0x1c0.
      d.base += (-d.relro_end) & (d.pagesize - 1);
      zel_vma expected = (d.relro_end + d.pagesize - 1) & ~(d.pagesize - 1);
      if (min_base + d.maxpagesize < d.base) {
        d.base -= d.maxpagesize;
        expected -= d.maxpagesize;
      }
      lang_reset_regions();
      sizing_pass(relax, check_regions);
      link_info.relro_start = d.base;
      link_info.relro_end = d.relro_end;
      (void)expected;
    } else if (d.end) {
      // first is what the segment uses of its first page, last what it uses of its final one. With
      // pages of 0x1000, base 0x1e00 and end 0x3100 they are 0x200 and 0x100; together they fit in
      // one page, so a second layout is tried.
      zel_vma first = (-d.base) & (d.pagesize - 1);
      zel_vma last = d.end & (d.pagesize - 1);
      if (first && last && (d.base & ~(d.pagesize - 1)) != ((d.end - 1) & ~(d.pagesize - 1)) &&
          first + last <= d.pagesize) {
        d.phase = seg_page_retry;
        lang_reset_regions();
        sizing_pass(relax, check_regions);
      }
    }
  }
  expld.phase = phase_final;
}

// Expects lang_size_all_sections to have run, which leaves the addresses settled and the phase
// final.
void lang_assign_final() {
  ++statement_iteration;
  do_assignments(statement_list.head, abs_output_section, 0);
}

// Unlinks output sections that a trial layout found empty. The trial runs without relaxation or
// region checks, and the reset after it moves the measured sizes into prior_size.
void lang_drop_empty_output_sections() {
  if (expld.phase != phase_mark) {
    expld.phase = phase_mark;
    expld.dataseg.phase = seg_none;
    sizing_pass(nullptr, false);
    lang_reset_regions();
  }
  for (lang_output_section_statement_type* os = output_section_list_head; os; os = os->next) {
    zel_section* o = os->zel_section_;
    if (os->constraint == -1 || !o || zel_is_abs_section(o)) continue;
    if (o->prior_size != 0 || (o->flags & SEC_KEEP)) continue;
    // A linker-made input (a dynamic symbol table, say) is sized after this.
    bool sized_later = false;
    for (zel_section* s = o->link_list_head.s; s && !sized_later; s = s->link_list_head.s)
      sized_later = (s->flags & (SEC_LINKER_CREATED | SEC_EXCLUDE)) == SEC_LINKER_CREATED;
    if (sized_later) continue;
    bool listed = false;
    // A section already taken off the list must not be unlinked again, which would corrupt its
    // neighbours and the count.
    for (zel_section* s = output_zel->sections; s; s = s->next) listed |= s == o;
    if (!listed) continue;
    // Ignored statements are skipped by do_assignments. A section holding symbols or moving dot at
    // its end therefore stays active, although its section leaves the output.
    if (!os->section_relative_symbol && !os->update_dot_tree) os->ignored = 1;
    o->flags |= SEC_EXCLUDE;
    if (o->prev) o->prev->next = o->next;
    else output_zel->sections = o->next;
    if (o->next) o->next->prev = o->prev;
    else output_zel->section_last = o->prev;
    --output_zel->section_count;
  }
  lang_clear_map_lists();
}

void input_lookahead::step(const lang_statement_union_type* s) {
  constexpr int kAhead = 4;
  // In a straight walk the look-ahead pointer moves one statement per step. After a jump, for
  // instance over padding just inserted, or once the end was reached, it is found again by walking
  // from s.
  if (at_ && at_->header.next == s && ahead_) {
    ahead_ = ahead_->header.next;
  } else {
    ahead_ = s;
    for (int i = 0; i < kAhead && ahead_; ++i) ahead_ = ahead_->header.next;
  }
  at_ = s;
  if (!ahead_ || ahead_->header.type != lang_input_section_enum) return;
  const zel_section* i = ahead_->input_section.section;
  // The two fields are requested separately because they may lie on different cache lines;
  // size_list reads both when it reaches the section.
  prefetch_line(&i->flags);
  prefetch_line(&i->owner);
}
