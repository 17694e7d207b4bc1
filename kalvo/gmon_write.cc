// Writing the summed profile data ("gmon.sum" for -s), in the tagged layout or the old
// one. Arcs are written per calling symbol, with the symbols' own addresses. The file
// is built in memory and written at once; a failed write removes it.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "kalvo/gmon_io.h"
#include "kalvo/kalvo.h"

namespace {

// The field order is the one hist_read_rec expects. Rate and unit are settings of the whole run,
// so each record repeats the same values.
void hist_write_records(GmonWriter& out) {
  for (unsigned h = 0; h < num_histograms; ++h) {
    const histogram_record& record = histograms[h];
    out.put_u8(GMON_TAG_TIME_HIST);
    out.put_address(record.lowpc);
    out.put_address(record.highpc);
    out.put_u32(record.bins);
    out.put_u32(static_cast<uint32_t>(settings.profiling_rate));
    // Only the 15 bytes of the field are written; the terminator kept in memory is not part of the
    // file.
    out.put_bytes(settings.dimension_name, 15);
    out.put_u8(static_cast<uint8_t>(settings.dimension_abbrev));
    // Sums wider than a sample keep their low 16 bits.
    for (uint32_t i = 0; i < record.bins; ++i) out.put_u16(static_cast<uint16_t>(record.samples[i]));
  }
}

// Every arc, per symbol in table order, through `emit`.
template <typename Emit>
void for_each_arc(Emit emit) {
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym)
    for (call_arc* arc = sym->children; arc != nullptr; arc = arc->next_in_children)
      emit(arc);
}

void cg_write_arcs(GmonWriter& out) {
  for_each_arc([&](call_arc* arc) {
    out.put_u8(GMON_TAG_CG_ARC);
    out.put_address(arc->parent->addr);
    out.put_address(arc->child->addr);
    out.put_u32(arc->count);
    if (debugging(SAMPLEDEBUG))
      printf("[cg_write_arcs] frompc 0x%lx selfpc 0x%lx count %lu\n",
             static_cast<unsigned long>(arc->parent->addr),
             static_cast<unsigned long>(arc->child->addr), static_cast<unsigned long>(arc->count));
  });
}

// Relies on bb_read_rec filling slots from the front, so the first zero address ends the used
// ones.
int used_slots(const profile_symbol* sym) {
  int n = 0;
  while (n < kBlockSlots && sym->block_addr[n] != 0) ++n;
  return n;
}

// All symbols share a single record whose block count comes first, hence the two passes. Both go
// through used_slots, so the count matches the entries that follow.
void bb_write_records(GmonWriter& out) {
  uint32_t total = 0;
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) total += used_slots(sym);
  out.put_u8(GMON_TAG_BB_COUNT);
  out.put_u32(total);
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
    for (int i = 0, n = used_slots(sym); i < n; ++i) {
      out.put_address(sym->block_addr[i]);
      // The count takes an address-sized field, as bb_read_rec expects for versions above 0.
      out.put_address(sym->block_count[i]);
    }
  }
}

// Holds one histogram, the first, followed by all arcs without tags or a count. Block counts have
// no place in this layout.
void write_old_layout(GmonWriter& out) {
  if (num_histograms == 0) {
    fprintf(stderr, "%s: gmon.out file is missing histogram\n", settings.whoami);
    profile_done(1);
  }
  bool wide = gmon_address_size() == 8;
  const histogram_record& record = histograms[0];
  // A file without a rate is later read with the system's clock rate, so a different rate has to
  // be stored.
  bool rate_header = settings.file_format == FF_BSD44 ||
                     settings.profiling_rate != profiling_clock_rate();
  uint32_t header_size = rate_header ? (wide ? 40 : 32) : (wide ? 20 : 12);
  out.put_address(record.lowpc);
  out.put_address(record.highpc);
  // The header size is part of the count, matching read_old_layout: 12 bytes and 1024 bins give
  // 2060.
  out.put_u32(header_size + 2 * record.bins);
  if (rate_header) {
    out.put_u32(kOldRateHeaderVersion);
    out.put_u32(static_cast<uint32_t>(settings.profiling_rate));
    // Version, rate and these 12 bytes add 20 to the short header, which makes up the 32 or 40
    // bytes announced above.
    static const uint8_t spare[12] = {};
    out.put_bytes(spare, sizeof spare);
  }
  for (uint32_t i = 0; i < record.bins; ++i) out.put_u16(static_cast<uint16_t>(record.samples[i]));
  for_each_arc([&](call_arc* arc) {
    out.put_address(arc->parent->addr);
    out.put_address(arc->child->addr);
    out.put_uint(wide ? 8 : 4, arc->count);
    if (debugging(SAMPLEDEBUG))
      printf("[dumpsum] frompc 0x%lx selfpc 0x%lx count %lu\n",
             static_cast<unsigned long>(arc->parent->addr),
             static_cast<unsigned long>(arc->child->addr), static_cast<unsigned long>(arc->count));
  });
}

}  // namespace

// All output is built before the file is opened, so an unknown format or a missing histogram ends
// the run without touching an existing file.
void write_profile_data_file(const char* filename) {
  GmonWriter out;
  switch (settings.file_format) {
    case FF_AUTO:
    case FF_MAGIC: {
      out.put_bytes(kGmonMagic, 4);
      out.put_u32(kGmonVersion);
      // Fills the header up to 20 bytes, where read_tagged expects the first tag.
      static const uint8_t spare[12] = {};
      out.put_bytes(spare, sizeof spare);
      // Only kinds of data that were seen in the input are written.
      if (settings.input_seen & INPUT_HISTOGRAM) hist_write_records(out);
      if (settings.input_seen & INPUT_CALL_GRAPH) cg_write_arcs(out);
      if (settings.input_seen & INPUT_BB_COUNTS) bb_write_records(out);
      break;
    }
    case FF_BSD:
    case FF_BSD44: write_old_layout(out); break;
    default:
      fprintf(stderr, "%s: don't know how to deal with file format %d\n", settings.whoami,
              settings.file_format);
      profile_done(1);
  }
  FILE* file = fopen(filename, "wb");
  if (file == nullptr) {
    fprintf(stderr, "%s: %s\n", filename, strerror(errno));
    profile_done(1);
  }
  const auto& bytes = out.bytes();
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved at once, because fclose may change errno.
  int saved = errno;
  // fclose stands first so that the file is closed even after a short write. It also flushes
  // buffered data, so it can be the step that fails.
  ok = fclose(file) == 0 && ok;
  if (!ok) {
    if (saved == 0) saved = errno;
    unlink(filename);
    fprintf(stderr, "%s: %s\n", filename, strerror(saved));
    profile_done(1);
  }
}
