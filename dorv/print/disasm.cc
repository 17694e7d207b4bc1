// Machine code for the user: the decoder reads the program's memory and prints through
// the paging printer; listings of a range go through structured output, instructions
// alone or under the source lines they were compiled from, in line order.
#include "dorv/print/disasm.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/target/memory.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

namespace {

// One source line's stretch of code in a mixed listing: [start_pc, end_pc).
struct line_range_entry {
  int line;
  CORE_ADDR start_pc;
  CORE_ADDR end_pc;
};

int dis_asm_read_memory(zel_vma memaddr, uint8_t* myaddr, unsigned int len, disassemble_info*) {
  return target_read_memory(memaddr, myaddr, static_cast<int>(len));
}

void dis_asm_memory_error(int status, zel_vma memaddr, disassemble_info*) { memory_error(status, memaddr); }

void dis_asm_print_address(zel_vma addr, disassemble_info* info) {
  print_address(addr, static_cast<ui_file*>(info->output_stream));
}

int fprintf_disasm(void* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_filtered(static_cast<ui_file*>(stream), format, args);
  va_end(args);
  return 0;
}

// Decodes one instruction; a decoder that consumed nothing could not read the first byte.
int print_one(CORE_ADDR pc, disassemble_info* di) {
  int length = dorvarch_print_insn(current_dorvarch, pc, di);
  if (length < 1) memory_error(EIO, pc);
  return length;
}

// Lists the instructions of [low, high), at most how_many of them unless it is negative;
// returns how many were listed when how_many is not negative, else 0.
int dump_insns(ui_out* out, disassemble_info* di, CORE_ADDR low, CORE_ADDR high, int how_many, ui_out_stream* stb) {
  int num_displayed = 0;
  // Wider than an address, so that a range ending at the top of memory ends.
  for (uint64_t pc = low; pc < high;) {
    QUIT;
    if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
    if (how_many >= 0 && num_displayed >= how_many) break;
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(out, nullptr);
    ui_out_field_core_addr(out, "address", static_cast<CORE_ADDR>(pc));
    char* name = nullptr;
    char* filename = nullptr;
    int offset = 0, line = 0, unmapped = 0;
    if (!build_address_symbolic(static_cast<CORE_ADDR>(pc), 0, &name, &offset, &filename, &line, &unmapped)) {
      ui_out_text(out, " <");
      ui_out_field_string(out, "func-name", object_name_text(name).c_str());
      ui_out_text(out, "+");
      ui_out_field_int(out, "offset", offset);
      ui_out_text(out, ">:\t");
    } else {
      ui_out_text(out, ":\t");
    }
    xfree(name);
    xfree(filename);
    ui_file_rewind(stb->stream);
    pc += print_one(static_cast<CORE_ADDR>(pc), di);
    ui_out_field_stream(out, "inst", stb);
    ui_file_rewind(stb->stream);
    do_cleanups(tuple);
    ui_out_text(out, "\n");
    num_displayed++;
  }
  return how_many >= 0 ? num_displayed : 0;
}

// The entries of the line table that start code in [low, high), each with the end of its
// stretch (no further than high: the code after a function's end, padding included, may
// belong to its last line), in line order.
std::vector<line_range_entry> line_ranges(const linetable* table, CORE_ADDR low, CORE_ADDR high) {
  const linetable_entry* le = table->item;
  int nlines = table->nitems;
  std::vector<line_range_entry> mle;
  bool out_of_order = false;
  int i = 0;
  while (i < nlines - 1 && le[i].pc < low) i++;
  for (; i < nlines - 1 && le[i].pc < high; i++) {
    if (le[i].line == le[i + 1].line && le[i].pc == le[i + 1].pc) continue;
    // Line 0 ends a sequence; a negative line is no line either.
    if (le[i].line <= 0) continue;
    mle.push_back({le[i].line, le[i].pc, std::min(le[i + 1].pc, high)});
    if (le[i].line > le[i + 1].line) out_of_order = true;
  }
  if (i == nlines - 1 && le[i].pc < high && le[i].line > 0) {
    symtab_and_line sal = find_pc_line(le[i].pc, 0);
    mle.push_back({le[i].line, le[i].pc, std::min(sal.end, high)});
  }
  if (out_of_order) {
    std::sort(mle.begin(), mle.end(), [](const line_range_entry& a, const line_range_entry& b) {
      return a.line != b.line ? a.line < b.line : a.start_pc < b.start_pc;
    });
  }
  return mle;
}

void print_one_source_line(symtab* s, int line) { print_source_lines(s, line, line + 1, 0); }

void do_mixed_source_and_assembly(ui_out* out, disassemble_info* di, symtab* s, CORE_ADDR low, CORE_ADDR high,
                                  int how_many, ui_out_stream* stb) {
  std::vector<line_range_entry> mle = line_ranges(s->linetable, low, high);
  cleanup* list = make_cleanup_ui_out_list_begin_end(out, "asm_insns");
  int next_line = 0;
  int num_displayed = 0;
  cleanup* line_group = nullptr;
  for (size_t i = 0; i < mle.size(); i++) {
    if (mle[i].line >= next_line) {
      // Lines between the last one listed and this one have no code here.
      if (next_line != 0) {
        for (; next_line < mle[i].line; next_line++) {
          cleanup* empty = make_cleanup_ui_out_tuple_begin_end(out, "src_and_asm_line");
          print_one_source_line(s, next_line);
          make_cleanup_ui_out_list_begin_end(out, "line_asm_insn");
          do_cleanups(empty);
        }
      }
      line_group = make_cleanup_ui_out_tuple_begin_end(out, "src_and_asm_line");
      print_one_source_line(s, mle[i].line);
      next_line = mle[i].line + 1;
      make_cleanup_ui_out_list_begin_end(out, "line_asm_insn");
    }
    num_displayed += dump_insns(out, di, mle[i].start_pc, mle[i].end_pc, how_many >= 0 ? how_many - num_displayed : -1,
                                stb);
    // Entries of one line share its group.
    if (i + 1 == mle.size() || mle[i + 1].line > mle[i].line) {
      do_cleanups(line_group);
      ui_out_text(out, "\n");
    }
    if (how_many >= 0 && num_displayed >= how_many) break;
  }
  do_cleanups(list);
}

}  // namespace

