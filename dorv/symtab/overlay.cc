// Overlay sections: the predicates, the address translations between a section's load
// and run ranges, and the "overlay" commands. In automatic mode the architecture's
// overlay-update method reads the mapping states from the target; an architecture
// without one (the i386 vector) leaves the recorded states standing.
#include "dorv/symtab/overlay.h"

#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/output/ui_file.h"
#include "zel/zel.h"

// Answers whether a section shares its run addresses with others, whether it occupies them now,
// and what a pc becomes in the other range. The state lives in each section's ovly_mapped: 1
// mapped, 0 not mapped, -1 not known. The map and unmap commands write it by hand; in automatic
// mode overlay_is_mapped refreshes it from the target. The mode gates everything: under ovly_off
// section_is_overlay denies every section, so the range tests fail and the translations return the
// address they were given.
enum overlay_debugging_state overlay_debugging = ovly_off;
// Nonzero means the recorded states may be stale. Only overlay_is_mapped acts on it, and only in
// automatic mode with an update method.
int overlay_cache_invalid;

namespace {

cmd_list_element* overlaylist;

// In automatic mode the states come from the architecture's update method: all of them
// are forgotten once the program has run, and each is asked for when next needed.
bool overlay_is_mapped(obj_section* osect) {
  // With overlay debugging off this also returns false, because section_is_overlay then denies
  // every section.
  if (osect == nullptr || !section_is_overlay(osect->the_zel_section)) return false;
  if (overlay_debugging == ovly_auto && dorvarch_overlay_update_p(current_dorvarch)) {
    if (overlay_cache_invalid) {
      // Wiping comes before the test for -1, so a stale 0 or 1 is read again. The flag is cleared
      // at once; otherwise the next query would wipe states just fetched.
      overlay_invalidate_all();
      overlay_cache_invalid = 0;
    }
    // The target is asked only for an unknown state; a known one is reused until the next
    // invalidation.
    if (osect->ovly_mapped == -1) dorvarch_overlay_update(current_dorvarch, osect);
  }
  // A state still at -1 counts as not mapped.
  return osect->ovly_mapped == 1;
}

// Compares run ranges, with exclusive ends: 0x1000 size 0x100 and 0x1100 size 0x100 only touch,
// since 0x1100 < 0x1100 fails, and do not overlap.
bool sections_overlap(zel_section* a, zel_section* b) {
  CORE_ADDR a_start = a->vma, a_end = a->vma + a->size;
  CORE_ADDR b_start = b->vma, b_end = b->vma + b->size;
  return a_start < b_end && b_start < a_end;
}

// Callers carry on as if the mode were on, so they depend on error() not returning.
void require_overlay_debugging() {
  if (overlay_debugging == ovly_off)
    error(_("Overlay debugging not enabled.  Use either the 'overlay auto' or\nthe 'overlay manual' command."));
}

void map_overlay_command(char* args, int from_tty) {
  require_overlay_debugging();
  if (args == nullptr || *args == '\0') error(_("Argument required: name of an overlay section"));
  objfile* objfile;
  obj_section* sec;
  ALL_OBJSECTIONS(objfile, sec) {
    if (strcmp(sec->the_zel_section->name, args) != 0 || !section_is_overlay(sec->the_zel_section)) continue;
    // The new section takes over its run addresses, so whatever overlaps it there must give way in
    // the loop below, or two sections would claim one pc.
    sec->ovly_mapped = 1;
    struct objfile* objfile2;
    obj_section* sec2;
    ALL_OBJSECTIONS(objfile2, sec2) {
      // The test for nonzero also catches -1, so an overlapping section of unknown state becomes 0
      // too. An entry that refers to the same zel_section is left alone.
      if (sec2->ovly_mapped != 0 && sec != sec2 && sec->the_zel_section != sec2->the_zel_section &&
          sections_overlap(sec->the_zel_section, sec2->the_zel_section)) {
        if (info_verbose) printf_unfiltered(_("Note: section %s unmapped by overlap\n"), sec2->the_zel_section->name);
        sec2->ovly_mapped = 0;
      }
    }
    return;
  }
  error(_("No overlay section called %s"), args);
}

void unmap_overlay_command(char* args, int from_tty) {
  require_overlay_debugging();
  if (args == nullptr || *args == '\0') error(_("Argument required: name of an overlay section"));
  objfile* objfile;
  obj_section* sec;
  ALL_OBJSECTIONS(objfile, sec) {
    if (strcmp(sec->the_zel_section->name, args) != 0) continue;
    // Only a known 0 is refused; an unknown -1 passes and becomes 0.
    if (sec->ovly_mapped == 0) error(_("Section %s is not mapped"), args);
    sec->ovly_mapped = 0;
    return;
  }
  error(_("No overlay section called %s"), args);
}

void list_overlays_command(char* args, int from_tty) {
  int nmapped = 0;
  if (overlay_debugging != ovly_off) {
    objfile* objfile;
    obj_section* osect;
    ALL_OBJSECTIONS(objfile, osect) {
      // In automatic mode this query may itself read states from the target.
      if (!overlay_is_mapped(osect)) continue;
      zel_section* s = osect->the_zel_section;
      printf_filtered("Section %s, loaded at ", s->name);
      // Both printed ends are exclusive: lma 0x8000 with size 0x200 shows as 0x8000 - 0x8200.
      fputs_filtered(paddress(s->lma), dorv_stdout);
      puts_filtered(" - ");
      fputs_filtered(paddress(s->lma + s->size), dorv_stdout);
      printf_filtered(", mapped at ");
      fputs_filtered(paddress(s->vma), dorv_stdout);
      puts_filtered(" - ");
      fputs_filtered(paddress(s->vma + s->size), dorv_stdout);
      puts_filtered("\n");
      nmapped++;
    }
  }
  // The count stays 0 when the mode is off, so that case prints the message too.
  if (nmapped == 0) printf_filtered(_("No sections are mapped.\n"));
}

void overlay_manual_command(char* args, int from_tty) {
  // Switching modes leaves the recorded ovly_mapped values as they were.
  overlay_debugging = ovly_on;
  disable_overlay_breakpoints();
  if (info_verbose) printf_unfiltered(_("Overlay debugging enabled.\n"));
}

void overlay_off_command(char* args, int from_tty) {
  overlay_debugging = ovly_off;
  disable_overlay_breakpoints();
  if (info_verbose) printf_unfiltered(_("Overlay debugging disabled.\n"));
}

void overlay_auto_command(char* args, int from_tty) {
  overlay_debugging = ovly_auto;
  enable_overlay_breakpoints();
  if (info_verbose) printf_unfiltered(_("Automatic overlay debugging enabled.\n"));
}

void overlay_load_command(char* args, int from_tty) {
  if (!dorvarch_overlay_update_p(current_dorvarch))
    error(_("This target does not know how to read its overlay state."));
  // Passes null where overlay_is_mapped passes the one section it wants.
  dorvarch_overlay_update(current_dorvarch, nullptr);
}

void overlay_command(char* args, int from_tty) {
  printf_unfiltered("\"overlay\" must be followed by the name of an overlay command.\n");
  help_list(overlaylist, "overlay ", -1, dorv_stdout);
}

}  // namespace

