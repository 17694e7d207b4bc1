// Call-frame information in an ELF link: every input ".eh_frame" is parsed into its CIEs
// and FDEs, the FDEs of discarded code are dropped, identical CIEs (same contents, same
// personality routine, same output section) are kept once, the kept entries are moved
// to their new places when the section is written, and ".eh_frame_hdr" gets the sorted
// table of (initial location, FDE address) pairs. An input whose ".eh_frame" cannot be
// read is copied unchanged and the table is left out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

namespace {

struct eh_entry {
  uint32_t offset, size, new_offset;
  bool is_cie, removed, terminator;
  // CIE: its personality pointer (offset in the entry, encoding; 0xff none), and the CIE
  // it was merged into.
  uint32_t per_field;
  uint8_t per_encoding;
  zel_section* merged_section;
  uint32_t merged_index;
  std::string key;  // contents and personality: what makes two CIEs the same
  // FDE: the index of its CIE in this section, the encodings and LSDA position.
  uint32_t cie;
  uint8_t fde_encoding, lsda_encoding;
  uint32_t lsda_offset;
  bool has_lsda;
};

struct eh_section {
  std::vector<eh_entry> entries;
};

struct pair {
  zel_vma location, fde;
};

struct eh_state {
  std::map<zel_section*, std::unique_ptr<eh_section>> sections;
  std::map<std::string, std::pair<zel_section*, uint32_t>> merged_cies;
  std::vector<pair> table;
  uint32_t fde_count = 0;
  bool build_table = true;
};
eh_state* state;

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The width of an encoded pointer (0 for one this reader does not take).
unsigned width(uint8_t enc) {
  if (enc == 0xff) return 0;
  switch (enc & 7) {
    case 0: return 4;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
  }
}

struct reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  uint8_t byte() {
    if (p >= end) return ok = false, 0;
    return *p++;
  }
  uint32_t uleb() {
    uint32_t v = 0;
    unsigned shift = 0;
    for (;;) {
      uint8_t b = byte();
      if (!ok) return 0;
      if (shift < 32) v |= static_cast<uint32_t>(b & 0x7f) << shift;
      shift += 7;
      if (!(b & 0x80)) return v;
    }
  }
  void skip(size_t n) {
    if (static_cast<size_t>(end - p) < n) ok = false;
    else p += n;
  }
};

// The section a relocation's symbol lies in (null when there is none).
zel_section* reloc_target(zel* file, const elf_rela& r, elf_sym* locals, uint32_t nlocal) {
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  unsigned idx = ELF32_R_SYM(r.r_info);
  if (idx < symtab->sh_info) {
    if (idx >= nlocal) return nullptr;
    return zel_section_from_elf_index(file, locals[idx].st_shndx);
  }
  elf_link_file_data* ld = elf_link_data(file);
  unsigned k = idx - symtab->sh_info;
  if (!ld || k >= ld->sym_hash_count || !ld->sym_hashes[k]) return nullptr;
  elf_link_hash_entry* h = elf_real_entry(ld->sym_hashes[k]);
  if (h->root.type != zel_link_entry_defined && h->root.type != zel_link_entry_weak_defined)
    return nullptr;
  return h->root.u.def.section;
}

// What names a relocation's target: the entry of a global, the section and value of a
// local.
std::string reloc_identity(zel* file, const elf_rela& r, elf_sym* locals, uint32_t nlocal) {
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  unsigned idx = ELF32_R_SYM(r.r_info);
  char buf[64];
  if (idx < symtab->sh_info) {
    zel_section* s = idx < nlocal ? zel_section_from_elf_index(file, locals[idx].st_shndx) : nullptr;
    std::snprintf(buf, sizeof buf, "L%p+%x", static_cast<void*>(s),
                  idx < nlocal ? locals[idx].st_value : 0);
  } else {
    elf_link_file_data* ld = elf_link_data(file);
    unsigned k = idx - symtab->sh_info;
    void* h = ld && k < ld->sym_hash_count ? elf_real_entry(ld->sym_hashes[k]) : nullptr;
    std::snprintf(buf, sizeof buf, "G%p", h);
  }
  return buf;
}

const elf_rela* reloc_at(const std::vector<elf_rela>& relocs, zel_vma offset) {
  auto it = std::lower_bound(relocs.begin(), relocs.end(), offset,
                             [](const elf_rela& r, zel_vma o) { return r.r_offset < o; });
  return it != relocs.end() && it->r_offset == offset ? &*it : nullptr;
}

