/*
 * Keeps the assembler's code mode, enabled instruction features and processor choice, and writes
 * the architecture note. The mode directives change only the mode, its feature bit and the stack
 * operation size. The command-line setters change only the alignment and tuning record, while
 * naming a processor in `.arch` updates both that record and the enabled features. The note
 * depends on the name `.arch` stored, so it must be emitted once all input has been read.
 */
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
  processor_kind kind;
  uint32_t features;
};

// Names beginning with "." add features to the current set; the others replace it.
const architecture kArchitectures[] = {
    {"generic32", PROC_GENERIC32, 0x7},       {"generic64", PROC_GENERIC64, 0x1e7f},
    {"i8086", PROC_UNKNOWN, 0x0},             {"i186", PROC_UNKNOWN, 0x1},
    {"i286", PROC_UNKNOWN, 0x3},              {"i386", PROC_I386, 0x7},
    {"i486", PROC_I486, 0xf},                 {"i586", PROC_PENTIUM, 0x1f},
    {"i686", PROC_PENTIUMPRO, 0x3f},          {"pentium", PROC_PENTIUM, 0x1f},
    {"pentiumpro", PROC_PENTIUMPRO, 0x3f},    {"pentiumii", PROC_PENTIUMPRO, 0x23f},
    {"pentiumiii", PROC_PENTIUMPRO, 0xe3f},   {"pentium4", PROC_PENTIUM4, 0x1e7f},
    {"prescott", PROC_NOCONA, 0x9e7f},        {"nocona", PROC_NOCONA, 0x9e7f},
    {"yonah", PROC_CORE, 0x9e7f},             {"core", PROC_CORE, 0x9e7f},
    {"merom", PROC_CORE2, 0x89e7f},           {"core2", PROC_CORE2, 0x89e7f},
    {"k6", PROC_K6, 0x29f},                   {"k6_2", PROC_K6, 0x229f},
    {"athlon", PROC_ATHLON, 0x66bf},          {"sledgehammer", PROC_K8, 0x7fbf},
    {"opteron", PROC_K8, 0x7fbf},             {"k8", PROC_K8, 0x7fbf},
    {"amdfam10", PROC_AMDFAM10, 0x30ffbf},    {".mmx", PROC_UNKNOWN, 0x200},
    {".sse", PROC_UNKNOWN, 0xe00},            {".sse2", PROC_UNKNOWN, 0x1e00},
    {".sse3", PROC_UNKNOWN, 0x9e00},          {".ssse3", PROC_UNKNOWN, 0x89e00},
    {".sse4.1", PROC_UNKNOWN, 0x489e00},      {".sse4.2", PROC_UNKNOWN, 0xc89e00},
    {".sse4", PROC_UNKNOWN, 0xc89e00},        {".3dnow", PROC_UNKNOWN, 0x2200},
    {".3dnowa", PROC_UNKNOWN, 0x6600},        {".padlock", PROC_UNKNOWN, 0x10000},
    {".pacifica", PROC_UNKNOWN, 0x20000},     {".svme", PROC_UNKNOWN, 0x20000},
    {".sse4a", PROC_UNKNOWN, 0x109e00},       {".abm", PROC_UNKNOWN, 0x200000},
};

// The output is 32-bit: without -march=/-mtune= the features are the i386's.
i386_processors processors{false, PROC_UNKNOWN, PROC_UNKNOWN, 0x7, 0x7};
// Set by -mtune= and never cleared, so a later -march= or `.arch` leaves the tuning alone.
bool tune_given = false;

// Returns null for the "." rows as well as for unknown names, so an extension such as .sse is
// fatal as a -march= or -mtune= value.
const architecture* processor_named(const char* name) {
  for (const architecture& a : kArchitectures)
    if (a.name[0] != '.' && strcmp(a.name, name) == 0) return &a;
  return nullptr;
}

// The tuning follows the processor until -mtune= is given. The two options therefore work in
// either order: -mtune= overwrites what -march= set, and a later -march= skips the tuning fields.
void set_isa(const architecture& a) {
  processors.have_isa = true;
  processors.isa = a.kind;
  processors.isa_features = a.features;
  if (!tune_given) {
    processors.tune = a.kind;
    processors.tune_features = a.features;
  }
}

// Stays empty until `.arch` names a processor; -march= does not fill it, so that option alone
// produces no note.
std::string arch_name;
std::string sub_arch_name;

