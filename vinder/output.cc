// Writing the output: the statement tree turned into link orders, the optional splitting
// of big output sections, and the final link through the output's vector.
#include "vinder/output.h"

#include <cstring>

#include "support/xexit.h"
#include "vinder/config.h"
#include "vinder/cref.h"
#include "vinder/map.h"
#include "vinder/messages.h"
#include "vinder/placement.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"
#include "vinder/sizing.h"
#include "zel/flags.h"
#include "zel/libzel/libzel.h"
#include "zel/link/link.h"
#include "zel/target.h"

namespace {

// Turns the placed statement tree into link orders on the output sections and then runs the final
// link over them. write_output walks every statement through build_link_order, which makes orders
// for data, relocs, input sections and padding from the output sections and offsets stored in the
// statements, so placement and sizing must be finished first. Splitting works on those orders and
// therefore sits between the walk and the link. print_listings is separate and writes the map,
// cross references and nocrossrefs checks.
const uint8_t zero_byte[1] = {0};

zel_link_order* new_order(zel_section* out) {
  VINDER_ASSERT(out->owner == output_zel);
  zel_link_order* o = zel_new_link_order(output_zel, out);
  if (!o) link_report("%P%F: zel_new_link_order failed\n");
  return o;
}

// Whether data statements are written big-endian.
bool big_endian_data() {
  // The output format decides first, then the command line, then the first input file that is
  // open. An input that does not declare itself little-endian counts as big, and so does a link
  // with no open input.
  if (output_zel->target->byteorder == ZEL_ENDIAN_BIG) return true;
  if (output_zel->target->byteorder == ZEL_ENDIAN_LITTLE) return false;
  if (command_line.endian == endian_big) return true;
  if (command_line.endian == endian_little) return false;
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next)
    if (f->input_statement.the_zel)
      return f->input_statement.the_zel->target->byteorder != ZEL_ENDIAN_LITTLE;
  return true;
}

void data_order(lang_data_statement_type* d) {
  zel_link_order* o = new_order(d->output_section);
  o->type = zel_data_link_order;
  o->offset = d->output_offset;
  // The order keeps this pointer, so the buffer must live until the final link. Eight bytes hold
  // the widest case, QUAD or SQUAD.
  auto* buf = static_cast<uint8_t*>(stat_alloc(8));
  memset(buf, 0, 8);
  zel_vma v = d->value;
  bool big = big_endian_data();
  auto put32 = [&](zel_vma x, uint8_t* p) {
    if (big) zel_putb32(x, p);
    else zel_putl32(x, p);
  };
  switch (d->type) {
    case LONG: put32(v, buf); o->size = 4; break;
    case SHORT:
      if (big) zel_putb16(v, buf);
      else zel_putl16(v, buf);
      o->size = 2;
      break;
    case BYTE: buf[0] = static_cast<uint8_t>(v); o->size = 1; break;
    case QUAD:
    case SQUAD: {
      // The value has 32 significant bits here, so the upper word is made up: SQUAD repeats the
      // sign, QUAD writes zero. For 0x80000000 in little-endian order, SQUAD gives 00 00 00 80 ff
      // ff ff ff and QUAD gives 00 00 00 80 00 00 00 00.
      zel_vma high = (d->type == SQUAD && (v & 0x80000000u)) ? 0xffffffffu : 0;
      if (big) {
        put32(high, buf);
        put32(v, buf + 4);
      } else {
        put32(v, buf);
        put32(high, buf + 4);
      }
      o->size = 8;
      break;
    }
    default: VINDER_ABORT();
  }
  o->u.data.contents = buf;
  o->u.data.size = o->size;
}

