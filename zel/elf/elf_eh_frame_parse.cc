// Reading one input ".eh_frame" into its CIEs and FDEs: their extents without trailing
// padding, the pointer encodings and where each pointer lies, the code section each FDE
// describes, what makes two CIEs the same, and in a shared object which absolute
// pointers can be turned pc-relative so that the loader need not relocate them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_eh_frame.h"
#include "zel/libzel/libzel.h"

namespace elf_eh {

unsigned width(uint8_t enc) {
  if (enc == kOmit || (enc & 0x60) == 0x60) return 0;
  switch (enc & 7) {
    case 0: return 4;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
  }
}

namespace {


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

// Walks call-frame instructions; the end of the last one that is not a DW_CFA_nop, or
// null when one cannot be skipped. `set_loc` gets the position of each DW_CFA_set_loc
// operand (of `addr_width` bytes).
const uint8_t* skip_non_nops(const uint8_t* p, const uint8_t* end, unsigned addr_width,
                             std::vector<const uint8_t*>* set_loc) {
  reader rd{p, end};
  const uint8_t* last = p;
  while (rd.p < end) {
    uint8_t op = rd.byte();
    uint8_t kind = op & 0xc0 ? op & 0xc0 : op;
    switch (kind) {
      case 0x00: continue;  // padding: does not count as an instruction's end
      case 0x0a: case 0x0b: case 0x2d: case 0x40: case 0xc0: break;
      case 0x06: case 0x07: case 0x08: case 0x0d: case 0x0e: case 0x13: case 0x2e: case 0x80:
        rd.uleb();
        break;
      case 0x05: case 0x09: case 0x0c: case 0x11: case 0x12: case 0x14: case 0x15: case 0x2f:
        rd.uleb();
        rd.uleb();
        break;
      case 0x0f: rd.skip(rd.uleb()); break;
      case 0x10: case 0x16:
        rd.uleb();
        rd.skip(rd.uleb());
        break;
      case 0x01:
        set_loc->push_back(rd.p);
        rd.skip(addr_width);
        break;
      case 0x02: rd.skip(1); break;
      case 0x03: rd.skip(2); break;
      case 0x04: rd.skip(4); break;
      case 0x1d: rd.skip(8); break;
      default: return nullptr;
    }
    if (!rd.ok) return nullptr;
    last = rd.p;
  }
  return last;
}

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

struct parse_context {
  zel* file;
  zel_section* sec;
  std::vector<uint8_t> data;
  std::vector<elf_rela> relocs;
  std::vector<elf_sym> locals;
  uint32_t nlocal = 0;
  bool relative, lsda_relative;
};

// A CIE at `pos`, of `e.size` bytes.
bool parse_cie(parse_context& c, zel_vma pos, entry& e) {
  const uint8_t* base = &c.data[pos];
  reader rd{base + 8, base + e.size};
  e.is_cie = true;
  uint8_t version = rd.byte();
  if (version != 1 && version != 3) return false;
  std::string aug;
  for (uint8_t ch; rd.ok && (ch = rd.byte()) != 0;) aug += static_cast<char>(ch);
  if (!rd.ok || aug.size() >= 20) return false;
  e.aug_end = static_cast<uint32_t>(rd.p - base);
  // The oldest form carries the address of its exception table in the CIE itself.
  bool eh = aug.compare(0, 2, "eh") == 0;
  if (eh) rd.skip(4);
  rd.uleb();
  rd.uleb();  // the data alignment: its sign does not matter here
  if (version == 1) rd.byte();
  else rd.uleb();
  uint8_t fde_enc = kOmit, lsda_enc = kOmit;
  uint32_t aug_size = 0;
  if (!eh) {
    size_t i = 0;
    if (!aug.empty() && aug[0] == 'z') {
      e.has_z = true;
      e.size_pos = static_cast<uint32_t>(rd.p - base);
      aug_size = rd.uleb();
      i = 1;
    }
    e.data_pos = static_cast<uint32_t>(rd.p - base);
    for (; i < aug.size() && rd.ok; ++i) {
      switch (aug[i]) {
        case 'L':
          e.lsda_enc_pos = static_cast<uint32_t>(rd.p - base);
          lsda_enc = rd.byte();
          if (!width(lsda_enc)) return false;
          break;
        case 'R':
          e.fde_enc_pos = static_cast<uint32_t>(rd.p - base);
          fde_enc = rd.byte();
          if (!width(fde_enc)) return false;
          break;
        case 'S': break;
        case 'P': {
          e.per_encoding = rd.byte();
          unsigned w = width(e.per_encoding);
          if (!w) return false;
          if (relation(e.per_encoding) == kAligned) {
            zel_vma at = static_cast<zel_vma>(rd.p - c.data.data());
            rd.skip(((at + w - 1) & ~static_cast<zel_vma>(w - 1)) - at);
          }
          e.per_field = static_cast<uint32_t>(rd.p - base);
          if (!reloc_at(c.relocs, pos + e.per_field)) return false;
          rd.skip(w);
          break;
        }
        default: return false;
      }
    }
  }
  if (!rd.ok) return false;
  if (c.relative) {
    // An "R" is added only where the augmentation data can take it: after "z", or
    // with "z" itself where there was no augmentation, and never before aligned data.
    // The size byte must stay one byte when it grows.
    bool room = (aug.empty() || (e.has_z && e.data_pos - e.size_pos == 1 && aug_size < 0x7f)) && !eh;
    if (fde_enc != kOmit && relation(fde_enc) == 0 && width(fde_enc) == 4) {
      e.make_relative = true;
    } else if (fde_enc == kOmit && room && relation(e.per_encoding) != kAligned) {
      e.add_fde_encoding = e.make_relative = true;
      e.add_augmentation_size = aug.empty();
    }
  }
  if (c.lsda_relative && lsda_enc != kOmit && relation(lsda_enc) == 0 && width(lsda_enc) == 4)
    e.can_make_lsda_relative = true;
  e.fde_encoding = fde_enc == kOmit ? 0 : fde_enc;
  e.lsda_encoding = lsda_enc;
  std::vector<const uint8_t*> set_loc;
  const uint8_t* last = skip_non_nops(rd.p, base + e.size, width(e.fde_encoding), &set_loc);
  if (!last || !set_loc.empty()) return false;
  e.size = static_cast<uint32_t>(last - base);
  e.per_encoding_relative = relation(e.per_encoding) == kPcRel;
  // Two CIEs are the same when their trimmed contents and personality routine are;
  // the "eh" form is never shared.
  uint8_t length[4];
  for (int k = 0; k < 4; ++k) length[k] = static_cast<uint8_t>((e.size - 4) >> (8 * k));
  e.key.assign(reinterpret_cast<const char*>(length), 4);
  e.key.append(reinterpret_cast<const char*>(base + 4), e.size - 4);
  if (e.per_encoding != kOmit) {
    const elf_rela* r = reloc_at(c.relocs, pos + e.per_field);
    e.key += reloc_identity(c.file, *r, c.locals.data(), c.nlocal);
    // The pointer's bytes hold no meaning of their own once relocated.
    std::memset(&e.key[e.per_field], 0, width(e.per_encoding));
  }
  if (eh) {
    char unique[48];
    std::snprintf(unique, sizeof unique, "eh:%p+%lx", static_cast<void*>(c.sec),
                  static_cast<unsigned long>(pos));
    e.key += unique;
  }
  return true;
}

// An FDE at `pos` whose CIE-pointer field is `id`.
bool parse_fde(parse_context& c, zel_vma pos, uint32_t id, std::vector<entry>& entries, entry& e) {
  const uint8_t* base = &c.data[pos];
  reader rd{base + 8, base + e.size};
  if (id > pos + 4) return false;
  uint32_t cie_offset = static_cast<uint32_t>(pos + 4 - id);
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const entry& x) { return x.is_cie && x.offset == cie_offset; });
  if (it == entries.end()) return false;
  entry& cie = *it;
  e.cie = static_cast<uint32_t>(it - entries.begin());
  e.fde_encoding = cie.fde_encoding;
  e.lsda_encoding = cie.lsda_encoding;
  e.make_relative = cie.make_relative;
  e.add_augmentation_size = cie.add_augmentation_size;
  unsigned w = width(e.fde_encoding);
  if (!w) return false;
  const elf_rela* r = reloc_at(c.relocs, pos + 8);
  if (!r) return false;
  rd.skip(2 * w);
  if (cie.has_z) {
    uint32_t aug_len = rd.uleb();
    if (cie.lsda_encoding != kOmit && aug_len) {
      e.lsda_offset = static_cast<uint32_t>(rd.p - (base + 8));
      e.has_lsda = true;
      if (cie.can_make_lsda_relative && reloc_at(c.relocs, pos + 8 + e.lsda_offset))
        cie.make_lsda_relative = true;
    }
    rd.skip(aug_len);
  }
  if (!rd.ok) return false;
  std::vector<const uint8_t*> set_loc;
  const uint8_t* last = skip_non_nops(rd.p, base + e.size, w, &set_loc);
  if (!last) return false;
  e.size = static_cast<uint32_t>(last - base);
  if (!set_loc.empty() && (relation(e.fde_encoding) == kPcRel || e.make_relative))
    for (const uint8_t* s : set_loc) e.set_loc.push_back(static_cast<uint32_t>(s - (base + 8)));
  zel_section* code = reloc_target(c.file, *r, c.locals.data(), c.nlocal);
  e.removed = !code || elf_discarded_section(code) || zel_is_und_section(code);
  return true;
}

}  // namespace

