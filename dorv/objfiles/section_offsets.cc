// Section offsets: how far each section of a file is moved in the debugged program, the
// placement of relocatable objects, the text/data/bss/rodata indices, segment layouts,
// and debugging sections read with their relocations applied.
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/target/exec.h"
#include "zel/link/link.h"
#include "zel/zel.h"

namespace {

// Gives an allocated section of a relocatable file the lowest aligned address from
// *lowest on that overlaps no section placed before.
void place_section(zel* file, zel_section* sect, CORE_ADDR* offsets, CORE_ADDR* lowest) {
  // An offset that is already nonzero came from the caller's address list and is kept. The first
  // section placed at 0 also reads as unplaced afterwards, but *lowest has by then moved past its
  // end, so nothing lands on it.
  if ((sect->flags & SEC_ALLOC) == 0 || offsets[sect->index] != 0) return;
  // An alignment from a damaged file that no address of the program can honour leaves the
  // section where it is.
  if (sect->alignment_power >= 31) return;
  // The limit of 30 on the power keeps the alignment within the int that align_up takes: 1 << 30
  // fits, 1 << 31 would not.
  CORE_ADDR align = static_cast<CORE_ADDR>(1) << sect->alignment_power;
  // With *lowest at 0x13 and an alignment power of 4, the section starts at 0x20.
  CORE_ADDR start_addr = align_up(*lowest, static_cast<int>(align));
  bool done;
  // Each move can bring the section onto one that was already checked, so the scan starts over
  // after a move and ends only when a whole pass finds no overlap.
  do {
    done = true;
    for (zel_section* cur = file->sections; cur != nullptr; cur = cur->next) {
      if (cur == sect || (cur->flags & SEC_ALLOC) == 0 || offsets[cur->index] == 0) continue;
      CORE_ADDR cur_start = offsets[cur->index];
      CORE_ADDR cur_end = cur_start + cur->size;
      // Both ranges are half-open, so a section may start exactly where another ends.
      if (start_addr + sect->size > cur_start && start_addr < cur_end) {
        start_addr = align_up(cur_end, static_cast<int>(align));
        done = false;
        break;
      }
    }
  } while (!done);
  offsets[sect->index] = start_addr;
  *lowest = start_addr + sect->size;
  // The executable target keeps its own section addresses, so it is told of the placement as well.
  exec_set_section_address(file->filename, sect->index, start_addr);
}

}  // namespace

// Fills section_offsets from the caller's addresses, then gives an unplaced relocatable object a
// layout of its own. The sect_index fields are set last, because init_objfile_sect_indices looks
// at the finished offsets.
void default_symfile_offsets(objfile* objfile, section_addr_info* addrs) {
  zel* file = objfile->ozel;
  objfile->num_sections = static_cast<int>(file->section_count);
  // At least one slot is allocated even for a file without sections, so that the fallback index 0
  // chosen in init_objfile_sect_indices still names a readable element.
  size_t bytes = sizeof(CORE_ADDR) * (objfile->num_sections == 0 ? 1 : objfile->num_sections);
  objfile->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(&objfile->objfile_obstack, bytes));
  memset(objfile->section_offsets, 0, bytes);

  // The list ends at its count or at the first entry without a name, whichever comes first.
  for (unsigned i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
    const other_sections& osp = addrs->other[i];
    if (osp.addr == 0) continue;
    if (osp.sectindex >= 0 && osp.sectindex < objfile->num_sections) objfile->section_offsets[osp.sectindex] = osp.addr;
  }

  // A relocatable object whose sections all sit at 0 gets them laid out one after the
  // other, so that addresses of different sections never coincide.
  if ((file->flags & (EXEC_P | DYNAMIC)) == 0) {
    // One allocated section with a nonzero address is enough to show that the file already has a
    // layout, and then its addresses are left alone.
    bool all_zero = true;
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      if ((s->flags & SEC_ALLOC) != 0 && s->vma != 0) {
        all_zero = false;
        break;
      }
    }
    if (all_zero) {
      CORE_ADDR lowest = 0;
      for (zel_section* s = file->sections; s != nullptr; s = s->next)
        place_section(file, s, objfile->section_offsets, &lowest);
      // The chosen addresses move from the offsets into the sections themselves. The offsets must
      // return to 0, or each address would be counted twice: a section placed at 0x20 has vma 0x20
      // and offset 0, not 0x20 and 0x20.
      for (zel_section* s = file->sections; s != nullptr; s = s->next) {
        if ((s->flags & SEC_ALLOC) == 0) continue;
        s->vma = s->lma = objfile->section_offsets[s->index];
        s->address_set_by_user = 1;
        objfile->section_offsets[s->index] = 0;
      }
    }
  }
  init_objfile_sect_indices(objfile);
}