// Reads the entries of one ".eh_frame"; false when the section cannot be parsed.
bool parse(zel* file, zel_section* sec, eh_section* out) {
  zel_size_type size = sec->size;
  if (!(sec->flags & SEC_IN_MEMORY) && !_zel_size_fits_file(file, size)) return false;
  std::vector<uint8_t> data(size);
  if (size && !zel_get_section_contents(file, sec, data.data(), 0, size)) return false;
  std::vector<elf_rela> relocs;
  if ((sec->flags & SEC_RELOC) && sec->relocation_count) {
    elf_rela* r = _zel_elf_link_read_relocs(file, sec, nullptr);
    if (!r) return false;
    relocs.assign(r, r + sec->relocation_count);
    std::free(r);
    std::sort(relocs.begin(), relocs.end(),
              [](const elf_rela& a, const elf_rela& b) { return a.r_offset < b.r_offset; });
  }
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  uint32_t total = symtab->sh_entsize ? symtab->sh_size / symtab->sh_entsize : 0;
  uint32_t nlocal = std::min<uint32_t>(symtab->sh_info, total);
  if (!_zel_size_fits_file(file, static_cast<uint64_t>(nlocal) * 16)) return false;
  std::vector<elf_sym> locals(nlocal ? nlocal : 1);
  if (nlocal && !zel_elf_get_elf_syms(file, symtab, nlocal, 0, locals.data(), nullptr, nullptr))
    return false;

  // The entries are counted first: a vector grown as they are read would hold up to twice
  // their room, in every input, for the rest of the link.
  size_t count = 0;
  for (zel_vma p = 0; size - p >= 4; ++count) {
    uint32_t length = get32(&data[p]);
    if (length == 0 || length > size - p - 4) {
      ++count;
      break;
    }
    p += 4 + zel_vma{length};
  }
  out->entries.reserve(count);

  zel_vma pos = 0;
  while (pos < size) {
    if (size - pos < 4) return false;
    uint32_t length = get32(&data[pos]);
    eh_entry e{};
    e.offset = static_cast<uint32_t>(pos);
    e.per_encoding = 0xff;
    if (length == 0) {
      if (size - pos != 4) return false;  // a terminator ends its section
      e.size = 4;
      e.terminator = true;
      out->entries.push_back(e);
      break;
    }
    if (length == 0xffffffff || length < 4 || length > size - pos - 4) return false;
    if (length % 4) return false;
    e.size = length + 4;
    uint32_t id = get32(&data[pos + 4]);
    reader rd{&data[pos + 8], &data[pos] + e.size};
    if (id == 0) {
      e.is_cie = true;
      uint8_t version = rd.byte();
      if (version != 1 && version != 3) return false;
      std::string aug;
      for (uint8_t c; rd.ok && (c = rd.byte()) != 0;) aug += static_cast<char>(c);
      if (!rd.ok || aug.size() >= 20) return false;
      if (aug.compare(0, 2, "eh") == 0) return false;
      rd.uleb();
      rd.uleb();  // the data alignment: its sign does not matter here
      if (version == 1) rd.byte();
      else rd.uleb();
      uint8_t fde_enc = 0, lsda_enc = 0xff;
      if (!aug.empty() && aug[0] == 'z') {
        rd.uleb();
        for (size_t i = 1; i < aug.size() && rd.ok; ++i) {
          switch (aug[i]) {
            case 'L': lsda_enc = rd.byte(); if (!width(lsda_enc)) return false; break;
            case 'R': fde_enc = rd.byte(); if (!width(fde_enc)) return false; break;
            case 'S': break;
            case 'P': {
              e.per_encoding = rd.byte();
              unsigned w = width(e.per_encoding);
              if (!w) return false;
              if ((e.per_encoding & 0x70) == 0x50) {
                zel_vma at = static_cast<zel_vma>(rd.p - data.data());
                rd.skip(((at + w - 1) & ~static_cast<zel_vma>(w - 1)) - at);
              }
              e.per_field = static_cast<uint32_t>(rd.p - &data[pos]);
              rd.skip(w);
              break;
            }
            default: return false;
          }
        }
      } else if (!aug.empty()) {
        return false;
      }
      if (!rd.ok) return false;
      e.fde_encoding = fde_enc;
      e.lsda_encoding = lsda_enc;
      e.has_lsda = aug.find('z') == 0;  // whether its FDEs carry augmentation data
      e.key.assign(reinterpret_cast<const char*>(&data[pos]), e.size);
      if (e.per_encoding != 0xff) {
        const elf_rela* r = reloc_at(relocs, pos + e.per_field);
        if (!r) return false;
        e.key += reloc_identity(file, *r, locals.data(), nlocal);
        // The pointer's bytes hold no meaning of their own once relocated.
        std::memset(&e.key[e.per_field], 0, width(e.per_encoding));
      }
    } else {
      if (id > pos + 4) return false;
      uint32_t cie_offset = static_cast<uint32_t>(pos + 4 - id);
      auto it = std::find_if(out->entries.begin(), out->entries.end(),
                             [&](const eh_entry& c) { return c.is_cie && c.offset == cie_offset; });
      if (it == out->entries.end()) return false;
      const eh_entry& c = *it;
      e.cie = static_cast<uint32_t>(it - out->entries.begin());
      e.fde_encoding = c.fde_encoding;
      e.lsda_encoding = c.lsda_encoding;
      unsigned w = width(e.fde_encoding);
      if (!w) return false;
      const elf_rela* r = reloc_at(relocs, pos + 8);
      if (!r) return false;
      rd.skip(2 * w);
      if (c.has_lsda) {
        uint32_t aug_len = rd.uleb();
        if (c.lsda_encoding != 0xff && aug_len) {
          e.lsda_offset = static_cast<uint32_t>(rd.p - &data[pos + 8]);
          e.has_lsda = true;
        }
        rd.skip(aug_len);
      }
      if (!rd.ok) return false;
      zel_section* code = reloc_target(file, *r, locals.data(), nlocal);
      e.removed = !code || elf_discarded_section(code) || zel_is_und_section(code);
    }
    out->entries.push_back(e);
    pos += e.size;
  }
  return true;
}

