// The DWARF sections of an objfile, unit headers and the table of compilation units.
#include <cstdarg>
#include <cstring>
#include <string>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"
#include "zel/flags.h"

struct dwarf2_per_objfile* dwarf2_per_objfile;
zel_section* dwarf_info_section;
zel_section* dwarf_abbrev_section;
zel_section* dwarf_line_section;
zel_section* dwarf_pubnames_section;
zel_section* dwarf_aranges_section;
zel_section* dwarf_loc_section;
zel_section* dwarf_macinfo_section;
zel_section* dwarf_macro_section;
zel_section* dwarf_str_section;
zel_section* dwarf_ranges_section;
zel_section* dwarf_frame_section;
zel_section* dwarf_eh_frame_section;

namespace {

// The objfile whose record is current, for the module name of errors.
objfile* current_dwarf_objfile;

void dwarf2_locate_sections(zel* file, zel_section* sectp, void*) {
  struct dwarf2_per_objfile* d = dwarf2_per_objfile;
  struct {
    const char* name;
    zel_section** handle;
    uint32_t* size;
  } const table[] = {
      {".debug_info", &dwarf_info_section, &d->info_size},
      {".debug_abbrev", &dwarf_abbrev_section, &d->abbrev_size},
      {".debug_line", &dwarf_line_section, &d->line_size},
      {".debug_pubnames", &dwarf_pubnames_section, &d->pubnames_size},
      {".debug_aranges", &dwarf_aranges_section, &d->aranges_size},
      {".debug_loc", &dwarf_loc_section, &d->loc_size},
      {".debug_macinfo", &dwarf_macinfo_section, &d->macinfo_size},
      {".debug_macro", &dwarf_macro_section, &d->macro_size},
      {".debug_str", &dwarf_str_section, &d->str_size},
      {".debug_frame", &dwarf_frame_section, &d->frame_size},
      {".debug_ranges", &dwarf_ranges_section, &d->ranges_size},
  };
  for (const auto& t : table)
    if (strcmp(sectp->name, t.name) == 0) {
      *t.handle = sectp;
      *t.size = zel_section_disk_size(sectp);
    }
  if (strcmp(sectp->name, ".eh_frame") == 0 && (sectp->flags & SEC_HAS_CONTENTS)) {
    dwarf_eh_frame_section = sectp;
    d->eh_frame_size = zel_section_disk_size(sectp);
  }
  if ((sectp->flags & SEC_LOAD) && sectp->vma == 0) d->has_section_at_zero = 1;
  (void)file;
}

}  // namespace

objfile* dwarf2_current_objfile() { return current_dwarf_objfile; }

const char* dwarf2_module_name() {
  return current_dwarf_objfile != nullptr && current_dwarf_objfile->name != nullptr ? current_dwarf_objfile->name
                                                                                     : "";
}

void dwarf2_error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char* msg = xstrvprintf(fmt, args);
  va_end(args);
  std::string text = std::string("Dwarf Error: ") + msg + " [in module " + dwarf2_module_name() + "]";
  xfree(msg);
  error("%s", text.c_str());
}

bool dwarf2_has_info(objfile* objfile) {
  auto* data = static_cast<struct dwarf2_per_objfile*>(
      obstack_alloc(&objfile->objfile_obstack, sizeof(struct dwarf2_per_objfile)));
  memset(data, 0, sizeof *data);
  set_objfile_data(objfile, dwarf2_objfile_data_key, data);
  dwarf2_per_objfile = data;
  current_dwarf_objfile = objfile;
  dwarf_info_section = dwarf_abbrev_section = dwarf_line_section = nullptr;
  dwarf_pubnames_section = dwarf_aranges_section = dwarf_loc_section = nullptr;
  dwarf_macinfo_section = dwarf_macro_section = dwarf_str_section = dwarf_ranges_section = nullptr;
  dwarf_frame_section = dwarf_eh_frame_section = nullptr;
  zel_map_over_sections(objfile->ozel, dwarf2_locate_sections, nullptr);
  return dwarf_info_section != nullptr && dwarf_abbrev_section != nullptr;
}

void dwarf2_forget_current_objfile(objfile* objfile) {
  if (current_dwarf_objfile != objfile) return;
  current_dwarf_objfile = nullptr;
  dwarf2_per_objfile = nullptr;
}

// Makes the objfile's record current (every entry point does this first).
void dwarf2_set_current_objfile(objfile* objfile) {
  dwarf2_per_objfile = static_cast<struct dwarf2_per_objfile*>(objfile_data(objfile, dwarf2_objfile_data_key));
  current_dwarf_objfile = objfile;
}

const uint8_t* dwarf2_read_section(objfile* objfile, zel_section* sectp) {
  zel* file = objfile->ozel;
  uint32_t size = zel_section_disk_size(sectp);
  if (size == 0) return nullptr;
  if (!section_lies_in_file(file, sectp))
    error(_("Dwarf Error: Can't read DWARF data from '%s'"), dwarf2_module_name());
  auto* buf = static_cast<uint8_t*>(obstack_alloc(&objfile->objfile_obstack, size));
  if (uint8_t* relocated = symfile_relocate_debug_section(file, sectp, buf)) {
    if (relocated != buf) {
      memcpy(buf, relocated, size);
      xfree(relocated);
    }
    return buf;
  }
  if (zel_seek(file, sectp->contents_position, SEEK_SET) != 0 || zel_bread(buf, size, file) != size)
    error(_("Dwarf Error: Can't read DWARF data from '%s'"), dwarf2_module_name());
  return buf;
}

