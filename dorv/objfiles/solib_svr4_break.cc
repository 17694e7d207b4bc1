// The SVR4 back end's set-up of a new process: moving a position-independent main
// program to where it was loaded, and the breakpoint in the dynamic linker's notification
// function, which stops the program each time its library list changes.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/solib_event.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/solib.h"
#include "dorv/objfiles/solib_svr4.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/target/auxv.h"
#include "dorv/target/core.h"
#include "dorv/target/exec.h"
#include "dorv/target/memory.h"
#include "dorv/target/ptid.h"
#include "dorv/value/regcache.h"
#include "zel/zel.h"

namespace {

constexpr CORE_ADDR AT_BASE = 7;
constexpr CORE_ADDR AT_ENTRY = 9;

const char* const solib_break_names[] = {"r_debug_state", "_r_debug_state", "_dl_debug_state", "rtld_db_dlactivity",
                                         "_rtld_debug_state", nullptr};
const char* const bkpt_names[] = {"_start", "__start", "main", nullptr};

// The run-time range of FILE's section NAME moved by OFFSET; 0 and 0 when it has none.
void section_range(zel* file, const char* name, CORE_ADDR offset, CORE_ADDR* low, CORE_ADDR* high) {
  zel_section* sect = zel_get_section_by_name(file, name);
  if (sect == nullptr) return;
  *low = sect->vma + offset;
  *high = *low + sect->size;
}

// Whether a symbol's name is NAME, with or without a version suffix.
bool symbol_named(const char* symbol_name, const char* name) {
  size_t len = strlen(name);
  return strncmp(symbol_name, name, len) == 0 && (symbol_name[len] == '\0' || symbol_name[len] == '@');
}

// The address of the first notification function in FILE's symbols (regular, then
// dynamic); false when there is none.
bool find_break_function(zel* file, CORE_ADDR* address) {
  for (int dynamic = 0; dynamic < 2; dynamic++) {
    long size = dynamic ? zel_get_dynamic_symtab_upper_bound(file) : zel_get_symtab_upper_bound(file);
    if (size <= 0) continue;
    std::vector<zel_symbol*> syms(static_cast<size_t>(size) / sizeof(zel_symbol*) + 1);
    long count = dynamic ? zel_canonicalize_dynamic_symtab(file, syms.data()) : zel_canonicalize_symtab(file, syms.data());
    for (const char* const* name = solib_break_names; *name != nullptr; name++) {
      for (long i = 0; i < count; i++) {
        zel_symbol* sym = syms[i];
        if (sym->name == nullptr || !symbol_named(sym->name, *name) || sym->section == nullptr) continue;
        if ((sym->section->flags & (SEC_CODE | SEC_DATA)) == 0) continue;
        *address = sym->section->vma + sym->value;
        return true;
      }
    }
  }
  return false;
}

// The dynamic linker named by the program's ".interp": the breakpoint in its notification
// function, with the linker's load offset learned from the list, the auxiliary vector or
// the pc. False when the linker cannot be opened or has no such function.
bool break_in_interpreter(const std::string& interp) {
  char* path = nullptr;
  int fd = solib_open(interp.c_str(), &path);
  if (fd < 0) return false;
  zel* file = solib_zel_fopen(path, fd);
  xfree(path);
  if (file == nullptr) return false;
  if (!zel_check_format(file, zel_object)) {
    warning(_("Unable to grok dynamic linker %s as an object file"), interp.c_str());
    zel_close(file);
    return false;
  }
  CORE_ADDR load_addr = 0;
  bool in_list = false;
  for (so_list* so = master_so_list(); so != nullptr; so = so->next) {
    if (strcmp(so->so_original_name, interp.c_str()) == 0) {
      load_addr = svr4::lm_addr_check(so, file);
      in_list = true;
      break;
    }
  }
  if (!in_list && !svr4::auxv_value(AT_BASE, &load_addr)) load_addr = read_pc() - file->start_address;
  if (!in_list) {
    xfree(svr4::state.debug_loader_name);
    svr4::state.debug_loader_name = xstrdup(interp.c_str());
    svr4::state.debug_loader_offset_p = 1;
    svr4::state.debug_loader_offset = load_addr;
    solib_add(nullptr, 0, &current_target, auto_solib_add);
  }
  section_range(file, ".text", load_addr, &svr4::state.interp_text_low, &svr4::state.interp_text_high);
  section_range(file, ".plt", load_addr, &svr4::state.interp_plt_low, &svr4::state.interp_plt_high);
  CORE_ADDR function = 0;
  bool found = find_break_function(file, &function);
  zel_close(file);
  if (found) create_solib_event_breakpoint(load_addr + function);
  return found;
}

// The program's dynamic linker, from the executable's ".interp" (empty when none).
std::string interpreter_name() {
  zel_section* interp = exec_zel != nullptr ? zel_get_section_by_name(exec_zel, ".interp") : nullptr;
  if (interp == nullptr || interp->size == 0) return {};
  std::vector<char> buf(interp->size + 1, '\0');
  if (!zel_get_section_contents(exec_zel, interp, buf.data(), 0, interp->size)) return {};
  return std::string(buf.data());
}

}  // namespace

