// The FDE lists garbage collection uses: each input's ".eh_frame" is split into its CIEs
// and FDEs, and every FDE is listed under the code section its initial location points
// to. A marked code section keeps what its FDEs and their CIEs refer to (the LSDA, the
// personality routine); the FDE's own reference to the code keeps nothing. A section that
// does not parse is marked like any other, through all its relocations.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "zel/elf/elf_gc_state.h"
#include "zel/libzel/libzel.h"

namespace ixo::elf_gc {

namespace {

uint32_t first_at_or_after(const std::vector<elf_rela>& relocs, zel_vma offset) {
  auto it = std::lower_bound(relocs.begin(), relocs.end(), offset,
                             [](const elf_rela& r, zel_vma o) { return r.r_offset < o; });
  return static_cast<uint32_t>(it - relocs.begin());
}

}  // namespace

void gc_state::collect_fdes() {
  std::vector<uint8_t> data;
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (in->target->flavour != zel_target_elf_flavour || !in->private_data ||
        (in->flags & DYNAMIC))
      continue;
    zel_section* eh = zel_get_section_by_name(in, ".eh_frame");
    if (!eh || eh->size == 0 || (eh->flags & SEC_EXCLUDE)) continue;
    zel_size_type size = eh->size;
    if (!(eh->flags & SEC_IN_MEMORY) && !_zel_size_fits_file(in, size)) continue;
    data.resize(size);
    if (!zel_get_section_contents(in, eh, data.data(), 0, size)) continue;
    eh_frame_data ed;
    if (!read_relocs(eh, &ed.relocs)) continue;
    std::sort(ed.relocs.begin(), ed.relocs.end(),
              [](const elf_rela& a, const elf_rela& b) { return a.r_offset < b.r_offset; });
    std::unordered_map<uint32_t, uint32_t> cie_at;  // offset -> index in `cies`
    std::vector<std::pair<zel_section*, fde_ref>> found;
    bool ok = true;
    for (zel_vma pos = 0; ok && pos < size;) {
      if (size - pos < 4) { ok = false; break; }
      uint32_t length = zel_inline_getl32(&data[pos]);
      if (length == 0) break;  // the terminator
      if (length == 0xffffffff || length < 4 || length > size - pos - 4) { ok = false; break; }
      zel_vma end = pos + 4 + length;
      reloc_span span{first_at_or_after(ed.relocs, pos), first_at_or_after(ed.relocs, end)};
      uint32_t id = zel_inline_getl32(&data[pos + 4]);
      if (id == 0) {
        cie_at[static_cast<uint32_t>(pos)] = static_cast<uint32_t>(ed.cies.size());
        ed.cies.push_back(span);
      } else {
        auto cie = id <= pos + 4 ? cie_at.find(static_cast<uint32_t>(pos + 4 - id)) : cie_at.end();
        if (cie == cie_at.end() || span.begin == span.end ||
            ed.relocs[span.begin].r_offset != pos + 8) {
          ok = false;
          break;
        }
        elf_link_hash_entry* h;
        zel_section* code = reloc_section(eh, &ed.relocs[span.begin], &h);
        if (!code || code->owner != in) { ok = false; break; }
        found.push_back({code, fde_ref{eh, span, cie->second}});
      }
      pos = end;
    }
    if (!ok) continue;
    ed.cie_marked.assign(ed.cies.size(), false);
    eh_frames[eh] = std::move(ed);
    eh_frame_of[in] = eh;
    for (auto& [code, ref] : found) fdes[code].push_back(ref);
  }
}

bool gc_state::mark_fdes(zel_section* code) {
  auto it = fdes.find(code);
  if (it == fdes.end()) return true;
  for (const fde_ref& f : it->second) {
    eh_frame_data& ed = eh_frames[f.eh_frame];
    for (uint32_t i = f.relocs.begin; i < f.relocs.end; ++i) mark_reloc(f.eh_frame, &ed.relocs[i]);
    if (ed.cie_marked[f.cie]) continue;
    ed.cie_marked[f.cie] = true;
    for (uint32_t i = ed.cies[f.cie].begin; i < ed.cies[f.cie].end; ++i)
      mark_reloc(f.eh_frame, &ed.relocs[i]);
  }
  return true;
}

}  // namespace ixo::elf_gc
