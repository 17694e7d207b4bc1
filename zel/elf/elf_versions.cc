// Symbol-version sections: the definitions (SHT_REZ_verdef), the needs (SHT_REZ_verneed)
// and their conversion between file and memory form. Chains are byte offsets from the
// record that holds them; every record is checked to lie inside its section before it is
// read, and record counts that the section could not hold are refused.
#include <cstdlib>
#include <memory>

#include "zel/elf/elf_internal.h"

void _zel_elf_swap_verdef_in(zel* file, const elf_external_verdef* src, elf_verdef* dst) {
  dst->vd_version = static_cast<uint16_t>(H_GET_16(file, src->vd_version));
  dst->vd_flags = static_cast<uint16_t>(H_GET_16(file, src->vd_flags));
  dst->vd_ndx = static_cast<uint16_t>(H_GET_16(file, src->vd_ndx));
  dst->vd_cnt = static_cast<uint16_t>(H_GET_16(file, src->vd_cnt));
  dst->vd_hash = H_GET_32(file, src->vd_hash);
  dst->vd_aux = H_GET_32(file, src->vd_aux);
  dst->vd_next = H_GET_32(file, src->vd_next);
}

void _zel_elf_swap_verdef_out(zel* file, const elf_verdef* src, elf_external_verdef* dst) {
  H_PUT_16(file, src->vd_version, dst->vd_version);
  H_PUT_16(file, src->vd_flags, dst->vd_flags);
  H_PUT_16(file, src->vd_ndx, dst->vd_ndx);
  H_PUT_16(file, src->vd_cnt, dst->vd_cnt);
  H_PUT_32(file, src->vd_hash, dst->vd_hash);
  H_PUT_32(file, src->vd_aux, dst->vd_aux);
  H_PUT_32(file, src->vd_next, dst->vd_next);
}

void _zel_elf_swap_verdaux_in(zel* file, const elf_external_verdaux* src, elf_verdaux* dst) {
  dst->vda_name = H_GET_32(file, src->vda_name);
  dst->vda_next = H_GET_32(file, src->vda_next);
}

void _zel_elf_swap_verdaux_out(zel* file, const elf_verdaux* src, elf_external_verdaux* dst) {
  H_PUT_32(file, src->vda_name, dst->vda_name);
  H_PUT_32(file, src->vda_next, dst->vda_next);
}

void _zel_elf_swap_verneed_in(zel* file, const elf_external_verneed* src, elf_verneed* dst) {
  dst->vn_version = static_cast<uint16_t>(H_GET_16(file, src->vn_version));
  dst->vn_cnt = static_cast<uint16_t>(H_GET_16(file, src->vn_cnt));
  dst->vn_file = H_GET_32(file, src->vn_file);
  dst->vn_aux = H_GET_32(file, src->vn_aux);
  dst->vn_next = H_GET_32(file, src->vn_next);
}

void _zel_elf_swap_verneed_out(zel* file, const elf_verneed* src, elf_external_verneed* dst) {
  H_PUT_16(file, src->vn_version, dst->vn_version);
  H_PUT_16(file, src->vn_cnt, dst->vn_cnt);
  H_PUT_32(file, src->vn_file, dst->vn_file);
  H_PUT_32(file, src->vn_aux, dst->vn_aux);
  H_PUT_32(file, src->vn_next, dst->vn_next);
}

void _zel_elf_swap_vernaux_in(zel* file, const elf_external_vernaux* src, elf_vernaux* dst) {
  dst->vna_hash = H_GET_32(file, src->vna_hash);
  dst->vna_flags = static_cast<uint16_t>(H_GET_16(file, src->vna_flags));
  dst->vna_other = static_cast<uint16_t>(H_GET_16(file, src->vna_other));
  dst->vna_name = H_GET_32(file, src->vna_name);
  dst->vna_next = H_GET_32(file, src->vna_next);
}

void _zel_elf_swap_vernaux_out(zel* file, const elf_vernaux* src, elf_external_vernaux* dst) {
  H_PUT_32(file, src->vna_hash, dst->vna_hash);
  H_PUT_16(file, src->vna_flags, dst->vna_flags);
  H_PUT_16(file, src->vna_other, dst->vna_other);
  H_PUT_32(file, src->vna_name, dst->vna_name);
  H_PUT_32(file, src->vna_next, dst->vna_next);
}

void _zel_elf_swap_versym_in(zel* file, const elf_external_versym* src, uint16_t* dst) {
  *dst = static_cast<uint16_t>(H_GET_16(file, src->vs_vers));
}

void _zel_elf_swap_versym_out(zel* file, const uint16_t* src, elf_external_versym* dst) {
  H_PUT_16(file, *src, dst->vs_vers);
}

