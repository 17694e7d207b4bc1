// Memory and object transfer through the target stack: the debugger's memory policy
// (read-only sections from the file, overlays, region access modes, the data cache), the
// layer walk, the complete transfers and the routines that raise the memory error.
#include "dorv/target/memory.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/value/findvar.h"
#include "dorv/symtab/overlay.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/target/dcache.h"
#include "dorv/target/memattr.h"
#include "dorv/target/target_debug.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

LONGEST memory_xfer_partial(target_ops* ops, unsigned char* readbuf, const unsigned char* writebuf,
                            CORE_ADDR memaddr, LONGEST len) {
  if (len == 0) return 0;

  // Read-only sections and unmapped overlays are answered by the object file.
  if (readbuf != nullptr && trust_readonly) {
    section_table* secp = target_section_by_addr(ops, memaddr);
    if (secp != nullptr && (secp->the_zel_section->flags & SEC_READONLY) != 0)
      return xfer_memory(memaddr, readbuf, static_cast<int>(len), 0, nullptr, ops);
  }
  if (readbuf != nullptr && overlay_debugging) {
    zel_section* overlay = find_pc_overlay(memaddr);
    if (overlay != nullptr && pc_in_unmapped_range(memaddr, overlay))
      return xfer_memory(memaddr, readbuf, static_cast<int>(len), 0, nullptr, ops);
  }

  mem_region* region = lookup_mem_region(memaddr);
  LONGEST reg_len = len;
  if (region->hi != 0 && static_cast<ULONGEST>(memaddr) + len >= region->hi)
    reg_len = region->hi - memaddr;

  switch (region->attrib.mode) {
    case MEM_NONE: return -1;
    case MEM_RO:
      if (writebuf != nullptr) return -1;
      break;
    case MEM_WO:
      if (readbuf != nullptr) return -1;
      break;
    case MEM_FLASH:
      if (writebuf != nullptr) error(_("Writing to flash memory forbidden in this context"));
      break;
    default: break;
  }

  if (region->attrib.cache) {
    int res = writebuf != nullptr
                  ? dcache_xfer_memory(target_dcache, memaddr, const_cast<unsigned char*>(writebuf),
                                       static_cast<int>(reg_len), 1)
                  : dcache_xfer_memory(target_dcache, memaddr, readbuf, static_cast<int>(reg_len), 0);
    return res <= 0 ? -1 : res;
  }

  // The layers, from ops down, until one answers or one holds all memory.
  LONGEST res = -1;
  do {
    res = ops->to_xfer_partial(ops, TARGET_OBJECT_MEMORY, nullptr, readbuf, writebuf, memaddr, reg_len);
    if (res > 0) return res;
    if (ops->to_has_all_memory) return res;
    ops = ops->beneath;
  } while (ops != nullptr);
  return res;
}

}  // namespace

LONGEST target_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                            const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (ops->to_xfer_partial == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "target_xfer_partial",
                   "ops->to_xfer_partial != NULL");
  LONGEST retval;
  if (object == TARGET_OBJECT_MEMORY)
    retval = memory_xfer_partial(ops, readbuf, writebuf, static_cast<CORE_ADDR>(offset), len);
  else if (object == TARGET_OBJECT_RAW_MEMORY)
    retval = ops->to_xfer_partial(ops, TARGET_OBJECT_MEMORY, annex, readbuf, writebuf, offset, len);
  else
    retval = ops->to_xfer_partial(ops, object, annex, readbuf, writebuf, offset, len);

  if (targetdebug) {
    fprintf_unfiltered(dorv_stdlog, "%s:target_xfer_partial (%d, %s, 0x%lx,  0x%lx,  0x%s, %lld) = %lld",
                       ops->to_shortname, static_cast<int>(object), annex != nullptr ? annex : "(null)",
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(readbuf)),
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(writebuf)), phex_nz(offset, 8),
                       static_cast<long long>(len), static_cast<long long>(retval));
    if (retval > 0) dump_transferred_bytes(writebuf != nullptr ? writebuf : readbuf, retval);
    fputc_unfiltered('\n', dorv_stdlog);
  }
  return retval;
}

LONGEST target_read_partial(target_ops* ops, target_object object, const char* annex, unsigned char* buf,
                            ULONGEST offset, LONGEST len) {
  return target_xfer_partial(ops, object, annex, buf, nullptr, offset, len);
}

LONGEST target_write_partial(target_ops* ops, target_object object, const char* annex, const unsigned char* buf,
                             ULONGEST offset, LONGEST len) {
  return target_xfer_partial(ops, object, annex, nullptr, buf, offset, len);
}

