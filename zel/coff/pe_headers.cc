// The two headers whose in-memory form differs from the file in a PE image: the optional
// header (addresses made absolute with the image base, data directories, size totals and
// defaults) and the section header (virtual sizes, required characteristics, the line
// count's high half in the relocation count). Also the PE private data of a new file.
#include <cstring>
#include <type_traits>

#include "zel/coff/coff_backend.h"
#include "zel/link/link.h"

namespace {

// Converts headers between file bytes and memory, where addresses include the image base: reading
// adds it, writing takes it off. The section header functions find the base in the file's PE data,
// so pe_mkobject must have run and the base must be set before them. Writing the optional header
// also computes the size totals and fills directories from the section list, so section addresses,
// sizes and file positions must be final by then. Several writers change the structures they are
// given.
inline const uint8_t* b(const void* p) { return static_cast<const uint8_t*>(p); }
inline uint8_t* b(void* p) { return static_cast<uint8_t*>(p); }

constexpr uint16_t LINKER_VERSION = 0x3802;  // 2.56, minor byte first

struct required_flags {
  const char* name;
  uint32_t flags;
};
// Matched against the whole name, so ".text$a" gets nothing from this table.
constexpr required_flags known_sections[] = {
    {".arch", 0x42400040},  {".bss", 0xc0000080},   {".data", 0xc0000040},
    {".edata", 0x40000040}, {".idata", 0xc0000040}, {".pdata", 0x40000040},
    {".rdata", 0x40000040}, {".reloc", 0x42000040}, {".rsrc", 0xc0000040},
    {".text", 0x60000020},  {".tls", 0xc0000040},   {".xdata", 0x40000040},
};

// An alignment of 0 leaves the value alone and avoids dividing by zero. With alignment 0x200,
// 0x201 becomes 0x400 and 0x200 stays.
uint32_t align_up(uint32_t v, uint32_t a) { return a == 0 ? v : (v + a - 1) / a * a; }

// A missing section leaves the directory as it was. An empty one sets the size to 0 but keeps the
// old address.
void add_data_entry(zel* file, pe_opt_header* aout, int idx, const char* name, zel_vma base) {
  zel_section* sec = zel_get_section_by_name(file, name);
  if (sec == nullptr || pei_section_data(sec) == nullptr) return;
  uint32_t size = pei_section_data(sec)->virt_size;
  aout->DataDirectory[idx].Size = size;
  if (size != 0) {
    aout->DataDirectory[idx].VirtualAddress = sec->vma - base;
    // The section now counts as initialized data, so these calls must come before the loop that
    // adds up the totals.
    sec->flags |= SEC_DATA;
  }
}

// The fields past the standard header, from the image base to the directory count, in
// file order: one list serves reading and writing. Offsets count from the optional
// header's start; 16-bit fields are the version pairs, the subsystem and the DLL flags.
template <class F>
void for_each_pe_field(pe_opt_header& a, F&& f) {
  // Callers choose the access width by the member's size: 2 bytes means a 16-bit access, anything
  // else a 32-bit one. A member declared wider than its file field would overwrite the field after
  // it.
  f(28, a.ImageBase);
  f(32, a.SectionAlignment);
  f(36, a.FileAlignment);
  f(40, a.MajorOperatingSystemVersion);
  f(42, a.MinorOperatingSystemVersion);
  f(44, a.MajorImageVersion);
  f(46, a.MinorImageVersion);
  f(48, a.MajorSubsystemVersion);
  f(50, a.MinorSubsystemVersion);
  f(52, a.Reserved1);
  f(56, a.SizeOfImage);
  f(60, a.SizeOfHeaders);
  f(64, a.CheckSum);
  f(68, a.Subsystem);
  f(70, a.DllCharacteristics);
  f(72, a.SizeOfStackReserve);
  f(76, a.SizeOfStackCommit);
  f(80, a.SizeOfHeapReserve);
  f(84, a.SizeOfHeapCommit);
  f(88, a.LoaderFlags);
  f(92, a.NumberOfRvaAndSizes);
}

}  // namespace

// Decides by the start of the target's name, not by the file's contents. The section header
// functions use the answer to tell which size field is meaningful.
bool pe_executable_vector(const zel_target* target) {
  const char* n = target->name;
  return std::strncmp(n, "pei-", 4) == 0 || std::strncmp(n, "efi-app-", 8) == 0 ||
         std::strncmp(n, "efi-bsdrv-", 10) == 0 || std::strncmp(n, "efi-rtdrv-", 10) == 0;
}

