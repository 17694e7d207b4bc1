// MEMORY regions and PHDRS entries as the scripts declare them.
#include "vinder/script/regions.h"

#include <cstring>

#include "support/safe_ctype.h"
#include "vinder/messages.h"
#include "zel/flags.h"

// Keeps the MEMORY regions and PHDRS entries declared by scripts in two global lists and matches
// output sections to regions. The calls made while parsing add to the lists in declaration order.
// Region lookups scan from the head, so the earliest match wins. Sizing and program header
// recording later walk the same lists, so entries must stay allocated and linked.
lang_memory_region_type* lang_memory_region_list;
static lang_memory_region_type** region_tail = &lang_memory_region_list;
lang_phdr_type* lang_phdr_list;

// A miss still creates the region: with `create` false it only adds a warning, so callers get null
// for a null name alone. "*default*" is exempt from the warning and comes into being on first use.
lang_memory_region_type* lang_region_get(const char* name, bool create) {
  if (!name) return nullptr;
  for (lang_memory_region_type* r = lang_memory_region_list; r; r = r->next) {
    if (strcmp(r->name, name) == 0) {
      if (create) link_report("%P:%S: warning: redeclaration of memory region '%s'\n", name);
      return r;
    }
  }
  if (!create && strcmp(name, "*default*") != 0)
    link_report("%P:%S: warning: memory region %s not declared\n", name);
  auto* r = stat_new<lang_memory_region_type>();
  r->name = stat_strdup(name);
  // Until MEMORY gives a length, the region spans the largest size, so an undeclared or default
  // region practically never overflows.
  r->length = ~static_cast<zel_size_type>(0);
  *region_tail = r;
  region_tail = &r->next;
  return r;
}

void lang_region_set_attributes(lang_memory_region_type* region, const char* text, bool inverted) {
  uint32_t* target = inverted ? &region->not_flags : &region->flags;
  for (const char* p = text; *p; ++p) {
    switch (TOLOWER(*p)) {
      case 'a': *target |= SEC_ALLOC; break;
      case 'i': case 'l': *target |= SEC_LOAD; break;
      case 'r': *target |= SEC_READONLY; break;
      case 'w': *target |= SEC_DATA; break;
      case 'x': *target |= SEC_CODE; break;
      default: link_report("%P%F: invalid syntax in flags\n");
    }
  }
}

lang_memory_region_type* lang_region_for_flags(uint32_t flags) {
  // Allocated sections that are neither read-only nor code count as writable data, so a region
  // marked `w` can take them.
  if ((flags & SEC_ALLOC) && !(flags & (SEC_READONLY | SEC_CODE))) flags |= SEC_DATA;
  for (lang_memory_region_type* r = lang_memory_region_list; r; r = r->next)
    if ((r->flags & flags) && !(r->not_flags & flags)) return r;
  return lang_region_get("*default*", false);
}

void lang_resolve_regions(lang_memory_region_type** region, lang_memory_region_type** lma_region,
                          const char* region_name, const char* lma_region_name, bool have_lma,
                          bool have_vma) {
  *lma_region = lma_region_name ? lang_region_get(lma_region_name, false) : nullptr;
  // With a load region but no address and no run-time region, the section runs where it loads.
  if (lma_region_name && !have_vma && strcmp(region_name, "*default*") == 0)
    *region = *lma_region;
  else
    *region = lang_region_get(region_name, false);
  if (lma_region_name && have_lma)
    link_report("%X%P:%S: section has both a load address and a load region\n");
}

void lang_add_program_header(const char* name, etree_type* type, bool filehdr, bool phdrs,
                             etree_type* at, etree_type* flags) {
  auto* p = stat_new<lang_phdr_type>();
  p->name = name;
  // The type is evaluated at once, while `at` and `flags` stay as trees until
  // lang_record_program_headers.
  p->type = expr_value_or(type, 0, "program header type");
  p->filehdr = filehdr;
  p->phdrs = phdrs;
  p->at = at;
  p->flags = flags;
  lang_phdr_type** tail = &lang_phdr_list;
  while (*tail) tail = &(*tail)->next;
  *tail = p;
}