// Keeps the CIE an FDE uses, or the identical one kept before it.
void choose_cie(zel_section* sec, eh_section* es, eh_entry& fde, bool merge) {
  eh_entry& c = es->entries[fde.cie];
  if (c.merged_section) return;  // already decided
  if (merge) {
    std::string key = c.key;
    key += reinterpret_cast<const char*>(&sec->output_section);
    auto found = state->merged_cies.find(key);
    if (found != state->merged_cies.end()) {
      c.merged_section = found->second.first;
      c.merged_index = found->second.second;
      c.removed = true;
      return;
    }
    state->merged_cies[key] = {sec, fde.cie};
  }
  c.merged_section = sec;
  c.merged_index = fde.cie;
  c.removed = false;
}

}  // namespace

bool zel_elf_discard_info(zel* output, zel_link_info* info) {
  delete state;
  state = new eh_state;
  // A relocatable link keeps every entry where it was: its relocations still hold the
  // addends that the final link needs.
  if (!is_elf_hash_table(info->hash)) return true;
  if (info->relocatable) return false;
  bool changed = false;
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (in->target->flavour != zel_target_elf_flavour || (in->flags & DYNAMIC) || !in->private_data)
      continue;
    for (zel_section* s = in->sections; s; s = s->next) {
      if (std::strcmp(s->name, ".eh_frame") != 0 || s->size == 0) continue;
      if (!s->output_section || s->output_section == &zel_abs_section) continue;
      auto es = std::make_unique<eh_section>();
      if (!parse(in, s, es.get())) {
        info->callbacks->message("%P: error in %B(%A); no .eh_frame_hdr table will be created.\n",
                                 in, s);
        state->build_table = false;
        continue;
      }
      for (eh_entry& e : es->entries)
        if (e.is_cie) e.removed = true;
      for (eh_entry& e : es->entries) {
        if (e.is_cie || e.terminator || e.removed) continue;
        ++state->fde_count;
        choose_cie(s, es.get(), e, !info->relocatable);
      }
      uint32_t at = 0;
      for (eh_entry& e : es->entries) {
        if (e.removed) continue;
        e.new_offset = at;
        at += e.size;
      }
      if (at != s->size) changed = true;
      if (!s->prior_size) s->prior_size = s->size;
      s->size = at;
      s->sec_info_kind = ZEL_SEC_INFO_EH_FRAME;
      state->sections[s] = std::move(es);
    }
  }
  elf_link_hash_table* htab = elf_hash_table(info);
  if (zel_section* hdr = htab->eh_frame_hdr) {
    bool any = false;
    for (auto& [s, es] : state->sections) any |= s->size > 8;
    if (!any || !info->eh_frame_header) {
      hdr->flags |= SEC_EXCLUDE;
      htab->eh_frame_hdr = nullptr;
    } else {
      hdr->size = 8 + (state->build_table ? 4 + 8 * state->fde_count : 0);
      elf_tdata(output)->eh_frame_header = hdr;
    }
  }
  return changed;
}