uint32_t mode_bit(i386_mode mode) { return mode == CODE_64BIT ? CPU_ONLY_64 : CPU_NOT_64; }

// Both mode bits are cleared before one is set, so exactly one of them is on and the other
// features survive a mode change.
void set_mode(i386_mode mode) {
  i386_code_mode = mode;
  i386_enabled_features = (i386_enabled_features & ~(CPU_ONLY_64 | CPU_NOT_64)) | mode_bit(mode);
}

}  // namespace

// The pointer is into a string that `.arch` reassigns, so use it before the next directive is
// read.
const char* i386_arch_name() { return arch_name.c_str(); }

void i386_set_march(const char* name) {
  const architecture* a = processor_named(name);
  if (!a) report_fatal("Invalid -march= option: `%s'", name);
  set_isa(*a);
}

void i386_set_mtune(const char* name) {
  const architecture* a = processor_named(name);
  if (!a) report_fatal("Invalid -mtune= option: `%s'", name);
  processors.tune = a->kind;
  processors.tune_features = a->features;
  tune_given = true;
}

i386_processors i386_processors_now() { return processors; }
const char* i386_sub_arch_name() { return sub_arch_name.c_str(); }

void s_code_mode(int mode) {
  uint32_t before = i386_enabled_features;
  set_mode(static_cast<i386_mode>(mode));
  // The error does not undo the switch: the new mode stays in force for the statements that
  // follow.
  if (mode == CODE_64BIT && !(before & CPU_LONG_MODE)) report_error("64bit mode not supported on this CPU.");
  if (mode == CODE_32BIT && !(before & CPU_I386)) report_error("32bit mode not supported on this CPU.");
  // Ends the effect of an earlier `.code16vorc`.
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
  // The match is exact and case-sensitive. Nothing has been changed yet, so an unknown name leaves
  // the previous architecture in force.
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
    // The extension is recorded only if it adds something. After `.arch i686` (0x3f), `.arch .sse`
    // (0xe00) gives 0xe3f; `.arch .mmx` (0x200) is then already covered, and the recorded name
    // stays .sse.
    if (found->features & ~i386_enabled_features) {
      i386_enabled_features |= found->features;
      sub_arch_name = found->name;
    }
    demand_empty_rest_of_line();
    return;
  }
  arch_name = found->name;
  sub_arch_name.clear();
  // The table rows replace the whole set, so the bit for the current mode has to be put back.
  i386_enabled_features = found->features | mode_bit(i386_code_mode);
  set_isa(*found);
  // Each processor `.arch` starts from the default, so `nojumps` lasts only until the next one;
  // extensions return earlier and keep it.
  i386_keep_short_cond_jumps = false;
  if (*input_pointer == ',' && !is_end_of_statement(input_pointer[1])) {
    ++input_pointer;
    const char* m = input_pointer;
    while (!is_end_of_statement(*input_pointer) && *input_pointer != ' ') ++input_pointer;
    std::string modifier(m, static_cast<size_t>(input_pointer - m));
    if (modifier == "nojumps") {
      i386_keep_short_cond_jumps = true;
    } else if (modifier != "jumps") {
      // The architecture has already been switched here; only the modifier is rejected.
      report_error("no such architecture modifier: `%s'", modifier.c_str());
      ignore_rest_of_line();
      return;
    }
  }
  demand_empty_rest_of_line();
}

void i386_arch_note_emit() {
  if (arch_name.empty()) return;
  // The current section and subsection are saved before entering .note and restored at the end.
  zel_section* old = now_seg;
  int32_t sub = now_subseg;
  zel_section* note = subsection_enter(".note", 0);
  zel_set_section_flags(stdoutput, note, SEC_READONLY | SEC_HAS_CONTENTS);
  // Stores the low byte first whatever the host's byte order: 5 becomes 05 00 00 00.
  auto word = [](uint32_t v) {
    uint8_t* p = frag_reserve(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // An ELF note header: name size, descriptor size and type. The size counts the terminating NUL,
  // so "i686" gives 5, and the copy below writes the same 5 bytes.
  word(static_cast<uint32_t>(arch_name.size() + 1));
  word(0);
  word(2);
  uint8_t* p = frag_reserve(static_cast<uint32_t>(arch_name.size() + 1));
  memcpy(p, arch_name.c_str(), arch_name.size() + 1);
  frag_align_fill(2, 0, 0);
  subsection_switch(old, sub);
}