namespace {

using Buffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

// True when a record of `size` bytes at `pos` lies inside a section of `total` bytes.
bool record_fits(uint64_t pos, uint64_t size, uint64_t total) {
  return pos <= total && size <= total - pos;
}

bool read_needs(zel* file, unsigned* next_free) {
  elf_object_data* t = elf_tdata(file);
  const elf_shdr& hdr = t->verneed_header;
  unsigned n = hdr.sh_info;
  uint64_t total = hdr.sh_size;
  if (n != 0 && (total < sizeof(elf_external_verneed) || n > total / sizeof(elf_external_verneed)))
    return false;
  auto* needs = static_cast<elf_verneed*>(zel_zalloc2(file, n ? n : 1, sizeof(elf_verneed)));
  if (!needs) return false;
  Buffer buf(elf_read_malloc(file, hdr.sh_offset, hdr.sh_size), &std::free);
  if (!buf) return false;
  uint64_t pos = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (!record_fits(pos, sizeof(elf_external_verneed), total)) return false;
    elf_verneed* need = &needs[i];
    _zel_elf_swap_verneed_in(file, reinterpret_cast<const elf_external_verneed*>(buf.get() + pos), need);
    need->vn_owner = file;
    need->vn_file_name = zel_elf_string_from_elf_section(file, hdr.sh_link, need->vn_file);
    if (!need->vn_file_name) return false;
    if (need->vn_cnt > total / sizeof(elf_external_vernaux)) return false;
    if (need->vn_cnt != 0) {
      need->vn_aux_list = static_cast<elf_vernaux*>(zel_zalloc2(file, need->vn_cnt, sizeof(elf_vernaux)));
      if (!need->vn_aux_list) return false;
    }
    uint64_t apos = pos + need->vn_aux;
    for (unsigned j = 0; j < need->vn_cnt; ++j) {
      if (!record_fits(apos, sizeof(elf_external_vernaux), total)) return false;
      elf_vernaux* aux = &need->vn_aux_list[j];
      _zel_elf_swap_vernaux_in(file, reinterpret_cast<const elf_external_vernaux*>(buf.get() + apos), aux);
      aux->vna_text = zel_elf_string_from_elf_section(file, hdr.sh_link, aux->vna_name);
      if (!aux->vna_text) return false;
      aux->vna_next_aux = j + 1 < need->vn_cnt ? aux + 1 : nullptr;
      apos += aux->vna_next;
      if ((aux->vna_other & VERSYM_VERSION) > *next_free) *next_free = aux->vna_other & VERSYM_VERSION;
    }
    need->vn_next_need = i + 1 < n ? need + 1 : nullptr;
    pos += need->vn_next;
  }
  t->verneeds = needs;
  t->verneed_count = n;
  return true;
}

bool read_definitions(zel* file, unsigned* next_free, bool default_imported_symver) {
  elf_object_data* t = elf_tdata(file);
  const elf_shdr& hdr = t->verdef_header;
  unsigned n = hdr.sh_info;
  uint64_t total = hdr.sh_size;
  if (n != 0 && (total < sizeof(elf_external_verdef) || n > total / sizeof(elf_external_verdef)))
    return false;
  Buffer buf(elf_read_malloc(file, hdr.sh_offset, hdr.sh_size), &std::free);
  if (!buf) return false;

  unsigned maxidx = 0;
  uint64_t pos = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (!record_fits(pos, sizeof(elf_external_verdef), total)) return false;
    elf_verdef d{};
    _zel_elf_swap_verdef_in(file, reinterpret_cast<const elf_external_verdef*>(buf.get() + pos), &d);
    if ((d.vd_ndx & VERSYM_VERSION) > maxidx) maxidx = d.vd_ndx & VERSYM_VERSION;
    pos += d.vd_next;
  }
  unsigned count = maxidx;
  if (default_imported_symver) {
    if (*next_free > maxidx) {
      maxidx = *next_free + 1;
      *next_free = maxidx;
    } else {
      maxidx = maxidx + 1;
      *next_free = maxidx;
    }
    count = maxidx;
  }
  auto* defs = static_cast<elf_verdef*>(zel_zalloc2(file, count ? count : 1, sizeof(elf_verdef)));
  if (!defs) return false;
  pos = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (!record_fits(pos, sizeof(elf_external_verdef), total)) return false;
    elf_verdef d{};
    _zel_elf_swap_verdef_in(file, reinterpret_cast<const elf_external_verdef*>(buf.get() + pos), &d);
    unsigned idx = d.vd_ndx & VERSYM_VERSION;
    if (idx == 0) return false;
    elf_verdef* def = &defs[idx - 1];
    *def = d;
    def->vd_owner = file;
    if (d.vd_cnt > total / sizeof(elf_external_verdaux)) return false;
    if (d.vd_cnt != 0) {
      def->vd_aux_list = static_cast<elf_verdaux*>(zel_zalloc2(file, d.vd_cnt, sizeof(elf_verdaux)));
      if (!def->vd_aux_list) return false;
    }
    uint64_t apos = pos + d.vd_aux;
    for (unsigned j = 0; j < d.vd_cnt; ++j) {
      if (!record_fits(apos, sizeof(elf_external_verdaux), total)) return false;
      elf_verdaux* aux = &def->vd_aux_list[j];
      _zel_elf_swap_verdaux_in(file, reinterpret_cast<const elf_external_verdaux*>(buf.get() + apos), aux);
      aux->vda_text = zel_elf_string_from_elf_section(file, hdr.sh_link, aux->vda_name);
      if (!aux->vda_text) return false;
      aux->vda_next_aux = j + 1 < d.vd_cnt ? aux + 1 : nullptr;
      apos += aux->vda_next;
    }
    if (d.vd_cnt != 0) def->vd_name = def->vd_aux_list[0].vda_text;
    def->vd_next_def = idx < count ? &defs[idx] : nullptr;
    pos += d.vd_next;
  }
  t->verdefs = defs;
  t->verdef_count = count;
  return true;
}

}  // namespace

