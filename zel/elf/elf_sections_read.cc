// Turning the section headers of a file being recognised into sections. Headers that are
// not sections of their own (symbol tables, their string tables, the extended-index
// table, relocation sections) are remembered in the file's ELF data; relocation headers
// are attached to the section they relocate.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_internal.h"

namespace {

// Numbers in this range are special values and not positions in the header table, so they must not
// index section_headers.
bool in_reserved_range(unsigned i) { return i >= SHN_LORESERVE && i <= SHN_HIRESERVE; }

// Whether a name begins with a literal prefix: compared a character at a time, which
// stops at the name's end and needs no length of either (the loop unrolls).
template <size_t N>
bool has_prefix(const char* name, const char (&prefix)[N]) {
  for (size_t i = 0; i + 1 < N; ++i)
    if (name[i] != prefix[i]) return false;
  return true;
}

// The debugging-section names of non-allocated sections.
bool is_debugging_name(const char* name) {
  return has_prefix(name, ".debug") || has_prefix(name, ".rez.linkonce.wi.") ||
         has_prefix(name, ".line") || has_prefix(name, ".stab");
}

// Rounds down: 16 gives 4, 12 gives 3, and both 0 and 1 give 0, so a header that states no
// alignment gets power 0.
unsigned log2_floor(uint32_t v) {
  unsigned r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

// Corrects the load address of an allocated section from the program headers, when any
// segment has a physical address at all.
void lma_from_segments(zel* file, zel_section* sec, const elf_shdr* hdr) {
  elf_object_data* t = elf_tdata(file);
  elf_phdr* phdrs = t->program_headers;
  unsigned n = t->elf_header.e_phnum;
  if (!phdrs) return;
  // Whether any segment has a physical address is found once per file.
  if (t->segments_have_paddr == 0) {
    // 0 means not looked at yet, 1 that every p_paddr is zero, 2 that at least one is not. With 1
    // the load address stays equal to sh_addr.
    t->segments_have_paddr = 1;
    for (unsigned i = 0; i < n; ++i)
      if (phdrs[i].p_paddr != 0) t->segments_have_paddr = 2;
  }
  if (t->segments_have_paddr != 2) return;
  // The sums are made in 64 bits so that an offset plus a size near 4 GiB cannot wrap and pass the
  // range tests.
  uint64_t start = static_cast<uint64_t>(hdr->sh_offset);
  uint64_t end = start + hdr->sh_size;
  for (unsigned i = 0; i < n; ++i) {
    const elf_phdr& p = phdrs[i];
    if (p.p_type != PT_LOAD) continue;
    if (!(start >= p.p_offset && end <= uint64_t{p.p_offset} + p.p_memsz)) continue;
    // The test above allows for p_memsz; a loaded section must also lie within the bytes the
    // segment has in the file.
    if ((sec->flags & SEC_LOAD) && end > uint64_t{p.p_offset} + p.p_filesz) continue;
    // A loaded section is placed by its file offset, any other by its address, since it has no
    // bytes in the file. With p_offset 0x1000, p_paddr 0x8000 and sh_offset 0x1200, the load
    // address is 0x8200.
    if (sec->flags & SEC_LOAD)
      sec->lma = p.p_paddr + static_cast<zel_vma>(hdr->sh_offset) - p.p_offset;
    else
      sec->lma = p.p_paddr + hdr->sh_addr - p.p_vaddr;
    // Several segments can match by file offset. A match that also covers the section's addresses
    // ends the search; after a weaker one the search goes on, and a later match replaces lma.
    if (hdr->sh_addr >= p.p_vaddr &&
        uint64_t{hdr->sh_addr} + hdr->sh_size <= uint64_t{p.p_vaddr} + p.p_memsz)
      break;
  }
}

// Reads the contents of a note section and parses them.
bool read_section_notes(zel* file, const elf_shdr* hdr) {
  if (hdr->sh_size == 0) return true;
  uint8_t* buf = elf_read_malloc(file, hdr->sh_offset, hdr->sh_size);
  if (!buf) return false;
  bool ok = elf_parse_notes(file, buf, hdr->sh_size, -1);
  std::free(buf);
  return ok;
}

// Builds, once per file, the index of the headers that link to each section number and
// counts the symbol tables, so that no header is looked up by a walk over all of them.
bool build_link_index(zel* file) {
  elf_object_data* t = elf_tdata(file);
  // links_first is set last, once both tables are filled, so a second call returns here and does
  // not count the symbol tables twice.
  if (t->links_first) return true;
  unsigned n = t->section_header_count;
  // A counting sort: the headers that link to section k end up in links[first[k]] up to, not
  // including, links[first[k + 1]], hence the extra entry. If headers 1 and 3 of six link to 0,
  // header 4 to 1, and headers 2 and 5 to 3, the sums are 0 2 3 3 5 5 5, and section 3 owns
  // links[3] and links[4], holding 2 and 5.
  auto* first = static_cast<unsigned*>(zel_zalloc2(file, n + 1, sizeof(unsigned)));
  auto* links = static_cast<unsigned*>(zel_zalloc2(file, n ? n : 1, sizeof(unsigned)));
  if (!first || !links) return false;
  for (unsigned i = 1; i < n; i = elf_next_section_index(i)) {
    const elf_shdr* h = t->section_headers[i];
    if (!h) continue;
    // A link beyond the table is left out here and in the filling loop alike; the two must agree
    // or the slots would not match the counts.
    if (h->sh_link < n) ++first[h->sh_link + 1];
    if (h->sh_type == SHT_SYMTAB || h->sh_type == SHT_DYNSYM) {
      ++t->symbol_table_count;
      t->last_symbol_table = i;
      if (h->sh_type == SHT_DYNSYM && t->first_dynsym == 0) t->first_dynsym = i;
    }
  }
  for (unsigned k = 0; k < n; ++k) first[k + 1] += first[k];
  // The next free slot of each section, kept apart so that first itself stays the finished index.
  std::vector<unsigned> fill(first, first + n);
  for (unsigned i = 1; i < n; i = elf_next_section_index(i)) {
    const elf_shdr* h = t->section_headers[i];
    if (h && h->sh_link < n) links[fill[h->sh_link]++] = i;
  }
  t->links_first = first;
  t->links = links;
  return true;
}

// Keeps one symbol table of each kind: the header is copied into the file's ELF data and
// section_headers is pointed at the copy, so both ways of reaching it see the same record. Reading
// the same index again succeeds at once; a second table of the same kind fails, as does an entry
// size other than the back end's.
bool symbol_table_header(zel* file, elf_shdr* hdr, const char* name, unsigned shindex,
                         bool dynamic) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  unsigned& index = dynamic ? t->dynsym_index : t->symtab_index;
  elf_shdr& copy = dynamic ? t->dynsym_header : t->symtab_header;
  if (index == shindex) return true;
  if (hdr->sh_entsize != bed->size_info->sizeof_sym) return false;
  if (index != 0) return false;
  index = shindex;
  copy = *hdr;
  t->section_headers[shindex] = &copy;
  file->flags |= HAS_SYMS;
  // The dynamic symbol table is a section as well, the ordinary one only when a shared object maps
  // it into memory. In other files SHF_ALLOC on it makes no section.
  if (dynamic || ((copy.sh_flags & SHF_ALLOC) && (file->flags & DYNAMIC))) {
    if (!_zel_elf_make_section_from_shdr(file, &copy, name, static_cast<int>(shindex)))
      return false;
  }
  if (dynamic) return true;
  // The extended-index table that belongs to this symbol table: searched after it first,
  // then from the start.
  if (t->symtab_shndx_index != 0 && t->symtab_shndx_header.sh_link == shindex) return true;
  // For symbol table 4 of 9 headers the passes cover 5 to 8, then 1 to 3. Finding no such table is
  // not an error.
  for (unsigned pass = 0; pass < 2; ++pass) {
    unsigned from = pass == 0 ? elf_next_section_index(shindex) : 1;
    unsigned to = pass == 0 ? t->section_header_count : shindex;
    for (unsigned i = from; i < to; i = elf_next_section_index(i)) {
      elf_shdr* h = t->section_headers[i];
      if (h && h->sh_type == SHT_SYMTAB_SHNDX && h->sh_link == shindex)
        return zel_section_from_shdr(file, i);
    }
  }
  return true;
}

// The order of the tests decides the owner: the section names first, then the ordinary symbols,
// then the dynamic ones, and anything else becomes a plain section. The first two owners get only
// a remembered header, while the dynamic symbols' strings are made a section too.
bool string_table_header(zel* file, elf_shdr* hdr, const char* name, unsigned shindex) {
  elf_object_data* t = elf_tdata(file);
  if (hdr->zel_section_ptr) return true;
  if (t->elf_header.e_shstrndx == shindex) {
    t->section_names_header = *hdr;
    t->section_headers[shindex] = &t->section_names_header;
    t->section_names_index = shindex;
    return true;
  }
  if (t->symtab_index != 0 && t->symtab_header.sh_link == shindex) {
    t->strtab_header = *hdr;
    t->section_headers[shindex] = &t->strtab_header;
    t->strtab_index = shindex;
    return true;
  }
  if (t->dynsym_index != 0 && t->dynsym_header.sh_link == shindex) {
    t->dynstr_header = *hdr;
    t->section_headers[shindex] = &t->dynstr_header;
    t->dynstr_index = shindex;
    t->dynsym_header.sh_link = shindex;
    return _zel_elf_make_section_from_shdr(file, &t->dynstr_header, name,
                                           static_cast<int>(shindex));
  }
  // A string table read before its symbol table: read the headers that link to it first.
  if (t->symtab_index == 0 || t->dynsym_index == 0) {
    if (!build_link_index(file)) return false;
    for (unsigned j = t->links_first[shindex]; j < t->links_first[shindex + 1]; ++j) {
      unsigned i = t->links[j];
      elf_shdr* h = t->section_headers[i];
      // The link of a relocation or dynamic section can be corrected after the index was built, so
      // an entry counts only if its header still links here.
      if (!h || h->sh_link != shindex) continue;
      // A string table that links to itself would be read again from within its own reading.
      if (i == shindex) return false;
      if (!zel_section_from_shdr(file, i)) return false;
      // A symbol table that links here has just been recorded, so the tests above now find an
      // owner and the repeat ends there. The header is fetched again because a nested read can
      // replace the pointer in section_headers.
      if (t->symtab_index == i || t->dynsym_index == i)
        return string_table_header(file, t->section_headers[shindex], name, shindex);
    }
  }
  return _zel_elf_make_section_from_shdr(file, hdr, name, static_cast<int>(shindex));
}

// Attaches a relocation section to the section it relocates, first reading the symbol table and
// the target if they have not been read. One that cannot be attached for lack of a suitable link
// or target becomes a plain section, and its records are then not counted as any section's
// relocations.
bool reloc_header(zel* file, elf_shdr* hdr, const char* name, unsigned shindex) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  int idx = static_cast<int>(shindex);
  unsigned want = hdr->sh_type == SHT_REL ? bed->size_info->sizeof_rel : bed->size_info->sizeof_rela;
  // The record count below divides by sh_entsize, so this check also keeps out a zero divisor.
  if (hdr->sh_entsize != want) return false;
  if (hdr->sh_link >= t->section_header_count || in_reserved_range(hdr->sh_link)) {
    _zel_error_handler("%B: invalid link %lu for reloc section %s (index %u)", file,
                       static_cast<unsigned long>(hdr->sh_link), name, shindex);
    return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
  }
  // An allocated relocation section of a linked file is the loader's (a static program's
  // indirect-function relocations name no symbol table at all): it stays a section of its
  // own, in its place in memory, and is never taken for another section's relocations.
  if ((hdr->sh_flags & SHF_ALLOC) && (file->flags & (EXEC_P | DYNAMIC)))
    return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
  // A link to something other than a symbol table is replaced when the file has exactly one symbol
  // table, since only that one can be meant. With none or several it stays as it is.
  elf_shdr* linked = t->section_headers[hdr->sh_link];
  if (linked && linked->sh_type != SHT_SYMTAB && linked->sh_type != SHT_DYNSYM) {
    if (!build_link_index(file)) return false;
    if (t->symbol_table_count == 1) hdr->sh_link = t->last_symbol_table;
  }
  // A symbol table already read needs no second reading (nor does a target section
  // already made, below).
  if (hdr->sh_link != 0 && hdr->sh_link != t->symtab_index && hdr->sh_link != t->dynsym_index &&
      t->section_headers[hdr->sh_link] &&
      (t->section_headers[hdr->sh_link]->sh_type == SHT_SYMTAB ||
       t->section_headers[hdr->sh_link]->sh_type == SHT_DYNSYM))
    if (!zel_section_from_shdr(file, hdr->sh_link)) return false;

