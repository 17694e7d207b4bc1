// Registrations of architecture initialisers, the reuse lists, finding or making the vector
// of a request, switching the current one, and the per-architecture data slots.
#include "dorv/arch/registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dorv/arch/arch_utils.h"
#include "dorv/arch/osabi.h"
#include "dorv/arch/startup_arch.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/target/exec.h"
#include "dorv/target/core.h"
#include "dorv/tdesc/target_descriptions.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// Finds, builds and switches architecture vectors. Modules first register an initialiser per
// architecture and their data keys; initialize_current_architecture then settles the defaults and
// selects the first real vector in place of the start-up one. A request travels as a
// dorvarch_info: its gaps are filled, the matching registration's initialiser reuses or builds a
// vector, and a switch announces the change and resets the frame cache. The current vector is null
// during a search, so code run by an initialiser cannot lean on it. Data slots are filled lazily,
// on the first lookup for each vector.
dorvarch* current_dorvarch = startup_dorvarch();

namespace {

// Kept in registration order, with at most one entry per architecture; that order also fixes the
// order of the printable names.
dorvarch_registration* dorvarch_registry = nullptr;

// nr is both the number of keys made so far and the index the next key will get.
struct {
  unsigned nr;
  // Keys are never freed: modules keep them in statics for the whole run.
} data_registry = {0};

const char* byte_order_name(int byte_order) {
  return byte_order == ZEL_ENDIAN_BIG ? "big" : byte_order == ZEL_ENDIAN_LITTLE ? "little" : "default";
}

const char* arch_name(dorvarch* a) { return a->zel_arch_info->printable_name; }

// The search proper: the current vector is null for its duration.
dorvarch* find_arch_by_info(dorvarch_info info) {
  dorv_assert(current_dorvarch == NULL);
  // info is this function's own copy, so filling it leaves the caller's request unchanged.
  dorvarch_info_fill(&info);
  dorv_assert(info.zel_arch_info != NULL);
  if (dorvarch_debug) {
    fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: info.zel_arch_info %s\n",
                       info.zel_arch_info->printable_name);
    fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: info.byte_order %d (%s)\n", info.byte_order,
                       byte_order_name(info.byte_order));
    fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: info.osabi %d (%s)\n", info.osabi,
                       dorvarch_osabi_name(info.osabi));
    fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: info.azel 0x%lx\n",
                       reinterpret_cast<unsigned long>(info.azel));
    fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: info.tdep_info 0x%lx\n",
                       reinterpret_cast<unsigned long>(info.tdep_info));
  }
  dorvarch_registration* rego = dorvarch_registry;
  while (rego != nullptr && rego->zel_architecture != info.zel_arch_info->arch) rego = rego->next;
  if (rego == nullptr) {
    if (dorvarch_debug) fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: No matching architecture\n");
    return nullptr;
  }
  // The initialiser has three possible answers: null to reject the request, an already initialised
  // vector from the list it was given, or a new vector whose initialized_p is still zero. The last
  // two are told apart by that flag alone.
  dorvarch* new_dorvarch = rego->init(info, rego->arches);
  if (new_dorvarch == nullptr) {
    if (dorvarch_debug) fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: Target rejected architecture\n");
    return nullptr;
  }
  if (new_dorvarch->initialized_p) {
    if (dorvarch_debug)
      fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: Previous architecture 0x%08lx (%s) selected\n",
                         reinterpret_cast<unsigned long>(new_dorvarch), arch_name(new_dorvarch));
    // Most recently used first.
    dorvarch_list** list = &rego->arches;
    while (*list != nullptr && (*list)->dorvarch != new_dorvarch) list = &(*list)->next;
    // A reused vector must come from this registration's own list; one belonging to another
    // architecture stops here.
    dorv_assert((*list) != NULL && (*list)->dorvarch == new_dorvarch);
    // Unlinks the node and puts it at the head: with A, B, C listed and C chosen, the list becomes
    // C, A, B. If the node is already the head, the same steps leave the order unchanged.
    dorvarch_list* node = *list;
    *list = node->next;
    node->next = rego->arches;
    rego->arches = node;
    return new_dorvarch;
  }
  if (dorvarch_debug)
    fprintf_unfiltered(dorv_stdlog, "find_arch_by_info: New architecture 0x%08lx (%s) selected\n",
                       reinterpret_cast<unsigned long>(new_dorvarch), arch_name(new_dorvarch));
  auto* node = static_cast<dorvarch_list*>(xmalloc(sizeof(dorvarch_list)));
  node->dorvarch = new_dorvarch;
  node->next = rego->arches;
  rego->arches = node;
  new_dorvarch->dump_tdep = rego->dump_tdep;
  verify_dorvarch(new_dorvarch);
  // Set only after verification. From here on dorvarch_data will run post-init functions for this
  // vector, and later searches will treat it as reusable.
  new_dorvarch->initialized_p = 1;
  if (dorvarch_debug) dorvarch_dump(new_dorvarch, dorv_stdlog);
  return new_dorvarch;
}

