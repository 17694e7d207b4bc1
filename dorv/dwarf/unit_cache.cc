// The cache of loaded compilation units, its aging, and the reader's start-up
// registration with its maintenance settings.
#include <algorithm>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Keeps loaded compilation units on a chain headed in dwarf2_per_objfile and linked through each
// unit's own read_in_chain, so a unit's successor must be read before the unit is freed. Aging is
// a mark and sweep: marks are cleared, units young enough are marked along with the loaded units
// they depend on, and the unmarked ones are freed. The walks act on whichever objfile is current,
// which is why releasing an objfile first makes it the current one. Start-up registers the
// per-objfile data key and the commands for the age limit.
void dwarf2_set_current_objfile(objfile* objfile);
// Clears the current record when it is OBJFILE's.
void dwarf2_forget_current_objfile(objfile* objfile);

const struct objfile_data* dwarf2_objfile_data_key;
// A unit is young enough while its count, after the pass has raised it, is at most this. With 5, a
// unit going from 4 to 5 stays, and one going from 5 to 6 is freed unless a kept unit depends on
// it.
int dwarf2_max_cache_age = 5;

namespace {

cmd_list_element* set_dwarf2_cmdlist;
cmd_list_element* show_dwarf2_cmdlist;

// The sub-command list of a "maintenance" prefix ("set", "show").
cmd_list_element** maintenance_prefix_list(const char* name) {
  for (cmd_list_element* c = maintenancelist; c != nullptr; c = c->next)
    if (strcmp(c->name, name) == 0 && c->sublist != nullptr) return c->sublist;
  internal_error(__FILE__, __LINE__, _("no \"maintenance %s\" command"), name);
}

void set_dwarf2_cmd(char*, int) { help_list(set_dwarf2_cmdlist, "maintenance set dwarf2 ", all_commands, dorv_stdout); }
void show_dwarf2_cmd(char*, int from_tty) { cmd_show_list(show_dwarf2_cmdlist, from_tty, ""); }

void show_dwarf2_max_cache_age(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The upper bound on the age of cached dwarf2 compilation units is %s.\n"), value);
}

void dwarf2_mark(dwarf2_cu* cu, int depth = 0);

void dwarf2_mark_helper(dwarf2_per_cu_data* per_cu, int depth) {
  // A dependency that is not loaded holds nothing to keep, so it is passed over and its own
  // dependencies are not followed.
  if (per_cu->cu == nullptr || per_cu->cu->mark) return;
  dwarf2_mark(per_cu->cu, depth + 1);
}

void dwarf2_mark(dwarf2_cu* cu, int depth) {
  if (cu->mark) return;
  // Set before the dependencies are followed, so that units referring to each other in a cycle end
  // the recursion.
  cu->mark = 1;
  for (dwarf2_per_cu_data* dep : cu->dependencies) dwarf2_mark_helper(dep, depth);
}

void dwarf2_clear_marks(dwarf2_per_cu_data* per_cu) {
  while (per_cu != nullptr) {
    per_cu->cu->mark = 0;
    per_cu = per_cu->cu->read_in_chain;
  }
}

}  // namespace

void start_comp_unit_obstack(dwarf2_cu* cu) {
  obstack_init(&cu->comp_unit_obstack);
  cu->comp_unit_obstack_live = true;
}

// Does not touch the chain: the caller must save read_in_chain beforehand and relink around the
// unit. The per_cu entry outlives the unit and is left with a null cu, meaning not loaded.
void free_one_comp_unit(dwarf2_cu* cu) {
  if (cu->per_cu != nullptr) cu->per_cu->cu = nullptr;
  cu->per_cu = nullptr;
  if (cu->comp_unit_obstack_live) obstack_free(&cu->comp_unit_obstack, nullptr);
  cu->comp_unit_obstack_live = false;
  if (cu->dwarf2_abbrevs != nullptr) dwarf2_free_abbrev_table(cu);
  if (cu->dies != nullptr) free_die_list(cu->dies);
  delete cu->partial_dies;
  if (cu->line_header != nullptr) free_line_header(cu->line_header);
  delete cu;
}

// For a unit whose own storage belongs to the caller: what it holds is released, but the unit
// itself is not deleted. Pointers and flags are reset on the way, so a second call finds nothing
// to do.
void free_stack_comp_unit(void* data) {
  auto* cu = static_cast<dwarf2_cu*>(data);
  if (cu->comp_unit_obstack_live) obstack_free(&cu->comp_unit_obstack, nullptr);
  cu->comp_unit_obstack_live = false;
  delete cu->partial_dies;
  cu->partial_dies = nullptr;
  if (cu->per_cu != nullptr) {
    cu->per_cu->cu = nullptr;
    cu->per_cu = nullptr;
    age_cached_comp_units();
  }
}

