// The line-number program of a unit: its header with the directory and file tables, and
// the state machine, which records rows through the builder (full pass) or only marks the
// files that have rows and makes include psymtabs for them (partial pass).
#include <cstring>
#include <string>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"

namespace {

void dwarf2_statement_list_fits_complaint() {
  complaint(symfile_complaints, _("statement list doesn't fit in .debug_line section"));
}
void dwarf2_debug_line_missing_file_complaint() {
  complaint(symfile_complaints, _(".debug_line section has line data without a file"));
}
void mangled_complaint() { complaint(symfile_complaints, _("mangled .debug_line section")); }

// The directory of a file entry: directory table entry dir_index - 1, none for 0.
const char* entry_dir(const line_header* lh, const line_file_entry& fe) {
  if (fe.dir_index == 0 || fe.dir_index > lh->include_dirs.size()) return nullptr;
  return lh->include_dirs[fe.dir_index - 1];
}

std::string entry_name(const line_header* lh, const line_file_entry& fe) {
  return path_in_directory(fe.name, entry_dir(lh, fe));
}

void dwarf2_start_subfile(const line_header* lh, const line_file_entry& fe, const char* comp_dir) {
  std::string name = entry_name(lh, fe);
  start_subfile(name.c_str(), comp_dir);
}

// The directory number, time and length that follow a file name; appends the entry.
const uint8_t* read_file_entry_numbers(line_header* lh, const char* name, zel* file, const uint8_t* p,
                                       const uint8_t* end) {
  line_file_entry fe{};
  fe.name = name;
  unsigned bytes_read;
  fe.dir_index = read_unsigned_leb128(file, p, end, &bytes_read);
  p += bytes_read;
  fe.mod_time = read_unsigned_leb128(file, p, end, &bytes_read);
  p += bytes_read;
  fe.length = read_unsigned_leb128(file, p, end, &bytes_read);
  lh->file_names.push_back(fe);
  return p + bytes_read;
}

CORE_ADDR check_cu_functions(CORE_ADDR address, dwarf2_cu* cu) {
  if (cu->first_fn == nullptr) return address;
  if (cu->cached_fn == nullptr) cu->cached_fn = cu->first_fn;
  cu_function_range* fn = nullptr;
  for (cu_function_range* f = cu->cached_fn; f != nullptr && fn == nullptr; f = f->next)
    if (f->lowpc <= address && address < f->highpc) fn = f;
  for (cu_function_range* f = cu->first_fn; f != cu->cached_fn && fn == nullptr; f = f->next)
    if (f->lowpc <= address && address < f->highpc) fn = f;
  if (fn == nullptr || fn->seen_line) return address;
  fn->seen_line = 1;
  if (address != fn->lowpc)
    complaint(symfile_complaints, _("misplaced first line number at 0x%lx for '%s'"),
              static_cast<unsigned long>(address), fn->name != nullptr ? fn->name : "");
  return fn->lowpc;
}

// ADDRESS is the low address of a function of the unit.
bool starts_function(CORE_ADDR address, const dwarf2_cu* cu) {
  for (const cu_function_range* f = cu->first_fn; f != nullptr; f = f->next)
    if (f->lowpc == address) return true;
  return false;
}

}  // namespace

void free_line_header(line_header* lh) { delete lh; }

void add_to_cu_func_list(const char* name, CORE_ADDR lowpc, CORE_ADDR highpc, dwarf2_cu* cu) {
  auto* thisfn =
      static_cast<cu_function_range*>(obstack_alloc(&cu->comp_unit_obstack, sizeof(cu_function_range)));
  thisfn->name = name;
  thisfn->lowpc = lowpc;
  thisfn->highpc = highpc;
  thisfn->seen_line = 0;
  thisfn->next = nullptr;
  if (cu->last_fn == nullptr)
    cu->first_fn = thisfn;
  else
    cu->last_fn->next = thisfn;
  cu->last_fn = thisfn;
}