// Restores the current vector however the search ends.
struct CurrentArchSaver {
  // This member initialiser runs before the constructor body, so the old vector is captured before
  // the pointer is cleared.
  dorvarch* saved = current_dorvarch;
  CurrentArchSaver() { current_dorvarch = nullptr; }
  ~CurrentArchSaver() { current_dorvarch = saved; }
};

}  // namespace

// Zero is a real value for two fields, big-endian for byte_order and the unknown ABI for osabi, so
// both need explicit "not set" markers after the clearing. Without them dorvarch_info_fill would
// take the zeros for choices.
void dorvarch_info_init(dorvarch_info* info) {
  memset(info, 0, sizeof(*info));
  info->byte_order = ZEL_ENDIAN_UNKNOWN;
  info->osabi = -1;
}

// Completes a request, taking for each gap the first source that has an answer. What the caller
// set is kept, except that the target description may still replace the architecture with a
// compatible one. The file and description are settled first because the later steps consult them.
void dorvarch_info_fill(dorvarch_info* info) {
  if (info->azel == nullptr) info->azel = exec_zel != nullptr ? exec_zel : core_zel;
  if (info->target_desc == nullptr) info->target_desc = target_current_description();
  // Precedence is the caller, then the user's setting, then the file; the target's report is
  // weighed against that result, and the default applies only if nothing has answered.
  if (info->zel_arch_info == nullptr && target_architecture_user != nullptr)
    info->zel_arch_info = target_architecture_user;
  if (info->zel_arch_info == nullptr && info->azel != nullptr) {
    zel_architecture arch = zel_get_arch(info->azel);
    if (arch != zel_arch_unknown && arch != zel_arch_obscure) info->zel_arch_info = zel_get_arch_info(info->azel);
  }
  if (info->target_desc != nullptr) {
    const zel_arch_info* reported = tdesc_architecture(info->target_desc);
    if (reported != nullptr) info->zel_arch_info = choose_architecture_for_target(info->zel_arch_info, reported);
  }
  if (info->zel_arch_info == nullptr) info->zel_arch_info = default_zel_arch;
  // Byte order follows the same precedence without the target: if the user chose little and the
  // file is big-endian, the result is little.
  if (info->byte_order == ZEL_ENDIAN_UNKNOWN && target_byte_order_user != ZEL_ENDIAN_UNKNOWN)
    info->byte_order = target_byte_order_user;
  if (info->byte_order == ZEL_ENDIAN_UNKNOWN && info->azel != nullptr) {
    zel_endian order = info->azel->target->byteorder;
    if (order == ZEL_ENDIAN_BIG || order == ZEL_ENDIAN_LITTLE) info->byte_order = order;
  }
  if (info->byte_order == ZEL_ENDIAN_UNKNOWN) info->byte_order = default_byte_order;
  if (info->osabi == -1) info->osabi = dorvarch_lookup_osabi(info->azel);
  dorv_assert(info->zel_arch_info != NULL);
}

