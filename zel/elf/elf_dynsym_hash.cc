// The dynamic symbol table and its hash tables: numbering the dynamic symbols, the size
// of ".dynsym" and ".rez.version", the System V ".hash" with its bucket count from a
// fixed table, the whole ".rez.hash" (which fixes the final order of the hashed symbols:
// grouped by bucket after the unhashed ones), the final ".dynstr", the closing DT_NULL
// entries; and, in the final link, the ".dynsym" entries, their versions and the
// ".hash" chains.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_strtab.h"
#include "zel/libzel/libzel.h"

namespace {

// Ascending, with a closing 0 that ends the scan in table_bucket_count, so a new size goes in
// order before it.
constexpr uint32_t kBuckets[] = {1,   3,    17,   37,   67,   97,    131,   197,  263,
                                 521, 1031, 2053, 4099, 8209, 16411, 32771, 0};

// Follows a warning entry to the symbol it wraps and returns null unless that symbol's dynamic
// index is above 0. Callers can then use the index to address the per-symbol arrays.
elf_link_hash_entry* dynamic_entry(zel_link_hash_entry* root) {
  if (root->type == zel_link_entry_warning) root = root->u.i.link;
  if (!root) return nullptr;
  elf_link_hash_entry* h = elf_entry(root);
  return h->dynamic_index > 0 ? h : nullptr;
}

// The name before the first version separator.
std::string plain_name(const char* name) {
  // "foo@V1" and "foo@@V1" both give "foo". The hash is taken over the bare name, because a lookup
  // hashes the name without its version.
  const char* at = std::strchr(name, '@');
  return at ? std::string(name, static_cast<size_t>(at - name)) : std::string(name);
}

// Working state shared by the two traversals of build_rez_hash. collect_rez fills the codes and
// `hashed`; renumber_rez then uses up `counts` and `next_index` as it places each symbol.
// `hash_by_index` is keyed by the dynamic index a symbol had before renumbering.
struct rez_state {
  std::vector<uint32_t> hashcodes;
  std::vector<uint32_t> hash_by_index;
  int64_t min_hashed_index = -1;
  uint32_t hashed = 0;
  std::vector<uint32_t> counts, next_index;
  std::vector<uint32_t> bloom;
  std::vector<uint32_t> chains;
  uint32_t buckets = 0, first_hashed = 0, shift2 = 0, bloom_bits = 0;
  uint32_t next_unhashed = 0;
};

// First pass: records the code of each symbol that belongs in the table, and the lowest dynamic
// index among them. Returning true keeps the traversal going past symbols that are skipped.
bool collect_rez(zel_link_hash_entry* root, void* data) {
  auto* st = static_cast<rez_state*>(data);
  elf_link_hash_entry* h = dynamic_entry(root);
  if (!h || !_zel_elf_hash_symbol(h)) return true;
  uint32_t code = static_cast<uint32_t>(zel_elf_rez_hash(plain_name(h->root.root.string).c_str()));
  st->hashcodes.push_back(code);
  st->hash_by_index[static_cast<size_t>(h->dynamic_index)] = code;
  ++st->hashed;
  if (st->min_hashed_index == -1 || h->dynamic_index < st->min_hashed_index)
    st->min_hashed_index = h->dynamic_index;
  return true;
}

// Second pass: gives the symbols their final dynamic indices and fills the bloom words and chain
// values on the way. It needs the bucket starts and counts that build_rez_hash prepares from the
// first pass.
bool renumber_rez(zel_link_hash_entry* root, void* data) {
  auto* st = static_cast<rez_state*>(data);
  elf_link_hash_entry* h = dynamic_entry(root);
  if (!h) return true;
  if (!_zel_elf_hash_symbol(h)) {
    // Unhashed symbols below the first hashed one keep their index; later ones close up from
    // there. With symbols 1 to 5, of which 2 and 4 are hashed, 1 stays, 3 and 5 take 2 and 3, and
    // the hashed ones take 4 and 5.
    if (h->dynamic_index >= st->min_hashed_index)
      h->dynamic_index = static_cast<int32_t>(st->next_unhashed++);
    return true;
  }
  // The code must be fetched before the index is overwritten below, since the array is keyed by
  // the old index.
  uint32_t code = st->hash_by_index[static_cast<size_t>(h->dynamic_index)];
  uint32_t b = code % st->buckets;
  // The number of bloom words is a power of two, so the mask acts as a modulo: 1024 bits make 32
  // words and a mask of 31.
  uint32_t word = (code >> 5) & ((st->bloom_bits >> 5) - 1);
  st->bloom[word] |= (1u << (code & 31)) | (1u << ((code >> st->shift2) & 31));
  // Bit 0 of a chain value is not part of the hash: it marks the last symbol of a bucket. `counts`
  // holds the symbols still to be placed, so the one that finds 1 there ends the chain.
  uint32_t value = code & ~1u;
  if (st->counts[b] == 1) value |= 1;
  st->chains[st->next_index[b] - st->first_hashed] = value;
  --st->counts[b];
  h->dynamic_index = static_cast<int32_t>(st->next_index[b]++);
  return true;
}

// Sizes and writes the whole ".rez.hash" and, through renumber_rez, changes the dynamic indices of
// the symbols. `dynsymcount` must be the current size of the dynamic symbol table, since the
// hashed symbols are placed at its very end.
bool build_rez_hash(zel* output, zel_link_info* info, zel_section* s, uint32_t dynsymcount) {
  rez_state st;
  st.hash_by_index.assign(dynsymcount ? dynsymcount : 1, 0);
  elf_link_traverse_dynamic(info, collect_rez, &st);
  uint32_t buckets = compute_bucket_count(info, st.hashcodes.data(), st.hashed, true);
  if (!buckets) return false;
  zel* dynobj = s->owner;
  // With nothing hashed, a minimal table is written: four header words, one bloom word and one
  // bucket, 24 bytes. The bloom word and the bucket stay zero, so every lookup fails at once.
  if (st.hashed == 0) {
    s->size = 24;
    s->contents = static_cast<uint8_t*>(zel_zalloc(dynobj, s->size));
    if (!s->contents) return false;
    H_PUT_32(output, 1, s->contents);
    H_PUT_32(output, 1, s->contents + 4);
    H_PUT_32(output, 1, s->contents + 8);
    return true;
  }
  uint32_t m = 0;
  // Chooses the bloom size as a power of two from the symbol count. For 100 symbols m is 7 and bit
  // 5 of 100 is set, so m becomes 10, or 1024 bits; for 5 symbols m goes from 3 to 5, or 32 bits.
  // The result is at least 5, so there is at least one whole word.
  for (uint32_t n = st.hashed; n; n >>= 1) ++m;  // floor(log2) + 1
  if (m < 3) m = 5;
  else if (st.hashed & (1u << (m - 2))) m += 3;
  else m += 2;
  st.buckets = buckets;
  st.shift2 = m;
  st.bloom_bits = 1u << m;
  st.bloom.assign(st.bloom_bits / 32, 0);
  st.counts.assign(buckets, 0);
  st.next_index.assign(buckets, 0);
  st.chains.assign(st.hashed, 0);
  st.first_hashed = dynsymcount - st.hashed;
  st.next_unhashed = static_cast<uint32_t>(st.min_hashed_index);
  for (uint32_t c : st.hashcodes) ++st.counts[c % buckets];
  // Gives each non-empty bucket a consecutive run of indices. The runs add up to `hashed`, so the
  // last must end exactly at `dynsymcount`.
  uint32_t running = st.first_hashed;
  for (uint32_t b = 0; b < buckets; ++b)
    if (st.counts[b]) {
      st.next_index[b] = running;
      running += st.counts[b];
    }
  if (running != dynsymcount) zel_assert(__FILE__, __LINE__);
  // Four header words, the buckets and one chain word per hashed symbol, plus the bloom words.
  s->size = (4 + buckets + st.hashed) * 4 + st.bloom_bits / 8;
  s->contents = static_cast<uint8_t*>(zel_zalloc(dynobj, s->size));
  if (!s->contents) return false;
  uint8_t* p = s->contents;
  H_PUT_32(output, buckets, p);
  H_PUT_32(output, st.first_hashed, p + 4);
  H_PUT_32(output, st.bloom_bits / 32, p + 8);
  H_PUT_32(output, st.shift2, p + 12);
  uint8_t* bucket_words = p + 16 + st.bloom_bits / 8;
  // The buckets must be written before the traversal below, which advances `next_index` past each
  // run and counts `counts` down to zero. An empty bucket holds 0.
  for (uint32_t b = 0; b < buckets; ++b)
    H_PUT_32(output, st.counts[b] ? st.next_index[b] : 0, bucket_words + 4 * b);
  elf_link_traverse_dynamic(info, renumber_rez, &st);
  uint8_t* chain_words = bucket_words + 4 * buckets;
  for (uint32_t i = 0; i < st.hashed; ++i) H_PUT_32(output, st.chains[i], chain_words + 4 * i);
  for (size_t i = 0; i < st.bloom.size(); ++i) H_PUT_32(output, st.bloom[i], p + 16 + 4 * i);
  return true;
}

// Unlike collect_rez, this takes undefined symbols and those of shared inputs too, as ".hash"
// covers the whole dynamic symbol table.
bool collect_sysv(zel_link_hash_entry* root, void* data) {
  auto* codes = static_cast<std::vector<uint32_t>*>(data);
  elf_link_hash_entry* h = dynamic_entry(root);
  if (!h) return true;
  codes->push_back(static_cast<uint32_t>(zel_elf_hash(plain_name(h->root.root.string).c_str())));
  return true;
}

// ".rez.version_r" once the dynamic strings have their offsets.
void fill_version_needs(zel* output, zel_link_info* info, zel_section* s) {
  elf_strtab* strs = elf_hash_table(info)->dynamic_strings;
  uint8_t* p = s->contents;
  for (elf_verneed* n = elf_tdata(output)->verneeds; n; n = n->vn_next_need) {
    H_PUT_16(output, 1, p);
    H_PUT_16(output, n->vn_cnt, p + 2);
    H_PUT_32(output, _zel_elf_strtab_offset(strs, n->vn_file), p + 4);
    H_PUT_32(output, 16, p + 8);
    // The distance to the next need record skips this one and its auxiliary records, 16 bytes
    // each: with two of them it is 48. The last record has 0. `vn_cnt` must therefore match the
    // length of the auxiliary list.
    H_PUT_32(output, n->vn_next_need ? 16u + 16u * n->vn_cnt : 0u, p + 12);
    p += 16;
    for (elf_vernaux* a = n->vn_aux_list; a; a = a->vna_next_aux) {
      H_PUT_32(output, a->vna_hash, p);
      H_PUT_16(output, a->vna_flags, p + 4);
      H_PUT_16(output, a->vna_other, p + 6);
      H_PUT_32(output, _zel_elf_strtab_offset(strs, a->vna_name), p + 8);
      H_PUT_32(output, a->vna_next_aux ? 16u : 0u, p + 12);
      p += 16;
    }
  }
}

// The string table's final size, and the string entries of ".dynamic" as offsets.
bool finalize_dynstr(zel* output, zel_link_info* info, zel_section* dynstr) {
  elf_link_hash_table* htab = elf_hash_table(info);
  elf_strtab* strs = htab->dynamic_strings;
  // Offsets and the total size are asked for only after this step, which settles the layout of the
  // strings.
  _zel_elf_strtab_finalize(strs);
  size_t size = _zel_elf_strtab_size(strs);
  zel_section* dyn = zel_get_section_by_name(htab->dynamic_file, ".dynamic");
  if (!dyn) {
    zel_assert(__FILE__, __LINE__);
    return false;
  }
  for (zel_size_type off = 0; off + 8 <= dyn->size; off += 8) {
    elf_dyn d{};
    zel_elf32_swap_dyn_in(output, dyn->contents + off, &d);
    switch (d.d_tag) {
      case DT_STRSZ: d.d_val = static_cast<zel_vma>(size); break;
      case DT_NEEDED:
      case DT_SONAME:
      case DT_RPATH:
      case DT_RUNPATH:
      case DT_FILTER:
      case DT_AUXILIARY: d.d_val = static_cast<zel_vma>(_zel_elf_strtab_offset(strs, d.d_val)); break;
      // Leaves the switch and the loop body together, so entries without a string or size value
      // are not written back.
      default: continue;
    }
    zel_elf32_swap_dyn_out(output, &d, dyn->contents + off);
  }
  zel_section* def = zel_get_section_by_name(htab->dynamic_file, ".rez.version_d");
  if (def && !(def->flags & SEC_EXCLUDE) && def->contents)
    elf_finalize_version_definitions(output, strs, def);
  zel_section* need = zel_get_section_by_name(htab->dynamic_file, ".rez.version_r");
  if (need && !(need->flags & SEC_EXCLUDE) && need->contents) fill_version_needs(output, info, need);
  dynstr->size = size;
  // At least one byte is requested, so a null result can only mean failure.
  dynstr->contents = static_cast<uint8_t*>(zel_zalloc(htab->dynamic_file, size ? size : 1));
  if (!dynstr->contents) return false;
  _zel_elf_strtab_copy(strs, dynstr->contents);
  return true;
}

}  // namespace

