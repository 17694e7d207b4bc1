// Call-frame information in an ELF link: every input ".eh_frame" is parsed into its CIEs
// and FDEs, the FDEs of discarded code are dropped, identical CIEs (same contents, same
// personality routine, same output section) are kept once, the kept entries are moved
// to their new places when the section is written, and ".eh_frame_hdr" gets the sorted
// table of (initial location, FDE address) pairs. In a shared object absolute FDE
// addresses are rewritten pc-relative (a CIE without an FDE encoding gets "zR"), so that
// the loader has nothing to relocate in the section. An input whose ".eh_frame" cannot
// be read is copied unchanged and the table is left out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/elf/elf_eh_frame.h"
#include "zel/libzel/libzel.h"

using elf_eh::entry;
using elf_eh::kDataRel;
using elf_eh::kPcRel;
using elf_eh::relation;
using elf_eh::width;

namespace {

struct pair {
  zel_vma location, fde;
};

struct eh_state {
  std::map<zel_section*, std::unique_ptr<elf_eh::section_info>> sections;
  std::map<std::string, std::pair<zel_section*, uint32_t>> merged_cies;
  std::vector<pair> table;
  uint32_t fde_count = 0;
  bool build_table = true;
};
eh_state* state;


uint32_t output_size(const entry& e) {
  if (e.removed) return 0;
  if (e.terminator) return 4;
  return (e.size + e.extra() + 3) & ~3u;
}

// The CIE kept for an FDE's CIE: the one in its own section, or an identical one kept
// before it.
entry& kept_cie(elf_eh::section_info* es, const entry& fde) {
  const entry& c = es->entries[fde.cie];
  return state->sections[c.merged_section]->entries[c.merged_index];
}

// Keeps the CIE an FDE uses, or the identical one kept before it.
void choose_cie(zel_section* sec, elf_eh::section_info* es, entry& fde, bool merge) {
  entry& c = es->entries[fde.cie];
  if (c.merged_section) return;  // already decided
  if (merge) {
    std::string key = c.key;
    key.append(reinterpret_cast<const char*>(&sec->output_section), sizeof sec->output_section);
    auto found = state->merged_cies.find(key);
    if (found != state->merged_cies.end()) {
      c.merged_section = found->second.first;
      c.merged_index = found->second.second;
      c.removed = true;
      // The kept CIE speaks for this one's FDEs too.
      entry& kept = state->sections[c.merged_section]->entries[c.merged_index];
      kept.make_lsda_relative |= c.make_lsda_relative;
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
  bool failed;
  bool changed = elf_discard_stabs(info, &failed);
  if (failed) return false;
  if (info->relocatable) return changed;
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (in->target->flavour != zel_target_elf_flavour || (in->flags & DYNAMIC) || !in->private_data)
      continue;
    const elf_backend_data* bed = get_elf_backend_data(in);
    for (zel_section* s = in->sections; s; s = s->next) {
      if (std::strcmp(s->name, ".eh_frame") != 0 || s->size == 0) continue;
      if (!s->output_section || s->output_section == &zel_abs_section) continue;
      bool relative = info->shared && (!bed->can_make_relative_eh_frame ||
                                       bed->can_make_relative_eh_frame(in, info, s));
      bool lsda_relative = info->shared && (!bed->can_make_lsda_relative_eh_frame ||
                                            bed->can_make_lsda_relative_eh_frame(in, info, s));
      auto es = std::make_unique<elf_eh::section_info>();
      if (!elf_eh::parse(in, s, relative, lsda_relative, es.get())) {
        info->callbacks->message("%P: error in %B(%A); no .eh_frame_hdr table will be created.\n",
                                 in, s);
        state->build_table = false;
        continue;
      }
      for (entry& e : es->entries)
        if (e.is_cie) e.removed = true;
      // Registered first: its own CIEs are chosen for its FDEs below.
      elf_eh::section_info* raw = es.get();
      state->sections[s] = std::move(es);
      bool warned = false;
      for (entry& e : raw->entries) {
        if (e.is_cie || e.terminator || e.removed) continue;
        // A loader that finds an absolute address here must relocate it, and the table
        // would need it relocated too.
        if (info->shared && ((relation(e.fde_encoding) == 0 && !e.make_relative) ||
                             relation(e.fde_encoding) == elf_eh::kAligned)) {
          if (!warned)
            info->callbacks->message(
                "%P: fde encoding in %B(%A) prevents .eh_frame_hdr table being created.\n", in, s);
          warned = true;
          state->build_table = false;
        }
        ++state->fde_count;
        choose_cie(s, raw, e, !info->relocatable);
      }
      uint32_t at = 0;
      for (entry& e : raw->entries) {
        e.new_offset = at;
        at += output_size(e);
      }
      if (at != s->size) changed = true;
      if (!s->prior_size) s->prior_size = s->size;
      s->size = at;
      s->sec_info_kind = ZEL_SEC_INFO_EH_FRAME;
    }
  }
  elf_link_hash_table* htab = elf_hash_table(info);
  if (zel_section* hdr = htab->eh_frame_hdr) {
    // An input whose entries could not be read is copied as it is: the header still
    // points at it, without a table.
    bool any = false;
    for (zel* in = info->input_files; in && !any; in = in->link_next) {
      if (in->target->flavour != zel_target_elf_flavour || (in->flags & DYNAMIC) || !in->private_data)
        continue;
      for (zel_section* s = in->sections; s && !any; s = s->next)
        any = std::strcmp(s->name, ".eh_frame") == 0 && s->size > 8 && s->output_section &&
              s->output_section != &zel_abs_section;
    }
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

bool _zel_elf_can_make_relative(zel*, zel_link_info*, zel_section*) { return true; }

zel_vma _zel_elf_eh_frame_section_offset(const zel_section* sec, zel_vma offset) {
  if (!state || sec->sec_info_kind != ZEL_SEC_INFO_EH_FRAME) return offset;
  auto found = state->sections.find(const_cast<zel_section*>(sec));
  if (found == state->sections.end()) return offset;
  elf_eh::section_info* es = found->second.get();
  zel_size_type before = zel_section_disk_size(sec);
  if (offset >= before) return offset + sec->size - before;
  // The entries lie in the order of their offsets.
  const std::vector<entry>& entries = es->entries;
  auto after = std::upper_bound(entries.begin(), entries.end(), offset,
                                [](zel_vma off, const entry& e) { return off < e.offset; });
  if (after == entries.begin()) return offset;
  const entry& e = *(after - 1);
  if (e.removed) return kEhFrameRemoved;
  if (!e.is_cie && !e.terminator) {
    zel_vma field = offset - e.offset - 8;  // counted from the initial location
    if (e.make_relative && field == 0) return kEhFrameNoReloc;
    if (e.has_lsda && kept_cie(es, e).make_lsda_relative && field == e.lsda_offset)
      return kEhFrameNoReloc;
    if (e.make_relative &&
        std::find(e.set_loc.begin(), e.set_loc.end(), field) != e.set_loc.end())
      return kEhFrameNoReloc;
  }
  return offset - e.offset + e.new_offset + e.extra();
}

namespace {

// A CIE with "z" or "R" added: the new augmentation string and the size byte, with the
// "R" byte in front of the old augmentation data.
void write_cie_with_additions(const uint8_t* in, const entry& e, uint8_t* out) {
  std::string aug(reinterpret_cast<const char*>(in + 9));
  std::string rest = e.has_z ? aug.substr(1) : aug;
  std::string grown = std::string("z") + (e.add_fde_encoding ? "R" : "") + rest;
  uint8_t* p = out;
  std::memcpy(p, in, 9);
  p += 9;
  std::memcpy(p, grown.c_str(), grown.size() + 1);
  p += grown.size() + 1;
  uint32_t fixed_end = e.has_z ? e.size_pos : e.data_pos;
  std::memcpy(p, in + e.aug_end, fixed_end - e.aug_end);
  p += fixed_end - e.aug_end;
  uint32_t old_size = e.has_z ? in[e.size_pos] : 0;
  *p++ = static_cast<uint8_t>(old_size + (e.add_fde_encoding ? 1 : 0));
  if (e.add_fde_encoding) *p++ = kPcRel;
  std::memcpy(p, in + e.data_pos, e.size - e.data_pos);
}

// Rewrites a kept CIE at its new place `p` (already sized and padded).
void write_cie(const uint8_t* in, entry& e, uint8_t* p) {
  if (e.add_augmentation_size || e.add_fde_encoding) write_cie_with_additions(in, e, p);
  else std::memcpy(p, in, e.size);
  uint32_t shift = e.extra();
  if (e.make_lsda_relative && e.lsda_enc_pos) p[e.lsda_enc_pos + shift] |= kPcRel;
  if (e.make_relative && e.fde_enc_pos) p[e.fde_enc_pos + shift] |= kPcRel;
  if (e.per_encoding_relative && width(e.per_encoding) == 4) {
    // The pointer is relative to its own place, which moved.
    uint8_t* f = p + e.per_field + shift;
    zel_inline_putl32(zel_inline_getl32(f) + (e.offset - e.new_offset) - shift, f);
  }
}

}  // namespace

bool _zel_elf_write_section_eh_frame(zel* output, zel_link_info*, zel_section* sec,
                                     uint8_t* contents) {
  auto found = state ? state->sections.find(sec) : decltype(state->sections.end()){};
  if (!state || found == state->sections.end())
    return zel_set_section_contents(output, sec->output_section, contents,
                                    static_cast<file_ptr>(sec->output_offset), sec->size);
  elf_eh::section_info* es = found->second.get();
  std::vector<uint8_t> out(sec->size);
  zel_vma base = sec->output_section->vma + sec->output_offset;
  zel_section* got = nullptr;
  for (entry& e : es->entries) {
    if (e.removed) continue;
    uint8_t* p = out.data() + e.new_offset;
    const uint8_t* in = contents + e.offset;
    uint32_t size = output_size(e);
    if (e.terminator) continue;  // already zero
    if (e.is_cie) {
      write_cie(in, e, p);
      zel_inline_putl32(size - 4, p);
      continue;
    }
    unsigned w = width(e.fde_encoding);
    // The augmentation size byte goes after the initial location and range.
    if (e.add_augmentation_size) {
      std::memcpy(p, in, 8 + 2 * w);
      p[8 + 2 * w] = 0;
      std::memcpy(p + 9 + 2 * w, in + 8 + 2 * w, e.size - 8 - 2 * w);
    } else {
      std::memcpy(p, in, e.size);
    }
    zel_inline_putl32(size - 4, p);
    const entry& c = kept_cie(es, e);
    zel_section* csec = es->entries[e.cie].merged_section;
    zel_inline_putl32((e.new_offset + static_cast<uint32_t>(sec->output_offset) + 4) -
                          (c.new_offset + static_cast<uint32_t>(csec->output_offset)),
                      p + 4);
    if (w != 4) {
      state->build_table = false;
      continue;
    }
    zel_vma here = base + e.new_offset + 8;  // the initial-location field's address
    zel_vma value = zel_inline_getl32(p + 8);
    zel_vma location = value;
    if (value) {
      switch (relation(e.fde_encoding)) {
        case 0: break;
        case kPcRel:
          value += e.offset - e.new_offset;
          location = value + here;
          break;
        case kDataRel:
          if (!got) got = zel_get_section_by_name(output, ".got");
          if (got) location = value + got->vma;
          else state->build_table = false;
          break;
        default: state->build_table = false; break;
      }
      if (e.make_relative) value = location - here;
      zel_inline_putl32(value, p + 8);
    }
    if (e.has_lsda) {
      uint8_t* l = p + 8 + e.lsda_offset;
      if (l + 4 <= p + e.size && zel_inline_getl32(l) && width(e.lsda_encoding) == 4) {
        if (relation(e.lsda_encoding) == kPcRel)
          zel_inline_putl32(zel_inline_getl32(l) + e.offset - e.new_offset, l);
        else if (c.make_lsda_relative)
          zel_inline_putl32(zel_inline_getl32(l) - (here + e.lsda_offset), l);
      }
    }
    // The operands of DW_CFA_set_loc follow the initial location's form.
    uint32_t extra = e.extra();
    for (uint32_t at : e.set_loc) {
      uint8_t* f = p + 8 + at + extra;
      if (f + 4 > p + size || !zel_inline_getl32(f)) continue;
      zel_vma v = zel_inline_getl32(f);
      if (relation(e.fde_encoding) == kPcRel) v += e.offset - (e.new_offset + extra);
      else if (e.make_relative) v -= here + extra + at;
      zel_inline_putl32(v, f);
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
  zel_inline_putl32(eh->vma - (at + 4), &out[4]);
  if (table && out.size() >= 12 + 8 * state->table.size()) {
    std::sort(state->table.begin(), state->table.end(),
              [](const pair& a, const pair& b) { return a.location < b.location; });
    zel_inline_putl32(static_cast<uint32_t>(state->table.size()), &out[8]);
    for (size_t i = 0; i < state->table.size(); ++i) {
      zel_inline_putl32(state->table[i].location - at, &out[12 + 8 * i]);
      zel_inline_putl32(state->table[i].fde - at, &out[16 + 8 * i]);
    }
  }
  return zel_set_section_contents(output, hdr->output_section, out.data(),
                                  static_cast<file_ptr>(hdr->output_offset), hdr->size);
}