// The data starts zeroed, so the image base, alignments and directories are 0 until a header is
// read or copied in.
bool pe_mkobject(zel* file) {
  auto* pe = static_cast<pe_file_data*>(zel_zalloc(file, sizeof(pe_file_data)));
  if (pe == nullptr) return false;
  file->private_data = pe;
  // The symbol writer tests this to keep symbol values relative to their sections.
  pe->coff.pe = true;
  pe->in_reloc_p = in_reloc_p;
  if (file->target == &zel_efi_bsdrv_ia32_vec)
    pe->target_subsystem = 11;
  else if (file->target == &zel_efi_rtdrv_ia32_vec)
    pe->target_subsystem = 12;
  else
    pe->target_subsystem = 10;
  // Lets the header writer replace alignments of 0 with 512 and 4096.
  pe->force_minimum_alignment = true;
  return true;
}

// Reads through byte 223, the end of the sixteenth directory, so ext must hold the whole 224-byte
// header.
void _zel_pei_swap_aouthdr_in(zel* file, const void* ext, coff_opt_header* in) {
  const uint8_t* e = b(ext);
  in->magic = static_cast<uint16_t>(H_GET_16(file, e));
  in->vstamp = static_cast<uint16_t>(H_GET_16(file, e + 2));
  in->tsize = H_GET_32(file, e + 4);
  in->dsize = H_GET_32(file, e + 8);
  in->bsize = H_GET_32(file, e + 12);
  in->entry = H_GET_32(file, e + 16);
  in->text_start = H_GET_32(file, e + 20);
  in->data_start = H_GET_32(file, e + 24);

  pe_opt_header* a = &in->pe;
  a->Magic = static_cast<int16_t>(in->magic);
  a->MajorLinkerVersion = static_cast<int8_t>(e[2]);
  a->MinorLinkerVersion = static_cast<int8_t>(e[3]);
  a->SizeOfCode = in->tsize;
  a->SizeOfInitializedData = in->dsize;
  a->SizeOfUninitializedData = in->bsize;
  // Copied before the base is added below, so the PE part keeps relative addresses while the outer
  // fields become absolute. With base 0x400000 and entry 0x1000, this stays 0x1000 and in->entry
  // ends as 0x401000.
  a->AddressOfEntryPoint = in->entry;
  a->BaseOfCode = in->text_start;
  a->BaseOfData = in->data_start;
  for_each_pe_field(*a, [&](unsigned off, auto& field) {
    using T = std::remove_reference_t<decltype(field)>;
    if constexpr (sizeof(T) == 2)
      field = static_cast<T>(H_GET_16(file, e + off));
    else
      field = static_cast<T>(H_GET_32(file, e + off));
  });
  for (int i = 0; i < 16; ++i) {
    uint32_t size = H_GET_32(file, e + 96 + 8 * i + 4);
    a->DataDirectory[i].Size = size;
    // A directory of size 0 loses its address, so it reads as absent.
    a->DataDirectory[i].VirtualAddress = size != 0 ? H_GET_32(file, e + 96 + 8 * i) : 0;
  }
  // An entry of 0 means there is none and must stay 0. The two start addresses go by their section
  // sizes instead, since a start of 0 can be real.
  if (in->entry != 0) in->entry += a->ImageBase;
  if (in->tsize != 0) in->text_start += a->ImageBase;
  if (in->dsize != 0) in->data_start += a->ImageBase;
}

