// The in-memory forms of the COFF records that PE/EFI files hold: file header, optional
// header, section header, symbol and auxiliary entries, relocations and line numbers. The
// external forms are little-endian byte arrays read and written only by the swap routines
// of the back-end record (coff_backend.h); these are what the rest of the back end uses.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/zel.h"

// External sizes.
constexpr unsigned COFF_FILHSZ = 152;  // MS-DOS header and stub, "PE\0\0", COFF header
constexpr unsigned COFF_PE_FILHSZ = 20;
constexpr unsigned COFF_AOUTSZ = 224;
constexpr unsigned COFF_SCNHSZ = 40;
constexpr unsigned COFF_SYMESZ = 18;
constexpr unsigned COFF_AUXESZ = 18;
constexpr unsigned COFF_RELSZ = 10;
constexpr unsigned COFF_LINESZ = 6;
constexpr unsigned COFF_FILNMLEN = 18;
constexpr unsigned COFF_DOS_HEADER_SIZE = 128;  // in front of the signature in the window

constexpr uint16_t IMAGE_DOS_SIGNATURE = 0x5a4d;
constexpr uint32_t IMAGE_NT_SIGNATURE = 0x4550;
constexpr uint16_t IMAGE_FILE_MACHINE_I386 = 0x14c;

// File-header characteristics.
constexpr uint16_t IMAGE_FILE_RELOCS_STRIPPED = 0x1;
constexpr uint16_t IMAGE_FILE_EXECUTABLE_IMAGE = 0x2;
constexpr uint16_t IMAGE_FILE_LINE_NUMS_STRIPPED = 0x4;
constexpr uint16_t IMAGE_FILE_LOCAL_SYMS_STRIPPED = 0x8;
constexpr uint16_t IMAGE_FILE_DEBUG_STRIPPED = 0x200;
constexpr uint16_t IMAGE_FILE_DLL = 0x2000;

// Section characteristics.
constexpr uint32_t IMAGE_SCN_CNT_CODE = 0x20;
constexpr uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x40;
constexpr uint32_t IMAGE_SCN_CNT_UNINITIALIZED_DATA = 0x80;
constexpr uint32_t IMAGE_SCN_LNK_COMDAT = 0x1000;
constexpr uint32_t IMAGE_SCN_ALIGN_MASK = 0xf00000;
constexpr uint32_t IMAGE_SCN_LNK_NRELOC_OVFL = 0x1000000;
constexpr uint32_t IMAGE_SCN_MEM_DISCARDABLE = 0x2000000;
constexpr uint32_t IMAGE_SCN_MEM_SHARED = 0x10000000;
constexpr uint32_t IMAGE_SCN_MEM_EXECUTE = 0x20000000;
constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
constexpr uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;

// Storage classes.
enum : uint8_t {
  C_NULL = 0, C_AUTO = 1, C_EXT = 2, C_STAT = 3, C_REG = 4, C_EXTDEF = 5, C_LABEL = 6,
  C_ULABEL = 7, C_MOS = 8, C_ARG = 9, C_STRTAG = 10, C_MOU = 11, C_UNTAG = 12, C_TPDEF = 13,
  C_USTATIC = 14, C_ENTAG = 15, C_MOE = 16, C_REGPARM = 17, C_FIELD = 18, C_AUTOARG = 19,
  C_LASTENT = 20, C_SYSTEM = 23, C_BLOCK = 100, C_FCN = 101, C_EOS = 102, C_FILE = 103,
  C_SECTION = 104, C_NT_WEAK = 105, C_HIDDEN = 106, C_LEAFSTAT = 113, C_WEAKEXT = 127,
  C_EFCN = 255,
};

constexpr int16_t N_UNDEF = 0;
constexpr int16_t N_ABS = -1;
constexpr int16_t N_DEBUG = -2;

// Type fields: low 4 bits the base type, bits 4-5 the first derived type.
constexpr unsigned N_BTMASK = 15;
constexpr unsigned N_BTSHFT = 4;
constexpr unsigned N_TMASK = 0x30;
constexpr unsigned N_TSHIFT = 2;
constexpr unsigned DT_FCN = 2;
inline bool coff_isfcn(unsigned type) { return (type & N_TMASK) == (DT_FCN << N_BTSHFT); }

// COMDAT selections.
enum : uint8_t {
  IMAGE_COMDAT_SELECT_NODUPLICATES = 1,
  IMAGE_COMDAT_SELECT_ANY = 2,
  IMAGE_COMDAT_SELECT_SAME_SIZE = 3,
  IMAGE_COMDAT_SELECT_EXACT_MATCH = 4,
  IMAGE_COMDAT_SELECT_ASSOCIATIVE = 5,
};

