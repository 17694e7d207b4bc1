// ECOFF symbolic debugging information ("mdebug"): the internal forms of its records,
// the file's symbolic information, and the record of swap operations through which a
// back end converts the external records. A back end for a format that carries this
// information supplies the swap record (an ELF back end in its `ecoff_debug_swap` slot,
// an ECOFF back end in its own data); the debugger's ECOFF reader uses nothing else.
// No back end of this system supplies one yet.
#pragma once

#include <cstdint>

#include "zel/target.h"

struct zel;
struct zel_section;

// The symbolic header: the counts of every table and the offsets of the tables in the
// file (offsets are the back end's business; the reader only uses the counts).
struct HDRR {
  int32_t magic;
  int32_t vstamp;
  int32_t ilineMax;
  int32_t cbLine;
  int64_t cbLineOffset;
  int32_t idnMax;
  int64_t cbDnOffset;
  int32_t ipdMax;
  int64_t cbPdOffset;
  int32_t isymMax;
  int64_t cbSymOffset;
  int32_t ioptMax;
  int64_t cbOptOffset;
  int32_t iauxMax;
  int64_t cbAuxOffset;
  int32_t issMax;
  int64_t cbSsOffset;
  int32_t issExtMax;
  int64_t cbSsExtOffset;
  int32_t ifdMax;
  int64_t cbFdOffset;
  int32_t crfd;
  int64_t cbRfdOffset;
  int32_t iextMax;
  int64_t cbExtOffset;
};

// A file descriptor: one source file's share of the tables.
struct FDR {
  zel_vma adr;
  int32_t rss;  // name: -1 stripped, 0 none
  int32_t issBase;
  int32_t cbSs;
  int32_t isymBase;
  int32_t csym;
  int32_t ilineBase;
  int32_t cline;
  int32_t ioptBase;
  int32_t copt;
  uint16_t ipdFirst;
  int16_t cpd;
  int32_t iauxBase;
  int32_t caux;
  int32_t rfdBase;
  int32_t crfd;
  unsigned lang : 5;
  unsigned fMerge : 1;
  unsigned fReadin : 1;
  unsigned fBigendian : 1;
  unsigned glevel : 2;
  unsigned reserved : 22;
  int64_t cbLineOffset;
  int64_t cbLine;
};

// A local symbol.
struct SYMR {
  int32_t iss;
  zel_vma value;
  unsigned st : 6;
  unsigned sc : 5;
  unsigned reserved : 1;
  unsigned index : 20;
};

// An external symbol: its file and its symbol.
struct EXTR {
  unsigned jmptbl : 1;
  unsigned cobol_main : 1;
  unsigned weakext : 1;
  unsigned reserved : 13;
  int32_t ifd;  // -1: none
  SYMR asym;
};

// A procedure descriptor.
struct PDR {
  zel_vma adr;
  int32_t isym;
  int32_t iline;
  int32_t regmask;
  int32_t regoffset;
  int32_t iopt;
  int32_t fregmask;
  int32_t fregoffset;
  int32_t frameoffset;
  int16_t framereg;
  int16_t pcreg;
  int32_t lnLow;
  int32_t lnHigh;
  int64_t cbLineOffset;
  unsigned gp_prologue : 8;
  unsigned gp_used : 1;
  unsigned reg_frame : 1;
  unsigned prof : 1;
  unsigned reserved : 13;
  unsigned localoff : 8;
};

// A type-information record: a basic type and up to six qualifiers.
struct TIR {
  unsigned fBitfield : 1;
  unsigned continued : 1;
  unsigned bt : 6;
  unsigned tq4 : 4;
  unsigned tq5 : 4;
  unsigned tq0 : 4;
  unsigned tq1 : 4;
  unsigned tq2 : 4;
  unsigned tq3 : 4;
};

// A relative index: a symbol of another file, named through the relative-file table.
struct RNDXR {
  unsigned rfd : 12;  // 0xfff: the file index is the next auxiliary word
  unsigned index : 20;
};

typedef int32_t RFDT;

// One auxiliary entry as it lies in the file: a 32-bit word in the owning file
// descriptor's byte order.
struct aux_ext {
  uint8_t bytes[4];
};