// Changes both aouthdr_in and the file's PE header. The base is subtracted in place, so a second
// call with the same aouthdr_in would subtract it again.
unsigned _zel_pei_swap_aouthdr_out(zel* file, coff_opt_header* aouthdr_in, void* ext) {
  pe_file_data* pe = pe_data(file);
  pe_opt_header* a = &pe->pe_opthdr;
  if (pe->force_minimum_alignment) {
    // Has to precede the rounding below, since align_up does nothing for an alignment of 0.
    if (a->FileAlignment == 0) a->FileAlignment = 512;
    if (a->SectionAlignment == 0) a->SectionAlignment = 4096;
  }
  if (a->Subsystem == 0) a->Subsystem = static_cast<int16_t>(pe->target_subsystem);

  pe_data_directory idata2 = a->DataDirectory[1];
  pe_data_directory idata5 = a->DataDirectory[12];
  pe_data_directory tls = a->DataDirectory[9];
  zel_vma base = a->ImageBase;
  // The guards use the sizes the caller passed in; the totals computed further down replace them
  // only afterwards.
  if (aouthdr_in->tsize != 0) aouthdr_in->text_start -= base;
  if (aouthdr_in->dsize != 0) aouthdr_in->data_start -= base;
  if (aouthdr_in->entry != 0) aouthdr_in->entry -= base;
  aouthdr_in->bsize = align_up(aouthdr_in->bsize, a->FileAlignment);

  // Directories are filled from the sections that hold them; one with no such section
  // keeps what the file had (an export table in ".rdata", the debug directory), so that a
  // copied image loses none of them.
  a->NumberOfRvaAndSizes = 16;
  add_data_entry(file, a, 0, ".edata", base);
  add_data_entry(file, a, 2, ".rsrc", base);
  add_data_entry(file, a, 3, ".pdata", base);
  a->DataDirectory[1] = idata2;
  a->DataDirectory[12] = idata5;
  a->DataDirectory[9] = tls;
  // An import directory already set, as by the final-link postscript, is kept; the whole ".idata"
  // section is only a fallback.
  if (a->DataDirectory[1].VirtualAddress == 0) add_data_entry(file, a, 1, ".idata", base);
  if (pe->has_reloc_section) add_data_entry(file, a, 5, ".reloc", base);

  uint32_t hsize = 0, tsize = 0, dsize = 0, isize = 0;
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next) {
    uint32_t rounded = align_up(sec->size, a->FileAlignment);
    // The first section with a file position marks where the headers end.
    if (hsize == 0 && sec->contents_position != 0)
      hsize = static_cast<uint32_t>(sec->contents_position);
    if (sec->flags & SEC_DATA) dsize += rounded;
    if (sec->flags & SEC_CODE) tsize += rounded;
    // This is not a sum: each section with PE data overwrites the result, so the last one in the
    // list sets the image size and the list must be in address order. At relative address 0x3000
    // with virtual size 0x234 and alignments 0x200 and 0x1000, 0x3234 becomes 0x3400, then 0x4000.
    if (pei_section_data(sec) != nullptr)
      isize = align_up(align_up(sec->vma - base + pei_section_data(sec)->virt_size,
                                a->FileAlignment),
                       a->SectionAlignment);
  }
  aouthdr_in->dsize = dsize;
  aouthdr_in->tsize = tsize;
  a->SizeOfHeaders = hsize;
  a->SizeOfImage = isize;

  uint8_t* e = b(ext);
  H_PUT_16(file, aouthdr_in->magic, e);
  H_PUT_16(file, LINKER_VERSION, e + 2);
  H_PUT_32(file, aouthdr_in->tsize, e + 4);
  H_PUT_32(file, aouthdr_in->dsize, e + 8);
  H_PUT_32(file, aouthdr_in->bsize, e + 12);
  H_PUT_32(file, aouthdr_in->entry, e + 16);
  H_PUT_32(file, aouthdr_in->text_start, e + 20);
  H_PUT_32(file, aouthdr_in->data_start, e + 24);
  for_each_pe_field(*a, [&](unsigned off, auto& field) {
    if constexpr (sizeof(field) == 2)
      H_PUT_16(file, static_cast<uint16_t>(field), e + off);
    else
      H_PUT_32(file, static_cast<uint32_t>(field), e + off);
  });
  for (int i = 0; i < 16; ++i) {
    H_PUT_32(file, a->DataDirectory[i].VirtualAddress, e + 96 + 8 * i);
    H_PUT_32(file, a->DataDirectory[i].Size, e + 96 + 8 * i + 4);
  }
  return COFF_AOUTSZ;
}

void coff_swap_scnhdr_in(zel* file, const void* ext, coff_section_header* in) {
  const uint8_t* e = b(ext);
  std::memcpy(in->s_name, e, 8);
  in->s_paddr = H_GET_32(file, e + 8);
  in->s_vaddr = H_GET_32(file, e + 12);
  in->s_size = H_GET_32(file, e + 16);
  in->s_scnptr = H_GET_32(file, e + 20);
  in->s_relptr = H_GET_32(file, e + 24);
  in->s_lnnoptr = H_GET_32(file, e + 28);
  in->s_flags = static_cast<int32_t>(H_GET_32(file, e + 36));
  uint32_t nreloc = H_GET_16(file, e + 32);
  uint32_t nlnno = H_GET_16(file, e + 34);
  if ((file->flags & EXEC_P) != 0) {
    // In an image the relocation count field carries the line count's high half.
    in->s_nlnno = nlnno + (nreloc << 16);
    in->s_nreloc = 0;
  } else {
    in->s_nreloc = nreloc;
    in->s_nlnno = nlnno;
  }
  if (in->s_vaddr != 0) in->s_vaddr += pe_data(file)->pe_opthdr.ImageBase;
  bool exec_vec = pe_executable_vector(file->target);
  // The s_paddr field holds the virtual size here. It replaces the raw size when that is 0, when
  // an object's section is uninitialized, or when an image's raw size includes file padding: raw
  // 0x400 with virtual 0x3a4 gives 0x3a4. An image section with raw 0x200 and virtual 0x1000 keeps
  // 0x200.
  if (in->s_paddr != 0 &&
      ((((in->s_flags & IMAGE_SCN_CNT_UNINITIALIZED_DATA) != 0) && !exec_vec) ||
       in->s_size == 0 || (exec_vec && in->s_size > in->s_paddr)))
    in->s_size = in->s_paddr;
}

