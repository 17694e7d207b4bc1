#include "kwel/config/i386_modes.h"

#include <cstring>
#include <string>

#include "kwel/config/i386_tables.h"
#include "kwel/config/obj_elf.h"
#include "kwel/directives.h"
#include "kwel/frags.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "zel/zel.h"

i386_mode i386_code_mode = CODE_32BIT;
uint32_t i386_enabled_features = 0x8ffffff;
char i386_stack_op_size = 0;
bool i386_keep_short_cond_jumps = false;

namespace {

struct architecture {
  const char* name;
  uint32_t features;
};

// Names beginning with "." add features to the current set; the others replace it.
const architecture kArchitectures[] = {
    {"generic32", 0x7},      {"generic64", 0x1e7f},   {"i8086", 0x0},        {"i186", 0x1},
    {"i286", 0x3},           {"i386", 0x7},           {"i486", 0xf},         {"i586", 0x1f},
    {"i686", 0x3f},          {"pentium", 0x1f},       {"pentiumpro", 0x3f},  {"pentiumii", 0x23f},
    {"pentiumiii", 0xe3f},   {"pentium4", 0x1e7f},    {"prescott", 0x9e7f},  {"nocona", 0x9e7f},
    {"yonah", 0x9e7f},       {"core", 0x9e7f},        {"merom", 0x89e7f},    {"core2", 0x89e7f},
    {"k6", 0x29f},           {"k6_2", 0x229f},        {"athlon", 0x66bf},    {"sledgehammer", 0x7fbf},
    {"opteron", 0x7fbf},     {"k8", 0x7fbf},          {"amdfam10", 0x30ffbf}, {".mmx", 0x200},
    {".sse", 0xe00},         {".sse2", 0x1e00},       {".sse3", 0x9e00},     {".ssse3", 0x89e00},
    {".sse4.1", 0x489e00},   {".sse4.2", 0xc89e00},   {".sse4", 0xc89e00},   {".3dnow", 0x2200},
    {".3dnowa", 0x6600},     {".padlock", 0x10000},   {".pacifica", 0x20000}, {".svme", 0x20000},
    {".sse4a", 0x109e00},    {".abm", 0x200000},
};

std::string arch_name;
std::string sub_arch_name;

uint32_t mode_bit(i386_mode mode) { return mode == CODE_64BIT ? CPU_ONLY_64 : CPU_NOT_64; }

void set_mode(i386_mode mode) {
  i386_code_mode = mode;
  i386_enabled_features = (i386_enabled_features & ~(CPU_ONLY_64 | CPU_NOT_64)) | mode_bit(mode);
}

}  // namespace

const char* i386_arch_name() { return arch_name.c_str(); }
const char* i386_sub_arch_name() { return sub_arch_name.c_str(); }

void s_code_mode(int mode) {
  uint32_t before = i386_enabled_features;
  set_mode(static_cast<i386_mode>(mode));
  if (mode == CODE_64BIT && !(before & CPU_LONG_MODE)) report_error("64bit mode not supported on this CPU.");
  if (mode == CODE_32BIT && !(before & CPU_I386)) report_error("32bit mode not supported on this CPU.");
  i386_stack_op_size = 0;
  demand_empty_rest_of_line();
}

void s_code16vorc(int) {
  set_mode(CODE_16BIT);
  i386_stack_op_size = 'l';
  demand_empty_rest_of_line();
}

void s_arch(int) {
  if (*input_pointer == ' ') ++input_pointer;
  if (is_end_of_statement(*input_pointer)) {
    report_error("missing cpu architecture");
    ignore_rest_of_line();
    return;
  }
  const char* start = input_pointer;
  while (!is_end_of_statement(*input_pointer) && *input_pointer != ',' && *input_pointer != ' ') ++input_pointer;
  std::string name(start, static_cast<size_t>(input_pointer - start));
  const architecture* found = nullptr;
  for (const architecture& a : kArchitectures)
    if (name == a.name) {
      found = &a;
      break;
    }
  if (!found) {
    report_error("no such architecture: `%s'", name.c_str());
    ignore_rest_of_line();
    return;
  }
  if (found->name[0] == '.') {
    if (found->features & ~i386_enabled_features) {
      i386_enabled_features |= found->features;
      sub_arch_name = found->name;
    }
    demand_empty_rest_of_line();
    return;
  }
  arch_name = found->name;
  sub_arch_name.clear();
  i386_enabled_features = found->features | mode_bit(i386_code_mode);
  i386_keep_short_cond_jumps = false;
  if (*input_pointer == ',' && !is_end_of_statement(input_pointer[1])) {
    ++input_pointer;
    const char* m = input_pointer;
    while (!is_end_of_statement(*input_pointer) && *input_pointer != ' ') ++input_pointer;
    std::string modifier(m, static_cast<size_t>(input_pointer - m));
    if (modifier == "nojumps") {
      i386_keep_short_cond_jumps = true;
    } else if (modifier != "jumps") {
      report_error("no such architecture modifier: `%s'", modifier.c_str());
      ignore_rest_of_line();
      return;
    }
  }
  demand_empty_rest_of_line();
}

void i386_arch_note_emit() {
  if (arch_name.empty()) return;
  zel_section* old = now_seg;
  int32_t sub = now_subseg;
  zel_section* note = subsection_enter(".note", 0);
  zel_set_section_flags(stdoutput, note, SEC_READONLY | SEC_HAS_CONTENTS);
  auto word = [](uint32_t v) {
    uint8_t* p = frag_reserve(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  word(static_cast<uint32_t>(arch_name.size() + 1));
  word(0);
  word(2);
  uint8_t* p = frag_reserve(static_cast<uint32_t>(arch_name.size() + 1));
  memcpy(p, arch_name.c_str(), arch_name.size() + 1);
  frag_align_fill(2, 0, 0);
  subsection_switch(old, sub);
}
