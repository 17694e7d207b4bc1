// The first pass over a file whose local symbols are stabs wrapped in ECOFF records: the
// stabs are scanned as the stabs reader's first pass scans its own (source files, include
// names, symbols by descriptor, enumerators), and the native procedures and statics among
// them still give minimal symbols and the text range.
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/ecoff/psymtab_scan.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"

namespace {

// Walks the local symbols of one file and collects psymbols, include names and the text range for
// its partial symtab. scan_stabs_locals advances the shared index cur_sdx; an unmarked symbol goes
// to native_symbol, while a stab first has its string joined and is then handled by type in stab.
// Stabs that carry a named symbol go on to descriptor_symbol, which picks the psymbol by the
// character after the colon and calls enumerators for type definitions. joined_string moves the
// same index, so continuation symbols are not met again by the loop.
enum : unsigned {
  STAB_GSYM = 0x20, STAB_FUN = 0x24, STAB_STSYM = 0x26, STAB_LCSYM = 0x28, STAB_ROSYM = 0x2c, STAB_PC = 0x30,
  STAB_M2C = 0x42, STAB_ENDM = 0x62, STAB_SO = 0x64, STAB_LSYM = 0x80, STAB_SOL = 0x84, STAB_SCOPE = 0xc4,
  STAB_RBRAC = 0xe0, STAB_NBSTS = 0xf6, STAB_NBLCS = 0xf8,
};

// Says which types pass without a complaint; 0x16, for one, falls in the second range. It is asked
// after the switch in stab has found no case for the type.
bool ignored_stab(unsigned t) {
  if (t <= 0x0c || (t >= 0x14 && t <= 0x1d) || (t >= 0xf0 && t <= 0xf5)) return true;
  static constexpr unsigned list[] = {0x1f, 0x22, 0x2a, 0x32, 0x38, 0x3c, 0x40, 0x44, 0x46, 0x48, 0x4a, 0x50, 0x54,
                                      0x60, 0x6c, 0x82, 0xa0, 0xa2, 0xa4, 0xc0, 0xc2, 0xe2, 0xe4, 0xe8, 0xfe};
  for (unsigned v : list)
    if (v == t) return true;
  return false;
}

// The section check the ignored stabs of a text, data or bss kind still make.
void check_ignored_section(unsigned t) {
  // The offset is thrown away. The calls are made for the complaint they raise when the section
  // index is bad.
  CORE_ADDR off;
  if (t == 0x05 || t == 0xf1) mdebug_text_offset(&off);
  else if (t == 0x06 || t == 0x07 || t == 0xf3) mdebug_data_offset(&off);
  else if (t == 0x08 || t == 0x09 || t == 0x1d || t == 0xf5) mdebug_bss_offset(&off);
}

// The state of one scan. scan_stabs_locals initializes it by position, so a change in the order of
// the fields must be made there too.
struct stabs_scan {
  FDR* fh;
  // The partial symtab handed in. It keeps taking range updates while pst is null.
  partial_symtab* saved;
  // Equal to saved while a source file is open, and null before the first one and after a close.
  partial_symtab* pst = nullptr;
  bool relocatable;
  std::vector<const char*>& includes;
  int* textlow_not_set;
  objfile* obj;
  // Symbol index of the latest STAB_SO, used to recognize two in a row.
  long last_so = -1;

  void native_symbol(SYMR& sh) {
    CORE_ADDR off;
    const char* name = mdebug_local_string(fh, sh.iss);
    if (sh.st == stProc || sh.st == stStaticProc) {
      if (!mdebug_text_offset(&off)) return;
      CORE_ADDR procaddr = sh.value + off;
      // Just the static procedures give a minimal symbol here; both kinds go on to extend the text
      // range.
      if (sh.st == stStaticProc) record_minimal_symbol(name, procaddr, mst_file_text, sh.sc, obj);
      uint32_t word;
      if (!mdebug_aux_word(mdebug_aux_index(fh, sh.index), fh->fBigendian, &word)) return;
      SYMR last;
      // The auxiliary word names the symbol after the procedure's end, so a word of 30 makes
      // symbol 29 the stEnd.
      long end = static_cast<int32_t>(word);
      if (pst == nullptr || !mdebug_local_symbol(fh, end - 1, &last) || last.st != stEnd) return;
      // The end symbol's value is the procedure's length, hence the addition to its start.
      CORE_ADDR high = procaddr + last.value;
      // A textlow of 0 means not yet set, so the first procedure sets it and later ones can only
      // lower it. It is left alone for relocatable files.
      if (!relocatable && (saved->textlow == 0 || saved->textlow > procaddr)) saved->textlow = procaddr;
      if (high > saved->texthigh) saved->texthigh = high;
    } else if (sh.st == stStatic) {
      if (sh.sc == scNil || sh.sc == scAbs || sc_is_undefined(sh.sc)) return;
      if (sc_is_data(sh.sc)) {
        if (mdebug_data_offset(&off)) record_minimal_symbol(name, sh.value + off, mst_file_data, sh.sc, obj);
      } else if (mdebug_bss_offset(&off)) {
        record_minimal_symbol(name, sh.value + off, mst_file_bss, sh.sc, obj);
      }
    }
  }

