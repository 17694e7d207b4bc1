// The histogram: the local clock rate, the range helpers, and crediting every bin's
// samples to the symbols it covers, split in proportion where a bin straddles two.
// Addresses are compared in 2-byte units ("scaled"), as the bins are sized.
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include "kalvo/kalvo.h"

// Spreads the samples of each histogram bin over the symbols it overlaps, adding to self_ticks and
// total_ticks. assign_samples sets scaled_addr on the whole symtab before it splits a bin, because
// the split reads the scaled start of both an entry and its successor. The walk needs symtab in
// address order. Record ranges are half-open: highpc itself lies outside.
double total_ticks = 0;

int profiling_clock_rate() {
  // A timer of 1 microsecond that never starts: the system rounds the interval to its
  // own granularity when it is read back.
  struct itimerval timer = {};
  timer.it_interval.tv_usec = 1;
  setitimer(ITIMER_REAL, &timer, nullptr);
  if (getitimer(ITIMER_REAL, &timer) != 0) return 0;
  long usecs = timer.it_interval.tv_sec * 1000000L + timer.it_interval.tv_usec;
  // An interval still below 2 microseconds was not rounded, so the rate comes from sysconf; this
  // also keeps zero out of the division below. An interval of 10000 gives 100 ticks a second.
  if (usecs < 2) return static_cast<int>(sysconf(_SC_CLK_TCK));
  return static_cast<int>(1000000 / usecs);
}

bool histogram_covers_address(zel_vma address) {
  for (unsigned i = 0; i < num_histograms; ++i)
    if (histograms[i].lowpc <= address && address < histograms[i].highpc) return true;
  return false;
}

histogram_record* find_histogram_for_range(zel_vma lowpc, zel_vma highpc) {
  for (unsigned i = 0; i < num_histograms; ++i)
    if (histograms[i].lowpc == lowpc && histograms[i].highpc == highpc) return &histograms[i];
  return nullptr;
}

// Narrows the range in place: 0x100-0x200 against a record of 0x180-0x300 becomes 0x180-0x200.
// With no overlap *high is set to *low, an empty range. The inputs are written only after the
// loop, so each record is compared with the original range.
void clip_to_histogram(zel_vma* low, zel_vma* high) {
  bool found = false;
  zel_vma new_low = *low, new_high = *low;
  for (unsigned i = 0; i < num_histograms; ++i) {
    zel_vma common_low = std::max(histograms[i].lowpc, *low);
    zel_vma common_high = std::min(histograms[i].highpc, *high);
    if (common_low < common_high) {
      if (found) {
        fprintf(stderr, "%s: found a symbol that covers several histogram records",
                settings.whoami);
        profile_done(1);
      }
      found = true;
      new_low = common_low;
      new_high = common_high;
    }
  }
  *low = new_low;
  *high = found ? new_high : new_low;
}

namespace {

void scale_and_align_entries() {
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
    sym->scaled_addr = sym->addr / 2;
    const histogram_record* record = nullptr;
    for (unsigned i = 0; i < num_histograms; ++i)
      if (histograms[i].lowpc <= sym->addr && sym->addr < histograms[i].highpc)
        record = &histograms[i];
    if (record == nullptr) continue;
    zel_vma low = record->lowpc / 2;
    auto bin_of = [&](zel_vma scaled) {
      return static_cast<long long>((scaled - low) / settings.bin_scale);
    };
    // The start moves only if the offset carries it into a later bin. With 8-unit bins from 0x100
    // and an offset of 2 units, 0x107 is in bin 0 and 0x109 in bin 1, so the entry moves to 0x109
    // and, through scaled_high, the previous entry ends there too.
    if (bin_of(sym->scaled_addr) < bin_of(sym->scaled_addr + offset_to_code / 2)) {
      if (debugging(SAMPLEDEBUG))
        printf("[scale_and_align_entries] pushing 0x%lx to 0x%lx\n",
               static_cast<unsigned long>(sym->scaled_addr),
               static_cast<unsigned long>(sym->scaled_addr + offset_to_code / 2));
      sym->scaled_addr += offset_to_code / 2;
    }
  }
}

// The exclusive upper end of entry j, in 2-byte units; the last entry ends at its own
// last address.
uint64_t scaled_high(uint32_t j) {
  if (j + 1 < symtab.len) return symtab.base[j + 1].scaled_addr;
  return (static_cast<uint64_t>(symtab.base[j].last_addr) + 1) / 2;
}

void hist_assign_samples_1(const histogram_record* record) {
  uint64_t low = record->lowpc / 2;
  uint32_t j = 1;
  for (uint32_t i = 0; i < record->bins; ++i) {
    uint32_t bin_count = static_cast<uint32_t>(record->samples[i]);
    if (bin_count == 0) continue;
    uint64_t bin_low = low + static_cast<uint64_t>(settings.bin_scale * i);
    uint64_t bin_high = low + static_cast<uint64_t>(settings.bin_scale * (i + 1));
    if (debugging(SAMPLEDEBUG))
      printf("[assign_samples] bin_low_pc=0x%lx, bin_high_pc=0x%lx, bin_count=%u\n",
             static_cast<unsigned long>(2 * bin_low), static_cast<unsigned long>(2 * bin_high),
             bin_count);
    total_ticks += bin_count;
    // Backs up one entry per bin, since the entry before the one that ended the last scan may
    // reach into this bin. Starting j at 1 makes the first scan begin at entry 0.
    for (j = j > 0 ? j - 1 : 0; j < symtab.len; ++j) {
      profile_symbol* sym = &symtab.base[j];
      uint64_t sym_low = sym->scaled_addr;
      uint64_t sym_high = scaled_high(j);
      if (bin_high < sym_low) break;
      if (bin_low >= sym_high) continue;
      uint64_t overlap = std::min(bin_high, sym_high) - std::max(bin_low, sym_low);
      if (overlap == 0) continue;
      // For a bin of 8 units with 10 samples, an overlap of 6 units earns 7.5 ticks and one of 2
      // units earns 2.5.
      double credit = overlap * static_cast<double>(bin_count) / settings.bin_scale;
      if (debugging(SAMPLEDEBUG))
        printf("[assign_samples] [0x%lx,0x%lx) %s gets %f ticks %ld overlap\n",
               static_cast<unsigned long>(sym->addr), static_cast<unsigned long>(2 * sym_high),
               sym->name, credit, static_cast<long>(overlap));
      // The credit of a filtered-out symbol is taken off the total again, while samples that fall
      // in no symbol stay in it.
      if (symbol_selected(INCL_FLAT, EXCL_FLAT, sym->addr))
        sym->self_ticks += credit;
      else
        total_ticks -= credit;
    }
  }
  if (debugging(SAMPLEDEBUG)) printf("[assign_samples] total_time %f\n", total_ticks);
}

}  // namespace

void assign_samples() {
  scale_and_align_entries();
  for (unsigned i = 0; i < num_histograms; ++i) hist_assign_samples_1(&histograms[i]);
}