bool _zel_elf_slurp_version_tables(zel* file, bool default_imported_symver) {
  elf_object_data* t = elf_tdata(file);
  unsigned next_free = 0;
  if (t->verneed_index != 0 && !read_needs(file, &next_free)) {
    t->verneeds = nullptr;
    t->verneed_count = 0;
    return false;
  }
  if (t->verdef_index != 0) {
    if (!read_definitions(file, &next_free, default_imported_symver)) {
      t->verdefs = nullptr;
      t->verdef_count = 0;
      return false;
    }
  } else if (default_imported_symver) {
    next_free = next_free < 3 ? 3 : next_free + 1;
    t->verdefs = static_cast<elf_verdef*>(zel_zalloc2(file, next_free, sizeof(elf_verdef)));
    if (!t->verdefs) return false;
    t->verdef_count = next_free;
  }
  if (default_imported_symver) {
    // The version given to symbols a shared object exports without one: named after it.
    const char* soname = t->dt_name;
    if (!soname) {
      t->verdefs = nullptr;
      t->verdef_count = 0;
      return false;
    }
    elf_verdef* def = &t->verdefs[next_free - 1];
    def->vd_version = 1;
    def->vd_flags = 0;
    def->vd_ndx = static_cast<uint16_t>(next_free);
    def->vd_cnt = 1;
    def->vd_owner = file;
    def->vd_name = soname;
    def->vd_next_def = nullptr;
    def->vd_aux_list = static_cast<elf_verdaux*>(zel_zalloc(file, sizeof(elf_verdaux)));
    if (!def->vd_aux_list) return false;
    def->vd_aux_list->vda_text = soname;
    def->vd_aux_list->vda_next_aux = nullptr;
  }
  return true;
}

void elf_print_version_definitions(zel* file, FILE* f) {
  elf_object_data* t = elf_tdata(file);
  for (unsigned i = 0; i < t->verdef_count; ++i) {
    const elf_verdef* d = &t->verdefs[i];
    if (d->vd_ndx == 0) continue;
    std::fprintf(f, "%d 0x%2.2x 0x%8.8lx %s\n", d->vd_ndx, d->vd_flags,
                 static_cast<unsigned long>(d->vd_hash), d->vd_name ? d->vd_name : "<corrupt>");
    if (d->vd_aux_list && d->vd_aux_list->vda_next_aux) {
      std::fprintf(f, "\t");
      for (const elf_verdaux* a = d->vd_aux_list->vda_next_aux; a; a = a->vda_next_aux)
        std::fprintf(f, "%s ", a->vda_text ? a->vda_text : "<corrupt>");
      std::fprintf(f, "\n");
    }
  }
}

void elf_print_version_needs(zel* file, FILE* f) {
  elf_object_data* t = elf_tdata(file);
  for (unsigned i = 0; i < t->verneed_count; ++i) {
    const elf_verneed* n = &t->verneeds[i];
    std::fprintf(f, "  required from %s:\n", n->vn_file_name ? n->vn_file_name : "<corrupt>");
    for (unsigned j = 0; j < n->vn_cnt; ++j) {
      const elf_vernaux* a = &n->vn_aux_list[j];
      std::fprintf(f, "    0x%8.8lx 0x%2.2x %2.2d %s\n", static_cast<unsigned long>(a->vna_hash),
                   a->vna_flags, a->vna_other, a->vna_text ? a->vna_text : "<corrupt>");
    }
  }
}
