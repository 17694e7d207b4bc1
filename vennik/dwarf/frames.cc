// The display of .debug_frame and .eh_frame: every CIE and FDE with its call-frame
// instructions, raw (one line per instruction) or interpreted into a table of rules.
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "vennik/dwarf/frame_chunk.h"

using ixo::ByteReader;
using namespace ixo::dwarf;
using namespace ixo::dwarf::frames;

namespace ixo::dwarf::frames {

// Also records the widest column count met so far, to which `dwarf_show_frames` grows each later
// chunk.
void print_row(Chunk& fc, FrameSection& fs) {
  if (fc.ncols() > fs.max_regs) fs.max_regs = fc.ncols();
  if (fs.need_headings) {
    printf("   LOC   CFA      ");
    for (unsigned r = 0; r < fs.max_regs && r < fc.ncols(); ++r) {
      // The row loop below skips the same columns, which keeps the cells under their headings.
      // Each heading is five characters wide, like the `%-5s` of the cells.
      if (fc.col_type[r] == kUnreferenced) continue;
      if (r == fc.ra)
        printf("ra   ");
      else
        printf("r%-4d", r);
    }
    printf("\n");
    fs.need_headings = false;
  }
  printf("%08lx ", fc.pc_begin);
  char tmp[100];
  // For a register and an offset the cell reads like `r7+8`; the sign is always printed.
  if (fc.cfa_exp)
    snprintf(tmp, sizeof tmp, "exp");
  else
    snprintf(tmp, sizeof tmp, "r%d%+d", static_cast<int>(fc.cfa_reg),
             static_cast<int>(fc.cfa_offset));
  printf("%-8s ", tmp);
  for (unsigned r = 0; r < fc.ncols(); ++r) {
    if (fc.col_type[r] == kUnreferenced) continue;
    // `c` means the register was saved at CFA plus offset, `v` that its value is CFA plus offset
    // itself. An offset rule of -16 prints as `c-16`.
    switch (fc.col_type[r]) {
      case DW_CFA_undefined: snprintf(tmp, sizeof tmp, "u"); break;
      case DW_CFA_same_value: snprintf(tmp, sizeof tmp, "s"); break;
      case DW_CFA_offset: snprintf(tmp, sizeof tmp, "c%+d", fc.col_offset[r]); break;
      case DW_CFA_val_offset: snprintf(tmp, sizeof tmp, "v%+d", fc.col_offset[r]); break;
      case DW_CFA_register: snprintf(tmp, sizeof tmp, "r%d", fc.col_offset[r]); break;
      case DW_CFA_expression: snprintf(tmp, sizeof tmp, "exp"); break;
      case DW_CFA_val_expression: snprintf(tmp, sizeof tmp, "vexp"); break;
      default: snprintf(tmp, sizeof tmp, "n/a"); break;
    }
    printf("%-5s", tmp);
  }
  printf("\n");
}

}  // namespace ixo::dwarf::frames

namespace {

void print_augmentation_data(const uint8_t* data, unsigned long len) {
  printf("  Augmentation data:    ");
  for (unsigned long i = 0; i < len; ++i) printf(" %02x", data[i]);
  printf("\n");
}

}  // namespace

