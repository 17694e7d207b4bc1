// Memory regions: the target's memory map or the user's own list, the lookup that every
// memory access makes, and the "mem" commands.
#include "dorv/target/memattr.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/target/dcache.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

int inaccessible_by_default = 1;

namespace {

using region_list = std::vector<mem_region>;

// The list in use is either the target's list or a user list of its own.
region_list* mem_region_list;
region_list* target_mem_region_list;
int target_mem_regions_valid;
int mem_use_target = 1;
int mem_number;
mem_region default_region;

cmd_list_element* mem_set_cmdlist;
cmd_list_element* mem_show_cmdlist;

void require_target_regions() {
  if (mem_use_target && !target_mem_regions_valid) {
    target_mem_regions_valid = 1;
    target_mem_region_list = target_memory_map();
    mem_region_list = target_mem_region_list;
  }
}

void require_user_regions(int from_tty) {
  if (!mem_use_target) return;
  mem_use_target = 0;
  if (mem_region_list == nullptr || mem_region_list->empty()) {
    // A list of our own from here on, even when the target supplied an empty one.
    mem_region_list = new region_list;
    return;
  }
  if (from_tty)
    warning(_("Switching to manual control of memory regions; use \"mem auto\" to fetch regions from the target again."));
  mem_region_list = new region_list(*target_mem_region_list);
}

bool region_contains(const mem_region& m, CORE_ADDR addr) { return m.lo <= addr && (m.hi == 0 || addr < m.hi); }

void create_mem_region(CORE_ADDR lo, CORE_ADDR hi, const mem_attrib* attrib) {
  if (lo >= hi && hi != 0) {
    printf_unfiltered(_("invalid memory region: low >= high\n"));
    return;
  }
  region_list& list = *mem_region_list;
  auto it = std::lower_bound(list.begin(), list.end(), lo,
                             [](const mem_region& m, CORE_ADDR value) { return m.lo < value; });
  size_t ix = static_cast<size_t>(it - list.begin());
  // Only the neighbours can overlap a sorted list of disjoint regions.
  for (size_t i = ix > 0 ? ix - 1 : 0; i <= ix && i < list.size(); i++) {
    const mem_region& n = list[i];
    if ((lo >= n.lo && (lo < n.hi || n.hi == 0)) || (hi > n.lo && (hi <= n.hi || n.hi == 0)) ||
        (lo <= n.lo && (hi == 0 || (n.hi != 0 && hi >= n.hi)))) {
      printf_unfiltered(_("overlapping memory region\n"));
      return;
    }
  }
  mem_region region;
  mem_region_init(&region);
  region.lo = lo;
  region.hi = hi;
  region.number = ++mem_number;
  region.attrib = *attrib;
  list.insert(list.begin() + static_cast<long>(ix), region);
}

void mem_command(char* args, int from_tty) {
  if (args == nullptr) error_no_arg(_("No mem"));
  // "mem auto": back to the target's regions.
  if (std::strcmp(args, "auto") == 0) {
    if (mem_use_target) return;
    if (mem_region_list != target_mem_region_list) {
      delete mem_region_list;
      mem_region_list = target_mem_region_list;
    }
    mem_use_target = 1;
    return;
  }
  require_user_regions(from_tty);

  char* tok = std::strtok(args, " \t");
  if (tok == nullptr) error(_("no lo address"));
  CORE_ADDR lo = parse_and_eval_address(tok);
  tok = std::strtok(nullptr, " \t");
  if (tok == nullptr) error(_("no hi address"));
  CORE_ADDR hi = parse_and_eval_address(tok);

  mem_attrib attrib;
  attrib.mode = MEM_RW;
  attrib.width = MEM_WIDTH_UNSPECIFIED;
  attrib.hwbreak = 0;
  attrib.cache = 0;
  attrib.verify = 0;
  attrib.blocksize = -1;
  while ((tok = std::strtok(nullptr, " \t")) != nullptr) {
    if (std::strcmp(tok, "rw") == 0)
      attrib.mode = MEM_RW;
    else if (std::strcmp(tok, "ro") == 0)
      attrib.mode = MEM_RO;
    else if (std::strcmp(tok, "wo") == 0)
      attrib.mode = MEM_WO;
    else if (std::strcmp(tok, "8") == 0)
      attrib.width = MEM_WIDTH_8;
    else if (std::strcmp(tok, "16") == 0) {
      if ((lo % 2 != 0) || (hi % 2 != 0)) error(_("region bounds not 16 bit aligned"));
      attrib.width = MEM_WIDTH_16;
    } else if (std::strcmp(tok, "32") == 0) {
      if ((lo % 4 != 0) || (hi % 4 != 0)) error(_("region bounds not 32 bit aligned"));
      attrib.width = MEM_WIDTH_32;
    } else if (std::strcmp(tok, "64") == 0) {
      if ((lo % 8 != 0) || (hi % 8 != 0)) error(_("region bounds not 64 bit aligned"));
      attrib.width = MEM_WIDTH_64;
    } else if (std::strcmp(tok, "cache") == 0)
      attrib.cache = 1;
    else if (std::strcmp(tok, "nocache") == 0)
      attrib.cache = 0;
    else
      error(_("unknown attribute: %s"), tok);
  }
  create_mem_region(lo, hi, &attrib);
}

void mem_info_command(char*, int) {
  if (mem_use_target)
    printf_filtered(_("Using memory regions provided by the target.\n"));
  else
    printf_filtered(_("Using user-defined memory regions.\n"));
  require_target_regions();
  if (mem_region_list == nullptr || mem_region_list->empty()) {
    printf_unfiltered(_("There are no memory regions defined.\n"));
    return;
  }
  bool wide = current_addr_bit() > 32;
  printf_filtered("Num ");
  printf_filtered("Enb ");
  printf_filtered("Low Addr   ");
  if (wide) printf_filtered("        ");
  printf_filtered("High Addr  ");
  if (wide) printf_filtered("        ");
  printf_filtered("Attrs ");
  printf_filtered("\n");
  for (const mem_region& m : *mem_region_list) {
    printf_filtered("%-3d %-3c\t", m.number, "ny"[m.enabled_p != 0]);
    printf_filtered("%s ", hex_string_custom(m.lo, wide ? 16 : 8));
    if (m.hi == 0)
      printf_filtered("%s ", wide ? "0x10000000000000000" : "0x100000000");
    else
      printf_filtered("%s ", hex_string_custom(m.hi, wide ? 16 : 8));
    switch (m.attrib.mode) {
      case MEM_RW: printf_filtered("rw "); break;
      case MEM_RO: printf_filtered("ro "); break;
      case MEM_WO: printf_filtered("wo "); break;
      case MEM_FLASH: printf_filtered("flash blocksize 0x%x ", m.attrib.blocksize); break;
      default: break;
    }
    switch (m.attrib.width) {
      case MEM_WIDTH_8: printf_filtered("8 "); break;
      case MEM_WIDTH_16: printf_filtered("16 "); break;
      case MEM_WIDTH_32: printf_filtered("32 "); break;
      case MEM_WIDTH_64: printf_filtered("64 "); break;
      default: break;
    }
    printf_filtered(m.attrib.cache ? "cache " : "nocache ");
    printf_filtered("\n");
    dorv_flush(dorv_stdout);
  }
}

// Walks the numbers of a command's argument; false when there were none.
template <typename Fn>
bool for_each_region_number(char* args, Fn&& fn) {
  if (args == nullptr || *args == '\0') return false;
  char* p = args;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0') break;
    char* p1 = p;
    while (*p1 >= '0' && *p1 <= '9') p1++;
    if (p1 == p || (*p1 != '\0' && *p1 != ' ' && *p1 != '\t')) error(_("Arguments must be memory region numbers."));
    fn(std::atoi(p));
    p = p1;
  }
  return true;
}

