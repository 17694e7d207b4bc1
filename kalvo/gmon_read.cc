// Reading profile data files, in the tagged layout ("gmon" magic, tagged histogram, arc
// and basic-block records) and the older headerless layout with its rate-header variant,
// and summing every file into the run's records. Files are read whole into memory, so a
// record that claims more samples than the file holds is caught before anything is
// allocated: such a file, cut inside its samples or not, is not taken for a profile.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "kalvo/gmon_io.h"
#include "kalvo/kalvo.h"
#include "support/xmalloc.h"

// Grown with xrealloc, so adding a record can move the array and leave older record pointers
// dangling.
histogram_record* histograms = nullptr;
unsigned num_histograms = 0;

namespace {

// Counts for one input file, used for the file information listing.
struct RecordCounts {
  int histograms = 0;
  int arcs = 0;
  int blocks = 0;
};

// The message comes from errno, so nothing that may change it can run between the failed call and
// this one.
[[noreturn]] void system_error(const char* name) {
  fprintf(stderr, "%s: %s\n", name, strerror(errno));
  profile_done(1);
}

[[noreturn]] void unexpected_end(const char* filename) {
  fprintf(stderr, "%s: %s: unexpected end of file\n", settings.whoami, filename);
  profile_done(1);
}

[[noreturn]] void not_gmon_format(const char* filename) {
  fprintf(stderr, "%s: file '%s' does not appear to be in gmon.out format\n", settings.whoami,
          filename);
  profile_done(1);
}

std::vector<uint8_t> read_whole_file(const char* filename) {
  FILE* file = strcmp(filename, "-") == 0 ? stdin : fopen(filename, "rb");
  if (file == nullptr) system_error(filename);
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, file)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // A read of 0 bytes ends the loop both at end of file and on an error; this tells them apart.
  if (ferror(file)) system_error(filename);
  if (file != stdin) fclose(file);
  return bytes;
}

// Samples start at zero, so callers can add to them straight away. Both callers keep a bin count
// of 0 away from here and check that the file holds the samples before this allocates.
histogram_record* add_histogram(zel_vma lowpc, zel_vma highpc, uint32_t bins) {
  histograms = static_cast<histogram_record*>(
      xrealloc(histograms, (num_histograms + 1) * sizeof *histograms));
  histogram_record* record = &histograms[num_histograms++];
  record->lowpc = lowpc;
  record->highpc = highpc;
  record->bins = bins;
  record->samples = static_cast<int32_t*>(xcalloc(bins, sizeof(int32_t)));
  return record;
}