LONGEST target_read(target_ops* ops, target_object object, const char* annex, unsigned char* buf, ULONGEST offset,
                    LONGEST len) {
  LONGEST xfered = 0;
  while (xfered < len) {
    LONGEST xfer = target_read_partial(ops, object, annex, buf + xfered, offset + xfered, len - xfered);
    if (xfer == 0) return xfered;
    if (xfer < 0) return -1;
    xfered += xfer;
    QUIT;
  }
  return len;
}

LONGEST target_write_with_progress(target_ops* ops, target_object object, const char* annex,
                                   const unsigned char* buf, ULONGEST offset, LONGEST len,
                                   void (*progress)(ULONGEST, void*), void* baton) {
  if (progress != nullptr) progress(0, baton);
  LONGEST xfered = 0;
  while (xfered < len) {
    LONGEST xfer = target_write_partial(ops, object, annex, buf + xfered, offset + xfered, len - xfered);
    if (xfer == 0) return xfered;
    if (xfer < 0) return -1;
    if (progress != nullptr) progress(static_cast<ULONGEST>(xfer), baton);
    xfered += xfer;
    QUIT;
  }
  return len;
}

LONGEST target_write(target_ops* ops, target_object object, const char* annex, const unsigned char* buf,
                     ULONGEST offset, LONGEST len) {
  return target_write_with_progress(ops, object, annex, buf, offset, len, nullptr, nullptr);
}

namespace {
LONGEST target_read_alloc_1(target_ops* ops, target_object object, const char* annex, unsigned char** buf_p,
                            int padding) {
  if (object == TARGET_OBJECT_MEMORY)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "target_read_alloc_1",
                   "object != TARGET_OBJECT_MEMORY");
  size_t buf_alloc = 4096;
  auto* buf = static_cast<unsigned char*>(xmalloc(buf_alloc));
  size_t buf_pos = 0;
  while (true) {
    LONGEST n = target_read_partial(ops, object, annex, buf + buf_pos, buf_pos, buf_alloc - buf_pos - padding);
    if (n < 0) {
      xfree(buf);
      return -1;
    }
    if (n == 0) {
      if (buf_pos == 0)
        xfree(buf);
      else
        *buf_p = buf;
      return static_cast<LONGEST>(buf_pos);
    }
    buf_pos += static_cast<size_t>(n);
    if (buf_alloc < buf_pos * 2) {
      buf_alloc *= 2;
      buf = static_cast<unsigned char*>(xrealloc(buf, buf_alloc));
    }
    QUIT;
  }
}
}  // namespace

LONGEST target_read_alloc(target_ops* ops, target_object object, const char* annex, unsigned char** buf_p) {
  return target_read_alloc_1(ops, object, annex, buf_p, 0);
}

char* target_read_stralloc(target_ops* ops, target_object object, const char* annex) {
  unsigned char* buffer = nullptr;
  LONGEST transferred = target_read_alloc_1(ops, object, annex, &buffer, 1);
  if (transferred < 0) return nullptr;
  if (transferred == 0) return xstrdup("");
  buffer[transferred] = 0;
  if (std::strlen(reinterpret_cast<char*>(buffer)) < static_cast<size_t>(transferred))
    warning(_("target object %d, annex %s, contained unexpected null characters"), static_cast<int>(object),
            annex != nullptr ? annex : "(none)");
  return reinterpret_cast<char*>(buffer);
}

int target_read_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len) {
  if (target_read(&current_target, TARGET_OBJECT_MEMORY, nullptr, myaddr, memaddr, len) == len) return 0;
  return EIO;
}

int target_write_memory(CORE_ADDR memaddr, const unsigned char* myaddr, int len) {
  if (target_write(&current_target, TARGET_OBJECT_MEMORY, nullptr, myaddr, memaddr, len) == len) return 0;
  return EIO;
}

void get_target_memory(target_ops* ops, CORE_ADDR addr, unsigned char* buf, LONGEST len) {
  if (target_read(ops, TARGET_OBJECT_MEMORY, nullptr, buf, addr, len) != len) memory_error(EIO, addr);
}

ULONGEST get_target_memory_unsigned(target_ops* ops, CORE_ADDR addr, int len) {
  unsigned char buf[sizeof(ULONGEST)];
  if (len < 0 || static_cast<size_t>(len) > sizeof buf)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "get_target_memory_unsigned",
                   "len <= sizeof (buf)");
  get_target_memory(ops, addr, buf, len);
  return extract_unsigned_integer(buf, len);
}

