// Disassembly: the disassembler's set-up for a file, the loop over its sections and
// their chunks (one chunk per symbol), the byte loop that prints one line per
// instruction or data row, and the callbacks the disassembler calls back.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <algorithm>

#include "disassembler/dis_asm.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"
#include "vennik/ovik/ovik.h"
#include "vennik/ovik/sorted_symbols.h"
#include "vennik/ovik/source_lines.h"

namespace {

constexpr zel_vma kNoAddress = ~zel_vma(0);

// One instruction's text, collected before the raw bytes are printed beside it.
struct out_buffer {
  char* text = nullptr;
  size_t alloc = 0;
  size_t pos = 0;
};

int stream_printf(void* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(static_cast<FILE*>(stream), format, args);
  va_end(args);
  return n;
}

int disasm_printf_to_buffer(void* stream, const char* format, ...) {
  auto* buf = static_cast<out_buffer*>(stream);
  for (;;) {
    size_t space = buf->alloc - buf->pos;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf->text + buf->pos, space, format, args);
    va_end(args);
    if (n < 0) return n;
    if (static_cast<size_t>(n) < space) {
      buf->pos += n;
      return n;
    }
    buf->alloc = (buf->alloc + n) * 2;
    buf->text = static_cast<char*>(xrealloc(buf->text, buf->alloc));
  }
}

// Target vectors copied to change their byte order (-EB/-EL); files keep pointing at
// them until the program ends.
std::deque<zel_target> endian_vectors;

void print_hex_value_trimmed(zel_vma value, disassemble_info* info, bool skip_zeroes) {
  auto* ctx = static_cast<disasm_context*>(info->caller_data);
  char buf[32];
  zel_sprintf_vma(ctx->file, buf, value);
  const char* p = buf;
  if (skip_zeroes)
    while (*p == '0' && p[1] != '\0') ++p;
  info->output_func(info->output_stream, "%s", p);
}

void print_signed_distance(zel_vma from, zel_vma to, disassemble_info* info) {
  if (from > to) {
    info->output_func(info->output_stream, "-0x");
    print_hex_value_trimmed(from - to, info, true);
  } else if (from < to) {
    info->output_func(info->output_stream, "+0x");
    print_hex_value_trimmed(to - from, info, true);
  }
}

void print_address_and_symbol(zel* file, zel_section* sec, zel_symbol* sym, zel_vma vma,
                              disassemble_info* info, bool skip_zeroes) {
  print_hex_value_trimmed(vma, info, skip_zeroes);
  if (sym != nullptr) {
    info->output_func(info->output_stream, " <");
    print_symbol_display_name(file, info, sym);
    print_signed_distance(symbol_address(sym), vma, info);
  } else {
    info->output_func(info->output_stream, " <%s", sec->name);
    print_signed_distance(sec->vma, vma, info);
  }
  info->output_func(info->output_stream, ">");
}

void disasm_print_address(zel_vma vma, disassemble_info* info) {
  bool skip_zeroes = opt.prefix_addresses == 0;
  if (sorted_symcount < 1) {
    info->output_func(info->output_stream, "0x");
    print_hex_value_trimmed(vma, info, skip_zeroes);
    return;
  }
  auto* ctx = static_cast<disasm_context*>(info->caller_data);
  zel_symbol* sym = nullptr;
  bool found = false;
  if (ctx->reloc != nullptr && ctx->reloc->symbol_slot != nullptr &&
      *ctx->reloc->symbol_slot != nullptr) {
    sym = *ctx->reloc->symbol_slot;
    vma += symbol_address(sym);
    found = zel_is_und_section(sym->section);
  }
  if (!found) sym = lookup_symbol_at_address(vma, info, nullptr);
  print_address_and_symbol(ctx->file, ctx->sec, sym, vma, info, skip_zeroes);
}