// Returns the header size, or 0 if the line count doesn't fit; even then the header is filled in
// full.
unsigned _zel_pei_swap_scnhdr_out(zel* file, coff_section_header* in, void* ext) {
  uint8_t* e = b(ext);
  unsigned ret = COFF_SCNHSZ;
  std::memcpy(e, in->s_name, 8);
  zel_vma base = pe_data(file)->pe_opthdr.ImageBase;
  H_PUT_32(file, in->s_vaddr - base, e + 12);
  bool exec_vec = pe_executable_vector(file->target);
  uint32_t virt, raw;
  // Uninitialized data takes no file space in an image, so its size goes in the virtual field and
  // the raw one is 0. An object does the reverse.
  if ((in->s_flags & IMAGE_SCN_CNT_UNINITIALIZED_DATA) != 0) {
    virt = exec_vec ? in->s_size : 0;
    raw = exec_vec ? 0 : in->s_size;
  } else {
    virt = exec_vec ? in->s_paddr : 0;
    raw = in->s_size;
  }
  H_PUT_32(file, virt, e + 8);
  H_PUT_32(file, raw, e + 16);
  H_PUT_32(file, in->s_scnptr, e + 20);
  H_PUT_32(file, in->s_relptr, e + 24);
  H_PUT_32(file, in->s_lnnoptr, e + 28);

  // A name of 8 characters has no terminator in the header, so the comparisons need this longer
  // copy.
  char name[9];
  std::memcpy(name, in->s_name, 8);
  name[8] = 0;
  for (const required_flags& r : known_sections) {
    if (std::strcmp(name, r.name) != 0) continue;
    // The write flag is cleared first, and stays only if the table row adds it back. Code keeps a
    // write flag it came with unless WP_TEXT is set.
    if (std::strcmp(name, ".text") != 0 || (file->flags & WP_TEXT) != 0)
      in->s_flags &= ~static_cast<int32_t>(IMAGE_SCN_MEM_WRITE);
    in->s_flags |= static_cast<int32_t>(r.flags);
    break;
  }
  H_PUT_32(file, static_cast<uint32_t>(in->s_flags), e + 36);

  zel_link_info* info = coff_data(file)->link_info;
  // The inverse of the image case in coff_swap_scnhdr_in: 0x12345 lines put 0x2345 in the line
  // field and 1 in the relocation field. Returning here keeps the relocation count from
  // overwriting the high half.
  if (info != nullptr && !info->relocatable && !info->shared && std::strcmp(name, ".text") == 0) {
    H_PUT_16(file, in->s_nlnno & 0xffff, e + 34);
    H_PUT_16(file, in->s_nlnno >> 16, e + 32);
    return ret;
  }
  if (in->s_nlnno <= 0xffff) {
    H_PUT_16(file, in->s_nlnno, e + 34);
  } else {
    _zel_error_handler(ZEL_TEXT("%s: line number overflow: 0x%lx > 0xffff"), file->filename,
                       static_cast<unsigned long>(in->s_nlnno));
    zel_set_error(zel_error_file_truncated);
    H_PUT_16(file, 0xffff, e + 34);
    ret = 0;
  }
  // The count 0xffff itself is the overflow mark, so a section with exactly that many relocations
  // is treated as overflowing too. The flags were already stored above and must be stored again
  // with the new bit.
  if (in->s_nreloc >= 0xffff) {
    H_PUT_16(file, 0xffff, e + 32);
    in->s_flags |= static_cast<int32_t>(IMAGE_SCN_LNK_NRELOC_OVFL);
    H_PUT_32(file, static_cast<uint32_t>(in->s_flags), e + 36);
  } else {
    H_PUT_16(file, in->s_nreloc, e + 32);
  }
  return ret;
}
