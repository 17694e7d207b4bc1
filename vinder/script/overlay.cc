/*
 * Turns an OVERLAY into a series of output sections that share a run-time address. The parser
 * calls lang_overlay_begin, then the section begin and end functions in pairs for each member,
 * then lang_overlay_end. The file-wide variables carry the address, the size expression and the
 * member list between these calls, and the last call clears them for the next overlay.
 */
#include "vinder/script/overlay.h"

#include <string>

#include "support/safe_ctype.h"
#include "vinder/messages.h"
#include "vinder/script/regions.h"
#include "vinder/script/tokens.h"

namespace {

struct overlay_member {
  overlay_member* next;
  lang_output_section_statement_type* os;
};

etree_type* overlay_address;
etree_type* overlay_subalign;
etree_type* overlay_max;
overlay_member* overlay_list;  // newest first
bool overlay_open;

}  // namespace

void lang_overlay_begin(etree_type* address, etree_type* subalign) {
  VINDER_ASSERT(!overlay_open);
  overlay_open = true;
  overlay_address = address;
  overlay_subalign = subalign;
}

void lang_overlay_section_begin(const char* name) {
  lang_begin_output_section(name, overlay_address, overlay_section, nullptr, overlay_subalign,
                            nullptr, 0);
  // Later members refer to the address of the first, so the script's own expression is used once.
  if (!overlay_list) overlay_address = expr_name(ADDR, name);
  auto* m = stat_new<overlay_member>();
  m->os = current_output_section;
  m->next = overlay_list;
  overlay_list = m;
  etree_type* size = expr_name(SIZEOF, name);
  // Builds an expression, not a number: members a, b and c give MAX(MAX(SIZEOF(a), SIZEOF(b)),
  // SIZEOF(c)).
  overlay_max = overlay_max ? expr_binary(MAX_K, overlay_max, size) : size;
}

void lang_overlay_section_end(fill_type* fill, lang_output_section_phdr_list* phdrs) {
  const char* name = current_output_section->name;
  lang_end_output_section(fill, "*default*", phdrs, nullptr);
  // Characters that cannot stand in a plain symbol are dropped: .text1 gives __load_start_text1
  // and __load_stop_text1.
  std::string clean;
  for (const char* p = name; *p; ++p)
    if (ISALNUM(*p) || *p == '_') clean += *p;
  std::string start = "__load_start_" + clean, stop = "__load_stop_" + clean;
  lang_append_assignment(
      expr_provide(stat_strdup(start.c_str()), expr_name(LOADADDR, name), false));
  lang_append_assignment(expr_provide(
      stat_strdup(stop.c_str()),
      expr_binary('+', expr_name(LOADADDR, name), expr_name(SIZEOF, name)), false));
}

void lang_overlay_end(etree_type* at, bool nocrossrefs, fill_type* fill, const char* region,
                      lang_output_section_phdr_list* phdrs, const char* lma_region) {
  lang_memory_region_type* r;
  lang_memory_region_type* lma;
  lang_resolve_regions(&r, &lma, region, lma_region, at != nullptr, false);
  // The list head is the last member; after it, dot moves past the largest member, not just past
  // the last.
  if (overlay_list)
    overlay_list->os->update_dot_tree =
        expr_assign('=', ".", expr_binary('+', overlay_address, overlay_max));
  lang_nocrossref* refs = nullptr;
  for (overlay_member* m = overlay_list; m; m = m->next) {
    lang_output_section_statement_type* os = m->os;
    // The overlay's fill and program headers are defaults that a member's own override, while the
    // regions are set on every member.
    if (fill && !os->fill) os->fill = fill;
    os->region = r;
    os->lma_region = lma;
    if (phdrs && !os->phdrs) os->phdrs = phdrs;
    if (!m->next) {  // the first member
      os->load_base = at;
      os->sectype = normal_section;
    }
    if (nocrossrefs) {
      auto* n = stat_new<lang_nocrossref>();
      n->name = os->name;
      // Prepending while walking from newest to oldest restores script order.
      n->next = refs;
      refs = n;
    }
  }
  if (nocrossrefs) lang_record_nocrossrefs(refs);
  overlay_list = nullptr;
  overlay_address = overlay_subalign = overlay_max = nullptr;
  overlay_open = false;
}
