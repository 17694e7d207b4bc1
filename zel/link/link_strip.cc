/*
 * Decides from the strip mode and keep table whether a name is dropped, without adding to the
 * table.
 */
#include "zel/link/link_strip.h"

#include "zel/hash.h"

bool _zel_link_strips_name(const zel_link_info* info, const char* name) {
  if (info->strip == zel_strip_all) return true;
  if (info->strip != zel_strip_some) return false;
  return info->keep_hash == nullptr ||
         zel_hash_lookup(info->keep_hash, name, false, false) == nullptr;
}