mem_region* find_region_number(int num) {
  for (mem_region& m : *mem_region_list)
    if (m.number == num) return &m;
  printf_unfiltered(_("No memory region number %d.\n"), num);
  return nullptr;
}

void set_enabled(char* args, int from_tty, int value) {
  require_user_regions(from_tty);
  dcache_invalidate(target_dcache);
  if (!for_each_region_number(args, [&](int num) {
        if (mem_region* m = find_region_number(num)) m->enabled_p = value;
      }))
    for (mem_region& m : *mem_region_list) m.enabled_p = value;
}

void mem_enable_command(char* args, int from_tty) { set_enabled(args, from_tty, 1); }
void mem_disable_command(char* args, int from_tty) { set_enabled(args, from_tty, 0); }

void mem_delete_command(char* args, int from_tty) {
  require_user_regions(from_tty);
  dcache_invalidate(target_dcache);
  if (!for_each_region_number(args, [&](int num) {
        auto it = std::find_if(mem_region_list->begin(), mem_region_list->end(),
                               [num](const mem_region& m) { return m.number == num; });
        if (it == mem_region_list->end())
          printf_unfiltered(_("No memory region number %d.\n"), num);
        else
          mem_region_list->erase(it);
      })) {
    if (!query(_("Delete all memory regions? "))) return;
    mem_region_list->clear();
  }
  dont_repeat();
}