zel_vma _zel_elf_eh_frame_offset(const zel_section* sec, zel_vma offset) {
  if (!state || sec->sec_info_kind != ZEL_SEC_INFO_EH_FRAME) return offset;
  auto found = state->sections.find(const_cast<zel_section*>(sec));
  if (found == state->sections.end()) return offset;
  // The entries lie in the order of their offsets.
  const std::vector<eh_entry>& entries = found->second->entries;
  auto after = std::upper_bound(entries.begin(), entries.end(), offset,
                                [](zel_vma off, const eh_entry& e) { return off < e.offset; });
  if (after == entries.begin()) return offset;
  const eh_entry& e = *(after - 1);
  if (offset - e.offset >= e.size) return offset;
  return e.removed ? static_cast<zel_vma>(-1) : offset - e.offset + e.new_offset;
}

bool _zel_elf_write_section_eh_frame(zel* output, zel_link_info*, zel_section* sec,
                                     uint8_t* contents) {
  auto found = state ? state->sections.find(sec) : decltype(state->sections.end()){};
  if (!state || found == state->sections.end())
    return zel_set_section_contents(output, sec->output_section, contents,
                                    static_cast<file_ptr>(sec->output_offset), sec->size);
  eh_section* es = found->second.get();
  std::vector<uint8_t> out(sec->size);
  zel_vma base = sec->output_section->vma + sec->output_offset;
  for (eh_entry& e : es->entries) {
    if (e.removed) continue;
    uint8_t* p = out.data() + e.new_offset;
    std::memcpy(p, contents + e.offset, e.size);
    int32_t moved = static_cast<int32_t>(e.offset - e.new_offset);
    if (e.terminator) continue;
    if (e.is_cie) {
      if ((e.per_encoding & 0x70) == 0x10 && width(e.per_encoding) == 4)
        put32(p + e.per_field, get32(p + e.per_field) + moved);
      continue;
    }
    const eh_entry& c0 = es->entries[e.cie];
    zel_section* csec = c0.merged_section;
    const eh_entry& c = state->sections[csec]->entries[c0.merged_index];
    put32(p + 4, (e.new_offset + static_cast<uint32_t>(sec->output_offset) + 4) -
                     (c.new_offset + static_cast<uint32_t>(csec->output_offset)));
    if (width(e.fde_encoding) != 4) {
      state->build_table = false;
      continue;
    }
    zel_vma value = get32(p + 8);
    zel_vma location = value;
    if ((e.fde_encoding & 0x70) == 0x10) {
      if (value) value += moved;
      put32(p + 8, value);
      location = value + base + e.new_offset + 8;
    } else if ((e.fde_encoding & 0x70) != 0) {
      state->build_table = false;
    }
    if (e.has_lsda && (e.lsda_encoding & 0x70) == 0x10 && width(e.lsda_encoding) == 4) {
      uint8_t* l = p + 8 + e.lsda_offset;
      if (l + 4 <= p + e.size && get32(l)) put32(l, get32(l) + moved);
    }
    state->table.push_back({location, base + e.new_offset});
  }
  return zel_set_section_contents(output, sec->output_section, out.data(),
                                  static_cast<file_ptr>(sec->output_offset), sec->size);
}

bool _zel_elf_write_section_eh_frame_hdr(zel* output, zel_link_info* info) {
  zel_section* hdr = elf_hash_table(info)->eh_frame_hdr;
  if (!hdr || !state || !hdr->output_section) return true;
  zel_section* eh = zel_get_section_by_name(output, ".eh_frame");
  if (!eh) return false;
  bool table = state->build_table && state->table.size() == state->fde_count;
  std::vector<uint8_t> out(hdr->size);
  if (out.size() < 8) return false;
  zel_vma at = hdr->output_section->vma + hdr->output_offset;
  out[0] = 1;
  out[1] = 0x1b;  // pc-relative, signed 4 bytes
  out[2] = table ? 0x03 : 0xff;
  out[3] = table ? 0x3b : 0xff;
  put32(&out[4], eh->vma - (at + 4));
  if (table && out.size() >= 12 + 8 * state->table.size()) {
    std::sort(state->table.begin(), state->table.end(),
              [](const pair& a, const pair& b) { return a.location < b.location; });
    put32(&out[8], static_cast<uint32_t>(state->table.size()));
    for (size_t i = 0; i < state->table.size(); ++i) {
      put32(&out[12 + 8 * i], state->table[i].location - at);
      put32(&out[16 + 8 * i], state->table[i].fde - at);
    }
  }
  return zel_set_section_contents(output, hdr->output_section, out.data(),
                                  static_cast<file_ptr>(hdr->output_offset), hdr->size);
}
