// Register groups: the predefined ones, per-vector lists, membership by default, the
// register-set records, and `maintenance print reggroups`.
#include "dorv/arch/reggroups.h"

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Keeps an ordered list of register groups for each vector, with one shared default list standing
// in while a vector has added none of its own. _initialize_reggroup obtains the data key and fills
// the defaults, so it must run before any list is used. After that reggroup_add appends to a
// vector's list and reggroup_next walks whichever list applies. Groups are told apart by address,
// not by name. The code also answers default membership questions and allocates register-set
// records.
reggroup general_group = {"general", USER_REGGROUP};
reggroup float_group = {"float", USER_REGGROUP};
reggroup system_group = {"system", USER_REGGROUP};
reggroup vector_group = {"vector", USER_REGGROUP};
reggroup all_group = {"all", USER_REGGROUP};
reggroup save_group = {"save", INTERNAL_REGGROUP};
reggroup restore_group = {"restore", INTERNAL_REGGROUP};

struct reggroup_el {
  reggroup* group;
  reggroup_el* next;
};
// last holds the address of the link to fill next: first itself while the list is empty, otherwise
// the final element's next. Appending needs no walk and no empty-list case.
struct reggroups {
  reggroup_el* first;
  reggroup_el** last;
};

reggroups default_groups = {nullptr, &default_groups.first};
dorvarch_data_key* reggroups_data = nullptr;

void* reggroups_init(dorvarch* dorvarch) {
  auto* groups = static_cast<reggroups*>(dorvarch_obstack_zalloc(dorvarch, sizeof(reggroups)));
  groups->last = &groups->first;
  return groups;
}

// The caller supplies el, which must outlive the list and be on no other list, since its next link
// is overwritten.
void add_group(reggroups* groups, reggroup* group, reggroup_el* el) {
  dorv_assert(group != NULL);
  el->group = group;
  el->next = nullptr;
  *groups->last = el;
  groups->last = &el->next;
}

}  // namespace

reggroup* const general_reggroup = &general_group;
reggroup* const float_reggroup = &float_group;
reggroup* const system_reggroup = &system_group;
reggroup* const vector_reggroup = &vector_group;
reggroup* const all_reggroup = &all_group;
reggroup* const save_reggroup = &save_group;
reggroup* const restore_reggroup = &restore_group;

// The name pointer is stored without copying, so the string must outlive the group.
reggroup* reggroup_new(const char* name, int type) {
  auto* group = static_cast<reggroup*>(xmalloc(sizeof(reggroup)));
  *group = {name, type};
  return group;
}

const char* reggroup_name(reggroup* group) { return group->name; }
int reggroup_type(reggroup* group) { return group->type; }

// The first group added takes the vector off the default list entirely, so a vector that adds its
// own must also add each predefined group it still wants.
void reggroup_add(dorvarch* dorvarch, reggroup* group) {
  auto* groups = static_cast<reggroups*>(dorvarch_data(dorvarch, reggroups_data));
  if (groups == nullptr) {
    // The vector is still being built: give it its list now.
    groups = static_cast<reggroups*>(reggroups_init(dorvarch));
    deprecated_set_dorvarch_data(dorvarch, reggroups_data, groups);
  }
  add_group(groups, group, static_cast<reggroup_el*>(dorvarch_obstack_zalloc(dorvarch, sizeof(reggroup_el))));
}

// A null last starts the walk; null comes back after the final group or when last is not listed.
// Each call searches from the head, so a group should appear only once in a list.
reggroup* reggroup_next(dorvarch* dorvarch, reggroup* last) {
  auto* groups = static_cast<reggroups*>(dorvarch_data(dorvarch, reggroups_data));
  dorv_assert(groups != NULL);
  if (groups->first == nullptr) groups = &default_groups;
  if (last == nullptr) return groups->first->group;
  for (reggroup_el* el = groups->first; el != nullptr; el = el->next)
    if (el->group == last) return el->next != nullptr ? el->next->group : nullptr;
  return nullptr;
}

int default_register_reggroup_p(dorvarch* dorvarch, int regnum, reggroup* group) {
  const char* name = dorvarch_register_name(dorvarch, regnum);
  // A register without a name belongs to no group, not even all.
  if (name == nullptr || *name == '\0') return 0;
  if (group == all_reggroup) return 1;
  bool float_p = false;
  bool vector_p = false;
  if (dorvarch_register_type_p(dorvarch)) {
    type* t = dorvarch_register_type(dorvarch, regnum);
    float_p = TYPE_CODE(t) == TYPE_CODE_FLT;
    vector_p = TYPE_VECTOR(t);
  }
  // With 16 raw registers, number 15 is saved and restored, while 16 is a pseudo register and is
  // not.
  bool raw_p = regnum < dorvarch_num_regs(dorvarch);
  if (group == float_reggroup) return float_p;
  if (group == vector_reggroup) return vector_p;
  if (group == general_reggroup) return !float_p && !vector_p;
  if (group == save_reggroup || group == restore_reggroup) return raw_p;
  return 0;
}

// descr stays null from the zeroed allocation; a caller that needs it sets it afterwards. The
// record lives on the vector's obstack.
regset* regset_alloc(dorvarch* arch, supply_regset_ftype* supply_regset, collect_regset_ftype* collect_regset) {
  auto* result = static_cast<regset*>(dorvarch_obstack_zalloc(arch, sizeof(regset)));
  result->arch = arch;
  result->supply_regset = supply_regset;
  result->collect_regset = collect_regset;
  return result;
}

namespace {

void print_reggroups(ui_file* file, dorvarch* dorvarch) {
  fprintf_unfiltered(file, " %-10s", "Group");
  fprintf_unfiltered(file, " %-10s", "Type");
  fprintf_unfiltered(file, "\n");
  for (reggroup* group = reggroup_next(dorvarch, nullptr); group != nullptr;
       group = reggroup_next(dorvarch, group)) {
    fprintf_unfiltered(file, " %-10s", reggroup_name(group));
    const char* type;
    switch (reggroup_type(group)) {
      case USER_REGGROUP: type = "user"; break;
      case INTERNAL_REGGROUP: type = "internal"; break;
      default: internal_error(__FILE__, __LINE__, _("bad switch"));
    }
    fprintf_unfiltered(file, " %-10s", type);
    fprintf_unfiltered(file, "\n");
  }
}

}  // namespace

void maintenance_print_reggroups(char* args, int) {
  if (args == nullptr) {
    print_reggroups(dorv_stdout, current_dorvarch);
    return;
  }
  ui_file* file = dorv_fopen(args, "w");
  if (file == nullptr) perror_with_name(_("maintenance print reggroups"));
  cleanup* mark = make_cleanup_ui_file_delete(file);
  print_reggroups(file, current_dorvarch);
  do_cleanups(mark);
}

void _initialize_reggroup() {
  reggroups_data = dorvarch_data_register_post_init(reggroups_init);
  // Static because the default list keeps pointers to these elements after the function returns.
  static reggroup_el default_els[7];
  reggroup* predefined[] = {general_reggroup, float_reggroup, system_reggroup, vector_reggroup,
                            all_reggroup,     save_reggroup,  restore_reggroup};
  for (int i = 0; i < 7; i++) add_group(&default_groups, predefined[i], &default_els[i]);
  add_cmd("reggroups", class_maintenance, maintenance_print_reggroups,
          _("Print the internal register group names.\nTakes an optional file parameter."),
          &maintenanceprintlist);
}