struct coff_file_header {
  // The MS-DOS part, filled only when an image header is written.
  uint16_t e_magic, e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc, e_ss, e_sp,
      e_csum, e_ip, e_cs, e_lfarlc, e_ovno;
  uint16_t e_res[4];
  uint16_t e_oemid, e_oeminfo;
  uint16_t e_res2[10];
  uint32_t e_lfanew;
  uint32_t dos_message[16];
  uint32_t nt_signature;
  // The COFF header.
  uint16_t f_magic;  // machine
  uint16_t f_nscns;
  int32_t f_timdat;
  uint32_t f_symptr;
  int32_t f_nsyms;
  uint16_t f_opthdr;
  uint16_t f_flags;
};

struct pe_data_directory {
  uint32_t VirtualAddress;
  uint32_t Size;
};

struct pe_opt_header {
  int16_t Magic;
  int8_t MajorLinkerVersion;
  int8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint32_t BaseOfData;
  uint32_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  int16_t MajorOperatingSystemVersion;
  int16_t MinorOperatingSystemVersion;
  int16_t MajorImageVersion;
  int16_t MinorImageVersion;
  int16_t MajorSubsystemVersion;
  int16_t MinorSubsystemVersion;
  uint32_t Reserved1;  // Win32Version
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  int16_t Subsystem;
  int16_t DllCharacteristics;
  uint32_t SizeOfStackReserve;
  uint32_t SizeOfStackCommit;
  uint32_t SizeOfHeapReserve;
  uint32_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
  pe_data_directory DataDirectory[16];
};

struct coff_opt_header {
  uint16_t magic;
  uint16_t vstamp;
  uint32_t tsize, dsize, bsize;
  uint32_t entry;
  uint32_t text_start, data_start;
  pe_opt_header pe;
};

struct coff_section_header {
  char s_name[8];
  uint32_t s_paddr;  // virtual size in images
  uint32_t s_vaddr;
  uint32_t s_size;
  uint32_t s_scnptr;
  uint32_t s_relptr;
  uint32_t s_lnnoptr;
  uint32_t s_nreloc;
  uint32_t s_nlnno;
  int32_t s_flags;
};

struct coff_symbol_record;

// A symbol entry. Read, the name is 8 characters or a zero word and a string-table offset;
// normalised, `offset` points to the NUL-terminated name and `zeroes` to the owning
// `coff_symbol_record` (0 until the symbol array is built).
struct coff_symbol_entry {
  union {
    char n_name[8];
    struct {
      uintptr_t zeroes;
      uintptr_t offset;
    } n;
  } n_name_u;
  uint32_t n_value;
  int16_t n_scnum;
  uint16_t n_flags;
  uint16_t n_type;
  uint8_t n_sclass;
  uint8_t n_numaux;
};
static_assert(sizeof(uintptr_t) * 2 == 8, "the name words are two pointers in an i686 build");

struct coff_table_entry;

// An auxiliary entry; its form follows from the owning symbol's class and type. The tag
// and end indices hold table indices, or once linked pointers to `coff_table_entry`.
union coff_aux_entry {
  struct {
    uintptr_t x_tagndx;
    union {
      struct {
        uint16_t x_lnno;
        uint16_t x_size;
      } x_lnsz;
      uint32_t x_fsize;
    } x_misc;
    union {
      struct {
        uint32_t x_lnnoptr;
        uintptr_t x_endndx;
      } x_fcn;
      uint16_t x_dimen[4];
    } x_fcnary;
    uint16_t x_tvndx;
  } x_sym;
  union {
    char x_fname[20];
    struct {
      uint32_t x_zeroes;
      uint32_t x_offset;
    } x_n;
  } x_file;
  struct {
    uint32_t x_scnlen;
    uint16_t x_nreloc;
    uint16_t x_nlinno;
    uint32_t x_checksum;
    uint16_t x_associated;
    uint8_t x_comdat;
  } x_scn;
};

struct coff_reloc_record {
  uint32_t r_vaddr;
  int32_t r_symndx;
  uint16_t r_type;
  uint32_t r_offset;  // left 0 by this format
};

struct coff_line_record {
  union {
    int32_t l_symndx;
    uint32_t l_paddr;
  } l_addr;
  uint16_t l_lnno;
};

// Link flags of a native-table entry.
constexpr uint8_t COFF_FIX_VALUE = 0x1;
constexpr uint8_t COFF_FIX_TAG = 0x2;
constexpr uint8_t COFF_FIX_END = 0x4;
constexpr uint8_t COFF_FIX_SCNLEN = 0x8;
constexpr uint8_t COFF_FIX_LINE = 0x10;

struct coff_table_entry {
  uint32_t offset;  // index in a table being written; 0 when read
  uint8_t fix_flags;
  union {
    coff_symbol_entry syment;
    coff_aux_entry auxent;
  } u;
};
static_assert(std::is_trivially_destructible_v<coff_table_entry>);

// The library symbol with the COFF extras.
struct coff_symbol_record {
  zel_symbol symbol;
  coff_table_entry* native;
  zel_line_entry* lineno;
  bool done_lineno;
};
static_assert(std::is_trivially_destructible_v<coff_symbol_record>);