int disasm_symbol_at_address(zel_vma vma, disassemble_info* info) {
  zel_symbol* sym = lookup_symbol_at_address(vma, info, nullptr);
  return sym != nullptr && symbol_address(sym) == vma;
}

// The line-start address: the library's text less `skip` leading characters, with the
// remaining leading zeros shown as blanks.
void print_line_address(zel* file, zel_vma vma, size_t skip) {
  char buf[32];
  zel_sprintf_vma(file, buf, vma);
  char* s = buf + std::min(skip, strlen(buf) > 0 ? strlen(buf) - 1 : 0);
  for (char* p = s; *p == '0' && p[1] != '\0'; ++p) *p = ' ';
  printf("%s:\t", s);
}

void print_byte_groups(const uint8_t* data, size_t from, size_t to, int bpc,
                       disassemble_info* info) {
  for (size_t j = from; j < to; j += bpc) {
    if (bpc > 1 && info->display_byte_order == ZEL_ENDIAN_LITTLE)
      for (int k = bpc - 1; k >= 0; --k) printf("%02x", j + k < to ? data[j + k] : 0);
    else
      for (int k = 0; k < bpc; ++k) printf("%02x", j + k < to ? data[j + k] : 0);
    putchar(' ');
  }
}

struct chunk_relocs {
  zel_reloc_entry** next;
  zel_reloc_entry** end;
  zel_vma offset;  // added to a section offset to compare with a relocation's address
};

void print_inline_reloc(zel* file, zel_section* section, zel_reloc_entry* q,
                        zel_vma rel_offset, disassemble_info* info) {
  printf(opt.wide ? "\t" : "\t\t\t");
  print_hex_value_trimmed(section->vma + q->address - rel_offset, info, true);
  if (q->howto == nullptr)
    printf(": *unknown*\t");
  else if (q->howto->name != nullptr)
    printf(": %s\t", q->howto->name);
  else
    printf(": %d\t", static_cast<int>(q->howto->type));
  zel_symbol* sym = q->symbol_slot != nullptr ? *q->symbol_slot : nullptr;
  if (sym != nullptr && sym->name != nullptr && *sym->name != '\0') {
    print_symbol_display_name(file, info, sym);
  } else {
    const char* name = sym != nullptr && sym->section != nullptr ? sym->section->name : "";
    printf("%s", *name != '\0' ? name : "*unknown*");
  }
  if (q->addend != 0) {
    printf("+0x");
    print_hex_value_trimmed(q->addend, info, true);
  }
  printf("\n");
}

