// Registers and memory of the current thread's LWP: whole register sets while the kernel
// takes them, else the user area a word at a time; memory through /proc/PID/mem for
// reads of 12 bytes or more, else ptrace word transfers.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dorvserver/errors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/regcache.h"

namespace {

// Applies to the whole process, not to one thread: once regset_refused clears it, nothing sets it
// again, and later fetches and stores go straight to the user area.
int use_regsets_p = 1;

long current_lwp() { return static_cast<long>(current_inferior->entry.id); }

// A set the kernel refused with EIO: the first (general) row switches register sets off
// for good, a later one is skipped from then on. Answers whether it was such a refusal.
bool regset_refused(regset_info* r) {
  // Depends on errno from the failed ptrace, so callers must come here before any other call that
  // could change it.
  if (errno != EIO) return false;
  if (r == target_regsets)
    use_regsets_p = 0;
  else
    r->size = 0;
  return true;
}

// Returns whether a general row was read.
bool regsets_fetch_inferior_registers() {
  bool general = false;
  // A row with negative size ends the table. Size 0 marks a row to skip, which is also how
  // regset_refused retires a later row.
  for (regset_info* r = target_regsets; r->size >= 0; ++r) {
    if (r->size == 0) continue;
    std::vector<unsigned char> buf(static_cast<std::size_t>(r->size));
    errno = 0;
    long res = ptrace(static_cast<__ptrace_request>(r->get_request), current_lwp(), nullptr,
                      buf.data());
    if (res < 0) {
      if (regset_refused(r)) {
        // The general row was refused, so the remaining rows are pointless: false sends the caller
        // to the word-at-a-time path.
        if (!use_regsets_p) return false;
        continue;
      }
      char text[64];
      std::snprintf(text, sizeof text, "ptrace(regsets_fetch_inferior_registers) PID=%ld",
                    current_lwp());
      std::perror(text);
      // A failure other than EIO leaves the row enabled for the next call. If it was the general
      // row, general stays false and the caller still falls back to the user area.
      continue;
    }
    r->store_function(buf.data());
    if (r->type == GENERAL_REGS) general = true;
  }
  return general;
}

bool regsets_store_inferior_registers() {
  bool general = false;
  for (regset_info* r = target_regsets; r->size >= 0; ++r) {
    if (r->size == 0) continue;
    std::vector<unsigned char> buf(static_cast<std::size_t>(r->size));
    // The kernel's own set first, so that what the cache does not hold is kept.
    long res = ptrace(static_cast<__ptrace_request>(r->get_request), current_lwp(), nullptr,
                      buf.data());
    if (res == 0) {
      r->fill_function(buf.data());
      res = ptrace(static_cast<__ptrace_request>(r->set_request), current_lwp(), nullptr,
                   buf.data());
    }
    // Catches a failure of either request, the read or the write, since res is overwritten only
    // when the read succeeded.
    if (res < 0) {
      if (regset_refused(r)) {
        if (!use_regsets_p) return false;
        continue;
      }
      std::perror("Warning: ptrace(regsets_store_inferior_registers)");
      continue;
    }
    if (r->type == GENERAL_REGS) general = true;
  }
  return general;
}

void fetch_register(int regno) {
  if (regno >= the_low_target.num_regs || the_low_target.cannot_fetch_register(regno)) return;
  int regaddr = register_addr(regno);
  if (regaddr == -1) return;
  // The user area moves in 4-byte words, so the size is rounded up: a 10-byte register gives (10 +
  // 3) / 4 * 4 = 12, which is three transfers.
  int size = (register_size(regno) + 3) / 4 * 4;
  std::vector<unsigned char> buf(static_cast<std::size_t>(size));
  for (int i = 0; i < size; i += 4) {
    // PTRACE_PEEKUSER returns the word itself, so -1 can be valid data. Only errno tells a failure
    // apart, and it must be cleared before each call.
    errno = 0;
    long word = ptrace(PTRACE_PEEKUSER, current_lwp(), reinterpret_cast<void*>(regaddr + i),
                       nullptr);
    if (errno != 0) error("reading register %d: %s", regno, std::strerror(errno));
    std::memcpy(buf.data() + i, &word, 4);
  }
  // With padding on, a short register sits at the end of its words: 10 bytes in 12 start at offset
  // 2. store_register has to use the same offset, or a value would come back shifted.
  int pad = the_low_target.pad_short_registers ? size - register_size(regno) : 0;
  supply_register(regno, buf.data() + pad);
}

void store_register(int regno) {
  if (regno >= the_low_target.num_regs) return;
  int cannot = the_low_target.cannot_store_register(regno);
  if (cannot == 1) return;
  int regaddr = register_addr(regno);
  if (regaddr == -1) return;
  int size = (register_size(regno) + 3) / 4 * 4;
  // Zero-filled so that the padding bytes around a short register are written as zeros and not as
  // leftover memory.
  std::vector<unsigned char> buf(static_cast<std::size_t>(size), 0);
  int pad = the_low_target.pad_short_registers ? size - register_size(regno) : 0;
  collect_register(regno, buf.data() + pad);
  for (int i = 0; i < size; i += 4) {
    long word;
    std::memcpy(&word, buf.data() + i, 4);
    errno = 0;
    ptrace(PTRACE_POKEUSER, current_lwp(), reinterpret_cast<void*>(regaddr + i),
           reinterpret_cast<void*>(word));
    // With 2 the failure is dropped and the loop goes on to the next word; with 0 it is reported
    // and names the register.
    if (errno != 0 && cannot != 2) error("writing register %d: %s", regno, std::strerror(errno));
  }
}

void usr_fetch_inferior_registers(int regno) {
  // Register 0 is treated like -1 and brings in the whole file, so this path has no way to fetch
  // register 0 alone. The store side follows the same rule.
  if (regno == -1 || regno == 0) {
    for (int i = 0; i < the_low_target.num_regs; ++i) fetch_register(i);
  } else {
    fetch_register(regno);
  }
}

void usr_store_inferior_registers(int regno) {
  if (regno == -1 || regno == 0) {
    for (int i = 0; i < the_low_target.num_regs; ++i) store_register(i);
  } else {
    store_register(regno);
  }
}

}  // namespace