disassemble_info dorv_disassemble_info(dorvarch* arch, ui_file* stream) {
  disassemble_info di;
  init_disassemble_info(&di, stream, fprintf_disasm);
  di.flavour = zel_target_unknown_flavour;
  di.read_memory = dis_asm_read_memory;
  di.memory_error = dis_asm_memory_error;
  di.print_address = dis_asm_print_address;
  const zel_arch_info* info = dorvarch_zel_arch_info(arch);
  di.arch = info->arch;
  di.mach = info->mach;
  di.byte_order = dorvarch_byte_order(arch);
  disassemble_init_for_target(&di);
  return di;
}

int dorv_print_insn(CORE_ADDR memaddr, ui_file* stream, int* branch_delay_insns) {
  disassemble_info di = dorv_disassemble_info(current_dorvarch, stream);
  int length = print_one(memaddr, &di);
  if (branch_delay_insns != nullptr) *branch_delay_insns = di.insn_info_valid ? di.branch_delay_insns : 0;
  return length;
}

void dorv_disassembly(ui_out* out, const char*, int, int mixed, int how_many, CORE_ADDR low, CORE_ADDR high) {
  ui_out_stream* stb = ui_out_stream_new(out);
  cleanup* chain = make_cleanup_ui_out_stream_delete(stb);
  disassemble_info di = dorv_disassemble_info(current_dorvarch, stb->stream);
  symtab* s = find_pc_symtab(low);
  bool has_lines = s != nullptr && s->linetable != nullptr && s->linetable->nitems > 0;
  if (mixed && has_lines) {
    do_mixed_source_and_assembly(out, &di, s, low, high, how_many, stb);
  } else {
    cleanup* list = make_cleanup_ui_out_list_begin_end(out, "asm_insns");
    dump_insns(out, &di, low, high, how_many, stb);
    do_cleanups(list);
  }
  do_cleanups(chain);
  dorv_flush(dorv_stdout);
}