  // Relocations that use another symbol table, name no target or aim at another relocation section
  // stay plain data. The range tests must come before info is used to index section_headers.
  unsigned info = hdr->sh_info;
  if (hdr->sh_link != t->symtab_index || info == 0 || in_reserved_range(info) ||
      info >= t->section_header_count || !t->section_headers[info] ||
      t->section_headers[info]->sh_type == SHT_REL || t->section_headers[info]->sh_type == SHT_RELA)
    return _zel_elf_make_section_from_shdr(file, hdr, name, idx);

  if (!t->section_headers[info]->zel_section_ptr && !zel_section_from_shdr(file, info))
    return false;
  // The header named by info can be one that makes no section, such as a symbol table; there is
  // then nothing to attach to.
  zel_section* target = zel_section_from_elf_index(file, info);
  if (!target) return false;
  elf_section_data* esd = elf_section_data_of(target);
  elf_shdr* copy;
  // A section can have two relocation sections, one of each record form for example. The second
  // gets an allocated header of its own, and a third fails.
  if ((target->flags & SEC_RELOC) && target->relocation_count != 0) {
    if (esd->rel_header2) return false;
    copy = static_cast<elf_shdr*>(zel_alloc(file, sizeof(elf_shdr)));
    if (!copy) return false;
    *copy = *hdr;
    esd->rel_header2 = copy;
    esd->rel_index2 = shindex;
  } else {
    esd->rel_header = *hdr;
    copy = &esd->rel_header;
    esd->rel_index = shindex;
  }
  t->section_headers[shindex] = copy;
  // The count adds up over both relocation sections: 0x40 bytes of 8-byte records add 8.
  target->relocation_count += hdr->sh_size / hdr->sh_entsize;
  target->flags |= SEC_RELOC;
  target->relocations = nullptr;
  target->relocations_position = hdr->sh_offset;
  // An empty relocation section says nothing about the record form, so it must not override what
  // the other one set.
  if (hdr->sh_size != 0) target->use_rela = hdr->sh_type == SHT_RELA;
  file->flags |= HAS_RELOC;
  return true;
}

}  // namespace