// The offset may be -1 for a register with no place in the user area; both callers skip such a
// register silently, whereas a number outside the table is an error.
int register_addr(int regnum) {
  if (regnum < 0 || regnum >= the_low_target.num_regs) error("Invalid register number %d.", regnum);
  return the_low_target.regmap[regnum];
}

void linux_fetch_registers(int regno) {
  // When the register sets work, regno is ignored and whole sets are transferred. The fallback
  // runs if no general row was read, even when other rows were.
  if (use_regsets_p && regsets_fetch_inferior_registers()) return;
  usr_fetch_inferior_registers(regno);
}

void linux_store_registers(int regno) {
  // Success needs the general row written. Otherwise the user area path repeats the store, even if
  // another set has already gone through.
  if (use_regsets_p && regsets_store_inferior_registers()) return;
  usr_store_inferior_registers(regno);
}

namespace {

// Whether a range passes the end of the 32-bit address space. Word transfers take only
// the low 32 bits of an address, so such a range would reach other memory (a request for
// 0x100403710 read and wrote 0x403710).
bool beyond_address_space(uint64_t memaddr, int len) {
  // The first test keeps the subtraction from wrapping. At 0xFFFFFFFF the room left is 0 + 1 = 1,
  // so a length of 1 passes and 2 is refused.
  return memaddr > UINT32_MAX || static_cast<uint64_t>(len) > UINT32_MAX - memaddr + 1;
}

}  // namespace

// Answers 0 or an errno value. On failure myaddr may hold part of the data, left by a short /proc
// read.
int linux_read_memory(uint64_t memaddr, unsigned char* myaddr, int len) {
  if (len <= 0) return 0;
  if (beyond_address_space(memaddr, len)) return EIO;
  if (len >= 12) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/mem", current_lwp());
    int fd = open(path, O_RDONLY | O_LARGEFILE);
    if (fd >= 0) {
      // The 64-bit offset matters because addresses from 0x80000000 up do not fit a signed 32-bit
      // one. A short or failed read is not reported: the ptrace loop below starts over from the
      // beginning.
      ssize_t got = pread64(fd, myaddr, static_cast<std::size_t>(len), static_cast<off64_t>(memaddr));
      close(fd);
      if (got == len) return 0;
    }
  }
  uint64_t addr = memaddr & ~uint64_t{3};
  // Counts the aligned words that cover the range. For 0x1003 and length 6, addr is 0x1000 and (9
  // + 3) / 4 = 3 words reach up to 0x100B.
  int count = static_cast<int>((memaddr + static_cast<uint64_t>(len) - addr + 3) / 4);
  std::vector<unsigned char> buf(static_cast<std::size_t>(count) * 4);
  for (int i = 0; i < count; ++i) {
    errno = 0;
    long word = ptrace(PTRACE_PEEKTEXT, current_lwp(),
                       reinterpret_cast<void*>(static_cast<uintptr_t>(addr + 4u * i)), nullptr);
    if (errno != 0) return errno;
    std::memcpy(buf.data() + 4 * i, &word, 4);
  }
  std::memcpy(myaddr, buf.data() + (memaddr - addr), static_cast<std::size_t>(len));
  return 0;
}

int linux_write_memory(uint64_t memaddr, const unsigned char* myaddr, int len) {
  if (len <= 0) return 0;
  if (beyond_address_space(memaddr, len)) return EIO;
  uint64_t addr = memaddr & ~uint64_t{3};
  int count = static_cast<int>((memaddr + static_cast<uint64_t>(len) - addr + 3) / 4);
  std::vector<unsigned char> buf(static_cast<std::size_t>(count) * 4);
  auto word_at = [&](int i) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(addr + 4u * i));
  };
  errno = 0;
  // The first and last words may be covered only in part, so their current contents are read to
  // keep the neighbouring bytes. The words between are overwritten in full and need no read. An
  // edge that cannot be read fails here, before anything is written.
  long first = ptrace(PTRACE_PEEKTEXT, current_lwp(), word_at(0), nullptr);
  if (errno != 0) return errno;
  std::memcpy(buf.data(), &first, 4);
  if (count > 1) {
    errno = 0;
    long last = ptrace(PTRACE_PEEKTEXT, current_lwp(), word_at(count - 1), nullptr);
    if (errno != 0) return errno;
    std::memcpy(buf.data() + 4 * (count - 1), &last, 4);
  }
  std::memcpy(buf.data() + (memaddr - addr), myaddr, static_cast<std::size_t>(len));
  debug_printf("Writing %02x to %08lx\n", myaddr[0], static_cast<unsigned long>(memaddr));
  for (int i = 0; i < count; ++i) {
    long word;
    std::memcpy(&word, buf.data() + 4 * i, 4);
    errno = 0;
    ptrace(PTRACE_POKETEXT, current_lwp(), word_at(i), reinterpret_cast<void*>(word));
    // Words go out one by one, so an error here leaves the earlier ones already changed in the
    // program.
    if (errno != 0) return errno;
  }
  return 0;
}
