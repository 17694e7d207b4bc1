// The syntaxes' register names and punctuation, the option words that choose syntax,
// mode and sizes, and their help text.
#include <cstring>

#include "disassembler/i386_state.h"
#include "disassembler/messages.h"

namespace ixo::i386 {
namespace {

const char* const intel_names64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                       "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const intel_names32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                                       "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const intel_names16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                       "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const intel_names8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const intel_names8rex[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                         "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const intel_names_seg[8] = {"es", "cs", "ss", "ds", "fs", "gs", "?", "?"};
const char* const intel_index16[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

const char* const att_names64[16] = {"%rax", "%rcx", "%rdx", "%rbx", "%rsp", "%rbp", "%rsi", "%rdi",
                                     "%r8",  "%r9",  "%r10", "%r11", "%r12", "%r13", "%r14", "%r15"};
const char* const att_names32[16] = {"%eax", "%ecx", "%edx",  "%ebx",  "%esp",  "%ebp",  "%esi",  "%edi",
                                     "%r8d", "%r9d", "%r10d", "%r11d", "%r12d", "%r13d", "%r14d", "%r15d"};
const char* const att_names16[16] = {"%ax",  "%cx",  "%dx",   "%bx",   "%sp",   "%bp",   "%si",   "%di",
                                     "%r8w", "%r9w", "%r10w", "%r11w", "%r12w", "%r13w", "%r14w", "%r15w"};
const char* const att_names8[8] = {"%al", "%cl", "%dl", "%bl", "%ah", "%ch", "%dh", "%bh"};
const char* const att_names8rex[16] = {"%al",  "%cl",  "%dl",   "%bl",   "%spl",  "%bpl",  "%sil",  "%dil",
                                       "%r8b", "%r9b", "%r10b", "%r11b", "%r12b", "%r13b", "%r14b", "%r15b"};
const char* const att_names_seg[8] = {"%es", "%cs", "%ss", "%ds", "%fs", "%gs", "%?", "%?"};
const char* const att_index16[8] = {"%bx,%si", "%bx,%di", "%bp,%si", "%bp,%di",
                                    "%si",     "%di",     "%bp",     "%bx"};

constexpr syntax_names kIntelNames = {
    intel_names64,   intel_names32, intel_names16, intel_names8, intel_names8rex,
    intel_names_seg, "riz",         "eiz",         intel_index16, '[', ']', '+', '*'};
constexpr syntax_names kAttNames = {
    att_names64,   att_names32, att_names16, att_names8,  att_names8rex,
    att_names_seg, "%riz",      "%eiz",      att_index16, '(', ')', ',', ','};

bool starts_with(const char* p, const char* word) {
  return std::strncmp(p, word, std::strlen(word)) == 0;
}

// One option word (p up to the next comma); anything after a recognised word is ignored,
// and unknown words are ignored.
void apply_word(const char* p, int* sizeflag) {
  if (starts_with(p, "x86-64")) {
    S.address_mode = MODE_64BIT;
    *sizeflag |= SIZE_ADDRESS32 | SIZE_OPERAND32;
  } else if (starts_with(p, "i386")) {
    S.address_mode = MODE_32BIT;
    *sizeflag |= SIZE_ADDRESS32 | SIZE_OPERAND32;
  } else if (starts_with(p, "i8086")) {
    S.address_mode = MODE_16BIT;
    *sizeflag &= ~(SIZE_ADDRESS32 | SIZE_OPERAND32);
  } else if (starts_with(p, "intel")) {
    S.intel_syntax = 1;
    if (starts_with(p, "intel-mnemonic")) S.intel_mnemonic = 1;
  } else if (starts_with(p, "att")) {
    S.intel_syntax = 0;
    if (starts_with(p, "att-mnemonic")) S.intel_mnemonic = 0;
  } else if (starts_with(p, "addr")) {
    if (S.address_mode == MODE_64BIT) {
      if (p[4] == '6' && p[5] == '4') *sizeflag |= SIZE_ADDRESS32;
      else if (p[4] == '3' && p[5] == '2') *sizeflag &= ~SIZE_ADDRESS32;
    } else {
      if (p[4] == '3' && p[5] == '2') *sizeflag |= SIZE_ADDRESS32;
      else if (p[4] == '1' && p[5] == '6') *sizeflag &= ~SIZE_ADDRESS32;
    }
  } else if (starts_with(p, "data")) {
    if (p[4] == '3' && p[5] == '2') *sizeflag |= SIZE_OPERAND32;
    else if (p[4] == '1' && p[5] == '6') *sizeflag &= ~SIZE_OPERAND32;
  } else if (starts_with(p, "suffix")) {
    *sizeflag |= SIZE_ALWAYS_SUFFIX;
  }
}

}  // namespace

void parse_options(const char* options, int* sizeflag) {
  const char* p = options;
  while (*p) {
    apply_word(p, sizeflag);
    const char* comma = std::strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
}

void select_syntax_tables() {
  static_cast<syntax_names&>(S) = S.intel_syntax ? kIntelNames : kAttNames;
}

}  // namespace ixo::i386

void print_i386_disassembler_options(FILE* stream) {
  static const char* const texts[] = {
      "\nThe following i386/x86-64 specific disassembler options are supported for use\n"
      "with the -M switch (multiple options should be separated by commas):\n",
      "  x86-64      Disassemble in 64bit mode\n",
      "  i386        Disassemble in 32bit mode\n",
      "  i8086       Disassemble in 16bit mode\n",
      "  att         Display instruction in AT&T syntax\n",
      "  intel       Display instruction in Intel syntax\n",
      "  att-mnemonic\n"
      "              Display instruction in AT&T mnemonic\n",
      "  intel-mnemonic\n"
      "              Display instruction in Intel mnemonic\n",
      "  addr64      Assume 64bit address size\n",
      "  addr32      Assume 32bit address size\n",
      "  addr16      Assume 16bit address size\n",
      "  data32      Assume 32bit data size\n",
      "  data16      Assume 16bit data size\n",
      "  suffix      Always display instruction suffix in AT&T syntax\n",
  };
  // Each text is its own format: it holds no directives.
  for (const char* t : texts) std::fputs(DIS_TEXT(t), stream);
}

void disassembler_usage(FILE* stream) { print_i386_disassembler_options(stream); }