// Returns -1 when the file has no section of that name, so callers must test the result before
// using it as an index.
int get_section_index(objfile* objfile, const char* section_name) {
  zel_section* sect = zel_get_section_by_name(objfile->ozel, section_name);
  return sect != nullptr ? sect->index : -1;
}

// Picks the indices in three steps, each filling only what is still -1: by section name, by
// segment number, and last by falling back to index 0. Needs num_sections and section_offsets to
// be set.
void init_objfile_sect_indices(objfile* objfile) {
  zel* file = objfile->ozel;
  auto index_of = [file](const char* name) {
    zel_section* sect = zel_get_section_by_name(file, name);
    return sect != nullptr ? sect->index : -1;
  };
  objfile->sect_index_text = index_of(".text");
  objfile->sect_index_data = index_of(".data");
  objfile->sect_index_bss = index_of(".bss");
  objfile->sect_index_rodata = index_of(".rodata");

  // Formats with one or two segments name the text and data segments by number.
  if (symfile_segment_data* data = get_symfile_segment_data(file)) {
    if (data->num_segments == 1 || data->num_segments == 2) {
      // segment_info runs parallel to the section list, so it is read by list position, while the
      // value stored is the section's own index.
      int i = 0;
      for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next, i++) {
        if (data->segment_info[i] == 1) {
          if (objfile->sect_index_text == -1) objfile->sect_index_text = sect->index;
          if (objfile->sect_index_rodata == -1) objfile->sect_index_rodata = sect->index;
        } else if (data->segment_info[i] == 2) {
          if (objfile->sect_index_data == -1) objfile->sect_index_data = sect->index;
          if (objfile->sect_index_bss == -1) objfile->sect_index_bss = sect->index;
        }
      }
    }
    free_symfile_segment_data(data);
  }

  bool all_zero = true;
  for (int i = 0; i < objfile->num_sections; i++) {
    if (objfile->section_offsets[i] != 0) {
      all_zero = false;
      break;
    }
  }
  // When no section is moved, each offset is 0 and any index gives the right answer, so 0 stands
  // in for a missing section. With a nonzero offset present the index stays -1, since section 0
  // could have moved by a different amount.
  if (all_zero) {
    if (objfile->sect_index_text == -1) objfile->sect_index_text = 0;
    if (objfile->sect_index_data == -1) objfile->sect_index_data = 0;
    if (objfile->sect_index_bss == -1) objfile->sect_index_bss = 0;
    if (objfile->sect_index_rodata == -1) objfile->sect_index_rodata = 0;
  }
}

