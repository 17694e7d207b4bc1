// Output-file sections made on demand, and the placement of orphans: input sections
// that no statement of the script claimed.
#include "vinder/placement.h"

#include <cstring>
#include <string>

#include "support/safe_ctype.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/load.h"
#include "vinder/messages.h"
#include "vinder/script/tokens.h"
#include "vinder/walkers.h"
#include "zel/flags.h"

namespace {

// Creates output-file sections for output section statements and finds homes for input sections
// the script left over. lang_place_unplaced_sections walks the input files and offers leftover
// ordinary sections to the emulation, falling back to an output section of the same name.
// lang_find_section_by_flags picks a neighbour with similar flags, and lang_orphan_put_after adds
// a new output section behind a neighbour. That last step has to keep three lists in step: the
// output file's sections, the script statements and output_section_list.
bool c_identifier(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (!ISALNUM(*p) && *p != '_') return false;
  return true;
}

// The target's leading character, if it has one, goes before the prefix: with '_', __start_ and
// foo give ___start_foo.
std::string section_symbol(const char* prefix, const char* name) {
  std::string s;
  if (char c = output_zel->target->symbol_leading_char) s += c;
  return s + prefix + name;
}

bool flags_agree(uint32_t a, uint32_t b, uint32_t mask) { return ((a ^ b) & mask) == 0; }

}  // namespace

// Gives the statement its output-file section once; later calls return at the first test. A null
// input means no private section data is copied.
void lang_realize_output_section(lang_output_section_statement_type* os, zel_section* input,
                                 uint32_t flags) {
  if (os->zel_section_) return;
  if (strcmp(os->name, "/DISCARD/") == 0) link_report("%P%F: Illegal use of `%s' section\n", os->name);
  // A section of this name that already exists is reused, and flags is then not applied.
  zel_section* s = zel_get_section_by_name(output_zel, os->name);
  if (!s) s = zel_make_section_with_flags(output_zel, os->name, flags);
  if (!s)
    link_report("%P%F: output format %s cannot represent section called %s\n",
                output_zel->target->name, os->name);
  os->zel_section_ = s;
  s->output_section = s;
  s->output_offset = 0;
  expr_prepare_sections(os->addr_tree);
  expr_prepare_sections(os->load_base);
  if (os->section_alignment != -1) s->alignment_power = static_cast<uint32_t>(os->section_alignment);
  if (input) zel_init_private_section_data(input->owner, input, output_zel, s, &link_info);
}

void lang_realize_output_section(lang_output_section_statement_type* os) {
  lang_realize_output_section(os, nullptr, 0);
}

// Returns the last statement that fits, so an orphan lands at the end of its kind. *exact gets the
// last one agreeing in all seven compared flags and is not written when there is none, so the
// caller must initialise it.
lang_output_section_statement_type* lang_find_section_by_flags(
    zel_section* sec, lang_output_section_statement_type** exact, section_match_fn match) {
  uint32_t f = sec->flags;
  lang_output_section_statement_type* found = nullptr;
  const uint32_t base = SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD;
  for (lang_output_section_statement_type* os = output_section_list_head ? output_section_list_head->next : nullptr;
       os; os = os->next) {
    if (os->constraint == -1) continue;
    if (match && os->zel_section_ && !match(output_zel, os->zel_section_, sec->owner, sec)) continue;
    uint32_t of = os->zel_section_ ? os->zel_section_->flags : os->flags;
    bool ok;
    if (flags_agree(f, of, base | SEC_READONLY | SEC_CODE | SEC_SMALL_DATA | SEC_THREAD_LOCAL)) {
      ok = true;
      if (exact) *exact = os;
    } else if (f & SEC_CODE) {
      // Read-only is not compared, so writable code can follow read-only code.
      ok = flags_agree(f, of, base | SEC_CODE | SEC_SMALL_DATA | SEC_THREAD_LOCAL);
    } else if (f & (SEC_READONLY | SEC_THREAD_LOCAL)) {
      // Code is not compared, so .rodata can follow .text.
      ok = flags_agree(f, of, base | SEC_READONLY) && !(os->flags & (SEC_SMALL_DATA | SEC_THREAD_LOCAL));
    } else if (f & SEC_SMALL_DATA) {
      // Small data is not compared, so .sdata can follow .data; the second test lets .sbss, which
      // has no contents, follow .sdata.
      ok = flags_agree(f, of, base | SEC_THREAD_LOCAL) ||
           ((os->flags & SEC_SMALL_DATA) && !(f & SEC_HAS_CONTENTS));
    } else if (f & SEC_HAS_CONTENTS) {
      // Neither read-only nor code is compared, so .data can follow .rodata.
      ok = flags_agree(f, of, base | SEC_SMALL_DATA | SEC_THREAD_LOCAL);
    } else {
      ok = flags_agree(f, of, SEC_ALLOC);
    }
    if (ok) found = os;
  }
  // The emulation's match only narrows the choice: without a candidate it gives up.
  if (!found && match) return lang_find_section_by_flags(sec, exact, nullptr);
  return found;
}