namespace {

bool section_from_shdr_1(zel* file, unsigned shindex);

// Headers read one another (a relocation section its symbol table and target, a string
// table the headers that link to it); headers whose links form a cycle would recurse
// without end, so the nesting is bounded.
int section_read_depth = 0;
constexpr int kMaxSectionReadDepth = 32;

}  // namespace

// The handlers make their nested reads through this function and not through section_from_shdr_1,
// so that each level is counted. The count goes down on failure too; otherwise failed reads would
// use up the depth left for later ones. It is a plain global, so two threads must not read headers
// at once.
bool zel_section_from_shdr(zel* file, unsigned shindex) {
  if (section_read_depth >= kMaxSectionReadDepth) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  ++section_read_depth;
  bool ok = section_from_shdr_1(file, shindex);
  --section_read_depth;
  return ok;
}

namespace {

// True means the header has been dealt with, whether or not a section came of it. An index beyond
// the table, an empty slot or an unreadable name fails before the type is looked at.
bool section_from_shdr_1(zel* file, unsigned shindex) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (shindex >= t->section_header_count) return false;
  elf_shdr* hdr = t->section_headers[shindex];
  if (!hdr) return false;
  const char* name = zel_elf_string_from_elf_section(file, t->elf_header.e_shstrndx, hdr->sh_name);
  if (!name) return false;
  int idx = static_cast<int>(shindex);