// Treats a linked file as one segment that spans its allocated sections. Sections at 0x1000 (size
// 0x200) and 0x3000 (size 0x100) give base 0x1000 and size 0x2100. Returns null for a relocatable
// file or one with nothing allocated; otherwise the caller frees the result with
// free_symfile_segment_data.
symfile_segment_data* default_symfile_segments(zel* file) {
  if ((file->flags & (EXEC_P | DYNAMIC)) == 0) return nullptr;
  zel_section* first = nullptr;
  CORE_ADDR low = 0, high = 0;
  for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next) {
    if ((sect->flags & SEC_ALLOC) == 0) continue;
    CORE_ADDR vma = sect->vma;
    CORE_ADDR end = vma + sect->size;
    if (first == nullptr) {
      first = sect;
      low = vma;
      high = end;
    } else {
      if (vma < low) low = vma;
      if (end > high) high = end;
    }
  }
  if (first == nullptr) return nullptr;
  auto* data = static_cast<symfile_segment_data*>(xzalloc(sizeof(symfile_segment_data)));
  data->num_segments = 1;
  data->segment_bases = static_cast<CORE_ADDR*>(xcalloc(1, sizeof(CORE_ADDR)));
  data->segment_sizes = static_cast<CORE_ADDR*>(xcalloc(1, sizeof(CORE_ADDR)));
  data->segment_bases[0] = low;
  data->segment_sizes[0] = high - low;
  // Segment numbers count from 1. The zeroed array thus marks sections that are not allocated as
  // belonging to no segment.
  data->segment_info = static_cast<int*>(xcalloc(file->section_count == 0 ? 1 : file->section_count, sizeof(int)));
  int i = 0;
  for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next, i++)
    if ((sect->flags & SEC_ALLOC) != 0) data->segment_info[i] = 1;
  return data;
}

// Null means that the file's symbol reader is unknown or has no way to describe segments.
symfile_segment_data* get_symfile_segment_data(zel* file) {
  const sym_fns* sf = find_sym_fns(file);
  if (sf == nullptr || sf->sym_segments == nullptr) return nullptr;
  return sf->sym_segments(file);
}

// The three arrays are separate heap blocks and must go before the structure that points to them.
// DATA must not be null.
void free_symfile_segment_data(symfile_segment_data* data) {
  xfree(data->segment_bases);
  xfree(data->segment_sizes);
  xfree(data->segment_info);
  xfree(data);
}

// Turns the run-time bases of segments into section offsets. Returns 0 with OFFSETS untouched when
// there are no bases or the surplus ones disagree, and 1 once the offsets are written.
int symfile_map_offsets_to_segments(zel* file, symfile_segment_data* data, CORE_ADDR* offsets,
                                    int num_segment_bases, const CORE_ADDR* segment_bases) {
  if (segment_bases == nullptr) return 0;
  dorv_assert(num_segment_bases > 0);
  dorv_assert(data != NULL);
  dorv_assert(data->num_segments > 0);
  // Extra bases must all repeat the last segment's base.
  for (int i = data->num_segments; i < num_segment_bases; i++)
    if (segment_bases[i] != segment_bases[data->num_segments - 1]) return 0;
  int i = 0;
  for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next, i++) {
    int which = data->segment_info[i];
    dorv_assert(0 <= which && which <= data->num_segments);
    if (which == 0) continue;
    // With fewer bases than segments, the later segments move with the last one that has a base:
    // given one base, a section of segment 2 gets the offset of segment 1.
    if (which > num_segment_bases) which = num_segment_bases;
    // The offset is the distance moved, not the address: a segment linked at 0x1000 and loaded at
    // 0x555000 gives 0x554000.
    offsets[i] = segment_bases[which - 1] - data->segment_bases[which - 1];
  }
  return 1;
}

// A file whose size is unknown (zero or negative) passes, as there is nothing to check against.
bool section_lies_in_file(zel* file, zel_section* section) {
  file_ptr file_size = zel_get_size(file);
  if (file_size <= 0) return true;
  auto size = static_cast<file_ptr>(zel_section_disk_size(section));
  // Comparing with the space left avoids a sum that could overflow. In a file of 1000 bytes, a
  // section of 200 at position 900 fails because only 100 remain.
  return section->contents_position <= file_size && size <= file_size - section->contents_position;
}

// Returns null unless the section both has relocations and holds debugging information.
uint8_t* symfile_relocate_debug_section(zel* file, zel_section* sectp, uint8_t* buf) {
  if ((sectp->flags & SEC_RELOC) == 0 || (sectp->flags & SEC_DEBUGGING) == 0) return nullptr;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    // Relocation computes addresses through the output section. Making each section its own output
    // at offset 0 resolves symbols against the addresses the sections have in this file, with no
    // link taking place.
    s->output_section = s;
    s->output_offset = 0;
  }
  return zel_simple_get_relocated_section_contents(file, sectp, buf, nullptr);
}