void reloc_order(lang_reloc_statement_type* r) {
  zel_link_order* o = new_order(r->output_section);
  o->offset = r->output_offset;
  o->size = zel_get_reloc_size(r->howto);
  auto* rec = stat_new<zel_link_order_reloc>();
  rec->code = r->reloc;
  rec->addend = r->addend_value;
  if (r->name) {
    o->type = zel_symbol_reloc_link_order;
    rec->u.name = r->name;
  } else {
    o->type = zel_section_reloc_link_order;
    if (r->section->owner == output_zel) {
      rec->u.section = r->section;
    } else {
      // A reloc against an input section is restated against its output section: addend 4 with the
      // input placed at offset 0x20 becomes addend 0x24.
      rec->u.section = r->section->output_section;
      rec->addend += r->section->output_offset;
    }
  }
  o->u.reloc.p = rec;
}

// Starts loading the sections of statements the pass meets next; each pass begins afresh,
// as the statements of an earlier link in the process may be gone.
input_lookahead order_lookahead;

void build_link_order(lang_statement_union_type* s) {
  switch (s->header.type) {
    case lang_data_statement_enum: data_order(&s->data_statement); break;
    case lang_reloc_statement_enum: reloc_order(&s->reloc_statement); break;
    case lang_input_section_enum: {
      // Steps before any of the skips below, so the lookahead also moves past input sections that
      // get no order.
      order_lookahead.step(s);
      zel_section* i = s->input_section.section;
      auto* entry = static_cast<lang_input_statement_type*>(i->owner->user_data);
      if ((entry && entry->just_syms_flag) || (i->flags & SEC_EXCLUDE)) break;
      zel_section* out = i->output_section;
      if (!out || zel_is_abs_section(out) || (out->flags & SEC_EXCLUDE)) break;
      // Output sections without contents need no orders, except loaded thread-local ones.
      if (!((out->flags & SEC_HAS_CONTENTS) ||
            ((out->flags & SEC_LOAD) && (out->flags & SEC_THREAD_LOCAL))))
        break;
      zel_link_order* o = new_order(out);
      o->offset = i->output_offset;
      o->size = i->size;
      // The contents of a never-loaded section are not copied; its whole size is described by one
      // zero byte. That byte is shared between orders and must not be written through.
      if (i->flags & SEC_NEVER_LOAD) {
        o->type = zel_data_link_order;
        o->u.data.contents = const_cast<uint8_t*>(zero_byte);
        o->u.data.size = 1;
      } else {
        o->type = zel_indirect_link_order;
        o->u.indirect.section = i;
      }
      break;
    }
    case lang_padding_statement_enum: {
      lang_padding_statement_type* p = &s->padding_statement;
      zel_section* out = p->output_section;
      if (!out || !(out->flags & SEC_HAS_CONTENTS) || p->size == 0) break;
      zel_link_order* o = new_order(out);
      o->type = zel_data_link_order;
      o->offset = p->output_offset;
      o->size = p->size;
      // The order's size is the gap and the data's size is the fill pattern, so the two may
      // differ, as with a 4-byte pattern for a 10-byte gap.
      o->u.data.contents = p->fill->data;
      o->u.data.size = p->fill->size;
      break;
    }
    default: break;
  }
}

}  // namespace

void write_output() {
  // Clears any older error, so that the check after the link does not report a stale one.
  zel_set_error(zel_error_none);
  // The emulations drop the empty output sections, which ends the map lists; an output
  // section's list fields must be free before they take its link orders.
  if (!empty_sections_dropped) lang_clear_map_lists();
  order_lookahead = {};
  lang_walk_all_statements(build_link_order);
  if (config.split_by_reloc != ~0u || config.split_by_file != ~0u) split_output_sections();
  // A vector without a linker of its own is written by the generic final link.
  bool ok = output_zel->target->_zel_final_link == _zel_nolink_final_link
                ? _zel_generic_final_link(output_zel, &link_info)
                : zel_final_link(output_zel, &link_info);
  if (!ok) {
    if (zel_get_error() != zel_error_none) link_report("%F%P: final link failed: %E\n");
    // Reached without a message when the link failed but set no error code; the exit status still
    // shows the failure.
    xexit(1);
  }
}

void print_listings() {
  if (config.map_stream) lang_print_map();
  if (command_line.cref) print_cross_reference_table(config.map_stream ? config.map_stream : stdout);
  if (nocrossref_lists) run_nocrossrefs_checks();
}