// One file's symbolic information: the swapped header and the raw tables as read.
struct ecoff_symbolic_info {
  HDRR symbolic_header;
  uint8_t* line;
  void* external_dnr;
  void* external_pdr;
  void* external_sym;
  void* external_opt;
  aux_ext* external_aux;
  char* ss;
  char* ssext;
  void* external_fdr;
  void* external_rfd;
  void* external_ext;
  // The swapped file descriptors: null until the reader makes them.
  FDR* fdr;
};

// The swap operations of one external format.
struct ecoff_swap_ops {
  uint32_t external_pdr_size;
  uint32_t external_sym_size;
  uint32_t external_fdr_size;
  uint32_t external_rfd_size;
  uint32_t external_ext_size;
  void (*swap_pdr_in)(zel*, const void*, PDR*);
  void (*swap_sym_in)(zel*, const void*, SYMR*);
  void (*swap_fdr_in)(zel*, const void*, FDR*);
  void (*swap_rfd_in)(zel*, const void*, RFDT*);
  void (*swap_ext_in)(zel*, const void*, EXTR*);
  void (*swap_tir_in)(int bigend, const aux_ext*, TIR*);
  void (*swap_rndx_in)(int bigend, const aux_ext*, RNDXR*);
  // Fills every field of the information but `fdr` from the file (from the section when
  // one is given); false with the library's error code set on failure.
  bool (*read_debug_info)(zel*, zel_section*, ecoff_symbolic_info*);
};

// What an ECOFF back end keeps: its swap record (through its target vector's back-end
// data) and each open file's symbolic information (through the file's private data).
struct ecoff_backend_data {
  const ecoff_swap_ops* debug_swap;
};
struct ecoff_tdata {
  ecoff_symbolic_info debug_info;
};

// Numbers of the format.
constexpr unsigned indexNil = 0xfffff;
constexpr unsigned ST_RFDESCAPE = 0xfff;
// Local symbols whose index lies in this range are stabs of type index - CODE_MASK.
constexpr unsigned CODE_MASK = 0x8f300;
inline bool ECOFF_IS_STAB(const SYMR* sym) { return (sym->index & 0xfff00) == CODE_MASK; }
inline unsigned ECOFF_UNMARK_STAB(unsigned index) { return index - CODE_MASK; }
constexpr int langCplusplusV2 = 10;

enum ecoff_symbol_type : unsigned {
  stNil = 0, stGlobal = 1, stStatic = 2, stParam = 3, stLocal = 4, stLabel = 5, stProc = 6,
  stBlock = 7, stEnd = 8, stMember = 9, stTypedef = 10, stFile = 11, stRegReloc = 12,
  stForward = 13, stStaticProc = 14, stConstant = 15, stStaParam = 16, stStruct = 26,
  stUnion = 27, stEnum = 28, stIndirect = 34,
};

enum ecoff_storage_class : unsigned {
  scNil = 0, scText = 1, scData = 2, scBss = 3, scRegister = 4, scAbs = 5, scUndefined = 6,
  scCdbLocal = 7, scBits = 8, scCdbSystem = 9, scRegImage = 10, scInfo = 11, scUserStruct = 12,
  scSData = 13, scSBss = 14, scRData = 15, scVar = 16, scCommon = 17, scSCommon = 18,
  scVarRegister = 19, scVariant = 20, scSUndefined = 21, scInit = 22, scBasedVar = 23,
  scXData = 24, scPData = 25, scFini = 26, scRConst = 27,
};

enum ecoff_basic_type : unsigned {
  btNil = 0, btAdr = 1, btChar = 2, btUChar = 3, btShort = 4, btUShort = 5, btInt = 6,
  btUInt = 7, btLong = 8, btULong = 9, btFloat = 10, btDouble = 11, btStruct = 12,
  btUnion = 13, btEnum = 14, btTypedef = 15, btRange = 16, btSet = 17, btComplex = 18,
  btDComplex = 19, btIndirect = 20, btFixedDec = 21, btFloatDec = 22, btString = 23,
  btBit = 24, btPicture = 25, btVoid = 26, btLong64 = 30, btULong64 = 31, btLongLong64 = 32,
  btULongLong64 = 33, btAdr64 = 34, btInt64 = 35, btUInt64 = 36, btMax = 64,
};

enum ecoff_type_qualifier : unsigned {
  tqNil = 0, tqPtr = 1, tqProc = 2, tqArray = 3, tqFar = 4, tqVol = 5, tqConst = 6, tqMax = 8,
};
