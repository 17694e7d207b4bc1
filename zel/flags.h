// Bit sets shared by every part of the object-file library: file flags, section flags,
// section marks and symbol flags, in one table so that no two names share a bit.
#pragma once

#include <cstdint>

// File flags (`flags` of `zel`).
constexpr uint32_t HAS_RELOC = 0x1;
constexpr uint32_t EXEC_P = 0x2;
constexpr uint32_t HAS_LINENO = 0x4;
constexpr uint32_t HAS_DEBUG = 0x8;
constexpr uint32_t HAS_SYMS = 0x10;
constexpr uint32_t HAS_LOCALS = 0x20;
constexpr uint32_t DYNAMIC = 0x40;
constexpr uint32_t WP_TEXT = 0x80;
constexpr uint32_t D_PAGED = 0x100;
constexpr uint32_t ZEL_IS_RELAXABLE = 0x200;
constexpr uint32_t ZEL_TRADITIONAL_FORMAT = 0x400;
constexpr uint32_t ZEL_IN_MEMORY = 0x800;
constexpr uint32_t HAS_LOAD_PAGE = 0x1000;
constexpr uint32_t ZEL_LINKER_CREATED = 0x2000;
// On an archive being written: members keep the directory part of their names.
constexpr uint32_t ZEL_ARCHIVE_FULL_PATH = 0x4000;
constexpr uint32_t ZEL_NO_FLAGS = 0;

// Section flags (`flags` of `zel_section`).
constexpr uint32_t SEC_NO_FLAGS = 0;
constexpr uint32_t SEC_ALLOC = 0x1;
constexpr uint32_t SEC_LOAD = 0x2;
constexpr uint32_t SEC_RELOC = 0x4;
constexpr uint32_t SEC_READONLY = 0x8;
constexpr uint32_t SEC_CODE = 0x10;
constexpr uint32_t SEC_DATA = 0x20;
constexpr uint32_t SEC_ROM = 0x40;
constexpr uint32_t SEC_CONSTRUCTOR = 0x80;
constexpr uint32_t SEC_HAS_CONTENTS = 0x100;
constexpr uint32_t SEC_NEVER_LOAD = 0x200;
constexpr uint32_t SEC_THREAD_LOCAL = 0x400;
// 0x800 is free.
constexpr uint32_t SEC_IS_COMMON = 0x1000;
constexpr uint32_t SEC_DEBUGGING = 0x2000;
constexpr uint32_t SEC_IN_MEMORY = 0x4000;
constexpr uint32_t SEC_EXCLUDE = 0x8000;
constexpr uint32_t SEC_SORT_ENTRIES = 0x10000;
constexpr uint32_t SEC_LINK_ONCE = 0x20000;
constexpr uint32_t SEC_LINK_DUPLICATES = 0xc0000;
constexpr uint32_t SEC_LINK_DUPLICATES_DISCARD = 0;
constexpr uint32_t SEC_LINK_DUPLICATES_ONE_ONLY = 0x40000;
constexpr uint32_t SEC_LINK_DUPLICATES_SAME_SIZE = 0x80000;
constexpr uint32_t SEC_LINK_DUPLICATES_SAME_CONTENTS = 0xc0000;
constexpr uint32_t SEC_LINKER_CREATED = 0x100000;
constexpr uint32_t SEC_KEEP = 0x200000;
constexpr uint32_t SEC_SMALL_DATA = 0x400000;
constexpr uint32_t SEC_MERGE = 0x800000;
constexpr uint32_t SEC_STRINGS = 0x1000000;
constexpr uint32_t SEC_GROUP = 0x2000000;
constexpr uint32_t SEC_COFF_SHARED_LIBRARY = 0x4000000;
constexpr uint32_t SEC_COFF_SHARED = 0x8000000;
// Flags that only other parts of the system name, on bits the table above leaves free.
constexpr uint32_t SEC_SHARED = 0x10000000;
constexpr uint32_t SEC_TIC54X_BLOCK = 0x20000000;
constexpr uint32_t SEC_TIC54X_CLINK = 0x40000000;

// Kinds of information attached to a section (`sec_info_kind` of `zel_section`).
enum zel_sec_info_kind : unsigned {
  ZEL_SEC_INFO_NONE = 0,
  ZEL_SEC_INFO_STABS = 1,
  ZEL_SEC_INFO_MERGE = 2,
  ZEL_SEC_INFO_EH_FRAME = 3,
  ZEL_SEC_INFO_JUST_SYMS = 4,
};

// Symbol flags (`flags` of `zel_symbol`).
constexpr uint32_t SYM_NO_FLAGS = 0;
constexpr uint32_t SYM_LOCAL = 0x1;
constexpr uint32_t SYM_GLOBAL = 0x2;
constexpr uint32_t SYM_EXPORT = SYM_GLOBAL;
// 0x4 is free.
constexpr uint32_t SYM_DEBUGGING = 0x8;
constexpr uint32_t SYM_FUNCTION = 0x10;
// 0x20 and 0x40 are free.
constexpr uint32_t SYM_WEAK = 0x80;
constexpr uint32_t SYM_SECTION_SYM = 0x100;
constexpr uint32_t SYM_WAS_COMMON = 0x200;
constexpr uint32_t SYM_OUTPUT_NOW = 0x400;
constexpr uint32_t SYM_CONSTRUCTOR = 0x800;
constexpr uint32_t SYM_WARNING = 0x1000;
constexpr uint32_t SYM_INDIRECT = 0x2000;
constexpr uint32_t SYM_FILE = 0x4000;
constexpr uint32_t SYM_DYNAMIC = 0x8000;
constexpr uint32_t SYM_OBJECT = 0x10000;
// A flag that only other parts of the system name, on a free bit.
constexpr uint32_t SYM_KEEP = 0x20000;
constexpr uint32_t SYM_THREAD_LOCAL = 0x40000;
constexpr uint32_t SYM_RELC = 0x80000;
constexpr uint32_t SYM_SRELC = 0x100000;
// A debugging symbol whose value is section-relative and is relocated when written (COFF).
constexpr uint32_t SYM_DEBUGGING_RELOC = 0x200000;
