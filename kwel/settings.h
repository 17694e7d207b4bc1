// The run-wide settings of the assembler, read by every module; the driver owns their
// defaults and the options that change them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Gives every run-wide option one place and a starting value, through the member initialisers of a
// single shared struct. Code reads the fields directly, so a change takes effect at the next read.
enum debug_info_kind_t { DEBUG_UNSPECIFIED = 0, DEBUG_STABS = 2, DEBUG_ECOFF = 3, DEBUG_DWARF2 = 5 };

// Each value is a separate bit, so several can be or-ed into listing_bits: a listing with symbols
// is 1 | 2 = 3, and 0 asks for nothing.
enum : unsigned {
  LISTING_LISTING = 1,
  LISTING_SYMBOLS = 2,
  LISTING_NOFORM = 4,
  LISTING_HLL = 8,
  LISTING_NODEBUG = 16,
  LISTING_NOCOND = 32,
  LISTING_MACEXP = 64,
};

struct assembler_settings {
  const char* program_name = "as";
  const char* output_name = "a.out";
  unsigned listing_bits = 0;
  const char* listing_file = nullptr;
  int listing_lhs_width = 1, listing_lhs_width2 = 1, listing_rhs_width = 100, listing_cont_lines = 4;
  debug_info_kind_t debug_info_kind = DEBUG_UNSPECIFIED;
  bool stabs_extensions = false;
  bool keep_locals = false;
  bool mri = false;
  bool no_preprocess = false;
  bool fold_data_into_text = false;
  bool keep_after_errors = false;
  bool suppress_warnings = false;
  bool fatal_warnings = false;
  bool strip_local_absolute = false;
  bool traditional_format = false;
  bool execstack = false;
  bool noexecstack = false;
  bool alternate_macros = false;
  bool statistics = false;
};

extern assembler_settings settings;