CORE_ADDR text_offset(objfile* objfile) { return objfile_section_offset(objfile, SECT_OFF_TEXT(objfile)); }

const uint8_t* read_comp_unit_head(comp_unit_head* cu_header, const uint8_t* info_ptr, const uint8_t* end,
                                   zel* file) {
  unsigned bytes_read;
  cu_header->length = read_initial_length(file, info_ptr, end, cu_header, &bytes_read);
  info_ptr += bytes_read;
  cu_header->version = static_cast<unsigned short>(read_2_bytes(file, info_ptr, end));
  info_ptr += 2;
  cu_header->abbrev_offset = read_offset(file, info_ptr, end, cu_header, &bytes_read);
  info_ptr += bytes_read;
  cu_header->addr_size = static_cast<uint8_t>(read_1_byte(file, info_ptr, end));
  info_ptr += 1;
  // A file that cannot tell (not ELF) is taken as not sign-extended.
  cu_header->signed_addr_p = zel_get_sign_extend_vma(file) > 0;
  return info_ptr;
}

const uint8_t* partial_read_comp_unit_head(comp_unit_head* header, const uint8_t* info_ptr, zel* file) {
  const uint8_t* beg_of_comp_unit = info_ptr;
  const uint8_t* info_end = dwarf2_per_objfile->info_buffer + dwarf2_per_objfile->info_size;
  info_ptr = read_comp_unit_head(header, info_ptr, info_end, file);
  unsigned long unit_offset = static_cast<unsigned long>(beg_of_comp_unit - dwarf2_per_objfile->info_buffer);
  if (header->version != 2 && header->version != 3)
    error(_("Dwarf Error: wrong version in compilation unit header (is %d, should be %d) [in module %s]"),
          header->version, 2, dwarf2_module_name());
  if (header->abbrev_offset >= dwarf2_per_objfile->abbrev_size)
    error(_("Dwarf Error: bad offset (0x%lx) in compilation unit header (offset 0x%lx + 6) [in module %s]"),
          static_cast<unsigned long>(header->abbrev_offset), unit_offset, dwarf2_module_name());
  if (static_cast<uint64_t>(header->length) + header->initial_length_size >
      static_cast<uint64_t>(info_end - beg_of_comp_unit))
    error(_("Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0) [in module %s]"),
          static_cast<unsigned long>(header->length), unit_offset, dwarf2_module_name());
  if (header->addr_size != 2 && header->addr_size != 4 && header->addr_size != 8)
    error(_("Dwarf Error: bad address size (%d) in compilation unit header [in module %s]"), header->addr_size,
          dwarf2_module_name());
  return info_ptr;
}

void create_all_comp_units(objfile* objfile) {
  const uint8_t* info_ptr = dwarf2_per_objfile->info_buffer;
  const uint8_t* end = info_ptr + dwarf2_per_objfile->info_size;
  std::vector<dwarf2_per_cu_data*> units;
  units.reserve(10);
  while (info_ptr < end) {
    comp_unit_head header{};
    unsigned bytes_read;
    uint32_t offset = static_cast<uint32_t>(info_ptr - dwarf2_per_objfile->info_buffer);
    uint64_t length = read_initial_length(objfile->ozel, info_ptr, end, &header, &bytes_read);
    auto* this_cu = static_cast<dwarf2_per_cu_data*>(
        obstack_alloc(&objfile->objfile_obstack, sizeof(dwarf2_per_cu_data)));
    memset(this_cu, 0, sizeof *this_cu);
    this_cu->offset = offset;
    uint64_t whole = length + bytes_read;
    this_cu->length = static_cast<uint32_t>(whole) & 0x3fffffff;
    units.push_back(this_cu);
    // A length running past the section ends the walk; the unit's header check reports it.
    if (whole > static_cast<uint64_t>(end - info_ptr)) break;
    info_ptr += whole;
  }
  auto** all = static_cast<dwarf2_per_cu_data**>(
      obstack_alloc(&objfile->objfile_obstack, (units.empty() ? 1 : units.size()) * sizeof(dwarf2_per_cu_data*)));
  for (size_t i = 0; i < units.size(); i++) all[i] = units[i];
  dwarf2_per_objfile->all_comp_units = all;
  dwarf2_per_objfile->n_comp_units = static_cast<int>(units.size());
}

dwarf2_per_cu_data* dwarf2_find_containing_comp_unit(uint32_t offset, objfile* objfile) {
  int n = dwarf2_per_objfile->n_comp_units;
  dwarf2_per_cu_data** all = dwarf2_per_objfile->all_comp_units;
  if (n == 0)
    error(_("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]"),
          static_cast<unsigned long>(offset), dwarf2_module_name());
  int low = 0, high = n - 1;
  while (high > low) {
    int mid = low + (high - low) / 2;
    if (all[mid]->offset < offset)
      low = mid + 1;
    else
      high = mid;
  }
  if (all[low]->offset > offset) {
    if (low == 0)
      error(_("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]"),
            static_cast<unsigned long>(offset), dwarf2_module_name());
    return all[low - 1];
  }
  dwarf2_per_cu_data* this_cu = all[low];
  if (low == n - 1 && offset >= this_cu->offset + this_cu->length)
    error(_("invalid dwarf2 offset %ld"), static_cast<long>(offset));
  return this_cu;
}

dwarf2_per_cu_data* dwarf2_find_comp_unit(uint32_t offset, objfile* objfile) {
  dwarf2_per_cu_data* this_cu = dwarf2_find_containing_comp_unit(offset, objfile);
  if (this_cu->offset != offset) error(_("no compilation unit with offset %ld."), static_cast<long>(offset));
  return this_cu;
}