bool dwarf_show_frames(dwarf_section_slot* row, void*) {
  const bool is_eh = strcmp(row->name, ".eh_frame") == 0;
  printf("The section %s contains:\n", row->name);
  FrameSection fs{row, dwarf_flag_frames_interp != 0, dwarf_is_relocatable};
  // CIEs by their offset in the section, for the FDEs that name them.
  std::unordered_map<uint64_t, std::unique_ptr<Chunk>> cies;
  ByteReader sec = reader(*row);
  while (!sec.at_end()) {
    fs.need_headings = true;
    // A CIE or FDE with a pointer encoding changes this size below, so it must go back to the
    // target's address size for every entry.
    fs.encoded_ptr_size = dwarf_eh_addr_size;
    uint64_t saved_start = sec.offset();
    InitialLength len;
    if (!get_initial_length(sec, len)) {
      warn_truncated(*row, saved_start);
      break;
    }
    // The reader already stands after the length field, so the loop goes on with whatever follows
    // the terminator.
    if (len.length == 0) {
      printf("\n%08lx ZERO terminator\n\n", static_cast<unsigned long>(saved_start));
      continue;
    }
    uint64_t block_end;
    // The length counts from after its own field: an entry at 0x40 with a 4-byte field and length
    // 0x14 ends at 0x58. An entry that claims more than the section holds is cut at the section's
    // end and still shown.
    if (ixo::range_inside(saved_start + len.field_size, len.length, row->size)) {
      block_end = saved_start + len.field_size + len.length;
    } else {
      warn("Invalid length %#08lx in FDE at %#08lx\n", static_cast<unsigned long>(len.length),
           static_cast<unsigned long>(saved_start));
      block_end = row->size;
    }
    uint64_t body = sec.offset();
    ByteReader r = reader(row->start + body, row->start + block_end);
    // Moving the outer reader on before the body is parsed lets every `continue` below drop a bad
    // entry and resume at the next one.
    sec.seek(block_end);
    uint64_t cie_id;
    if (!r.get_uint(len.offset_size, cie_id)) {
      warn_truncated(*row, saved_start);
      continue;
    }
    uint64_t all_ones = len.offset_size == 8 ? ~uint64_t{0} : 0xffffffffu;
    // The two sections mark a CIE differently: .eh_frame with an id of 0, .debug_frame with all
    // bits set in the width of the offset.
    bool is_cie = is_eh ? cie_id == 0 : cie_id == all_ones;

    Chunk fde;
    Chunk* fc;
    const Chunk* cie;
    if (is_cie) {
      // A CIE lives on the heap because later FDEs look it up, while `fde` lasts for one turn of
      // the loop.
      auto owned = std::make_unique<Chunk>();
      fc = owned.get();
      cie = fc;
      fc->chunk_start = saved_start;
      fc->grow_to_count(fs.max_regs);
      uint8_t version;
      const char* aug;
      unsigned long aug_len = 0;
      const uint8_t* aug_data = nullptr;
      bool ok = r.get_u8(version);
      if (ok && !r.get_cstring(aug)) {
        warn_unterminated(*row, body + r.offset());
        continue;
      }
      if (ok) {
        fc->augmentation = aug;
        // The old "eh" augmentation puts one address-sized field right after the string; it has to
        // be stepped over to reach the alignment factors.
        if (strcmp(aug, "eh") == 0) ok = r.skip(static_cast<unsigned>(dwarf_eh_addr_size));
        uint8_t ra8;
        // Version 1 holds the return address column in a single byte, other versions as a LEB128
        // number.
        ok = ok && get_uleb32(r, fc->code_factor) && get_sleb32(r, fc->data_factor) &&
             (version == 1 ? (r.get_u8(ra8) && ((fc->ra = ra8), true)) : get_uleb32(r, fc->ra));
        if (ok && aug[0] == 'z') ok = get_uleb32(r, aug_len) && r.get_bytes(aug_len, aug_data);
      }
      if (!ok) {
        warn_truncated(*row, saved_start);
        continue;
      }
      if (!fs.interp) {
        printf("\n%08lx %08lx %08lx CIE\n", static_cast<unsigned long>(saved_start),
               static_cast<unsigned long>(len.length), static_cast<unsigned long>(cie_id));
        printf("  Version:               %d\n", version);
        printf("  Augmentation:          \"%s\"\n", fc->augmentation);
        printf("  Code alignment factor: %u\n", static_cast<unsigned>(fc->code_factor));
        printf("  Data alignment factor: %d\n", static_cast<int>(fc->data_factor));
        printf("  Return address column: %d\n", static_cast<int>(fc->ra));
        if (aug_len) print_augmentation_data(aug_data, aug_len);
        printf("\n");
      } else {
        printf("\n%08lx %08lx %08lx CIE \"%s\" cf=%d df=%d ra=%d\n",
               static_cast<unsigned long>(saved_start), static_cast<unsigned long>(len.length),
               static_cast<unsigned long>(cie_id), fc->augmentation,
               static_cast<int>(fc->code_factor), static_cast<int>(fc->data_factor),
               static_cast<int>(fc->ra));
      }
      if (aug[0] == 'z') {
        ByteReader a(aug_data, aug_len, big_endian());
        // The letters after `z` tell in order what the augmentation data holds, so the values of
        // `L` and `P` must be consumed to reach that of `R`. A letter not handled here ends the
        // walk, as the size of its data is unknown. For "zR" with data 1b the FDE encoding becomes
        // 0x1b: pc-relative, signed, 4 bytes.
        for (const char* p = aug + 1; *p; ++p) {
          uint8_t b;
          if (*p == 'L') {
            if (!a.get_u8(b)) break;
          } else if (*p == 'P') {
            if (!a.get_u8(b) || !a.skip(static_cast<unsigned>(dwarf_pointer_encoding_size(b))))
              break;
          } else if (*p == 'R') {
            if (!a.get_u8(b)) break;
            fc->fde_encoding = b;
          } else {
            break;
          }
        }
        if (fc->fde_encoding)
          fs.encoded_ptr_size = dwarf_pointer_encoding_size(fc->fde_encoding);
      }
      if (!fc->grow(fc->ra))
        warn("Register number %lu is too large in the frame instruction at offset 0x%lx\n",
             fc->ra, static_cast<unsigned long>(saved_start));
      // Only the owning pointer moves, so `fc` stays valid. The instructions run below change the
      // stored chunk, and FDEs therefore start from the rules in force at the CIE's end.
      cies[saved_start] = std::move(owned);
    } else {
      fc = &fde;
      uint64_t id_field = saved_start + len.field_size;
      // In .eh_frame the id is the distance back from the id field itself: an FDE at 0x18 has that
      // field at 0x1c, and an id of 0x1c leads to the CIE at 0. In .debug_frame it is the CIE's
      // section offset.
      uint64_t cie_pos = is_eh ? id_field - cie_id : cie_id;
      auto it = cies.find(cie_pos);
      // The map fills as the section is read, so only a CIE placed earlier, and read without
      // error, is found.
      if (it == cies.end()) {
        warn("Invalid CIE pointer %#08lx in FDE at %#08lx\n", static_cast<unsigned long>(cie_id),
             static_cast<unsigned long>(saved_start));
        fde.chunk_start = saved_start;
        fde.grow_to_count(fs.max_regs);
        // With no CIE the FDE stands in for it, with zero factors, no augmentation and no pointer
        // encoding, so its header and instructions can still be shown.
        cie = &fde;
      } else {
        cie = it->second.get();
        // The copy brings the CIE's rules, factors, augmentation and pointer encoding as the
        // starting state, and changes made by this FDE don't reach the CIE.
        fde = *cie;
        fde.chunk_start = saved_start;
        fde.grow_to_count(fs.max_regs);
      }
      if (fc->fde_encoding)
        fs.encoded_ptr_size = dwarf_pointer_encoding_size(fc->fde_encoding);
      uint64_t field = body + r.offset();
      unsigned long aug_len = 0;
      const uint8_t* aug_data = nullptr;
      bool ok = get_encoded(r, fs, fc->fde_encoding, fc->pc_begin);
      fc->pc_begin = adjust_pcrel(fc->pc_begin, fc->fde_encoding, field, fs);
      uint64_t range = 0;
      // The range has the width of the start address, but it is a length, so it gets neither sign
      // extension nor the pc-relative adjustment.
      ok = ok && r.get_uint(static_cast<unsigned>(fs.encoded_ptr_size), range);
      fc->pc_range = static_cast<unsigned long>(range);
      if (ok && fc->augmentation[0] == 'z')
        ok = get_uleb32(r, aug_len) && r.get_bytes(aug_len, aug_data);
      if (!ok) {
        warn_truncated(*row, saved_start);
        continue;
      }
      printf("\n%08lx %08lx %08lx FDE cie=%08lx pc=%08lx..%08lx\n",
             static_cast<unsigned long>(saved_start), static_cast<unsigned long>(len.length),
             static_cast<unsigned long>(cie_id), static_cast<unsigned long>(cie->chunk_start),
             fc->pc_begin, fc->pc_begin + fc->pc_range);
      if (!fs.interp && aug_len) {
        print_augmentation_data(aug_data, aug_len);
        printf("\n");
      }
    }

    // The instructions run from here to the block's end.
    uint64_t insns = body + r.offset();
    ByteReader ir = reader(row->start + insns, row->start + block_end);
    // Sizing has to come first: the headings are printed once, with the first row, and need all
    // the columns by then.
    size_t limit = size_columns(ir, insns, *fc, fs);
    run_instructions(ir, limit, insns, *fc, *cie, fs);
    // Rows are otherwise printed only when the location moves, so the rules in force at the end
    // still need theirs. An entry that never advances gets its single row here.
    if (fs.interp) print_row(*fc, fs);
  }
  printf("\n");
  return true;
}