// Combines the selected architecture with the one the target reports. Either may be null, in which
// case the other is returned. On a conflict it warns and keeps the selected one rather than
// failing.
const zel_arch_info* choose_architecture_for_target(const zel_arch_info* selected,
                                                    const zel_arch_info* from_target) {
  if (selected == nullptr) return from_target;
  if (from_target == nullptr || selected == from_target) return selected;
  // Asked in both directions because each record supplies its own compatible function, and the two
  // may disagree.
  const zel_arch_info* compat1 = selected->compatible(selected, from_target);
  const zel_arch_info* compat2 = from_target->compatible(from_target, selected);
  if (compat1 == nullptr && compat2 == nullptr) {
    warning(_("Selected architecture %s is not compatible with reported target architecture %s"),
            selected->printable_name, from_target->printable_name);
    return selected;
  }
  if (compat1 == nullptr) return compat2;
  if (compat2 == nullptr || compat1 == compat2) return compat1;
  // When the two answers differ, one that is merely its architecture's default entry, machine 0,
  // says less than the other, so the other wins.
  if (compat1 == zel_lookup_arch(compat1->arch, 0)) return compat2;
  if (compat2 == zel_lookup_arch(compat2->arch, 0)) return compat1;
  warning(_("Selected architecture %s is ambiguous with reported target architecture %s"),
          selected->printable_name, from_target->printable_name);
  return selected;
}

void register_dorvarch_init(zel_architecture architecture, dorvarch_init_ftype* init) {
  dorvarch_register(architecture, init, nullptr);
}

// The architecture must be known to the library and not yet registered; either failure is an
// internal error. The search for a duplicate ends on the final null link, which is where the new
// entry is stored.
void dorvarch_register(zel_architecture architecture, dorvarch_init_ftype* init,
                       dorvarch_dump_tdep_ftype* dump_tdep) {
  const zel_arch_info* info = zel_lookup_arch(architecture, 0);
  if (info == nullptr)
    internal_error(__FILE__, __LINE__, _("dorvarch: Attempt to register unknown architecture (%d)"),
                   architecture);
  dorvarch_registration** curr = &dorvarch_registry;
  for (; *curr != nullptr; curr = &(*curr)->next)
    if ((*curr)->zel_architecture == architecture)
      internal_error(__FILE__, __LINE__, _("dorvarch: Duplicate registraration of architecture (%s)"),
                     info->printable_name);
  if (dorvarch_debug)
    fprintf_unfiltered(dorv_stdlog, "register_dorvarch_init (%s, 0x%08lx)\n", info->printable_name,
                       reinterpret_cast<unsigned long>(init));
  auto* rego = static_cast<dorvarch_registration*>(xmalloc(sizeof(dorvarch_registration)));
  *rego = {architecture, init, dump_tdep, nullptr, nullptr};
  *curr = rego;
}

// Lists each machine variant of each registered architecture. The caller owns the array, but the
// strings belong to the library's records and must not be freed. Two names give three slots, the
// last one null.
const char** dorvarch_printable_names() {
  std::vector<const char*> names;
  for (dorvarch_registration* rego = dorvarch_registry; rego != nullptr; rego = rego->next) {
    const zel_arch_info* ap = zel_lookup_arch(rego->zel_architecture, 0);
    if (ap == nullptr)
      internal_error(__FILE__, __LINE__, _("dorvarch_architecture_names: multi-arch unknown"));
    for (; ap != nullptr; ap = ap->next) names.push_back(ap->printable_name);
  }
  auto** result = static_cast<const char**>(xmalloc((names.size() + 1) * sizeof(const char*)));
  std::copy(names.begin(), names.end(), result);
  result[names.size()] = nullptr;
  return result;
}

// For initialisers looking for a vector to reuse. Architecture and description are compared by
// address, and azel and tdep_info are not compared at all. It returns the list node rather than
// the vector, so a caller with further conditions can resume from the node's next.
dorvarch_list* dorvarch_list_lookup_by_info(dorvarch_list* arches, const dorvarch_info* info) {
  for (; arches != nullptr; arches = arches->next) {
    dorvarch* a = arches->dorvarch;
    if (info->zel_arch_info == a->zel_arch_info && info->byte_order == a->byte_order &&
        info->osabi == a->osabi && info->target_desc == a->target_desc)
      return arches;
  }
  return nullptr;
}

// Returns null if no vector fits. The current vector is not switched: the saver puts the old one
// back when this function returns.
dorvarch* dorvarch_find_by_info(dorvarch_info info) {
  CurrentArchSaver saver;
  dorvarch* result = find_arch_by_info(info);
  dorv_assert(current_dorvarch == NULL);
  return result;
}