  switch (hdr->sh_type) {
    case SHT_NULL:
    case SHT_SHLIB:
      return true;
    case SHT_PROGBITS:
    case SHT_NOTE:
    case SHT_NOBITS:
    case SHT_HASH:
    case SHT_INIT_ARRAY:
    case SHT_FINI_ARRAY:
    case SHT_PREINIT_ARRAY:
    case SHT_REZ_HASH:
    case SHT_REZ_LIBLIST:
      return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
    case SHT_DYNAMIC: {
      if (!_zel_elf_make_section_from_shdr(file, hdr, name, idx)) return false;
      if (hdr->sh_link >= t->section_header_count || !t->section_headers[hdr->sh_link])
        return false;
      if (t->section_headers[hdr->sh_link]->sh_type != SHT_STRTAB) {
        // Point the dynamic section at the dynamic symbols' string table instead.
        if (t->dynsym_index != 0) {
          hdr->sh_link = t->dynsym_header.sh_link;
        } else {
          if (!build_link_index(file)) return false;
          if (t->first_dynsym != 0) hdr->sh_link = t->section_headers[t->first_dynsym]->sh_link;
        }
        // The section took its own copy of the header when it was made, so the corrected link must
        // be written there too.
        if (hdr->zel_section_ptr)
          elf_section_data_of(hdr->zel_section_ptr)->this_header.sh_link = hdr->sh_link;
      }
      return true;
    }
    case SHT_SYMTAB:
      return symbol_table_header(file, hdr, name, shindex, false);
    case SHT_DYNSYM:
      return symbol_table_header(file, hdr, name, shindex, true);
    case SHT_SYMTAB_SHNDX:
      if (t->symtab_shndx_index == shindex) return true;
      // Only one extended-index table is kept; a second one fails.
      if (t->symtab_shndx_index != 0) return false;
      t->symtab_shndx_index = shindex;
      t->symtab_shndx_header = *hdr;
      t->section_headers[shindex] = &t->symtab_shndx_header;
      return true;
    case SHT_STRTAB:
      return string_table_header(file, hdr, name, shindex);
    case SHT_REL:
    case SHT_RELA:
      return reloc_header(file, hdr, name, shindex);
    case SHT_REZ_verdef:
      // The version headers are kept as copies, while section_headers goes on pointing at the
      // original, which is the one that receives the section pointer.
      t->verdef_index = shindex;
      t->verdef_header = *hdr;
      return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
    case SHT_REZ_verneed:
      t->verneed_index = shindex;
      t->verneed_header = *hdr;
      return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
    case SHT_REZ_versym:
      if (hdr->sh_entsize != 2) return false;
      t->versym_index = shindex;
      t->versym_header = *hdr;
      return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
    case SHT_GROUP:
      return elf_group_section_from_shdr(file, hdr, shindex);
    default:
      break;
  }
  if (hdr->sh_type == SHT_REZ_ATTRIBUTES || hdr->sh_type == bed->obj_attrs_section_type) {
    if (!_zel_elf_make_section_from_shdr(file, hdr, name, idx)) return false;
    _zel_elf_parse_attributes(file, hdr);
    return true;
  }
  // The back end is asked before the range tests, which would refuse its processor-specific types.
  // A false answer only means that the tests below decide.
  if (bed->section_from_shdr && bed->section_from_shdr(file, hdr, name, idx)) return true;
  // The ranges are tested from the highest down, so each test needs only its lower bound.
  // Application types are kept as plain sections unless allocated, processor types are refused,
  // and system types are refused only when flagged as needing special handling.
  if (hdr->sh_type >= SHT_LOUSER) {
    if (hdr->sh_flags & SHF_ALLOC) {
      _zel_error_handler(
          "%B: don't know how to handle allocated, application specific section `%s' [0x%8x]",
          file, name, hdr->sh_type);
      return false;
    }
    return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
  }
  if (hdr->sh_type >= SHT_LOPROC) {
    _zel_error_handler("%B: don't know how to handle processor specific section `%s' [0x%8x]",
                       file, name, hdr->sh_type);
    return false;
  }
  if (hdr->sh_type >= SHT_LOOS) {
    if (hdr->sh_flags & SHF_OS_NONCONFORMING) {
      _zel_error_handler("%B: don't know how to handle OS specific section `%s' [0x%8x]", file,
                         name, hdr->sh_type);
      return false;
    }
    return _zel_elf_make_section_from_shdr(file, hdr, name, idx);
  }
  _zel_error_handler("%B: don't know how to handle section `%s' [0x%8x]", file, name,
                     hdr->sh_type);
  return false;
}

}  // namespace