line_header* dwarf_decode_line_header(uint32_t offset, zel* file, dwarf2_cu* cu) {
  if (dwarf2_per_objfile->line_buffer == nullptr) {
    complaint(symfile_complaints, _("missing .debug_line section"));
    return nullptr;
  }
  uint32_t size = dwarf2_per_objfile->line_size;
  if (uint64_t{offset} + 4 >= size) {
    dwarf2_statement_list_fits_complaint();
    return nullptr;
  }
  const uint8_t* section_end = dwarf2_per_objfile->line_buffer + size;
  const uint8_t* line_ptr = dwarf2_per_objfile->line_buffer + offset;
  auto* lh = new line_header{};
  bool ok = true;
  bool refused_version = false;
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    unsigned bytes_read;
    // The program's own offset size; the unit's header remembers the first seen.
    comp_unit_head header = cu->header;
    lh->total_length = read_initial_length(file, line_ptr, section_end, &header, &bytes_read);
    cu->header.initial_length_size = header.initial_length_size != 0 ? cu->header.initial_length_size
                                                                     : header.initial_length_size;
    line_ptr += bytes_read;
    if (lh->total_length > static_cast<uint64_t>(section_end - line_ptr)) {
      dwarf2_statement_list_fits_complaint();
      ok = false;
      return;
    }
    lh->statement_program_end = line_ptr + lh->total_length;
    lh->version = static_cast<unsigned short>(read_2_bytes(file, line_ptr, section_end));
    line_ptr += 2;
    // A later version's header has other fields: read as this one it gives wrong rows.
    if (lh->version != 2 && lh->version != 3) {
      refused_version = true;
      ok = false;
      return;
    }
    lh->header_length = read_offset(file, line_ptr, section_end, &header, &bytes_read);
    line_ptr += bytes_read;
    lh->minimum_instruction_length = static_cast<unsigned char>(read_1_byte(file, line_ptr++, section_end));
    lh->default_is_stmt = static_cast<unsigned char>(read_1_byte(file, line_ptr++, section_end));
    lh->line_base = read_1_signed_byte(file, line_ptr++, section_end);
    lh->line_range = static_cast<unsigned char>(read_1_byte(file, line_ptr++, section_end));
    lh->opcode_base = static_cast<unsigned char>(read_1_byte(file, line_ptr++, section_end));
    lh->standard_opcode_lengths.assign(lh->opcode_base == 0 ? 1 : lh->opcode_base, 0);
    lh->standard_opcode_lengths[0] = 1;
    for (unsigned i = 1; i < lh->opcode_base; ++i)
      lh->standard_opcode_lengths[i] = static_cast<unsigned char>(read_1_byte(file, line_ptr++, section_end));
    const char* cur;
    while ((cur = read_string(file, line_ptr, section_end, &bytes_read)) != nullptr) {
      line_ptr += bytes_read;
      lh->include_dirs.push_back(cur);
    }
    line_ptr += bytes_read;
    while ((cur = read_string(file, line_ptr, section_end, &bytes_read)) != nullptr) {
      line_ptr = read_file_entry_numbers(lh, cur, file, line_ptr + bytes_read, section_end);
    }
    line_ptr += bytes_read;
    lh->statement_program_start = line_ptr;
  });
  if (e.reason < 0) {
    // The tables run off the section.
    complaint(symfile_complaints, _("line number info header doesn't fit in `.debug_line' section"));
    ok = false;
  }
  if (!ok) {
    unsigned version = lh->version;
    delete lh;
    if (refused_version)
      error(_("Dwarf Error: wrong version in line number program header (is %u, should be 2 or 3) [in module %s]"),
            version, dwarf2_module_name());
    return nullptr;
  }
  if (lh->statement_program_start > lh->statement_program_end) {
    complaint(symfile_complaints, _("line number info header doesn't fit in `.debug_line' section"));
    lh->statement_program_start = lh->statement_program_end;
  }
  return lh;
}