  // The string of the stab at cur_sdx with its continuations joined.
  std::string joined_string(const SYMR& sh) {
    std::string s = mdebug_local_string(fh, sh.iss);
    int& cur_sdx = mdebug_state.cur_sdx;
    // A final backslash says that the string goes on in the next symbol: "ab\" followed by "cd"
    // becomes "abcd", and cur_sdx advances by one. If no symbol follows, the backslash stays.
    while (!s.empty() && s.back() == '\\') {
      SYMR next;
      if (!mdebug_local_symbol(fh, cur_sdx + 1, &next)) break;
      cur_sdx++;
      s.pop_back();
      s += mdebug_local_string(fh, next.iss);
    }
    return s;
  }

  // Enters the names of an enumeration's members; p stands just after the symbol descriptor. For
  // "(0,21)=ered:0,green:1,;" the type number is skipped, the e is found, red and green are
  // entered, and the semicolon ends the list. A type of another kind returns at once.
  void enumerators(const char* p) {
    while ((*p >= '0' && *p <= '9') || *p == '(' || *p == ',' || *p == ')' || *p == '=') p++;
    if (*p != 'e') return;
    p++;
    // A part that starts with a minus sign precedes the members and is skipped up to its colon.
    if (*p == '-') {
      const char* colon = strchr(p, ':');
      p = colon != nullptr ? colon + 1 : p + strlen(p);
    }
    while (*p != '\0' && *p != ';' && *p != ',') {
      // The list goes on in another string, so p is replaced and the loop's end test is made
      // afresh.
      if (*p == '\\' || (*p == '?' && p[1] == '\0')) {
        p = next_symbol_text_func(obj);
        continue;
      }
      const char* q = p;
      while (*q != '\0' && *q != ':') q++;
      // The value is passed as 0; the number after the colon is skipped.
      mdebug_add_psymbol(p, static_cast<int>(q - p), VARIABLE_DOMAIN, LOC_CONST_INT, false, 0, obj);
      p = q;
      while (*p != '\0' && *p != ',') p++;
      if (*p != '\0') p++;
    }
  }

  void descriptor_symbol(const char* str, CORE_ADDR value) {
    const char* colon = strchr(str, ':');
    if (colon == nullptr) return;
    // The name is not terminated at the colon, so its length travels with it.
    const int len = static_cast<int>(colon - str);
    CORE_ADDR off;
    switch (colon[1]) {
      case 'S': {
        if (!mdebug_data_offset(&off)) return;
        // The transformation takes a writable, terminated name, hence the copy. Its result may
        // have another length, which is measured again.
        std::string name(str, len);
        const char* use = name.c_str();
        if (dorvarch_static_transform_name_p(current_dorvarch))
          use = dorvarch_static_transform_name(current_dorvarch, name.data());
        mdebug_add_psymbol(use, static_cast<int>(strlen(use)), VARIABLE_DOMAIN, LOC_STATIC, false, value + off, obj);
        return;
      }
      case 'G':
        if (!mdebug_data_offset(&off)) return;
        mdebug_add_psymbol(str, len, VARIABLE_DOMAIN, LOC_STATIC, true, value + off, obj);
        return;
      case 'T': {
        const char* p = colon + 2;
        // A tag without a name, or with a single blank for one, gives no symbol, but its
        // enumerators below are still entered.
        if (len >= 2 || (len == 1 && str[0] != ' ')) {
          mdebug_add_psymbol(str, len, STRUCTURE_DOMAIN, LOC_TYPE_NAME, false, value, obj);
          // "Tt" defines a tag and a typedef of the same name, so the name goes into both domains.
          if (*p == 't') mdebug_add_psymbol(str, len, VARIABLE_DOMAIN, LOC_TYPE_NAME, false, value, obj);
        }
        if (*p == 't') p++;
        enumerators(p);
        return;
      }
      case 't':
        if (len != 0) mdebug_add_psymbol(str, len, VARIABLE_DOMAIN, LOC_TYPE_NAME, false, value, obj);
        enumerators(colon + 2);
        return;
      case 'c': mdebug_add_psymbol(str, len, VARIABLE_DOMAIN, LOC_CONST_INT, false, value, obj); return;
      case 'f':
      case 'F': {
        // The complaint does not stop the function from being entered.
        if (pst == nullptr) function_outside_compilation_unit_complaint(std::string(str, len).c_str());
        if (!mdebug_text_offset(&off)) return;
        // F is a global function and f a static one.
        mdebug_add_psymbol(str, len, VARIABLE_DOMAIN, LOC_FUNCTION_BLOCK, colon[1] == 'F', value + off, obj);
        return;
      }
      // These are accepted without an entry. A digit, a minus sign or a parenthesis begins a type
      // number, so the stab has no descriptor letter.
      case 'V': case '(': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
      case '9': case '-': case '#': case ':': return;
      default: complaint(symfile_complaints, _("unknown symbol descriptor `%c'"), colon[1]); return;
    }
  }