// Makes the section for one header, once: a header that already has its section succeeds at once,
// so handlers may ask for it again.
bool _zel_elf_make_section_from_shdr(zel* file, elf_shdr* hdr, const char* name, int shindex) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (hdr->zel_section_ptr) {
    if (std::strcmp(name, hdr->zel_section_ptr->name) != 0)
      zel_assert(__FILE__, __LINE__);
    return true;
  }
  zel_section* sec = zel_make_section_anyway(file, name);
  if (!sec) return false;
  // Set before the header is copied into the section's data, so that the copy carries the pointer
  // too.
  hdr->zel_section_ptr = sec;
  elf_section_data* esd = elf_section_data_of(sec);
  esd->this_header = *hdr;
  esd->this_index = static_cast<unsigned>(shindex);
  sec->vma = sec->lma = hdr->sh_addr;
  sec->size = hdr->sh_size;
  sec->contents_position = hdr->sh_offset;
  sec->alignment_power = log2_floor(hdr->sh_addralign);

  uint32_t flags = 0;
  // SHT_NOBITS decides between room in memory and bytes from the file. An allocated, writable
  // SHT_PROGBITS section gets SEC_HAS_CONTENTS, SEC_ALLOC, SEC_LOAD and SEC_DATA; the same section
  // as SHT_NOBITS gets SEC_ALLOC alone.
  if (hdr->sh_type != SHT_NOBITS) flags |= SEC_HAS_CONTENTS;
  if (hdr->sh_type == SHT_GROUP) flags |= SEC_GROUP | SEC_EXCLUDE;
  if (hdr->sh_flags & SHF_ALLOC) {
    flags |= SEC_ALLOC;
    if (hdr->sh_type != SHT_NOBITS) flags |= SEC_LOAD;
  }
  if (!(hdr->sh_flags & SHF_WRITE)) flags |= SEC_READONLY;
  if (hdr->sh_flags & SHF_EXECINSTR)
    flags |= SEC_CODE;
  else if (flags & SEC_LOAD)
    flags |= SEC_DATA;
  if (hdr->sh_flags & SHF_MERGE) {
    flags |= SEC_MERGE;
    sec->entry_size = hdr->sh_entsize;
    if (hdr->sh_flags & SHF_STRINGS) flags |= SEC_STRINGS;
  }
  // This must come before the link-once test below, which reads group.name: a section that belongs
  // to a group is not also made link-once by its name.
  if ((hdr->sh_flags & SHF_GROUP) && !elf_setup_group(file, hdr, sec)) return false;
  if (hdr->sh_flags & SHF_TLS) flags |= SEC_THREAD_LOCAL;
  if (!(flags & SEC_ALLOC) && is_debugging_name(name)) flags |= SEC_DEBUGGING;
  if (has_prefix(name, ".rez.linkonce") && !esd->group.name)
    flags |= SEC_LINK_ONCE;
  if (bed->section_flags && !bed->section_flags(&flags, hdr)) return false;
  if (!zel_set_section_flags(file, sec, flags)) return false;
  if (hdr->sh_type == SHT_NOTE && !read_section_notes(file, hdr)) return false;
  // lma_from_segments reads SEC_LOAD from sec->flags, so the flags must have been stored by now.
  if (flags & SEC_ALLOC) lma_from_segments(file, sec, hdr);
  return true;
}