int target_read_string(CORE_ADDR memaddr, char** string, int len, int* errnop) {
  int errcode = 0;
  // One byte more than the text can fill, so that the result is always terminated.
  int buffer_allocated = 4;
  char* buffer = static_cast<char*>(xmalloc(buffer_allocated + 1));
  int used = 0;
  bool done = false;
  while (len > 0 && !done) {
    unsigned char buf[4];
    int offset = 0;
    int avail = 1;
    errcode = target_read_memory(memaddr & ~static_cast<CORE_ADDR>(3), buf, 4);
    if (errcode == 0) {
      offset = static_cast<int>(memaddr & 3);
      avail = 4 - offset;
    } else {
      // The word may reach into unreadable memory: the byte alone.
      errcode = target_read_memory(memaddr, buf, 1);
      if (errcode != 0) break;
    }
    int tlen = avail < len ? avail : len;
    while (used + tlen > buffer_allocated) {
      buffer_allocated *= 2;
      buffer = static_cast<char*>(xrealloc(buffer, buffer_allocated + 1));
    }
    for (int i = 0; i < tlen && !done; i++) {
      buffer[used++] = static_cast<char>(buf[offset + i]);
      done = buf[offset + i] == 0;
    }
    memaddr += tlen;
    len -= tlen;
  }
  buffer[used] = '\0';
  *string = buffer;
  if (errnop != nullptr) *errnop = errcode;
  return used;
}

void memory_error(int status, CORE_ADDR memaddr) {
  if (status == EIO) error(_("Cannot access memory at address %s"), paddress(memaddr));
  error(_("Error accessing memory address %s: %s."), paddress(memaddr), safe_strerror(status));
}

void read_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len) {
  int status = target_read_memory(memaddr, myaddr, len);
  if (status != 0) memory_error(status, memaddr);
}

void write_memory(CORE_ADDR memaddr, const unsigned char* myaddr, int len) {
  std::vector<unsigned char> copy(myaddr, myaddr + len);
  int status = target_write_memory(memaddr, copy.data(), len);
  if (status != 0) memory_error(status, memaddr);
}

LONGEST read_memory_integer(CORE_ADDR memaddr, int len) {
  unsigned char buf[sizeof(LONGEST)];
  read_memory(memaddr, buf, len);
  return extract_signed_integer(buf, len);
}

ULONGEST read_memory_unsigned_integer(CORE_ADDR memaddr, int len) {
  unsigned char buf[sizeof(ULONGEST)];
  read_memory(memaddr, buf, len);
  return extract_unsigned_integer(buf, len);
}

void write_memory_unsigned_integer(CORE_ADDR addr, int len, ULONGEST value) {
  unsigned char buf[sizeof(ULONGEST)];
  store_unsigned_integer(buf, len, value);
  write_memory(addr, buf, len);
}

void write_memory_signed_integer(CORE_ADDR addr, int len, LONGEST value) {
  unsigned char buf[sizeof(LONGEST)];
  store_signed_integer(buf, len, value);
  write_memory(addr, buf, len);
}

int safe_read_memory_integer(CORE_ADDR memaddr, int len, LONGEST* return_value) {
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { *return_value = read_memory_integer(memaddr, len); });
  if (e.reason < 0) {
    exception_print(dorv_stderr, e);
    return 0;
  }
  return 1;
}

void read_memory_string(CORE_ADDR memaddr, char* buffer, int max_len) {
  char* cp = buffer;
  int cnt;
  while (true) {
    if (cp - buffer >= max_len) {
      buffer[max_len - 1] = '\0';
      break;
    }
    cnt = max_len - static_cast<int>(cp - buffer);
    if (cnt > 8) cnt = 8;
    read_memory(memaddr + static_cast<CORE_ADDR>(cp - buffer), reinterpret_cast<unsigned char*>(cp), cnt);
    bool nul = false;
    for (int i = 0; i < cnt; i++)
      if (cp[i] == '\0') nul = true;
    cp += cnt;
    if (nul) break;
  }
}

LONGEST default_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                             const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (object == TARGET_OBJECT_MEMORY && ops->deprecated_xfer_memory != nullptr) {
    errno = 0;
    int xfered;
    if (writebuf != nullptr) {
      std::vector<unsigned char> copy(writebuf, writebuf + len);
      xfered = ops->deprecated_xfer_memory(static_cast<CORE_ADDR>(offset), copy.data(), static_cast<int>(len), 1,
                                           nullptr, ops);
    } else {
      xfered = ops->deprecated_xfer_memory(static_cast<CORE_ADDR>(offset), readbuf, static_cast<int>(len), 0,
                                           nullptr, ops);
    }
    if (xfered > 0) return xfered;
    if (xfered == 0 && errno == 0) return 0;
    return -1;
  }
  if (ops->beneath != nullptr)
    return ops->beneath->to_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset, len);
  return -1;
}