// Decides whether a symbol goes into ".rez.hash", which lists only what this output itself
// provides. Symbols refused here still get a ".dynsym" entry, ahead of the hashed ones.
bool _zel_elf_hash_symbol(elf_link_hash_entry* h) {
  if (h->made_local) return false;
  if (h->root.type == zel_link_entry_undefined || h->root.type == zel_link_entry_weak_undefined)
    return false;
  // A definition whose section has no output section is not in the output. Absolute symbols are
  // exempt, as they need no place in it.
  if ((h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined) &&
      h->root.u.def.section && !zel_is_abs_section(h->root.u.def.section) &&
      !h->root.u.def.section->output_section)
    return false;
  // A symbol defined in a shared input is a reference here.
  if ((h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined) &&
      h->root.u.def.section && h->root.u.def.section->owner &&
      (h->root.u.def.section->owner->flags & DYNAMIC))
    return false;
  return true;
}

namespace {

// The smallest table entry that leaves fewer than two names a bucket on average.
uint32_t table_bucket_count(uint32_t n, bool rez) {
  uint32_t best = kBuckets[0];
  for (size_t i = 0; kBuckets[i] != 0; ++i) {
    best = kBuckets[i];
    if (kBuckets[i + 1] == 0 || n < kBuckets[i + 1]) break;
  }
  if (rez && best < 2) best = 2;
  return best;
}

// Tries every size from n / 4 up to 2n and keeps the cheapest: the section's bytes plus
// the lengths of the chains walked, each weighed by how many pages the section takes.
// A ".rez.hash" avoids multiples of 32, whose buckets would share bloom bits.
uint32_t searched_bucket_count(zel_link_info* info, const uint32_t* codes, uint32_t n, bool rez) {
  constexpr uint64_t entry_size = 4;
  // The candidates run from here to just below `maxsize`: 40 names try 10 to 79. One name for
  // ".rez.hash" leaves the range empty, and the starting value of `best`, 2, is returned.
  uint32_t minsize = std::max<uint32_t>(n / 4, rez ? 2 : 1);
  uint64_t maxsize = 2 * static_cast<uint64_t>(n);
  uint32_t best = static_cast<uint32_t>(maxsize);
  // The fallback must respect the same ban on multiples of 32: 16 names would give 32, so 33 is
  // used.
  if (rez && maxsize % 32 == 0) ++best;
  // A failed allocation fails the sizing, without ending the program.
  std::unique_ptr<uint64_t[]> counts(maxsize <= SIZE_MAX / sizeof(uint64_t)
                                         ? new (std::nothrow) uint64_t[maxsize]
                                         : nullptr);
  if (!counts) {
    zel_set_error(zel_error_memory_exhausted);
    return 0;
  }
  uint64_t symbols = elf_hash_table(info)->dynamic_symbol_count;
  uint64_t best_cost = UINT64_MAX;
  for (uint64_t i = minsize; i < maxsize; ++i) {
    if (rez && i % 32 == 0) continue;
    std::fill(counts.get(), counts.get() + i, 0);
    for (uint32_t k = 0; k < n; ++k) ++counts[codes[k] % i];
    uint64_t cost = (2 + symbols) * entry_size;
    // Squaring favours even chains: two buckets of 2 cost 8, while buckets of 3 and 1 cost 10.
    for (uint64_t b = 0; b < i; ++b) cost += counts[b] * counts[b];
    // A page holds 1024 entries, so 1500 buckets give a factor of 2 and four times the cost. On
    // equal cost the strict comparison below keeps the smaller size.
    uint64_t factor = i / (4096 / entry_size) + 1;
    cost *= factor * factor;
    if (cost < best_cost) {
      best_cost = cost;
      best = static_cast<uint32_t>(i);
    }
  }
  return best;
}

}  // namespace