// Does not read the header, so the section must have been made before. Null also stands for a
// header that has no section, such as an ordinary symbol table.
zel_section* zel_section_from_elf_index(zel* file, unsigned index) {
  elf_object_data* t = elf_tdata(file);
  if (index >= t->section_header_count || !t->section_headers[index]) return nullptr;
  return t->section_headers[index]->zel_section_ptr;
}

// Finds the section a symbol of the main symbol table is defined in, through a cache of 32 slots:
// symbols 5 and 37 share slot 5 and replace one another. Null means the symbol could not be read;
// a symbol whose index leads to no section gives the caller's sec.
zel_section* zel_section_from_r_symndx(zel* file, sym_cache* cache, zel_section* sec,
                                       unsigned long r_symndx) {
  unsigned ent = r_symndx % 32;
  if (cache->file != file || cache->indx[ent] != r_symndx) {
    if (cache->file != file) {
      // All ones marks an empty slot, as 0 is a valid symbol number. Without the reset, entries of
      // the previous file would count as hits.
      for (unsigned long& i : cache->indx) i = ~0ul;
      cache->file = file;
    }
    elf_sym isym;
    uint8_t esym[16];
    elf_external_sym_shndx eshndx;
    if (!zel_elf_get_elf_syms(file, &elf_tdata(file)->symtab_header, 1, r_symndx, &isym, esym, &eshndx))
      return nullptr;
    cache->indx[ent] = r_symndx;
    cache->shndx[ent] = isym.st_shndx;
  }
  zel_section* s = zel_section_from_elf_index(file, cache->shndx[ent]);
  return s ? s : sec;
}
