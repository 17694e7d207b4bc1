// The entry symbol (the default entry name when neither ENTRY nor -e named one, since
// that symbol becomes the entry) followed by the -u symbols.
#include "vinder/gc_roots.h"

#include "vinder/config.h"
#include "vinder/script/tree.h"
#include "zel/flags.h"

void lang_gc_roots_init() {
  zel_gc_symbol** tail = &link_info.gc_symbol_list;
  auto add = [&](const char* name) {
    auto* s = static_cast<zel_gc_symbol*>(stat_alloc(sizeof(zel_gc_symbol)));
    s->next = nullptr;
    s->name = name;
    *tail = s;
    tail = &s->next;
  };
  const char* entry = entry_symbol_name ? entry_symbol_name : default_entry_name;
  if (entry) add(entry);
  for (name_list* n = required_symbols; n; n = n->next) add(n->name);
}

void lang_keep_root_sections() {
  for (zel_gc_symbol* s = link_info.gc_symbol_list; s; s = s->next) {
    zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, s->name, false, false, false);
    if (h && (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined) &&
        !zel_is_abs_section(h->u.def.section))
      h->u.def.section->flags |= SEC_KEEP;
  }
}