// Shows the chunk [start, stop) of the record's section, as instructions or data.
void disassemble_bytes(disassemble_info* info, print_insn_func printer, const uint8_t* data,
                       zel_vma start, zel_vma stop, bool insns, chunk_relocs* relocs) {
  auto* ctx = static_cast<disasm_context*>(info->caller_data);
  zel* file = ctx->file;
  zel_section* section = ctx->sec;
  unsigned opb = info->octets_per_byte;
  size_t data_octets = info->buffer_length;
  static int previous_octets = 0;

  out_buffer sfile;
  sfile.alloc = 120;
  sfile.text = static_cast<char*>(xmalloc(sfile.alloc));
  int octets_per_line = insns ? 4 : 16;

  size_t skip_addr_chars = 0;
  if (opt.prefix_addresses == 0) {
    char buf[32];
    zel_sprintf_vma(file, buf, section->vma + section->size / opb);
    while (strlen(buf + skip_addr_chars) >= 5 && strncmp(buf + skip_addr_chars, "00000", 5) == 0)
      skip_addr_chars += 4;
  }
  info->insn_info_valid = 0;

  bool raw = opt.prefix_addresses == 0 ? opt.show_raw_insn != -1 : opt.show_raw_insn == 1;
  zel_vma offset = start;
  while (offset < stop) {
    size_t here = static_cast<size_t>(offset) * opb;
    size_t end = static_cast<size_t>(stop) * opb;
    size_t z = here;
    while (z < end && data[z] == 0) ++z;
    long octets = 0;
    bool need_nl = false;
    size_t run = z - here;
    if (!opt.disassemble_zeroes &&
        (info->insn_info_valid == 0 || info->branch_delay_insns == 0) &&
        (run >= info->skip_zeroes || (z == end && run < info->skip_zeroes_at_end))) {
      printf("\t...\n");
      octets = z == end ? static_cast<long>(run) : static_cast<long>(run & ~size_t(3));
    } else {
      if (opt.with_source || opt.line_numbers) show_source_at(file, section, offset);
      if (opt.prefix_addresses != 0) {
        ctx->require_sec = true;
        disasm_print_address(section->vma + offset, info);
        ctx->require_sec = false;
        printf(" ");
      } else {
        print_line_address(file, section->vma + offset, skip_addr_chars);
      }

      std::string data_text;
      if (insns) {
        sfile.pos = 0;
        sfile.text[0] = '\0';
        info->output_func = disasm_printf_to_buffer;
        info->output_stream = &sfile;
        info->bytes_per_line = 0;
        info->bytes_per_chunk = 0;
        info->flags = 0;
        ctx->reloc = nullptr;
        if (info->needs_relocs && (file->flags & (EXEC_P | DYNAMIC)) == 0 &&
            relocs->next < relocs->end) {
          int64_t distance = int64_t((*relocs->next)->address) -
                             int64_t(relocs->offset + offset);
          if (distance >= 0 && distance < previous_octets) {
            info->flags = INSN_HAS_RELOC;
            ctx->reloc = *relocs->next;
          }
        }
        octets = printer(section->vma + offset, info);
        info->output_func = stream_printf;
        info->output_stream = stdout;
        if (info->bytes_per_line != 0) octets_per_line = info->bytes_per_line;
        if (octets < 0) {
          // Nothing could be decoded here (a two-byte opcode cut off by the section's
          // end): the address is already out, so the line is ended in any case.
          printf("%s\n", sfile.text);
          break;
        }
        previous_octets = static_cast<int>(octets);
      } else {
        octets = octets_per_line;
        if (here + octets > end) octets = static_cast<long>(end - here);
        for (long j = 0; j < octets; ++j) {
          uint8_t c = data[here + j];
          data_text += (c >= ' ' && c <= '~') ? static_cast<char>(c) : '.';
        }
      }
      // Bytes past the section's contents are never shown.
      size_t shown_end = std::min(here + static_cast<size_t>(octets), data_octets);

      if (raw) {
        int bpc = info->bytes_per_chunk != 0 ? info->bytes_per_chunk : 1;
        long pb = (octets <= octets_per_line || opt.wide || opt.prefix_addresses != 0)
                      ? octets
                      : octets_per_line;
        print_byte_groups(data, here, std::min(here + size_t(pb), shown_end), bpc, info);
        for (long k = pb; k < octets_per_line; k += bpc) {
          for (int m = 0; m < bpc; ++m) printf("  ");
          putchar(' ');
        }
        printf(insns ? "\t" : "    ");
        if (insns) {
          if (sfile.pos != 0) printf("%s", sfile.text);
        } else {
          printf("%s", data_text.c_str());
        }
        while (pb < octets) {
          printf("\n");
          print_line_address(file, section->vma + offset + pb / opb, skip_addr_chars);
          long next = std::min<long>(pb + octets_per_line, octets);
          print_byte_groups(data, std::min(here + size_t(pb), shown_end), std::min(here + size_t(next), shown_end),
                            bpc, info);
          pb = next;
        }
      } else if (insns) {
        if (sfile.pos != 0) printf("%s", sfile.text);
      } else {
        printf("%s", data_text.c_str());
      }
      if (opt.wide)
        need_nl = true;
      else
        printf("\n");
    }

    zel_vma advance = static_cast<zel_vma>(octets) / opb;
    while (relocs->next < relocs->end &&
           (*relocs->next)->address < relocs->offset + offset + advance) {
      zel_reloc_entry* q = *relocs->next++;
      if (opt.relocs || opt.dynamic_relocs) {
        print_inline_reloc(file, section, q, relocs->offset, info);
        need_nl = false;
      }
    }
    if (need_nl) printf("\n");
    if (advance == 0) break;  // nothing consumed: never loop on the same offset
    offset += advance;
  }
  free(sfile.text);
}