  void stab(unsigned type, const std::string& str, CORE_ADDR value) {
    long sdx = mdebug_state.cur_sdx;
    switch (type) {
      case STAB_SO: {
        CORE_ADDR off;
        if (!mdebug_text_offset(&off)) break;
        *textlow_not_set = value == 0 && dorvarch_sofun_address_maybe_missing(current_dorvarch);
        // A directory and its file name come as two adjacent STAB_SO: at 10 and 11, last_so is 10
        // and nothing is closed. A STAB_SO further on closes the open source first.
        if (last_so != sdx - 1 && pst != nullptr) {
          pst = nullptr;
          includes.clear();
        }
        last_so = sdx;
        // An empty name or a directory opens no source file.
        if (str.empty() || str.back() == '/') break;
        // A later source file reopens the same partial symtab; no second one is made.
        if (pst == nullptr) pst = saved;
        break;
      }
      case STAB_SOL: {
        enum language lang = deduce_language_from_filename(str.c_str());
        // A C header included by a C++ file must not turn the file's language back to C.
        if (lang != language_unknown && !(lang == language_c && mdebug_state.psymtab_language == language_cplus))
          mdebug_state.psymtab_language = lang;
        // The main file returns under its own name after an include and is not listed as one.
        if (pst != nullptr && strcmp(str.c_str(), pst->filename) == 0) break;
        for (const char* inc : includes)
          if (strcmp(inc, str.c_str()) == 0) return;
        // str dies with the current stab, so the list keeps a copy on the obstack.
        includes.push_back(obsavestring(str.data(), static_cast<int>(str.size()), &obj->objfile_obstack));
        break;
      }
      case STAB_ENDM:
        if (pst != nullptr && dorvarch_sofun_address_maybe_missing(current_dorvarch)) {
          pst = nullptr;
          // includes refers to the caller's vector, so the caller's list is emptied too.
          includes.clear();
        }
        break;
      case STAB_RBRAC:
        // Uses saved because pst may already be closed.
        if (value > saved->texthigh) saved->texthigh = value;
        break;
      case STAB_GSYM: case STAB_FUN: case STAB_STSYM: case STAB_LCSYM: case STAB_ROSYM: case STAB_PC:
      case STAB_M2C: case STAB_LSYM: case STAB_SCOPE: case STAB_NBSTS: case STAB_NBLCS:
        descriptor_symbol(str.c_str(), value);
        break;
      default:
        if (ignored_stab(type)) {
          check_ignored_section(type);
          break;
        }
        complaint(symfile_complaints, _("unknown symbol type %s"), hex_string(type));
        break;
    }
  }
};

}  // namespace

void scan_stabs_locals(FDR* fh, partial_symtab* pst, bool relocatable, std::vector<const char*>& include_list,
                       int* textlow_not_set, objfile* objfile) {
  stabs_scan scan{fh, pst, nullptr, relocatable, include_list, textlow_not_set, objfile};
  int& cur_sdx = mdebug_state.cur_sdx;
  // The stabs start at symbol 2; symbol 1 is the "@stabs" marker that psymtab_to_symtab_1 looks
  // for.
  for (cur_sdx = 2; cur_sdx < fh->csym; cur_sdx++) {
    SYMR sh;
    mdebug_local_symbol(fh, cur_sdx, &sh);
    if (!ECOFF_IS_STAB(&sh)) {
      scan.native_symbol(sh);
      continue;
    }
    // A stab keeps its type in the index field, under the mark.
    unsigned type = ECOFF_UNMARK_STAB(sh.index);
    // The value before the continuation symbols, which belong to this stab.
    CORE_ADDR value = sh.value;
    std::string str = scan.joined_string(sh);
    scan.stab(type, str, value);
  }
}