namespace svr4 {

bool auxv_value(CORE_ADDR tag, CORE_ADDR* value) {
  if (!target_has_execution() && core_zel == nullptr) return false;
  return target_auxv_search(&current_target, tag, value) == 1;
}

namespace {

// The main program's symbols and the executable's sections moved to DISPLACEMENT from
// the file's addresses.
void move_main_executable(CORE_ADDR displacement) {
  // What a core leaves out (the program's code and read-only data), and everything once
  // the program is gone, is read from the executable's sections: they move first, so
  // that the breakpoints re-set by the move read their memory where it now lies.
  exec_relocate_sections(displacement);
  for (objfile* o = symfile_objfile; o != nullptr; o = o->separate_debug_objfile) {
    std::vector<CORE_ADDR> offsets(o->num_sections > 0 ? o->num_sections : 1, displacement);
    objfile_relocate(o, offsets.data());
  }
}

bool main_executable_movable() {
  if (symfile_objfile == nullptr) return false;
  zel* file = symfile_objfile->ozel;
  return file != nullptr && (file->flags & DYNAMIC) != 0;
}

}  // namespace

void relocate_main_executable() {
  if (!main_executable_movable()) return;
  zel* file = symfile_objfile->ozel;
  CORE_ADDR entry = file->start_address;
  CORE_ADDR at_entry = 0;
  CORE_ADDR displacement;
  if (auxv_value(AT_ENTRY, &at_entry)) {
    displacement = at_entry - entry;
  } else if (zel_get_section_by_name(file, ".interp") == nullptr && target_has_execution() && read_pc() != entry) {
    displacement = read_pc() - entry;
  } else {
    return;
  }
  move_main_executable(displacement);
}

void unrelocate_main_executable() {
  if (main_executable_movable()) move_main_executable(0);
}

int enable_break() {
  remove_solib_event_breakpoints();
  state.interp_text_low = state.interp_text_high = state.interp_plt_low = state.interp_plt_high = 0;
  solib_add(nullptr, 0, &current_target, auto_solib_add);

  const link_map_offsets* lmo = svr4_fetch_link_map_offsets();
  CORE_ADDR r_map = 0, r_brk = 0;
  if (state.debug_base != 0 && read_pointer(state.debug_base + lmo->r_map_offset, &r_map) && r_map != 0 &&
      read_pointer(state.debug_base + lmo->r_brk_offset, &r_brk) && r_brk != 0) {
    CORE_ADDR addr = dorvarch_addr_bits_remove(
        current_dorvarch, dorvarch_convert_from_func_ptr_addr(current_dorvarch, r_brk, &current_target));
    if (obj_section* os = find_pc_section(addr)) {
      zel* file = os->objfile->ozel;
      CORE_ADDR load_addr = ANOFFSET(os->objfile->section_offsets, SECT_OFF_TEXT(os->objfile));
      section_range(file, ".text", load_addr, &state.interp_text_low, &state.interp_text_high);
      section_range(file, ".plt", load_addr, &state.interp_plt_low, &state.interp_plt_high);
      create_solib_event_breakpoint(addr);
      return 1;
    }
  }

  std::string interp = interpreter_name();
  if (!interp.empty()) {
    if (break_in_interpreter(interp)) return 1;
    warning(_("Unable to find dynamic linker breakpoint function.\nDORV will be unable to debug shared library "
              "initializers\nand track explicitly loaded dynamic code."));
  }

  for (const char* const* list : {solib_break_names, bkpt_names}) {
    for (const char* const* name = list; *name != nullptr; name++) {
      minimal_symbol* msym = lookup_minimal_symbol(*name, nullptr, symfile_objfile);
      if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) != 0) {
        create_solib_event_breakpoint(SYMBOL_VALUE_ADDRESS(msym));
        return 1;
      }
    }
  }
  return 0;
}

void solib_create_inferior_hook() {
  relocate_main_executable();
  if (svr4_have_link_map_offsets()) enable_break();
}

}  // namespace svr4