bool parse(zel* file, zel_section* sec, bool relative, bool lsda_relative, section_info* out) {
  parse_context c{file, sec, {}, {}, {}, 0, relative, lsda_relative};
  // A section parsed before has its edited size: its contents keep the size they had.
  zel_size_type size = zel_section_disk_size(sec);
  if (!(sec->flags & SEC_IN_MEMORY) && !_zel_size_fits_file(file, size)) return false;
  c.data.resize(size);
  if (size && !zel_get_section_contents(file, sec, c.data.data(), 0, size)) return false;
  if ((sec->flags & SEC_RELOC) && sec->relocation_count) {
    elf_rela* r = _zel_elf_link_read_relocs(file, sec, nullptr);
    if (!r) return false;
    c.relocs.assign(r, r + sec->relocation_count);
    std::free(r);
    std::sort(c.relocs.begin(), c.relocs.end(),
              [](const elf_rela& a, const elf_rela& b) { return a.r_offset < b.r_offset; });
  }
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  uint32_t total = symtab->sh_entsize ? symtab->sh_size / symtab->sh_entsize : 0;
  c.nlocal = std::min<uint32_t>(symtab->sh_info, total);
  if (!_zel_size_fits_file(file, static_cast<uint64_t>(c.nlocal) * 16)) return false;
  c.locals.resize(c.nlocal ? c.nlocal : 1);
  if (c.nlocal && !zel_elf_get_elf_syms(file, symtab, c.nlocal, 0, c.locals.data(), nullptr, nullptr))
    return false;

  // The entries are counted first: a vector grown as they are read would hold up to twice
  // their room, in every input, for the rest of the link.
  size_t count = 0;
  for (zel_vma p = 0; size - p >= 4; ++count) {
    uint32_t length = zel_inline_getl32(&c.data[p]);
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
    uint32_t length = zel_inline_getl32(&c.data[pos]);
    entry e;
    e.offset = static_cast<uint32_t>(pos);
    if (length == 0) {
      if (size - pos != 4) return false;  // a terminator ends its section
      e.size = 4;
      e.terminator = true;
      out->entries.push_back(std::move(e));
      break;
    }
    if (length == 0xffffffff || length < 4 || length > size - pos - 4) return false;
    if (length % 4) return false;
    e.size = length + 4;
    uint32_t id = zel_inline_getl32(&c.data[pos + 4]);
    if (!(id == 0 ? parse_cie(c, pos, e) : parse_fde(c, pos, id, out->entries, e))) return false;
    out->entries.push_back(std::move(e));
    pos += length + 4;
  }
  return true;
}

}  // namespace elf_eh