// The pointer changes before the event is raised, so observers that read current_dorvarch see the
// new vector. The frame cache is reset because its contents were worked out under the old one.
void deprecated_current_dorvarch_select_hack(dorvarch* new_dorvarch) {
  dorv_assert(new_dorvarch != NULL);
  dorv_assert(current_dorvarch != NULL);
  dorv_assert(new_dorvarch->initialized_p);
  current_dorvarch = new_dorvarch;
  architecture_changed_event();
  reinit_frame_cache();
}

// Returns 1 if the request is met, whether or not a switch was needed, and 0 if no vector was
// found, leaving the current one in place.
int dorvarch_update_p(dorvarch_info info) {
  dorvarch* new_dorvarch = dorvarch_find_by_info(info);
  if (new_dorvarch == nullptr) {
    if (dorvarch_debug) fprintf_unfiltered(dorv_stdlog, "dorvarch_update_p: Architecture not found\n");
    return 0;
  }
  // An unchanged vector skips the switch, and with it the event and the frame cache reset.
  if (new_dorvarch == current_dorvarch) {
    if (dorvarch_debug)
      fprintf_unfiltered(dorv_stdlog, "dorvarch_update_p: Architecture 0x%08lx (%s) unchanged\n",
                         reinterpret_cast<unsigned long>(new_dorvarch), arch_name(new_dorvarch));
    return 1;
  }
  if (dorvarch_debug)
    fprintf_unfiltered(dorv_stdlog, "dorvarch_update_p: New architecture 0x%08lx (%s) selected\n",
                       reinterpret_cast<unsigned long>(new_dorvarch), arch_name(new_dorvarch));
  deprecated_current_dorvarch_select_hack(new_dorvarch);
  return 1;
}

dorvarch* dorvarch_from_zel(zel* file) {
  // A null file would be replaced by the executable when the request is filled, so it is accepted
  // only while none is loaded; a core file may then take its place.
  if (file == nullptr && exec_zel != nullptr)
    internal_error(__FILE__, __LINE__, _("dorvarch_from_zel: no file given while an executable is loaded"));
  dorvarch_info info;
  dorvarch_info_init(&info);
  info.azel = file;
  return dorvarch_find_by_info(info);
}

// Unlike dorvarch_update_p, this raises the event and resets the frame cache even when the vector
// found is already current.
void set_dorvarch_from_file(zel* file) {
  dorvarch* dorvarch = dorvarch_from_zel(file);
  if (dorvarch == nullptr) error(_("Architecture of file not recognized."));
  deprecated_current_dorvarch_select_hack(dorvarch);
}

// Must run after the architectures are registered, since it needs at least one name to choose from
// when no default is configured.
void initialize_current_architecture() {
  const char** arches = dorvarch_printable_names();
  dorvarch_info info;
  dorvarch_info_init(&info);
  if (default_zel_arch == nullptr) {
    if (arches[0] == nullptr) internal_error(__FILE__, __LINE__, _("initialize_current_architecture: No arch"));
    // Picks the name that sorts first, so the choice does not depend on registration order.
    const char* chosen = arches[0];
    for (const char** name = arches; *name != nullptr; name++)
      if (strcmp(*name, chosen) < 0) chosen = *name;
    default_zel_arch = zel_scan_arch(chosen);
    if (default_zel_arch == nullptr)
      internal_error(__FILE__, __LINE__, _("initialize_current_architecture: Arch not found"));
  }
  info.zel_arch_info = default_zel_arch;
  if (default_byte_order == ZEL_ENDIAN_UNKNOWN && default_zel_vec != nullptr) {
    if (default_zel_vec->byteorder == ZEL_ENDIAN_BIG || default_zel_vec->byteorder == ZEL_ENDIAN_LITTLE)
      default_byte_order = default_zel_vec->byteorder;
  }
  if (default_byte_order == ZEL_ENDIAN_UNKNOWN) {
    // The configured triplet decides: "el" just before its first '-' means little.
    const char* triplet = DORV_TARGET_TRIPLET;
    // "mipsel-linux" has "el" before the dash and gives little; "mips-linux" has "ps" and gives
    // big. The length test keeps dash - 2 from pointing before the start of the string.
    const char* dash = strchr(triplet, '-');
    default_byte_order = dash != nullptr && dash - triplet >= 2 && strncmp(dash - 2, "el", 2) == 0
                             ? ZEL_ENDIAN_LITTLE
                             : ZEL_ENDIAN_BIG;
  }
  info.byte_order = default_byte_order;
  if (!dorvarch_update_p(info))
    internal_error(__FILE__, __LINE__, _("initialize_current_architecture: Selection of initial architecture failed"));
  size_t count = 0;
  while (arches[count] != nullptr) count++;
  // Room for "auto" and a new terminator: three names grow from four slots to five. "auto" joins
  // only now, so the search for a default above could not pick it.
  arches = static_cast<const char**>(xrealloc(arches, (count + 2) * sizeof(const char*)));
  arches[count] = "auto";
  arches[count + 1] = nullptr;
  register_architecture_setting(arches);
}