void show_inaccessible_by_default(ui_file* file, int, cmd_list_element*, const char*) {
  if (inaccessible_by_default)
    fprintf_filtered(file, _("Unknown memory addresses will be treated as inaccessible.\n"));
  else
    fprintf_filtered(file, _("Unknown memory addresses will be treated as RAM.\n"));
}

void mem_set_prefix(char*, int) { help_list(mem_set_cmdlist, "set mem ", -1, dorv_stdout); }
void mem_show_prefix(char*, int from_tty) { cmd_show_list(mem_show_cmdlist, from_tty, ""); }

}  // namespace

void mem_region_init(mem_region* region) {
  std::memset(region, 0, sizeof *region);
  region->enabled_p = 1;
  region->attrib.mode = MEM_RW;
  region->attrib.blocksize = -1;
}

int mem_region_cmp(const mem_region* a, const mem_region* b) {
  if (a->lo < b->lo) return -1;
  if (a->lo == b->lo) return 0;
  return 1;
}

void invalidate_target_mem_regions() {
  if (!target_mem_regions_valid) return;
  target_mem_regions_valid = 0;
  if (mem_use_target) mem_region_list = nullptr;
  delete target_mem_region_list;
  target_mem_region_list = nullptr;
}

mem_region* lookup_mem_region(CORE_ADDR addr) {
  require_target_regions();
  CORE_ADDR lo = 0;
  CORE_ADDR hi = 0;
  if (mem_region_list != nullptr)
    for (mem_region& m : *mem_region_list) {
      if (!m.enabled_p) continue;
      if (region_contains(m, addr)) return &m;
      // The gap around the address, between the enabled regions.
      if (addr >= m.hi && m.hi != 0 && m.hi > lo) lo = m.hi;
      if (addr < m.lo && (hi == 0 || m.lo < hi)) hi = m.lo;
    }
  mem_region_init(&default_region);
  default_region.lo = lo;
  default_region.hi = hi;
  if (inaccessible_by_default && mem_region_list != nullptr && !mem_region_list->empty())
    default_region.attrib.mode = MEM_NONE;
  return &default_region;
}

void _initialize_mem() {
  add_com("mem", class_vars, mem_command,
          _("Define attributes for memory region or reset memory region handling to\n"
            "target-based.\n"
            "Usage: mem auto\n"
            "       mem <lo addr> <hi addr> [<mode> <width> <cache>], \n"
            "where <mode>  may be rw (read/write), ro (read-only) or wo (write-only), \n"
            "      <width> may be 8, 16, 32, or 64, and \n"
            "      <cache> may be cache or nocache"));
  add_cmd("mem", class_vars, mem_enable_command,
          _("Enable memory region.\n"
            "Arguments are the code numbers of the memory regions to enable.\n"
            "Usage: enable mem <code number>\n"
            "Do \"info mem\" to see current list of code numbers."),
          &enablelist);
  add_cmd("mem", class_vars, mem_disable_command,
          _("Disable memory region.\n"
            "Arguments are the code numbers of the memory regions to disable.\n"
            "Usage: disable mem <code number>\n"
            "Do \"info mem\" to see current list of code numbers."),
          &disablelist);
  add_cmd("mem", class_vars, mem_delete_command,
          _("Delete memory region.\n"
            "Arguments are the code numbers of the memory regions to delete.\n"
            "Usage: delete mem <code number>\n"
            "Do \"info mem\" to see current list of code numbers."),
          &deletelist);
  add_info("mem", mem_info_command, _("Memory region attributes"));
  add_prefix_cmd("mem", class_vars, mem_set_prefix, _("Memory regions settings"), &mem_set_cmdlist, "set mem ", 0,
                 &setlist);
  add_prefix_cmd("mem", class_vars, mem_show_prefix, _("Memory regions settings"), &mem_show_cmdlist,
                 "show mem  ", 0, &showlist);
  add_setshow_boolean_cmd("inaccessible-by-default", no_class, &inaccessible_by_default,
                          _("Set handling of unknown memory regions."), _("Show handling of unknown memory regions."),
                          _("If on, and some memory map is defined, debugger will emit errors on\n"
                            "accesses to memory not defined in the memory map. If off, accesses to all\n"
                            "memory addresses will be allowed."),
                          nullptr, show_inaccessible_by_default, &mem_set_cmdlist, &mem_show_cmdlist);
}