void free_cached_comp_units(void*) {
  if (dwarf2_per_objfile == nullptr) return;
  dwarf2_per_cu_data* per_cu = dwarf2_per_objfile->read_in_chain;
  while (per_cu != nullptr) {
    dwarf2_per_cu_data* next = per_cu->cu->read_in_chain;
    free_one_comp_unit(per_cu->cu);
    per_cu = next;
  }
  dwarf2_per_objfile->read_in_chain = nullptr;
}

void age_cached_comp_units() {
  dwarf2_clear_marks(dwarf2_per_objfile->read_in_chain);
  for (dwarf2_per_cu_data* per_cu = dwarf2_per_objfile->read_in_chain; per_cu != nullptr;
       per_cu = per_cu->cu->read_in_chain) {
    per_cu->cu->last_used++;
    if (per_cu->cu->last_used <= dwarf2_max_cache_age) dwarf2_mark(per_cu->cu);
  }
  // Points at the link that leads to the unit under test. With A, B, C on the chain and B
  // unmarked, it is A's read_in_chain when B is freed, and it then receives C.
  dwarf2_per_cu_data** last_chain = &dwarf2_per_objfile->read_in_chain;
  for (dwarf2_per_cu_data* per_cu = *last_chain; per_cu != nullptr;) {
    dwarf2_per_cu_data* next = per_cu->cu->read_in_chain;
    if (!per_cu->cu->mark) {
      free_one_comp_unit(per_cu->cu);
      *last_chain = next;
    } else {
      last_chain = &per_cu->cu->read_in_chain;
    }
    per_cu = next;
  }
}

void free_one_cached_comp_unit(dwarf2_cu* target_cu) {
  dwarf2_per_cu_data** last_chain = &dwarf2_per_objfile->read_in_chain;
  for (dwarf2_per_cu_data* per_cu = *last_chain; per_cu != nullptr;) {
    dwarf2_per_cu_data* next = per_cu->cu->read_in_chain;
    if (per_cu->cu == target_cu) {
      free_one_comp_unit(target_cu);
      *last_chain = next;
      return;
    }
    last_chain = &per_cu->cu->read_in_chain;
    per_cu = next;
  }
}

// Dependence runs one way: marking cu keeps ref_per_cu loaded, not the reverse. The search keeps
// each entry in the list once.
void dwarf2_add_dependence(dwarf2_cu* cu, dwarf2_per_cu_data* ref_per_cu) {
  if (std::find(cu->dependencies.begin(), cu->dependencies.end(), ref_per_cu) == cu->dependencies.end())
    cu->dependencies.push_back(ref_per_cu);
}

void dwarf2_free_objfile(objfile* objfile) {
  dwarf2_set_current_objfile(objfile);
  // Nothing may be read from the objfile once it has gone: a later expansion of another
  // one would take it back as the reading in progress.
  if (dwarf2_per_objfile != nullptr) free_cached_comp_units(nullptr);
  dwarf2_forget_current_objfile(objfile);
}

// The "set" and "show" maintenance prefixes must be registered before this runs, or
// maintenance_prefix_list ends in an internal error.
void _initialize_dwarf2_read() {
  dwarf2_objfile_data_key = register_objfile_data();
  add_prefix_cmd("dwarf2", class_internals, set_dwarf2_cmd,
                 _("Set DWARF 2 specific variables.\nConfigure DWARF 2 variables such as the cache size"),
                 &set_dwarf2_cmdlist, "maintenance set dwarf2 ", 0, maintenance_prefix_list("set"));
  add_prefix_cmd("dwarf2", class_internals, show_dwarf2_cmd,
                 _("Show DWARF 2 specific variables\nShow DWARF 2 variables such as the cache size"),
                 &show_dwarf2_cmdlist, "maintenance show dwarf2 ", 0, maintenance_prefix_list("show"));
  // The command writes dwarf2_max_cache_age directly and has no set hook, so a new limit first
  // acts at the next aging pass.
  add_setshow_zinteger_cmd("max-cache-age", class_obscure, &dwarf2_max_cache_age,
                           _("Set the upper bound on the age of cached dwarf2 compilation units."),
                           _("Show the upper bound on the age of cached dwarf2 compilation units."),
                           _("A higher limit means that cached compilation units will be stored\n"
                             "in memory longer, and more total memory will be used.  Zero disables\n"
                             "caching, which can slow down startup."),
                           nullptr, show_dwarf2_max_cache_age, &set_dwarf2_cmdlist, &show_dwarf2_cmdlist);
}
