// The PE private-header dump of `ovik -p`: the file characteristics, every optional-header
// field, the data directories, then the import, export, function (.pdata) and base
// relocation (.reloc) tables read from the image. Every offset found in the image is
// checked against the buffer it indexes: a name or table that lies outside it prints as
// empty or ends that table.
#include <cstdio>
#include <cstring>
#include <string>
#include <ctime>
#include <vector>

#include "zel/coff/coff_write.h"

namespace {

// Decodes a PE image's headers and tables into text on a stdio stream. The public function at the
// end hands over to one common routine, which prints the header fields already parsed into
// pe_data, then calls the import, export, function and relocation printers in turn. Each printer
// finds its section, copies bytes from it into a vector and reads them through Buf. Two address
// forms meet here: section vma values include ImageBase, while addresses stored in the import and
// export tables are RVAs, so those two printers subtract an adj value to get an offset into their
// copy. The names in this array are indexed by data directory number.
const char* const dir_names[16] = {
    "Export Directory [.edata (or where ever we found it)]",
    "Import Directory [parts of .idata]",
    "Resource Directory [.rsrc]",
    "Exception Directory [.pdata]",
    "Security Directory",
    "Base Relocation Directory [.reloc]",
    "Debug Directory",
    "Description Directory",
    "Special Directory",
    "Thread Storage Directory [.tls]",
    "Load Configuration Directory",
    "Bound Import Directory",
    "Import Address Table Directory",
    "Delay Import Directory",
    "CLR Runtime Header",
    "Reserved",
};

// A section's contents in a heap copy; empty on failure.
bool contents_of(zel* file, zel_section* s, std::vector<uint8_t>* out) {
  // The vector gets its full size before the read, because the section contents are written
  // straight into its storage. An empty section counts as success without any read, so callers
  // must cope with an empty copy.
  out->assign(s->size, 0);
  return s->size == 0 || zel_get_section_contents(file, s, out->data(), 0, s->size);
}

// Bounded readers of the copy: out-of-range reads give 0 and "".
struct Buf {
  // A reference, not a copy: the vector must outlive the Buf and must not be resized while the Buf
  // is in use.
  const std::vector<uint8_t>& b;
  zel* file;
  // Offsets are 64-bit so that sums of 32-bit values taken from the image do not wrap before the
  // comparison. A field that straddles the end reads as 0 as a whole, which the table loops then
  // meet as a terminator.
  uint32_t w32(uint64_t at) const { return at + 4 <= b.size() ? zel_get_32(file, b.data() + at) : 0; }
  uint32_t w16(uint64_t at) const { return at + 2 <= b.size() ? zel_get_16(file, b.data() + at) : 0; }
  std::string str(uint64_t at) const {
    if (at >= b.size()) return "";
    const char* p = reinterpret_cast<const char*>(b.data() + at);
    // strnlen stops at the end of the copy, so a name without a terminating NUL is cut there
    // instead of running on.
    return std::string(p, strnlen(p, b.size() - static_cast<size_t>(at)));
  }
};

// Takes an address with ImageBase included, so callers holding an RVA must add ImageBase first.
// The range is half open: a section at 0x402000 of size 0x200 matches 0x4021ff but not 0x402200,
// and a section of size 0 matches nothing. If sections overlap, the first in list order wins.
zel_section* section_containing(zel* file, zel_vma addr) {
  for (zel_section* s = file->sections; s != nullptr; s = s->next)
    if (addr >= s->vma && addr < s->vma + s->size) return s;
  return nullptr;
}

// The section that holds directory INDEX's table and the table's address: the section
// NAME when the directory is empty, else the section that contains the directory's address
// (MISSING is printed when none does). Null when there is nothing to print.
zel_section* table_section(zel* file, int index, const char* name, const char* missing, FILE* stream,
                           zel_vma* addr) {
  pe_opt_header* a = &pe_data(file)->pe_opthdr;
  // Both fields must be zero for the search by name. A directory with a size but a zero address is
  // still looked up by address, at ImageBase itself.
  if (a->DataDirectory[index].VirtualAddress == 0 && a->DataDirectory[index].Size == 0) {
    zel_section* section = zel_get_section_by_name(file, name);
    if (section == nullptr || section->size == 0) return nullptr;
    *addr = section->vma;
    // With the section start as the table address, the callers' offset of the table within the
    // section comes out as 0.
    return section;
  }
  *addr = a->DataDirectory[index].VirtualAddress + a->ImageBase;
  zel_section* section = section_containing(file, *addr);
  if (section == nullptr) std::fputs(missing, stream);
  return section;
}

// Walks the 20-byte import descriptors and, for each DLL, its list of 4-byte lookup entries.
// Having nothing to print counts as success; false means that the section holding the table could
// not be read.
bool pe_print_idata(zel* file, FILE* stream) {
  pe_opt_header* a = &pe_data(file)->pe_opthdr;
  zel_vma addr;
  zel_section* section = table_section(
      file, 1, ".idata",
      ZEL_TEXT("\nThere is an import table, but the section containing it could not be found\n"), stream,
      &addr);
  if (section == nullptr) return true;
  std::fprintf(stream, ZEL_TEXT("\nThere is an import table in %s at 0x%lx\n"), section->name,
               static_cast<unsigned long>(addr));
  // The table may begin part-way into its section. With the section at 0x402000 and the table at
  // 0x402010, dataoff is 0x10 and datasize is what remains of the section after it.
  zel_size_type dataoff = addr - section->vma;
  zel_size_type datasize = section->size - dataoff;
  std::fprintf(stream, ZEL_TEXT("\nThe Import Tables (interpreted %s section contents)\n"), section->name);
  std::fputs(ZEL_TEXT(" vma:            Hint    Time      Forward  DLL       First\n"
                              "                 Table   Stamp     Chain    Name      Thunk\n"), stream);
  std::vector<uint8_t> data;
  if (!contents_of(file, section, &data)) return false;
  Buf d{data, file};
  // The RVA of the section start. The copy begins at that start, so an RVA minus adj is an offset
  // into the copy: with ImageBase 0x400000 and the section at 0x402000, adj is 0x2000 and a name
  // at RVA 0x2058 is found at offset 0x58.
  zel_vma adj = section->vma - a->ImageBase;
  for (zel_size_type i = 0; i < datasize; i += 20) {
    uint64_t at = uint64_t{i} + dataoff;
    // Offset plus adj gives an RVA, so this column leaves ImageBase out despite its "vma" heading.
    std::fprintf(stream, " %08lx\t", static_cast<unsigned long>(at + adj));
    uint32_t hint_addr = d.w32(at), time_stamp = d.w32(at + 4), forward_chain = d.w32(at + 8);
    uint32_t dll_name = d.w32(at + 12), first_thunk = d.w32(at + 16);
    std::fprintf(stream, "%08lx %08lx %08lx %08lx %08lx\n", static_cast<unsigned long>(hint_addr),
                 static_cast<unsigned long>(time_stamp), static_cast<unsigned long>(forward_chain),
                 static_cast<unsigned long>(dll_name), static_cast<unsigned long>(first_thunk));
    // The terminating row has been printed by now, so it shows up in the dump. Just these two
    // fields decide the end; a descriptor with either one set is still processed.
    if (hint_addr == 0 && first_thunk == 0) break;
    // A name RVA below the section wraps to a large unsigned value, so this one comparison covers
    // both ends of the section.
    if (dll_name - adj >= section->size) break;
    std::fprintf(stream, ZEL_TEXT("\n\tDLL Name: %s\n"), d.str(dll_name - adj).c_str());
    // Without a lookup table there are no entries to list, so the DLL gets its name line alone,
    // even if first_thunk is set.
    if (hint_addr == 0) {
      std::fprintf(stream, "\n");
      continue;
    }
    std::fputs(ZEL_TEXT("\tvma:  Hint/Ord Member-Name Bound-To\n"), stream);
    // Declared outside the branch below because thunks may point at it for the whole member loop.
    std::vector<uint8_t> thunk_copy;
    const std::vector<uint8_t>* thunks = &data;
    uint64_t thunk_base = first_thunk - adj;
    // The address table usually sits in the same section and is then read from the copy at hand.
    // If it lies elsewhere, its bytes are fetched separately and thunk_base becomes 0, since that
    // copy starts at the table itself.
    if (first_thunk != hint_addr && section_containing(file, first_thunk + a->ImageBase) != section) {
      zel_section* ft = section_containing(file, first_thunk + a->ImageBase);
      if (ft == nullptr) {
        std::fputs(ZEL_TEXT("\nThere is a first thunk, but the section containing it could not be found\n"), stream);
        continue;
      }
      zel_size_type off = first_thunk - (ft->vma - a->ImageBase);
      // Clipped both to the import data size, which also bounds the member loop, and to the end of
      // the other section, so the read stays inside it.
      zel_size_type n = off < ft->size ? std::min(datasize, ft->size - off) : 0;
      thunk_copy.assign(n, 0);
      // If the address table cannot be read, the member list of this DLL is skipped and the walk
      // goes on with the next descriptor.
      if (n == 0 || !zel_get_section_contents(file, ft, thunk_copy.data(), off, n)) continue;
      thunks = &thunk_copy;
      thunk_base = 0;
    }
    Buf t{*thunks, file};
    // Entries come from the import section's copy even when the address table was fetched from
    // another section.
    uint64_t idx = hint_addr - adj;
    for (zel_size_type j = 0; j < datasize; j += 4) {
      uint32_t member = d.w32(idx + j);
      if (member == 0 || idx + j + 4 > data.size()) break;
      // The top bit marks an import by ordinal, the rest being the number: 0x80000007 prints
      // ordinal 7 and no name. This is the form pe_ILF_build_a_zel writes for name type 0.
      if (member & 0x80000000u) {
        std::fprintf(stream, "\t%04lx\t %4lu  <none>", static_cast<unsigned long>(member),
                     static_cast<unsigned long>(member & 0x7fffffff));
      } else {
        // Otherwise the entry is the RVA of a hint/name record: a 16-bit hint, then the
        // NUL-terminated name, hence the 2 added for the string.
        uint64_t at_hint = member - adj;
        std::fprintf(stream, "\t%04lx\t %4d  %s", static_cast<unsigned long>(member),
                     static_cast<int>(d.w16(at_hint)), d.str(at_hint + 2).c_str());
      }
      // A nonzero time stamp marks a bound import, whose address table already holds resolved
      // addresses. Without one the column is left blank, as it is when both tables are the same.
      if (time_stamp != 0 && first_thunk != 0 && first_thunk != hint_addr)
        std::fprintf(stream, "\t%04lx", static_cast<unsigned long>(t.w32(thunk_base + j)));
      std::fprintf(stream, "\n");
    }
    std::fprintf(stream, "\n");
  }
  return true;
}

// Copies just the export table rather than the whole section, prints its 40-byte header and then
// the address list and the name list. A table too large for its section is reported and counts as
// success; false means that the bytes could not be read.
bool pe_print_edata(zel* file, FILE* stream) {
  pe_opt_header* a = &pe_data(file)->pe_opthdr;
  zel_vma addr;
  zel_section* section = table_section(
      file, 0, ".edata",
      ZEL_TEXT("\nThere is an export table, but the section containing it could not be found\n"), stream,
      &addr);
  if (section == nullptr) return true;
  zel_size_type dataoff = addr - section->vma;
  zel_size_type datasize = section->size - dataoff;
  // A directory entry gives the exact table size. When the section was found by name instead,
  // everything in it is taken as the table.
  if (a->DataDirectory[0].VirtualAddress != 0 || a->DataDirectory[0].Size != 0) {
    datasize = a->DataDirectory[0].Size;
    if (datasize > section->size - dataoff) {
      std::fprintf(stream, ZEL_TEXT("\nThere is an export table in %s, but it does not fit into that section\n"),
                   section->name);
      return true;
    }
  }
  std::fprintf(stream, ZEL_TEXT("\nThere is an export table in %s at 0x%lx\n"), section->name,
               static_cast<unsigned long>(addr));
  std::vector<uint8_t> data(datasize);
  if (datasize != 0 && !zel_get_section_contents(file, section, data.data(), dataoff, datasize))
    return false;
  Buf d{data, file};
  // Fields beyond a short table read as 0, so a truncated header leads to zero counts and empty
  // lists rather than a failure.
  uint32_t flags = d.w32(0), stamp = d.w32(4);
  int major = static_cast<int16_t>(d.w16(8)), minor = static_cast<int16_t>(d.w16(10));
  uint32_t name = d.w32(12), base = d.w32(16), nfuncs = d.w32(20), nnames = d.w32(24);
  uint32_t eat = d.w32(28), npt = d.w32(32), ot = d.w32(36);
  // Unlike in the import dump, dataoff is included, because this copy starts at the table and not
  // at the section. With ImageBase 0x400000, the section at 0x405000 and dataoff 0x20, adj is
  // 0x5020, and an address table at RVA 0x5048 is found at offset 0x28, right behind the header.
  zel_vma adj = section->vma - a->ImageBase + dataoff;
  std::fprintf(stream, ZEL_TEXT("\nThe Export Tables (interpreted %s section contents)\n\n"), section->name);
  std::fprintf(stream, ZEL_TEXT("Export Flags \t\t\t%lx\n"), static_cast<unsigned long>(flags));
  std::fprintf(stream, ZEL_TEXT("Time/Date stamp \t\t%lx\n"), static_cast<unsigned long>(stamp));
  std::fprintf(stream, ZEL_TEXT("Major/Minor \t\t\t%d/%d\n"), major, minor);
  std::fputs(ZEL_TEXT("Name \t\t\t\t"), stream);
  std::fprintf(stream, "%08lx", static_cast<unsigned long>(name));
  std::fprintf(stream, " %s\n", d.str(name - adj).c_str());
  std::fprintf(stream, ZEL_TEXT("Ordinal Base \t\t\t%ld\n"), static_cast<long>(base));
  std::fputs(ZEL_TEXT("Number in:\n"), stream);
  std::fprintf(stream, ZEL_TEXT("\tExport Address Table \t\t%08lx\n"), static_cast<unsigned long>(nfuncs));
  std::fprintf(stream, ZEL_TEXT("\t[Name Pointer/Ordinal] Table\t%08lx\n"), static_cast<unsigned long>(nnames));
  std::fputs(ZEL_TEXT("Table Addresses\n"), stream);
  std::fputs(ZEL_TEXT("\tExport Address Table \t\t"), stream);
  std::fprintf(stream, "%08lx\n", static_cast<unsigned long>(eat));
  std::fputs(ZEL_TEXT("\tName Pointer Table \t\t"), stream);
  std::fprintf(stream, "%08lx\n", static_cast<unsigned long>(npt));
  std::fputs(ZEL_TEXT("\tOrdinal Table \t\t\t"), stream);
  std::fprintf(stream, "%08lx\n", static_cast<unsigned long>(ot));
  std::fprintf(stream, ZEL_TEXT("\nExport Address Table -- Ordinal Base %ld\n"), static_cast<long>(base));
  // Tables that run past the data end there.
  for (uint32_t i = 0; i < nfuncs && uint64_t{eat - adj} + 4ull * i + 4 <= data.size(); ++i) {
    // The index is widened to 64 bits before scaling, since nfuncs comes from the image and 4 * i
    // could overflow 32 bits.
    uint32_t entry = d.w32(uint64_t{eat - adj} + 4ull * i);
    // A zero entry is an unused ordinal. It is skipped but still uses up its index, so the numbers
    // printed for later entries stay right.
    if (entry == 0) continue;
    // An address that points back into the export table is not code but the text of a forwarder
    // naming another DLL's export. With adj 0x5020 and datasize 0x100, entry 0x5080 prints the
    // string at offset 0x60, while 0x1000 wraps to a large value and prints as an ordinary export.
    if (entry - adj <= datasize)
      std::fprintf(stream, "\t[%4ld] +base[%4ld] %04lx %s -- %s\n", static_cast<long>(i),
                   static_cast<long>(i + base), static_cast<unsigned long>(entry),
                   ZEL_TEXT("Forwarder RVA"), d.str(entry - adj).c_str());
    else
      std::fprintf(stream, "\t[%4ld] +base[%4ld] %04lx %s\n", static_cast<long>(i),
                   static_cast<long>(i + base), static_cast<unsigned long>(entry), ZEL_TEXT("Export RVA"));
  }
  std::fputs(ZEL_TEXT("\n[Ordinal/Name Pointer] Table\n"), stream);
  for (uint32_t i = 0; i < nnames && uint64_t{npt - adj} + 4ull * i + 4 <= data.size() &&
                       uint64_t{ot - adj} + 2ull * i + 2 <= data.size();
       ++i) {
    // The two arrays run in parallel with different widths: for i = 3 the ordinal is at byte 6 of
    // its table and the name pointer at byte 12 of the other. The ordinal is an index into the
    // address table, without the base added, so it matches the first bracketed number of the list
    // above.
    uint32_t ordinal = d.w16(uint64_t{ot - adj} + 2ull * i);
    uint32_t name_ptr = d.w32(uint64_t{npt - adj} + 4ull * i);
    std::fprintf(stream, "\t[%4ld] %s\n", static_cast<long>(ordinal), d.str(name_ptr - adj).c_str());
  }
  return true;
}

// Prints function table rows of five 32-bit words, 20 bytes each. The section is found by name
// alone; the exception directory entry is not consulted.
bool pe_print_pdata(zel* file, FILE* stream) {
  zel_section* section = zel_get_section_by_name(file, ".pdata");
  if (section == nullptr || pei_section_data(section) == nullptr) return true;
  // The virtual size is the length before padding to the file alignment, so it marks the end of
  // the real rows better than the section size does.
  zel_size_type stop = pei_section_data(section)->virt_size;
  if (stop % 20 != 0)
    std::fprintf(stream, ZEL_TEXT("Warning, .pdata section size (%ld) is not a multiple of %d\n"),
                 static_cast<long>(stop), 20);
  std::fputs(ZEL_TEXT("\nThe Function Table (interpreted .pdata section contents)\n"), stream);
  std::fputs(ZEL_TEXT(" vma:\t\tBegin    End      EH       EH       PrologEnd  Exception\n"
                              "     \t\tAddress  Address  Handler  Data     Address    Mask\n"), stream);
  if (section->size == 0) return true;
  std::vector<uint8_t> data;
  if (!contents_of(file, section, &data)) return false;
  Buf d{data, file};
  // Both limits are needed, because the virtual size may be larger or smaller than the bytes
  // present. A partial last row is left out: a stop of 47 gives two rows.
  for (uint64_t i = 0; i + 20 <= stop && i + 20 <= data.size(); i += 20) {
    uint32_t begin = d.w32(i), end = d.w32(i + 4), eh_handler = d.w32(i + 8);
    uint32_t eh_data = d.w32(i + 12), prolog_end = d.w32(i + 16);
    // An all-zero row is taken as padding and ends the table.
    if (begin == 0 && end == 0 && eh_handler == 0 && eh_data == 0 && prolog_end == 0) break;
    // The three exception bits are packed into the low bits of two addresses and must be collected
    // before the masks below clear them. Handler 0x401001 and prolog end 0x401032 give (1 << 2) |
    // 2 = 6, and the addresses then print as 0x401000 and 0x401030.
    unsigned em_data = ((eh_handler & 1) << 2) | (prolog_end & 3);
    eh_handler &= ~3u;
    prolog_end &= ~3u;
    // Here the address includes ImageBase, unlike the first column of the import dump.
    std::fprintf(stream, " %08lx\t", static_cast<unsigned long>(i + section->vma));
    std::fprintf(stream, "%08lx %08lx %08lx %08lx %08lx", static_cast<unsigned long>(begin),
                 static_cast<unsigned long>(end), static_cast<unsigned long>(eh_handler),
                 static_cast<unsigned long>(eh_data), static_cast<unsigned long>(prolog_end));
    std::fprintf(stream, "   %x\n", em_data);
  }
  return true;
}

// Indexed by the 4-bit relocation type, so the order is fixed. The last entry must stay the
// catch-all, because larger types are mapped to it.
const char* const tbl[] = {"ABSOLUTE",  "HIGH",           "LOW",   "HIGHLOW",   "HIGHADJ",
                           "MIPS_JMPADDR", "SECTION",     "REL32", "RESERVED1", "MIPS_JMPADDR16",
                           "DIR64",     "HIGH3ADJ",       "UNKNOWN"};

// Walks the chain of relocation blocks, each an 8-byte header with page address and block size,
// followed by 16-bit fixups. The block size leads from one block to the next.
bool pe_print_reloc(zel* file, FILE* stream) {
  zel_section* section = zel_get_section_by_name(file, ".reloc");
  if (section == nullptr || section->size == 0) return true;
  std::fputs(ZEL_TEXT("\n\nPE File Base Relocations (interpreted .reloc section contents)\n"), stream);
  std::vector<uint8_t> data;
  if (!contents_of(file, section, &data)) return false;
  Buf d{data, file};
  for (uint64_t i = 0; i < section->size;) {
    // The size covers the header too, so a block of 12 bytes holds (12 - 8) / 2 = 2 fixups. Past
    // the end of the data it reads as 0, which also stops the loop.
    uint32_t virtual_address = d.w32(i), size = d.w32(i + 4);
    if (size == 0) break;
    // A block below its own header, or past the data, ends the dump.
    long number = size >= 8 ? static_cast<long>((size - 8) / 2) : 0;
    std::fprintf(stream, ZEL_TEXT("\nVirtual Address: %08lx Chunk size %ld (0x%lx) Number of fixups %ld\n"),
                 static_cast<unsigned long>(virtual_address), static_cast<long>(size),
                 static_cast<unsigned long>(size), number);
    // The count comes from the image, so each fixup is also checked against the copy; a block that
    // claims too much lists what is there.
    for (long j = 0; j < number && i + 8 + 2 * j + 2 <= data.size(); ++j) {
      uint32_t e = d.w16(i + 8 + 2 * j);
      // The top four bits are the type and the low twelve the offset in the page: 0x3010 in a
      // block at 0x1000 prints offset 10, address 1010 and HIGHLOW.
      unsigned t = (e & 0xf000) >> 12;
      unsigned off = e & 0x0fff;
      if (t >= sizeof tbl / sizeof tbl[0]) t = sizeof tbl / sizeof tbl[0] - 1;
      std::fprintf(stream, ZEL_TEXT("\treloc %4d offset %4x [%4lx] %s"), static_cast<int>(j), off,
                   static_cast<unsigned long>(off + virtual_address), tbl[t]);
      // Type 4 takes two slots, the second holding a parameter and not a fixup. Stepping over it
      // keeps it from being decoded as one, so the printed numbers jump: after reloc 2 of this
      // type comes reloc 4.
      if (t == 4 && j + 1 < number) {
        ++j;
        std::fprintf(stream, " (%4x)", d.w16(i + 8 + 2 * j));
      }
      std::fprintf(stream, "\n");
    }
    // A size below 8 cannot cover its own header, so there is no next block to step to. From here
    // on the step is at least 8, which guarantees progress.
    if (size < 8) break;
    i += size;
  }
  return true;
}

struct flag_text {
  uint32_t bit;
  const char* text;
};
// Bits are tested one by one and printed in table order: 0x102 gives "executable" and "32 bit
// words". A bit with no row here shows up just in the hexadecimal value.
constexpr flag_text characteristics[] = {
    {0x1, "relocations stripped"}, {0x2, "executable"},     {0x4, "line numbers stripped"},
    {0x8, "symbols stripped"},     {0x20, "large address aware"}, {0x80, "little endian"},
    {0x100, "32 bit words"},       {0x200, "debugging information removed"},
    {0x1000, "system file"},       {0x2000, "DLL"},         {0x8000, "big endian"},
};

// Null for an unknown value tells the caller to print the number without a name in parentheses;
// subsystem_name follows the same rule.
const char* magic_name(int magic) {
  switch (magic) {
    case 0x10b: return "PE32";
    case 0x20b: return "PE32+";
    case 0x107: return "ROM";
    default: return nullptr;
  }
}

const char* subsystem_name(int subsystem) {
  switch (subsystem) {
    case 0: return "unspecified";
    case 1: return "NT native";
    case 2: return "Windows GUI";
    case 3: return "Windows CUI";
    case 7: return "POSIX CUI";
    case 9: return "Wince CUI";
    case 10: return "EFI application";
    case 11: return "EFI boot service driver";
    case 12: return "EFI runtime driver";
    case 13: return "EFI ROM";
    case 14: return "XBOX";
    default: return nullptr;
  }
}

bool _zel_pe_print_private_zel_data_common(zel* file, FILE* stream) {
  pe_file_data* pe = pe_data(file);
  const pe_opt_header* i = &pe->pe_opthdr;
  std::fprintf(stream, ZEL_TEXT("\nCharacteristics 0x%x\n"), pe->real_flags);
  for (const flag_text& f : characteristics)
    if (pe->real_flags & f.bit) std::fprintf(stream, "\t%s\n", f.text);
  time_t t = pe->coff.timestamp;
  // The text from ctime ends in its own newline, so the format has none. The time is shown in the
  // local time zone.
  std::fprintf(stream, "\nTime/Date\t\t%s", std::ctime(&t));
  // The newline is left to the next field's format so that the name can follow on the same line.
  // Several fields below, such as Subsystem, work the same way, so reordering them would break the
  // layout.
  std::fprintf(stream, "Magic\t\t\t%04x", static_cast<unsigned>(static_cast<int>(i->Magic)));
  if (const char* name = magic_name(i->Magic)) std::fprintf(stream, "\t(%s)", name);
  std::fprintf(stream, "\nMajorLinkerVersion\t%d\n", i->MajorLinkerVersion);
  std::fprintf(stream, "MinorLinkerVersion\t%d\n", i->MinorLinkerVersion);
  std::fprintf(stream, "SizeOfCode\t\t%08lx\n", static_cast<unsigned long>(i->SizeOfCode));
  std::fprintf(stream, "SizeOfInitializedData\t%08lx\n", static_cast<unsigned long>(i->SizeOfInitializedData));
  std::fprintf(stream, "SizeOfUninitializedData\t%08lx\n", static_cast<unsigned long>(i->SizeOfUninitializedData));
  std::fprintf(stream, "AddressOfEntryPoint\t%08lx", static_cast<unsigned long>(i->AddressOfEntryPoint));
  std::fprintf(stream, "\nBaseOfCode\t\t%08lx", static_cast<unsigned long>(i->BaseOfCode));
  std::fprintf(stream, "\nBaseOfData\t\t%08lx", static_cast<unsigned long>(i->BaseOfData));
  std::fprintf(stream, "\nImageBase\t\t%08lx", static_cast<unsigned long>(i->ImageBase));
  std::fprintf(stream, "\nSectionAlignment\t%08lx", static_cast<unsigned long>(i->SectionAlignment));
  std::fprintf(stream, "\nFileAlignment\t\t%08lx", static_cast<unsigned long>(i->FileAlignment));
  std::fprintf(stream, "\nMajorOSystemVersion\t%d\n", i->MajorOperatingSystemVersion);
  std::fprintf(stream, "MinorOSystemVersion\t%d\n", i->MinorOperatingSystemVersion);
  std::fprintf(stream, "MajorImageVersion\t%d\n", i->MajorImageVersion);
  std::fprintf(stream, "MinorImageVersion\t%d\n", i->MinorImageVersion);
  std::fprintf(stream, "MajorSubsystemVersion\t%d\n", i->MajorSubsystemVersion);
  std::fprintf(stream, "MinorSubsystemVersion\t%d\n", i->MinorSubsystemVersion);
  std::fprintf(stream, "Win32Version\t\t%08lx\n", static_cast<unsigned long>(i->Reserved1));
  std::fprintf(stream, "SizeOfImage\t\t%08lx\n", static_cast<unsigned long>(i->SizeOfImage));
  std::fprintf(stream, "SizeOfHeaders\t\t%08lx\n", static_cast<unsigned long>(i->SizeOfHeaders));
  std::fprintf(stream, "CheckSum\t\t%08lx\n", static_cast<unsigned long>(i->CheckSum));
  std::fprintf(stream, "Subsystem\t\t%08x", static_cast<unsigned>(static_cast<int>(i->Subsystem)));
  if (const char* name = subsystem_name(i->Subsystem)) std::fprintf(stream, "\t(%s)", name);
  std::fprintf(stream, "\nDllCharacteristics\t%08x\n",
               static_cast<unsigned>(static_cast<int>(i->DllCharacteristics)));
  std::fprintf(stream, "SizeOfStackReserve\t%08lx", static_cast<unsigned long>(i->SizeOfStackReserve));
  std::fprintf(stream, "\nSizeOfStackCommit\t%08lx", static_cast<unsigned long>(i->SizeOfStackCommit));
  std::fprintf(stream, "\nSizeOfHeapReserve\t%08lx", static_cast<unsigned long>(i->SizeOfHeapReserve));
  std::fprintf(stream, "\nSizeOfHeapCommit\t%08lx", static_cast<unsigned long>(i->SizeOfHeapCommit));
  std::fprintf(stream, "\nLoaderFlags\t\t%08lx\n", static_cast<unsigned long>(i->LoaderFlags));
  std::fprintf(stream, "NumberOfRvaAndSizes\t%08lx\n", static_cast<unsigned long>(i->NumberOfRvaAndSizes));
  std::fprintf(stream, "\nThe Data Directory\n");
  // All 16 slots are printed, whatever NumberOfRvaAndSizes says.
  for (int j = 0; j < 16; ++j) {
    std::fprintf(stream, "Entry %1x ", j);
    std::fprintf(stream, "%08lx", static_cast<unsigned long>(i->DataDirectory[j].VirtualAddress));
    std::fprintf(stream, " %08lx ", static_cast<unsigned long>(i->DataDirectory[j].Size));
    std::fprintf(stream, "%s\n", dir_names[j]);
  }
  // The results are ignored on purpose of the layout here: a table whose section cannot be read
  // does not keep the later ones from printing, and the dump as a whole still reports success.
  pe_print_idata(file, stream);
  pe_print_edata(file, stream);
  pe_print_pdata(file, stream);
  pe_print_reloc(file, stream);
  return true;
}

}  // namespace

// The stream arrives untyped and is cast without a check, so callers must pass a FILE* open for
// writing.
bool pe_print_private_zel_data(zel* file, void* stream) {
  return _zel_pe_print_private_zel_data_common(file, static_cast<FILE*>(stream));
}