// Adds one histogram record to the run. The first histogram sets the rate, unit and scale of the
// run, and later ones must agree on unit and scale. Samples go into an existing record for the
// range if one is found, otherwise into a new one that may not overlap the others.
void hist_read_rec(GmonReader& in, const char* filename) {
  uint32_t lowpc, highpc, bins, rate;
  char dimen[15];
  char abbrev;
  // These reads follow the field order of the file and stop at the first one that fails.
  if (!in.get_address(lowpc) || !in.get_address(highpc) || !in.get_u32(bins) ||
      !in.get_u32(rate) || !in.get_bytes(dimen, sizeof dimen) || !in.get_bytes(&abbrev, 1))
    unexpected_end(filename);
  // Refused before anything is allocated: no bins, a reversed range, or more samples
  // than the file has left.
  if (bins == 0 || lowpc > highpc || bins > in.left() / 2) not_gmon_format(filename);

  // Half the address range per bin, so 4096 bytes in 1024 bins give 2. The range check above keeps
  // the subtraction from wrapping.
  double scale = static_cast<double>((highpc - lowpc) / 2) / bins;
  if (num_histograms == 0) {
    settings.profiling_rate = static_cast<int>(rate);
    memcpy(settings.dimension_name, dimen, sizeof dimen);
    // All 15 bytes in the file may be text with no terminator, so one is added behind them.
    settings.dimension_name[15] = '\0';
    settings.dimension_abbrev = abbrev;
    settings.bin_scale = scale;
  } else {
    // Comparison stops at a NUL, so differing padding after the name does not matter.
    if (strncmp(settings.dimension_name, dimen, sizeof dimen) != 0) {
      char shown[16] = {};
      memcpy(shown, dimen, sizeof dimen);
      fprintf(stderr,
              "%s: dimension unit changed between histogram records\n%s: from '%s'\n%s: to "
              "'%s'\n",
              settings.whoami, settings.whoami, settings.dimension_name, settings.whoami, shown);
      profile_done(1);
    }
    if (settings.dimension_abbrev != abbrev) {
      fprintf(stderr,
              "%s: dimension abbreviation changed between histogram records\n%s: from '%c'\n%s: "
              "to '%c'\n",
              settings.whoami, settings.whoami, settings.dimension_abbrev, settings.whoami,
              abbrev);
      profile_done(1);
    }
    // Scales are computed quotients, so tiny differences are accepted.
    if (std::fabs(scale - settings.bin_scale) > 0.000001) {
      fprintf(stderr, "%s: different scales in histogram records", settings.whoami);
      profile_done(1);
    }
  }

  histogram_record* record = find_histogram_for_range(lowpc, highpc);
  if (record == nullptr) {
    zel_vma low = lowpc, high = highpc;
    clip_to_histogram(&low, &high);
    // Clipping narrows low and high to what they share with known histograms; anything left
    // between them is an overlap.
    if (low != high) {
      fprintf(stderr, "%s: overlapping histogram records\n", settings.whoami);
      profile_done(1);
    }
    record = add_histogram(lowpc, highpc, bins);
  }
  if (debugging(SAMPLEDEBUG))
    printf("[hist_read_rec] n_lowpc 0x%lx n_highpc 0x%lx ncnt %u\n",
           static_cast<unsigned long>(lowpc), static_cast<unsigned long>(highpc), bins);
  for (uint32_t i = 0; i < bins; ++i) {
    uint16_t count = 0;  // the size check above left every sample in the file
    in.get_u16(count);
    // An existing record can have fewer bins than this one. The extra samples are still read, to
    // keep the position right for the next record, but are not added.
    if (i >= record->bins) continue;
    record->samples[i] += count;
    // The printed address multiplies before dividing, in 64 bits, so no fraction is lost early:
    // bin 3 of 256 over 0x1000 to 0x1400 is 0x100c.
    if (debugging(SAMPLEDEBUG))
      printf("[hist_read_rec] 0x%lx: %u\n",
             static_cast<unsigned long>(record->lowpc + static_cast<uint64_t>(i) *
                                                            (record->highpc - record->lowpc) /
                                                            record->bins),
             static_cast<unsigned>(record->samples[i]));
  }
}

void cg_read_rec(GmonReader& in, const char* filename) {
  uint32_t from_pc, self_pc, count;
  if (!in.get_address(from_pc) || !in.get_address(self_pc) || !in.get_u32(count))
    unexpected_end(filename);
  if (debugging(SAMPLEDEBUG))
    printf("[cg_read_rec] frompc 0x%lx selfpc 0x%lx count %lu\n",
           static_cast<unsigned long>(from_pc), static_cast<unsigned long>(self_pc),
           static_cast<unsigned long>(count));
  cg_tally(from_pc, self_pc, count);
}

// Skips a NUL-terminated string, or the rest of the file.
void skip_string(GmonReader& in) {
  uint8_t c;
  while (in.get_u8(c) && c != '\0') {
  }
}

// The version-0 layout's 4-byte fields are in the byte order of the machine reading it.
bool get_host_u32(GmonReader& in, uint32_t& v) { return in.get_bytes(&v, sizeof v); }

// Adds basic-block counts to the symbols that contain them. Version 0 stores the count before the
// address, with two strings and a line number after them; later versions store the address and
// then the count, both in address-sized fields.
void bb_read_rec(GmonReader& in, const char* filename) {
  // Static, so the warning appears once per run however many files or blocks are ignored.
  static bool warned = false;
  uint32_t nblocks;
  if (!in.get_u32(nblocks)) unexpected_end(filename);
  if (settings.file_version == 0) skip_string(in);
  for (uint32_t b = 0; b < nblocks; ++b) {
    uint32_t addr, ncalls;
    if (settings.file_version == 0) {
      uint32_t line_num;
      if (!get_host_u32(in, ncalls) || !get_host_u32(in, addr)) unexpected_end(filename);
      skip_string(in);
      skip_string(in);
      if (!get_host_u32(in, line_num)) unexpected_end(filename);
    } else if (!in.get_address(addr) || !in.get_address(ncalls)) {
      unexpected_end(filename);
    }
    // This test has to follow the field reads: an ignored block must still be consumed, or the
    // next tag would be read from its middle.
    if (!settings.line_granularity) {
      if (!warned) {
        warned = true;
        fprintf(stderr, "%s: warning: ignoring basic-block exec counts (use -l or --line)\n",
                settings.whoami);
      }
      continue;
    }
    profile_symbol* sym = sym_lookup(&symtab, addr);
    if (sym == nullptr) continue;
    if (debugging(BBDEBUG))
      printf("[bb_read_rec] 0x%lx->0x%lx (%s:%d) cnt=%lu\n", static_cast<unsigned long>(addr),
             static_cast<unsigned long>(sym->addr), sym->name, sym->line,
             static_cast<unsigned long>(ncalls));
    // Slots fill from the front and an address of 0 marks a free one, so a block already known is
    // met before a free slot is. Repeated blocks from several files add up in one slot. When all
    // slots hold other addresses, the count is not kept.
    for (int i = 0; i < kBlockSlots; ++i) {
      if (sym->block_addr[i] == 0 || sym->block_addr[i] == addr) {
        sym->block_addr[i] = addr;
        sym->block_count[i] += ncalls;
        break;
      }
    }
  }
}