// Per-architecture data.

namespace {
dorvarch_data_key* new_data_key(dorvarch_data_pre_init_ftype* pre_init,
                                dorvarch_data_post_init_ftype* post_init) {
  auto* key = static_cast<dorvarch_data_key*>(xmalloc(sizeof(dorvarch_data_key)));
  *key = {data_registry.nr++, 1, pre_init, post_init};
  return key;
}
}  // namespace

dorvarch_data_key* dorvarch_data_register_pre_init(dorvarch_data_pre_init_ftype* pre_init) {
  return new_data_key(pre_init, nullptr);
}
dorvarch_data_key* dorvarch_data_register_post_init(dorvarch_data_post_init_ftype* post_init) {
  return new_data_key(nullptr, post_init);
}

// May run once per vector. nr_data records how many keys existed at this point; a key registered
// later has an index beyond it and fails the assertions in the accessors.
void alloc_dorvarch_data(dorvarch* dorvarch) {
  dorv_assert(dorvarch->data == NULL);
  dorvarch->nr_data = data_registry.nr;
  dorvarch->data = static_cast<void**>(dorvarch_obstack_zalloc(dorvarch, (data_registry.nr + 1) * sizeof(void*)));
}

// Fills a slot by hand, as reggroup_add does while a vector is still being built. Only an empty
// slot of a key without a pre-init function qualifies, so existing data is never replaced.
void deprecated_set_dorvarch_data(dorvarch* dorvarch, dorvarch_data_key* data, void* pointer) {
  dorv_assert(data->index < dorvarch->nr_data);
  dorv_assert(dorvarch->data[data->index] == NULL);
  dorv_assert(data->pre_init == NULL);
  dorvarch->data[data->index] = pointer;
}

// Returns the slot's contents, creating them on first use. A pre-init function needs only the
// obstack and can run while the vector is being built. A post-init function waits until the vector
// is initialised; until then the result is null, and callers active during building must allow for
// that.
void* dorvarch_data(dorvarch* dorvarch, dorvarch_data_key* data) {
  dorv_assert(data->index < dorvarch->nr_data);
  if (dorvarch->data[data->index] != nullptr) return dorvarch->data[data->index];
  if (data->pre_init != nullptr) {
    dorvarch->data[data->index] = data->pre_init(dorvarch->obstack);
  } else {
    if (!dorvarch->initialized_p || data->post_init == nullptr) return nullptr;
    dorv_assert(data->init_p);
    // Marks the key busy, so a post-init function that asks for its own slot hits the assertion
    // instead of recursing without end. The flag belongs to the key, not the vector, so asking on
    // behalf of another vector is caught too.
    data->init_p = 0;
    dorvarch->data[data->index] = data->post_init(dorvarch);
    data->init_p = 1;
  }
  // An initialiser must not return null, because null is how an empty slot is recognised.
  dorv_assert(dorvarch->data[data->index] != NULL);
  return dorvarch->data[data->index];
}

static void show_dorvarch_debug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Architecture debugging is %s.\n"), value);
}

void _initialize_dorvarch() {
  add_setshow_zinteger_cmd("arch", class_maintenance, &dorvarch_debug, _("Set architecture debugging."),
                           _("Show architecture debugging."), _("When non-zero, architecture debugging is enabled."),
                           nullptr, show_dorvarch_debug, &setdebuglist, &showdebuglist);
}