bool is_compiler_marker(const char* name) {
  return name != nullptr &&
         (strstr(name, "rez_compiled") != nullptr || strstr(name, "gcc2_compiled") != nullptr);
}

struct section_pass {
  disassemble_info* info;
  print_insn_func printer;
};

void disassemble_one_section(zel* file, zel_section* section, void* data) {
  auto* pass = static_cast<section_pass*>(data);
  disassemble_info* info = pass->info;
  auto* ctx = static_cast<disasm_context*>(info->caller_data);
  const uint32_t code_bits = SEC_CODE | SEC_HAS_CONTENTS;
  if (!opt.disassemble_all && opt.only_count == 0 && (section->flags & code_bits) != code_bits)
    return;
  if (!section_wanted(section) || section->size == 0) return;

  zel_reloc_entry** relbuf = nullptr;
  chunk_relocs relocs{nullptr, nullptr, 0};
  if (opt.dynamic_relocs) {
    relocs.next = ctx->dynrelbuf;
    relocs.end = ctx->dynrelbuf + ctx->dynrelcount;
    relocs.offset = section->vma;
  } else if ((section->flags & SEC_RELOC) != 0 && (opt.relocs || info->needs_relocs)) {
    long bytes = checked_table_bytes(file, zel_get_reloc_upper_bound(file, section));
    if (bytes > 0) {
      relbuf = static_cast<zel_reloc_entry**>(xmalloc(bytes));
      long count = zel_canonicalize_reloc(file, section, relbuf, syms);
      if (count < 0) fatal_library_error(file->filename);
      qsort(relbuf, count, sizeof *relbuf, reloc_address_order);
      relocs.next = relbuf;
      relocs.end = relbuf + count;
    }
  }

  zel_size_type size = section->size;
  uint8_t* contents = read_section_data(file, section, true);
  if (contents == nullptr) {
    free(relbuf);
    return;
  }
  info->buffer = contents;
  info->buffer_address = section->vma;
  info->buffer_length = size;
  info->section = section;
  ctx->sec = section;

  unsigned opb = zel_octets_per_byte(file);
  zel_vma start = 0;
  if (opt.start_address != kNoAddress && opt.start_address >= section->vma)
    start = opt.start_address - section->vma;
  zel_vma stop = size / opb;
  if (opt.stop_address != kNoAddress) {
    if (opt.stop_address < section->vma)
      stop = 0;
    else
      stop = std::min<zel_vma>(stop, opt.stop_address - section->vma);
  }
  while (relocs.next < relocs.end && (*relocs.next)->address < relocs.offset + start)
    ++relocs.next;

  printf("Disassembly of section %s:\n", section->name);

  long place = 0;
  ctx->require_sec = true;
  zel_symbol* sym = lookup_symbol_at_address(section->vma + start, info, &place);
  ctx->require_sec = false;

  zel_vma offset = start;
  while (offset < stop) {
    zel_vma addr = section->vma + offset;
    if (sym != nullptr && symbol_address(sym) <= addr) {
      long x = std::max(place, symbols_not_above(addr));
      info->symbols = sorted_syms + place;
      info->symbol_count = static_cast<int>(x - place);
      info->symtab_pos = static_cast<int>(place);
    } else {
      info->symbols = nullptr;
      info->symbol_count = 0;
      info->symtab_pos = -1;
    }
    if (opt.prefix_addresses == 0) {
      info->output_func(info->output_stream, "\n");
      print_address_and_symbol(file, section, sym, addr, info, false);
      info->output_func(info->output_stream, ":\n");
    }

    zel_symbol* nextsym = nullptr;
    if (sym != nullptr && symbol_address(sym) > addr)
      nextsym = sym;
    else if (sym != nullptr)
      nextsym = next_symbol_in_section(section, place, symbol_address(sym), info, &place);

    zel_vma chunk_end = stop;
    if (nextsym != nullptr && symbol_address(nextsym) >= section->vma)
      chunk_end = std::min<zel_vma>(symbol_address(nextsym) - section->vma, stop);
    if (chunk_end <= offset) chunk_end = stop;

    bool insns = opt.disassemble_all || sym == nullptr || symbol_address(sym) > addr ||
                 (sym->flags & SYM_FUNCTION) != 0 ||
                 ((sym->flags & SYM_OBJECT) == 0 && !is_compiler_marker(sym->name));
    disassemble_bytes(info, pass->printer, contents, offset, chunk_end, insns, &relocs);
    offset = chunk_end;
    sym = nextsym;
  }
  free(contents);
  free(relbuf);
  info->buffer = nullptr;
  info->buffer_length = 0;
}

}  // namespace

