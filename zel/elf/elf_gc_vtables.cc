// Virtual-table bookkeeping for garbage collection. Relocation scanning records, for each
// table symbol, its parent table (VTINHERIT) and the slots code actually loads
// (VTENTRY); before marking, a derived table takes over its parent's used slots, and the
// relocations of slots nobody uses stop keeping their virtual functions alive.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_gc_state.h"
#include "zel/libzel/libzel.h"

namespace {

elf_link_vtable_info* vtable_of(zel* file, elf_link_hash_entry* h) {
  if (!h->vtable_info) h->vtable_info = zel_zalloc(file, sizeof(elf_link_vtable_info));
  return static_cast<elf_link_vtable_info*>(h->vtable_info);
}

// The words of the block that holds the flags of a table of SIZE bytes and its "done" flag.
size_t block_words(zel_vma size) { return std::bit_ceil(static_cast<size_t>(size / 4 + 1)); }

elf_link_hash_entry* follow_warning(elf_link_hash_entry* h) {
  if (h->root.type == zel_link_entry_warning && h->root.u.i.link) return elf_entry(h->root.u.i.link);
  return h;
}

bool defined_in(const elf_link_hash_entry* h, const zel_section* sec) {
  return (h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined) &&
         h->root.u.def.section == sec;
}

void propagate(elf_link_hash_entry* h) {
  auto* vt = static_cast<elf_link_vtable_info*>(h->vtable_info);
  if (!vt || !vt->parent || vt->parent == vtable_no_parent) return;
  if (vt->used && vt->used[-1]) return;  // done
  elf_link_hash_entry* parent = vt->parent;
  propagate(parent);
  auto* pvt = static_cast<elf_link_vtable_info*>(parent->vtable_info);
  if (!vt->used) {
    // A table without slots of its own uses its parent's.
    if (pvt) {
      vt->used = pvt->used;
      vt->size = pvt->size;
    }
    return;
  }
  vt->used[-1] = 1;
  if (!pvt || !pvt->used) return;
  zel_vma n = pvt->size / 4;
  if (n > vt->size / 4) n = vt->size / 4;
  for (zel_vma i = 0; i < n; ++i)
    if (pvt->used[i]) vt->used[i] = 1;
}

struct smash_pass {
  ixo::elf_gc::gc_state* st;
  bool failed;
};

bool smash(zel_link_hash_entry* e, void* data) {
  auto* pass = static_cast<smash_pass*>(data);
  elf_link_hash_entry* h = follow_warning(elf_entry(e));
  auto* vt = static_cast<elf_link_vtable_info*>(h->vtable_info);
  if (!vt || !vt->parent) return true;
  if (h->root.type != zel_link_entry_defined && h->root.type != zel_link_entry_weak_defined)
    return true;
  zel_section* sec = h->root.u.def.section;
  if (!(sec->flags & SEC_RELOC) || sec->relocation_count == 0) return true;
  elf_section_data* esd = elf_section_data_of(sec);
  // The records are kept with the section, so that marking, relocating and the relocations
  // a link keeps all see the cleared ones.
  if (!esd->relocs) {
    elf_rela* read = _zel_elf_link_read_relocs(sec->owner, sec, nullptr);
    auto* kept = read ? static_cast<elf_rela*>(zel_alloc2(sec->owner, sec->relocation_count, sizeof(elf_rela)))
                      : nullptr;
    if (kept) std::memcpy(kept, read, sec->relocation_count * sizeof(elf_rela));
    std::free(read);
    if (!kept) {
      pass->failed = true;
      return false;
    }
    esd->relocs = kept;
  }
  zel_vma start = h->root.u.def.value;
  for (uint32_t i = 0; i < sec->relocation_count; ++i) {
    elf_rela& r = esd->relocs[i];
    if (r.r_offset < start || r.r_offset >= start + vt->size) continue;
    zel_vma slot = (r.r_offset - start) / 4;
    if (!vt->used || !vt->used[slot]) r = elf_rela{0, 0, 0};
  }
  return true;
}

}  // namespace

bool zel_elf_gc_record_vtinherit(zel* file, zel_section* sec, elf_link_hash_entry* parent,
                                 zel_vma offset) {
  elf_link_file_data* ld = elf_link_data(file);
  elf_link_hash_entry* child = nullptr;
  for (uint32_t i = 0; ld && i < ld->sym_hash_count && !child; ++i) {
    elf_link_hash_entry* h = ld->sym_hashes[i];
    if (h && defined_in(h, sec) && h->root.u.def.value == offset) child = h;
  }
  if (!child) {
    _zel_error_handler("%B: %A+%lu: No symbol found for INHERIT", file, sec,
                       static_cast<unsigned long>(offset));
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  elf_link_vtable_info* vt = vtable_of(file, child);
  if (!vt) return false;
  vt->parent = parent ? parent : vtable_no_parent;
  return true;
}

bool zel_elf_gc_record_vtentry(zel* file, zel_section*, elf_link_hash_entry* h, zel_vma addend) {
  elf_link_vtable_info* vt = vtable_of(file, h);
  if (!vt) return false;
  if (addend >= vt->size) {
    // An entry of a defined table lies inside it, and no table is larger than a bound of
    // its own: neither an addend nor a symbol size read from a file can size the table.
    bool is_defined = h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined;
    constexpr zel_vma kMaxTable = zel_vma{1} << 20;
    if ((is_defined && h->size != 0 && addend >= h->size) || addend >= kMaxTable) {
      zel_set_error(zel_error_bad_value);
      return false;
    }
    zel_vma size = addend + 4;
    if (is_defined && addend < h->size && h->size <= kMaxTable) size = h->size;
    size = (size + 3) & ~static_cast<zel_vma>(3);
    // The flags live with the file, as the record does, so that closing it frees them
    // whatever became of the link. Blocks come in powers of two words, so a table that
    // grows an entry at a time is copied only as often as it doubles.
    size_t words = size / 4 + 1;
    if (!vt->used || block_words(vt->size) < words) {
      auto* block = static_cast<uint32_t*>(zel_zalloc2(file, block_words(size), sizeof(uint32_t)));
      if (!block) return false;
      if (vt->used) std::memcpy(block, vt->used - 1, (vt->size / 4 + 1) * sizeof(uint32_t));
      vt->used = block + 1;
    }
    vt->size = size;
  }
  vt->used[addend / 4] = 1;
  return true;
}

namespace ixo::elf_gc {

bool gc_state::smash_unused_vtable_entries() {
  zel_link_hash_traverse(
      info->hash,
      [](zel_link_hash_entry* e, void*) {
        propagate(follow_warning(elf_entry(e)));
        return true;
      },
      nullptr);
  smash_pass pass{this, false};
  zel_link_hash_traverse(info->hash, smash, &pass);
  return !pass.failed;
}

}  // namespace ixo::elf_gc