void dwarf_decode_lines(line_header* lh, const char* comp_dir, zel* file, dwarf2_cu* cu, partial_symtab* pst) {
  const uint8_t* line_ptr = lh->statement_program_start;
  const uint8_t* line_end = lh->statement_program_end;
  bool decode_for_pst_p = pst != nullptr;
  CORE_ADDR baseaddr = text_offset(cu->objfile);
  subfile* last_subfile = nullptr;
  unsigned nfiles = static_cast<unsigned>(lh->file_names.size());
  subfile* primary = current_subfile;

  if (lh->line_range == 0 || lh->opcode_base == 0) {
    mangled_complaint();
    line_ptr = line_end;
  }

  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    while (line_ptr < line_end) {
      CORE_ADDR address = 0;
      unsigned file_number = 1;
      int line = 1;
      int end_sequence = 0;
      bool seen_real_line = false;
      bool is_stmt = lh->default_is_stmt != 0;
      // The line and file of the last row recorded in this sequence.
      int recorded_line = -1;
      subfile* recorded_subfile = nullptr;
      // A sequence placed at address 0 where the file loads nothing there is code the
      // linker discarded (a duplicate copy of an inline function): its rows would put
      // lines at addresses the program does not have.
      bool discarded = false;
      if (!decode_for_pst_p && nfiles > 0) dwarf2_start_subfile(lh, lh->file_names[0], comp_dir);

      auto file_ok = [&]() { return file_number >= 1 && file_number <= nfiles; };
      auto emit_row = [&]() {
        if (!file_ok()) {
          dwarf2_debug_line_missing_file_complaint();
          return;
        }
        lh->file_names[file_number - 1].included_p = 1;
        if (decode_for_pst_p || discarded) return;
        // A row of line 0 after a real line of the sequence, inside a function, is code the
        // compiler made for no source line of its own (jump glue). It does not end the
        // function's lines: its addresses stay with the row before it, so that stepping
        // goes through them to the next real line. At a function's start it is kept: that
        // function has no lines.
        if (line == 0 && seen_real_line && !starts_function(address, cu)) return;
        // A row that is not a statement's start and keeps the line of the row before it only
        // moves to another column (clang writes one per expression): the line goes on, and a
        // step that returns into it, or reaches it, is still inside the statement.
        if (!is_stmt && line == recorded_line && current_subfile == recorded_subfile) return;
        if (line != 0) seen_real_line = true;
        recorded_line = line;
        recorded_subfile = current_subfile;
        if (last_subfile != current_subfile) {
          if (last_subfile != nullptr) record_line(last_subfile, 0, address);
          last_subfile = current_subfile;
        }
        record_line(current_subfile, line, check_cu_functions(address, cu));
      };

      while (!end_sequence) {
        if (line_ptr >= line_end) return;
        unsigned bytes_read;
        unsigned op_code = read_1_byte(file, line_ptr, line_end);
        line_ptr += 1;
        if (op_code >= lh->opcode_base) {
          unsigned adj_opcode = op_code - lh->opcode_base;
          address += (adj_opcode / lh->line_range) * lh->minimum_instruction_length;
          line += lh->line_base + static_cast<int>(adj_opcode % lh->line_range);
          emit_row();
          continue;
        }
        switch (op_code) {
          case DW_LNS_extended_op: {
            unsigned len = read_unsigned_leb128(file, line_ptr, line_end, &bytes_read);
            line_ptr += bytes_read;
            if (len > static_cast<size_t>(line_end - line_ptr)) {
              mangled_complaint();
              line_ptr = line_end;
              return;
            }
            const uint8_t* extended_end = line_ptr + len;
            unsigned extended_op = read_1_byte(file, line_ptr, line_end);
            line_ptr += 1;
            switch (extended_op) {
              case DW_LNE_end_sequence:
                end_sequence = 1;
                if (file_ok())
                  lh->file_names[file_number - 1].included_p = 1;
                else
                  dwarf2_debug_line_missing_file_complaint();
                if (!decode_for_pst_p && !discarded && file_ok()) record_line(current_subfile, 0, address);
                break;
              case DW_LNE_set_address:
                address = read_address(file, line_ptr, line_end, &cu->header, &bytes_read);
                line_ptr += bytes_read;
                if (address == 0 && !dwarf2_per_objfile->has_section_at_zero) discarded = true;
                address += baseaddr;
                break;
              case DW_LNE_define_file: {
                const char* name = read_string(file, line_ptr, line_end, &bytes_read);
                line_ptr = read_file_entry_numbers(lh, name != nullptr ? name : "", file, line_ptr + bytes_read,
                                                   line_end);
                nfiles = static_cast<unsigned>(lh->file_names.size());
                break;
              }
              default:
                // A later version's opcode (a discriminator, which compilers write even
                // for an older version): its length says how far to skip.
                line_ptr = extended_end;
                break;
            }
            if (line_ptr != extended_end) {
              mangled_complaint();
              line_ptr = line_end;
              return;
            }
            break;
          }
          case DW_LNS_copy:
            emit_row();
            break;
          case DW_LNS_advance_pc:
            address += lh->minimum_instruction_length * read_unsigned_leb128(file, line_ptr, line_end, &bytes_read);
            line_ptr += bytes_read;
            break;
          case DW_LNS_advance_line:
            line += read_signed_leb128(file, line_ptr, line_end, &bytes_read);
            line_ptr += bytes_read;
            break;
          case DW_LNS_set_file:
            file_number = read_unsigned_leb128(file, line_ptr, line_end, &bytes_read);
            line_ptr += bytes_read;
            if (!file_ok()) {
              dwarf2_debug_line_missing_file_complaint();
            } else if (!decode_for_pst_p) {
              last_subfile = current_subfile;
              dwarf2_start_subfile(lh, lh->file_names[file_number - 1], comp_dir);
            }
            break;
          case DW_LNS_set_column:
            read_unsigned_leb128(file, line_ptr, line_end, &bytes_read);
            line_ptr += bytes_read;
            break;
          case DW_LNS_negate_stmt:
            is_stmt = !is_stmt;
            break;
          case DW_LNS_set_basic_block:
            break;
          case DW_LNS_const_add_pc:
            address += lh->minimum_instruction_length * ((255 - lh->opcode_base) / lh->line_range);
            break;
          case DW_LNS_fixed_advance_pc:
            address += read_2_bytes(file, line_ptr, line_end);
            line_ptr += 2;
            break;
          default:
            for (unsigned i = 0; i < lh->standard_opcode_lengths[op_code]; i++) {
              read_unsigned_leb128(file, line_ptr, line_end, &bytes_read);
              line_ptr += bytes_read;
            }
            break;
        }
      }
    }
  });
  if (e.reason < 0) mangled_complaint();

  if (decode_for_pst_p) {
    for (const line_file_entry& fe : lh->file_names)
      if (fe.included_p) {
        // Both names are compared as paths taken in the compilation directory, so that the
        // unit's own file, named by its full path in the unit and relative in the table (or
        // the other way round, or through "dir/../"), is no include file of itself.
        std::string include_name = entry_name(lh, fe);
        if (!same_file_name(include_name.c_str(), pst->dirname, pst->filename, pst->dirname))
          dwarf2_create_include_psymtab(include_name.c_str(), pst, cu->objfile);
      }
  } else {
    // Every file of the table gets a symtab, even one without code.
    for (line_file_entry& fe : lh->file_names) {
      dwarf2_start_subfile(lh, fe, comp_dir);
      if (current_subfile != primary) {
        if (current_subfile->symtab == nullptr)
          current_subfile->symtab = allocate_symtab(current_subfile->name, cu->objfile);
        fe.symtab = current_subfile->symtab;
      }
    }
    current_subfile = primary;
  }
}