// The caller has checked for 20 bytes, which covers the whole header: 4 of magic, 4 of version and
// 12 spare. Records follow until no tag byte is left.
void read_tagged(GmonReader& in, const char* filename, RecordCounts& counts) {
  in.seek(4);
  uint32_t version;
  in.get_u32(version);
  if (version > kGmonVersion) {
    fprintf(stderr, "%s: file `%s' has unsupported version %d\n", settings.whoami, filename,
            static_cast<int>(version));
    profile_done(1);
  }
  // Has to be set before the records are read, since bb_read_rec chooses its field layout by it.
  settings.file_version = static_cast<int>(version);
  in.seek(20);
  uint8_t tag;
  while (in.get_u8(tag)) {
    switch (tag) {
      case GMON_TAG_TIME_HIST:
        ++counts.histograms;
        // The flags gather over all records and decide which kinds write_profile_data_file puts
        // into a tagged sum file.
        settings.input_seen |= INPUT_HISTOGRAM;
        hist_read_rec(in, filename);
        break;
      case GMON_TAG_CG_ARC:
        ++counts.arcs;
        settings.input_seen |= INPUT_CALL_GRAPH;
        cg_read_rec(in, filename);
        break;
      case GMON_TAG_BB_COUNT:
        ++counts.blocks;
        settings.input_seen |= INPUT_BB_COUNTS;
        bb_read_rec(in, filename);
        break;
      // Records carry no length, so an unknown one cannot be skipped and ends the run.
      default:
        fprintf(stderr, "%s: %s: found bad tag %d (file corrupted?)\n", settings.whoami,
                filename, tag);
        profile_done(1);
    }
  }
}

[[noreturn]] void too_short(const char* filename) {
  fprintf(stderr, "%s: file too short to be a gmon file\n", filename);
  profile_done(1);
}

