// The link-time side of MEMORY and PHDRS: region checks while sizing, the program headers
// handed to the library, and the segment-override callback.
#include <cstdlib>
#include <cstring>

#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/script/regions.h"
#include "zel/flags.h"

// Applies the parsed regions and program headers to the placed output sections. During sizing, a
// region's `current` address is tested against its bounds; a section with an explicit address is
// reported each time, others once per region, and that mark later drives the overflow totals.
// Header recording gathers the sections of each header before it reports names that matched none.
// The segment callback splits segments where the memory region changes.
void lang_region_check(lang_output_section_statement_type* os, lang_memory_region_type* region,
                       etree_type* address, zel_vma base) {
  zel_vma end = region->origin + region->length;
  bool outside = region->current < region->origin ||
                 region->current - region->origin > region->length;
  // A region that ends at the top of the address space wraps: with a 64-bit zel_vma, origin
  // 0xffffffffffff0000 and length 0x10000 give an end of 0. A full region then has `current` 0,
  // which looks below the origin but is accepted unless the section began at 0.
  if (outside && region->current == end && base != 0) outside = false;
  if (!outside) return;
  if (address) {
    link_report("%X%P: address 0x%v of %B section %s is not within region %s\n", region->current,
                os->zel_section_->owner, os->zel_section_->name, region->name);
  } else if (!region->had_full_message) {
    region->had_full_message = true;
    link_report("%X%P: %B section %s will not fit in region %s\n", os->zel_section_->owner,
                os->zel_section_->name, region->name);
  }
}

// Needs the final `current` values: origin 0x1000, length 0x100 and current 0x1180 report 128
// bytes.
void lang_report_region_overflows() {
  for (lang_memory_region_type* r = lang_memory_region_list; r; r = r->next)
    if (r->had_full_message)
      link_report("%X%P: region %s overflowed by %ld bytes\n", r->name,
                  static_cast<long>(r->current - (r->origin + r->length)));
}

void lang_record_program_headers() {
  for (lang_phdr_type* h = lang_phdr_list; h; h = h->next) {
    size_t count = 0, room = 10;
    auto* secs = static_cast<zel_section**>(malloc(room * sizeof(zel_section*)));
    // Restarts for each header, because inheritance follows the section order from the beginning.
    lang_output_section_phdr_list* last = nullptr;
    for (lang_output_section_statement_type* os = output_section_list_head; os; os = os->next) {
      if (os->constraint == -1) continue;
      lang_output_section_phdr_list* list = nullptr;
      if (os->phdrs) {
        // Remembered even when the statement has no section, so an empty statement still passes
        // its headers on to those after it.
        last = os->phdrs;
        list = last;
        if (!os->zel_section_) continue;
      } else {
        if (os->sectype == noload_section || !os->zel_section_ ||
            !(os->zel_section_->flags & SEC_ALLOC))
          continue;
        // Allocated sections without a list of their own inherit the latest one; those ahead of
        // the first list borrow from the next enabled statement that has one.
        list = last;
        if (!list)
          for (lang_output_section_statement_type* n = os->next; n && !list; n = n->next)
            if (n->constraint != -1 && n->phdrs) list = n->phdrs;
        if (!list) continue;
      }
      for (lang_output_section_phdr_list* p = list; p; p = p->next) {
        if (strcmp(p->name, h->name) != 0) continue;
        // Must be marked before the closing loop, which takes an unmarked name as a header that
        // does not exist.
        p->used = true;
        if (count == room) secs = static_cast<zel_section**>(realloc(secs, (room *= 2) * sizeof(zel_section*)));
        secs[count++] = os->zel_section_;
      }
    }
    zel_vma flags = h->flags ? expr_value_or(h->flags, 0, "phdr flags") : 0;
    zel_vma at = h->at ? expr_value_or(h->at, 0, "phdr load address") : 0;
    if (!zel_record_phdr(output_zel, h->type, h->flags != nullptr, flags, h->at != nullptr, at,
                         h->filehdr, h->phdrs, static_cast<unsigned>(count), secs))
      link_report("%F%P: zel_record_phdr failed: %E\n");
    free(secs);
  }
  for (lang_output_section_statement_type* os = output_section_list_head; os; os = os->next) {
    if (os->constraint == -1 || !os->zel_section_) continue;
    for (lang_output_section_phdr_list* p = os->phdrs; p; p = p->next)
      if (!p->used && strcmp(p->name, "NONE") != 0)
        link_report("%X%P: section `%s' assigned to non-existent phdr `%s'\n", os->name, p->name);
  }
}

bool lang_segment_override_cb(zel*, zel_section* section, zel_section* last, bool new_segment) {
  if (new_segment) return true;
  if (!section || !last) return new_segment;
  lang_output_section_statement_type* a = lang_lookup_output_section(section->name);
  lang_output_section_statement_type* b = lang_lookup_output_section(last->name);
  if (!a || !b) return new_segment;
  // Sections the library would keep together are split when their regions differ, since each
  // region has its own range.
  return a->region != b->region;
}