void overlay_invalidate_all() {
  objfile* objfile;
  obj_section* osect;
  ALL_OBJSECTIONS(objfile, osect) {
    // Does nothing while the mode is off, as no section then passes the test.
    if (section_is_overlay(osect->the_zel_section)) osect->ovly_mapped = -1;
  }
}

int section_is_overlay(zel_section* section) {
  if (overlay_debugging == ovly_off || section == nullptr) return 0;
  // A load address of 0 is taken as none given. vma 0x1000 with lma 0x8000 is an overlay; equal
  // addresses are not.
  return section->lma != 0 && section->lma != section->vma;
}

int section_is_mapped(zel_section* section) {
  if (overlay_debugging == ovly_off || !section_is_overlay(section)) return 0;
  objfile* objfile;
  obj_section* osect;
  ALL_OBJSECTIONS(objfile, osect) {
    // The state is kept on the obj_section, so the entry that refers to this zel_section has to be
    // found first.
    if (osect->the_zel_section == section) return overlay_is_mapped(osect);
  }
  return 0;
}

int pc_in_unmapped_range(CORE_ADDR pc, zel_section* section) {
  if (!section_is_overlay(section)) return 0;
  return section->lma <= pc && pc < section->lma + section->size;
}

int pc_in_mapped_range(CORE_ADDR pc, zel_section* section) {
  if (!section_is_overlay(section)) return 0;
  return section->vma <= pc && pc < section->vma + section->size;
}

CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, zel_section* section) {
  // With vma 0x1000 and lma 0x8000, pc 0x1040 becomes 0x8040; a pc outside the run range is
  // returned unchanged.
  if (pc_in_mapped_range(pc, section)) return pc + section->lma - section->vma;
  return pc;
}

CORE_ADDR overlay_mapped_address(CORE_ADDR pc, zel_section* section) {
  // The reverse step: 0x8040 becomes 0x1040 with the same section.
  if (pc_in_unmapped_range(pc, section)) return pc + section->vma - section->lma;
  return pc;
}

CORE_ADDR symbol_overlayed_address(CORE_ADDR address, zel_section* section) {
  // While an overlay is not mapped, its bytes are found at the load address, so the symbol's
  // address is moved there.
  if (section_is_overlay(section) && !section_is_mapped(section)) return overlay_unmapped_address(address, section);
  return address;
}

zel_section* find_pc_overlay(CORE_ADDR pc) {
  if (overlay_debugging == ovly_off) return nullptr;
  obj_section* best = nullptr;
  objfile* objfile;
  obj_section* osect;
  ALL_OBJSECTIONS(objfile, osect) {
    if (!section_is_overlay(osect->the_zel_section)) continue;
    if (pc_in_mapped_range(pc, osect->the_zel_section)) {
      // A mapped section that runs at pc ends the search. Other matches, by run or load range, are
      // only remembered, and the last one in the walk is returned if no mapped one turns up.
      if (overlay_is_mapped(osect)) return osect->the_zel_section;
      best = osect;
    } else if (pc_in_unmapped_range(pc, osect->the_zel_section)) {
      best = osect;
    }
  }
  return best != nullptr ? best->the_zel_section : nullptr;
}

zel_section* find_pc_mapped_section(CORE_ADDR pc) {
  if (overlay_debugging == ovly_off) return nullptr;
  objfile* objfile;
  obj_section* osect;
  ALL_OBJSECTIONS(objfile, osect) {
    // Unlike find_pc_overlay, this accepts neither load addresses nor unmapped sections.
    if (pc_in_mapped_range(pc, osect->the_zel_section) && overlay_is_mapped(osect)) return osect->the_zel_section;
  }
  return nullptr;
}

void _initialize_symfile_overlays() {
  add_prefix_cmd("overlay", class_support, overlay_command, _("Commands for debugging overlays."), &overlaylist,
                 "overlay ", 0, &cmdlist);
  // The aliases refer to "overlay" by name, so that command is registered first.
  add_com_alias("ovly", "overlay", class_alias, 1);
  add_com_alias("ov", "overlay", class_alias, 1);
  add_cmd("map-overlay", class_support, map_overlay_command, _("Assert that an overlay section is mapped."),
          &overlaylist);
  add_cmd("unmap-overlay", class_support, unmap_overlay_command, _("Assert that an overlay section is unmapped."),
          &overlaylist);
  add_cmd("list-overlays", class_support, list_overlays_command, _("List mappings of overlay sections."),
          &overlaylist);
  add_cmd("manual", class_support, overlay_manual_command, _("Enable overlay debugging."), &overlaylist);
  add_cmd("off", class_support, overlay_off_command, _("Disable overlay debugging."), &overlaylist);
  add_cmd("auto", class_support, overlay_auto_command, _("Enable automatic overlay debugging."), &overlaylist);
  add_cmd("load-target", class_support, overlay_load_command, _("Read the overlay mapping state from the target."),
          &overlaylist);
}