// With a null neighbour the new statements go where stat_ptr points; otherwise they are collected
// in a private list and spliced in behind it. stat_ptr is restored in both cases.
lang_output_section_statement_type* lang_orphan_put_after(zel_section* sec, const char* name,
                                                          lang_output_section_statement_type* after,
                                                          etree_type* address) {
  lang_statement_list_type* saved = stat_ptr;
  lang_statement_list_type add;
  lang_list_init(&add);
  if (after) stat_ptr = &add;
  bool symbols = config.build_constructors && c_identifier(name);
  std::string start = section_symbol("__start_", name), stop = section_symbol("__stop_", name);
  // For name foo and alignment power 3 this gives . = ALIGN(8), __start_foo, the section, then
  // __stop_foo. Without the alignment first, __start_foo could name the padding before the
  // section.
  if (symbols) {
    lang_append_assignment(
        expr_assign('=', ".", expr_unary(ALIGN_K, expr_number(1u << sec->alignment_power))));
    lang_append_assignment(expr_provide(stat_strdup(start.c_str()), expr_name(NAME, "."), false));
  }
  if (link_info.relocatable || !(sec->flags & (SEC_LOAD | SEC_ALLOC))) address = expr_number(0);
  lang_output_section_statement_type* old_tail = output_section_list_tail;
  lang_statement_list_type* before = stat_ptr;
  lang_begin_output_section(name, address, normal_section, nullptr, nullptr, nullptr, 0);
  lang_output_section_statement_type* os = current_output_section;
  lang_attach_input_section(&os->children, sec, os);
  lang_end_output_section(nullptr, "*default*", nullptr, nullptr);
  stat_ptr = before;
  if (symbols) lang_append_assignment(expr_provide(stat_strdup(stop.c_str()), expr_name(NAME, "."), false));
  stat_ptr = saved;
  if (!after || os == old_tail) return os;

  // The output file's section order: right after the neighbour's section, or the
  // closest earlier one; first when the neighbour is the first statement.
  if (zel_section* sec_out = os->zel_section_) {
    zel_section* pos = nullptr;
    if (after != output_section_list_head) {
      lang_output_section_statement_type* look = after;
      while (look && !(look->constraint != -1 && look->zel_section_ &&
                       look->zel_section_->owner == output_zel))
        look = look->prev;
      if (look && look->zel_section_ != sec_out) pos = look->zel_section_;
    }
    // Unlinks first, then inserts. For A B C N with pos at A, the list shrinks to A B C with
    // section_last at C, then becomes A N B C.
    if (sec_out->prev) sec_out->prev->next = sec_out->next;
    else output_zel->sections = sec_out->next;
    if (sec_out->next) sec_out->next->prev = sec_out->prev;
    else output_zel->section_last = sec_out->prev;
    zel_section** link = pos ? &pos->next : &output_zel->sections;
    sec_out->prev = pos;
    sec_out->next = *link;
    if (*link) (*link)->prev = sec_out;
    else output_zel->section_last = sec_out;
    *link = sec_out;
  }

  // The statements: after the neighbour, before the next output section, keeping
  // assignments to the location counter that follow the neighbour in front of it.
  if (add.head) {
    // remembered marks the first of a run of assignments to dot. After .data, with _edata = .; . =
    // ALIGN(8); .bss, the new statements go between _edata and the alignment, which so stays with
    // .bss.
    lang_statement_union_type** where = &after->header.next;
    lang_statement_union_type** remembered = nullptr;
    for (; *where; where = &(*where)->header.next) {
      lang_statement_union_type* t = *where;
      if (t->header.type == lang_output_section_statement_enum) break;
      if (t->header.type == lang_assignment_statement_enum &&
          t->assignment_statement.exp->type.node_class == etree_assign &&
          strcmp(t->assignment_statement.exp->assign.dst, ".") == 0) {
        if (!remembered) remembered = where;
      } else if (t->header.type != lang_input_statement_enum &&
                 t->header.type != lang_address_statement_enum &&
                 t->header.type != lang_target_statement_enum &&
                 t->header.type != lang_output_statement_enum &&
                 t->header.type != lang_group_statement_enum) {
        remembered = nullptr;
      }
    }
    if (remembered) where = remembered;
    *add.tail = *where;
    // Nothing follows the new statements, so the script's tail must move to their last link.
    if (!*where) statement_list.tail = add.tail;
    *where = add.head;
  }

  // output_section_list: take os off the end and link it after the neighbour.
  output_section_list_tail = os->prev;
  // Cutting first matters when the neighbour was last before: its next would still be os, and os
  // would then point at itself. For H T D N with neighbour T the result is H T N D.
  if (os->prev) os->prev->next = nullptr;
  os->prev = after;
  os->next = after->next;
  if (after->next) after->next->prev = os;
  else output_section_list_tail = os;
  after->next = os;
  return os;
}

void lang_place_unplaced_sections() {
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next) {
    lang_input_statement_type* entry = &f->input_statement;
    if (entry->the_zel->flags & DYNAMIC) continue;
    for (const section_head& e : lang_indexed_sections(entry)) {
      zel_section* s = e.section;
      if (s->output_section) continue;
      if (entry->just_syms_flag) {
        zel_link_just_syms(output_zel, s, &link_info);
      } else if (s->flags & SEC_EXCLUDE) {
        s->output_section = &zel_abs_section;
      } else if (strcmp(s->name, "COMMON") == 0) {
        // In relocatable output common symbols stay unallocated unless -d was given, which leaves
        // them to a later link.
        if (!link_info.relocatable || command_line.define_common) {
          if (!default_common_section) default_common_section = lang_output_section_by_name(".bss");
          lang_attach_input_section(&default_common_section->children, s, default_common_section);
        }
      } else if (!emulation_place_orphan(s)) {
        // The emulation declined, so the section goes to the output section of its own name.
        lang_output_section_statement_type* os = lang_output_section_by_name(s->name);
        lang_attach_input_section(&os->children, s, os);
      }
    }
  }
}