// Reads a header, one block of samples and then arcs up to the end of the file. With no tags to go
// by, sizes come from the header alone, and every file after the first histogram must have its
// exact range and bin count.
void read_old_layout(GmonReader& in, const char* filename, RecordCounts& counts) {
  settings.input_seen = INPUT_HISTOGRAM | INPUT_CALL_GRAPH;
  in.seek(0);
  uint32_t lowpc, highpc, ncnt, version;
  if (!in.get_address(lowpc) || !in.get_address(highpc) || !in.get_u32(ncnt) ||
      !in.get_u32(version))
    too_short(filename);
  bool wide = gmon_address_size() == 8;
  long header_size;
  // Without a rate header, the word just read as version is really the start of the samples or
  // arcs; the seek to header_size below goes back to it. The sizes are two addresses and a count,
  // 12 or 20 bytes, plus 20 for version, rate and spare words, giving 32 or 40.
  if (version == kOldRateHeaderVersion) {
    uint32_t rate;
    if (!in.get_u32(rate)) too_short(filename);
    if (num_histograms == 0) {
      settings.profiling_rate = static_cast<int>(rate);
    } else if (settings.profiling_rate != static_cast<int>(rate)) {
      fprintf(stderr, "%s: profiling rate incompatible with first gmon file\n", filename);
      profile_done(1);
    }
    header_size = wide ? 40 : 32;
  } else {
    // This format requires the rate header, while the others accept a file without it.
    if (settings.file_format == FF_BSD44) {
      fprintf(stderr, "%s: file `%s' has bad magic cookie\n", settings.whoami, filename);
      profile_done(1);
    }
    header_size = wide ? 20 : 12;
  }
  if (!in.seek(header_size)) too_short(filename);
  // The count in the header includes the header itself: 2060 with a 12-byte header leaves 2048
  // bytes, so 1024 bins. Signed 64-bit arithmetic makes a count that is too small come out
  // negative, to be refused below, instead of wrapping to a huge number.
  int64_t samp_bytes = static_cast<int64_t>(ncnt) - header_size;
  uint32_t bins = samp_bytes > 0 ? static_cast<uint32_t>(samp_bytes / 2) : 0;
  if (debugging(SAMPLEDEBUG)) {
    printf("[gmon_out_read] lowpc 0x%lx highpc 0x%lx ncnt %d\n",
           static_cast<unsigned long>(lowpc), static_cast<unsigned long>(highpc),
           static_cast<int>(ncnt));
    printf("[gmon_out_read] samp_bytes %d hist_num_bins %d\n", static_cast<int>(samp_bytes),
           static_cast<int>(bins));
  }
  if (num_histograms != 0 && (lowpc != histograms[0].lowpc ||
                              highpc != histograms[0].highpc || bins != histograms[0].bins)) {
    fprintf(stderr, "%s: incompatible with first gmon file\n", filename);
    profile_done(1);
  }
  // As for a tagged record, samples the file cannot hold are refused before allocating.
  if (samp_bytes < 0 || lowpc > highpc || bins > in.left() / 2) not_gmon_format(filename);
  // A header without samples describes no histogram record.
  if (num_histograms == 0 && bins != 0) {
    add_histogram(lowpc, highpc, bins);
    settings.bin_scale = static_cast<double>((highpc - lowpc) / 2) / bins;
  }
  for (uint32_t i = 0; i < bins; ++i) {
    uint16_t sample = 0;
    in.get_u16(sample);
    // Record 0 exists whenever bins is not 0: it was either just added or matched above.
    histograms[0].samples[i] += sample;
  }
  if (bins != 0) counts.histograms = 1;
  // The number of arcs is not stored, so the loop runs until a field cannot be read, and an
  // incomplete arc at the end is left out.
  for (;;) {
    uint32_t from_pc, self_pc, count;
    if (!in.get_address(from_pc) || !in.get_address(self_pc)) break;
    if (wide) {
      // Wide files hold 8-byte counts, of which the low 32 bits are kept.
      uint64_t wide_count;
      if (!in.get_u64(wide_count)) break;
      count = static_cast<uint32_t>(wide_count);
    } else if (!in.get_u32(count)) {
      break;
    }
    ++counts.arcs;
    if (debugging(SAMPLEDEBUG))
      printf("[gmon_out_read] frompc 0x%lx selfpc 0x%lx count %lu\n",
             static_cast<unsigned long>(from_pc), static_cast<unsigned long>(self_pc),
             static_cast<unsigned long>(count));
    cg_tally(from_pc, self_pc, count);
  }
  // A file without a rate takes the clock rate of the system. If that is unknown too, 1 keeps
  // later divisions valid and makes the times plain ticks.
  if (settings.profiling_rate == 0) {
    settings.profiling_rate = profiling_clock_rate();
    if (settings.profiling_rate == 0) {
      settings.profiling_rate = 1;
      fprintf(stderr, "time is in ticks, not seconds\n");
    }
  }
}

void print_count(int count, const char* what) {
  printf("\t%d %s%s\n", count, what, count == 1 ? "" : "s");
}

}  // namespace

// Reads one file and adds it to the shared histograms, arcs and block counts, so calling it for
// several files sums them. The file format setting picks the reader; in automatic mode, a file
// without the magic is taken for the old layout.
void gmon_out_read(const char* filename) {
  std::vector<uint8_t> bytes = read_whole_file(filename);
  // Has to come first: it makes the magic comparison and the fixed header reads of read_tagged
  // stay within the data.
  if (bytes.size() < 20) too_short(filename);
  GmonReader in(bytes);
  RecordCounts counts;
  bool magic = memcmp(bytes.data(), kGmonMagic, 4) == 0;
  switch (settings.file_format) {
    case FF_MAGIC:
      if (!magic) {
        fprintf(stderr, "%s: file `%s' has bad magic cookie\n", settings.whoami, filename);
        profile_done(1);
      }
      read_tagged(in, filename, counts);
      break;
    case FF_AUTO:
      if (magic)
        read_tagged(in, filename, counts);
      else
        read_old_layout(in, filename, counts);
      break;
    case FF_BSD:
    case FF_BSD44: read_old_layout(in, filename, counts); break;
    default:
      fprintf(stderr, "%s: don't know how to deal with file format %d\n", settings.whoami,
              settings.file_format);
      profile_done(1);
  }
  if (settings.output_style & STYLE_FILE_INFO) {
    printf("File `%s' (version %d) contains:\n", filename, settings.file_version);
    print_count(counts.histograms, "histogram record");
    print_count(counts.arcs, "call-graph record");
    print_count(counts.blocks, "basic-block count record");
    settings.first_output = false;
  }
}