LONGEST current_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                             const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (ops->beneath != nullptr)
    return ops->beneath->to_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset, len);
  return -1;
}

int xfer_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len, int write, mem_attrib*, target_ops* target) {
  if (len <= 0) internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  const char* section_name = nullptr;
  // An address where an overlay is loaded reads the overlay's own contents: its run
  // address in the entries of that section alone (others may run at the same place).
  if (overlay_debugging) {
    zel_section* overlay = find_pc_overlay(memaddr);
    if (overlay != nullptr && pc_in_unmapped_range(memaddr, overlay)) {
      section_name = overlay->name;
      memaddr = overlay_mapped_address(memaddr, overlay);
    }
  }
  CORE_ADDR nextsectaddr = memaddr + len;
  for (section_table* p = target->to_sections; p < target->to_sections_end; p++) {
    if (section_name != nullptr && std::strcmp(section_name, p->the_zel_section->name) != 0) continue;
    if (p->addr <= memaddr) {
      if (p->endaddr >= memaddr + len) {
        // The whole request is inside this section.
        bool ok = write ? zel_set_section_contents(p->zel, p->the_zel_section, myaddr, memaddr - p->addr, len)
                        : zel_get_section_contents(p->zel, p->the_zel_section, myaddr, memaddr - p->addr, len);
        return ok ? len : 0;
      }
      if (memaddr < p->endaddr) {
        // It starts here and runs past the end: only the part inside.
        int part = static_cast<int>(p->endaddr - memaddr);
        bool ok = write ? zel_set_section_contents(p->zel, p->the_zel_section, myaddr, memaddr - p->addr, part)
                        : zel_get_section_contents(p->zel, p->the_zel_section, myaddr, memaddr - p->addr, part);
        return ok ? part : 0;
      }
    } else if (p->addr < nextsectaddr) {
      nextsectaddr = p->addr;
    }
  }
  if (nextsectaddr >= memaddr + len) return 0;
  return -static_cast<int>(nextsectaddr - memaddr);
}

std::vector<mem_region>* target_memory_map() {
  if (targetdebug) fprintf_unfiltered(dorv_stdlog, "target_memory_map ()\n");
  std::vector<mem_region>* result = nullptr;
  for (target_ops* t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->to_memory_map != nullptr) {
      result = t->to_memory_map(t);
      break;
    }
  if (result == nullptr) return nullptr;
  std::stable_sort(result->begin(), result->end(),
                   [](const mem_region& a, const mem_region& b) { return mem_region_cmp(&a, &b) < 0; });
  const mem_region* last_one = nullptr;
  int ix = 0;
  for (mem_region& r : *result) {
    r.number = ix++;
    if (last_one != nullptr && last_one->hi > r.lo) {
      warning(_("Overlapping regions in memory map: ignoring"));
      delete result;
      return nullptr;
    }
    last_one = &r;
  }
  return result;
}

void target_flash_erase(ULONGEST address, LONGEST length) {
  for (target_ops* t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->to_flash_erase != nullptr) {
      if (targetdebug)
        fprintf_unfiltered(dorv_stdlog, "target_flash_erase (%s, %s)\n", phex(address, 8),
                           phex(static_cast<ULONGEST>(length), 8));
      t->to_flash_erase(t, address, length);
      return;
    }
  tcomplain();
}

void target_flash_done() {
  for (target_ops* t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->to_flash_done != nullptr) {
      if (targetdebug) fprintf_unfiltered(dorv_stdlog, "target_flash_done\n");
      t->to_flash_done(t);
      return;
    }
  tcomplain();
}

void target_load(char* arg, int from_tty) {
  dcache_invalidate(target_dcache);
  current_target.to_load(arg, from_tty);
}

CORE_ADDR read_memory_typed_address(CORE_ADDR addr, type* type) {
  unsigned char buf[sizeof(ULONGEST)];
  int len = TYPE_LENGTH(type);
  if (len <= 0 || static_cast<size_t>(len) > sizeof buf) error(_("Invalid pointer length %d."), len);
  read_memory(addr, buf, len);
  return unsigned_pointer_to_address(type, buf);
}