// A result of 0 means that the search ran out of memory, with the error already set; the table
// never yields 0. Callers must check for it before dividing by the count.
uint32_t compute_bucket_count(zel_link_info* info, const uint32_t* codes, uint32_t n, bool rez) {
  // With no name to place the search has no size to try; the table's answer serves.
  if (!info->optimize || n == 0) return table_bucket_count(n, rez);
  return searched_bucket_count(info, codes, n, rez);
}

// Numbers the dynamic symbols, then sizes everything that depends on their count, and leaves the
// strings until last. Links without dynamic sections succeed with nothing done.
bool zel_elf_size_dynsym_hash_dynstr(zel* output, zel_link_info* info) {
  if (!is_elf_hash_table(info->hash)) return true;
  elf_link_hash_table* htab = elf_hash_table(info);
  if (!htab->dynamic_sections_made) return true;
  zel* dynobj = htab->dynamic_file;
  uint32_t section_syms = 0;
  // Comes first because the count fixes the sizes of ".rez.version", ".dynsym" and both hash
  // tables.
  uint32_t count = _zel_elf_link_renumber_dynsyms(output, info, &section_syms);
  htab->dynamic_section_symbols = section_syms;
  zel_section* versym = zel_get_section_by_name(dynobj, ".rez.version");
  if (versym && count == 0) versym->flags |= SEC_EXCLUDE;
  if (versym && !(versym->flags & SEC_EXCLUDE)) {
    versym->size = 2 * count;
    versym->contents = static_cast<uint8_t*>(zel_zalloc(dynobj, versym->size));
    if (!versym->contents || !_zel_elf_add_dynamic_entry(info, DT_VERSYM, 0)) return false;
  }
  zel_section* dynsym = zel_get_section_by_name(dynobj, ".dynsym");
  if (!dynsym) {
    zel_assert(__FILE__, __LINE__);
    return false;
  }
  dynsym->size = 16 * count;
  if (count) {
    dynsym->contents = static_cast<uint8_t*>(zel_zalloc(dynobj, dynsym->size));
    if (!dynsym->contents) return false;
  }
  // Stays 0 when no ".hash" is emitted.
  htab->bucket_count = 0;
  if (info->emit_hash) {
    std::vector<uint32_t> codes;
    elf_link_traverse_dynamic(info, collect_sysv, &codes);
    uint32_t buckets = compute_bucket_count(info, codes.data(), static_cast<uint32_t>(codes.size()), false);
    if (!buckets) return false;
    zel_section* hash = zel_get_section_by_name(dynobj, ".hash");
    if (!hash) {
      zel_assert(__FILE__, __LINE__);
      return false;
    }
    // Two header words, the buckets and one chain word per dynamic symbol: 17 buckets and 20
    // symbols take 156 bytes. Only the header is written here, since build_rez_hash may still
    // change the indices that buckets and chains hold.
    hash->size = (2 + buckets + count) * 4;
    hash->contents = static_cast<uint8_t*>(zel_zalloc(dynobj, hash->size));
    if (!hash->contents) return false;
    H_PUT_32(output, buckets, hash->contents);
    H_PUT_32(output, count, hash->contents + 4);
    htab->bucket_count = buckets;
  }
  if (info->emit_rez_hash) {
    zel_section* rez = zel_get_section_by_name(dynobj, ".rez.hash");
    if (!rez) {
      zel_assert(__FILE__, __LINE__);
      return false;
    }
    if (!build_rez_hash(output, info, rez, count)) return false;
  }
  zel_section* dynstr = zel_get_section_by_name(dynobj, ".dynstr");
  if (!dynstr) {
    zel_assert(__FILE__, __LINE__);
    return false;
  }
  if (!finalize_dynstr(output, info, dynstr)) return false;
  // The bound is inclusive, so there is one terminator even with no spare tags; 5 spare tags give
  // 6 entries. Their value is 0 and names no string, so they can follow the conversion in
  // finalize_dynstr.
  for (unsigned i = 0; i <= info->spare_dynamic_tags; ++i)
    if (!_zel_elf_add_dynamic_entry(info, DT_NULL, 0)) return false;
  return true;
}