void disassemble_file(zel* file) {
  build_sorted_symbols();
  reset_source_interleave();

  disasm_context ctx;
  ctx.file = file;
  disassemble_info info;
  init_disassemble_info(&info, stdout, stream_printf);
  info.caller_data = &ctx;
  info.print_address = disasm_print_address;
  info.symbol_at_address = disasm_symbol_at_address;

  if (opt.machine != nullptr) {
    const zel_arch_info* arch = zel_scan_arch(opt.machine);
    if (arch == nullptr) fatal_message("Can't use supplied machine %s", opt.machine);
    file->arch_info = arch;
  }
  if (opt.endian != ZEL_ENDIAN_UNKNOWN) {
    endian_vectors.push_back(*file->target);
    endian_vectors.back().byteorder = opt.endian;
    file->target = &endian_vectors.back();
  }

  print_insn_func printer = disassembler(file);
  if (printer == nullptr) {
    warn_message("Can't disassemble for architecture %s\n",
                 zel_printable_arch_mach(zel_get_arch(file), 0));
    exit_status = 1;
    free_sorted_symbols();
    return;
  }

  info.flavour = file->target->flavour;
  info.arch = zel_get_arch(file);
  info.mach = zel_get_mach(file);
  info.options = opt.disassembler_options;
  info.octets_per_byte = zel_octets_per_byte(file);
  info.skip_zeroes = 8;
  info.skip_zeroes_at_end = 3;
  info.needs_relocs = 0;
  if (file->target->byteorder == ZEL_ENDIAN_BIG || file->target->byteorder == ZEL_ENDIAN_LITTLE) {
    info.byte_order = file->target->byteorder;
    info.display_byte_order = file->target->byteorder;
  } else {
    info.byte_order = ZEL_ENDIAN_UNKNOWN;
  }
  info.symtab = sorted_syms;
  info.symtab_size = static_cast<int>(sorted_symcount);
  disassemble_init_for_target(&info);

  if (opt.dynamic_relocs) {
    long bytes = checked_table_bytes(file, zel_get_dynamic_reloc_upper_bound(file));
    if (bytes > 0) {
      ctx.dynrelbuf = static_cast<zel_reloc_entry**>(xmalloc(bytes));
      ctx.dynrelcount = zel_canonicalize_dynamic_reloc(file, ctx.dynrelbuf, dynsyms);
      if (ctx.dynrelcount < 0) fatal_library_error(file->filename);
      qsort(ctx.dynrelbuf, ctx.dynrelcount, sizeof *ctx.dynrelbuf, reloc_address_order);
    }
  }

  section_pass pass{&info, printer};
  zel_map_over_sections(file, disassemble_one_section, &pass);
  free(ctx.dynrelbuf);
  free_sorted_symbols();
}
