// The symbol index of an archive being written: which member defines each global
// symbol. It is gathered from the members' symbol tables and written in the vector's
// layout: System V (a count, member header positions and names, big-endian) or BSD
// ("__.SYMDEF": entry array of string offset and header position, then the strings, in
// header byte order, with a date that must not be older than the archive file itself).
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "zel/libzel/archive.h"

namespace {

// Collects one entry per indexable symbol by walking the archive's member chain, then hands the
// entries to the vector's write_armap. The writers walk the same chain again and work out header
// positions by adding up member sizes, so entries must stay in chain order and neither chain nor
// sizes may change in between. Names go out in entry order too, which lets a running total of
// their lengths serve as string offsets. For the BSD layout the stored date is compared with the
// file's own time after writing.
constexpr unsigned int kFirstMapSize = 1024;

// The position after a member written at `pos`: its header, its data, and the padding to
// an even position.
uint64_t after_member(uint64_t pos, zel* member) {
  // The member must already have its member data. With 5 bytes of data at 100: 100 + 5 + 60 = 165,
  // padded to 166.
  pos += zel_member_data(member)->parsed_size + sizeof(ar_hdr);
  return pos + (pos & 1);
}

// A symbol without a section or with an undefined one is refused whatever its flags; a common
// symbol is accepted even without a global, weak or indirect flag.
bool index_symbol(const zel_symbol* sym) {
  const zel_section* sec = sym->section;
  if (sec == nullptr || zel_is_und_section(sec)) return false;
  return (sym->flags & (SYM_GLOBAL | SYM_WEAK | SYM_INDIRECT)) != 0 || zel_is_com_section(sec);
}

// Writes the NUL with each name, so the bytes written add up to the `stridx` total that the sizes
// were computed from.
bool write_names(zel* arch, const orl* map, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = *map[i].name_ref;
    if (!_zel_ar_write(name, static_cast<zel_size_type>(strlen(name) + 1), arch)) return false;
  }
  return true;
}

}  // namespace

bool _zel_compute_and_write_armap(zel* arch, unsigned int elength) {
  // From here on elength is the space between the index and the first member: the table's data,
  // its header and padding. 25 becomes 85, then 86; 0 stays 0, as no header is written for an
  // absent table.
  if (elength != 0) elength += sizeof(ar_hdr);
  elength += elength % 2;

  // An old index is never copied as a member.
  while (arch->archive_head != nullptr && arch->archive_head->filename != nullptr &&
         strcmp(arch->archive_head->filename, "__.SYMDEF") == 0)
    arch->archive_head = arch->archive_head->archive_next;

  // Marks the arena before any name is copied; releasing it at the end is the one cleanup the
  // copies get.
  void* marker = zel_alloc(arch, 1);
  if (marker == nullptr) return false;
  unsigned int orl_max = kFirstMapSize;
  unsigned int orl_count = 0;
  // Kept in 64 bits so that the limit check below sees the true sum before it is narrowed to int.
  uint64_t stridx = 0;
  auto* map = static_cast<orl*>(zel_malloc2(orl_max, sizeof(orl)));
  zel_symbol** syms = nullptr;
  long syms_max = 0;
  bool ok = map != nullptr;

  for (zel* current = arch->archive_head; ok && current != nullptr;
       current = current->archive_next) {
    // A member that is no object or has no symbols adds no entries and is no error; the writers
    // still count its size.
    if (!zel_check_format(current, zel_object) || !(current->flags & HAS_SYMS)) continue;
    long storage = current->target->_zel_get_symtab_upper_bound(current);
    if (storage < 0) {
      ok = false;
      break;
    }
    if (storage != 0) {
      // syms_max is in bytes. The buffer is reused between members, and the old contents are not
      // needed, so it is replaced rather than reallocated.
      if (storage > syms_max) {
        free(syms);
        syms_max = storage;
        syms = static_cast<zel_symbol**>(zel_malloc(static_cast<zel_size_type>(syms_max)));
        if (syms == nullptr) {
          ok = false;
          break;
        }
      }
      long symcount = current->target->_zel_canonicalize_symtab(current, syms);
      if (symcount < 0) {
        ok = false;
        break;
      }
      for (long i = 0; i < symcount; ++i) {
        if (!index_symbol(syms[i])) continue;
        if (orl_count == orl_max) {
          orl_max *= 2;
          auto* grown = static_cast<orl*>(zel_realloc2(map, orl_max, sizeof(orl)));
          if (grown == nullptr) {
            ok = false;
            break;
          }
          // Assigned after the check, so that on failure `map` still holds the old block for the
          // final free.
          map = grown;
        }
        size_t len = strlen(syms[i]->name);
        auto** name_ref = static_cast<char**>(zel_alloc(arch, sizeof(char*)));
        // The copy must outlast the member's cached information, which is freed below before the
        // names are written.
        char* copy = static_cast<char*>(zel_alloc(arch, static_cast<zel_size_type>(len + 1)));
        if (name_ref == nullptr || copy == nullptr) {
          ok = false;
          break;
        }
        memcpy(copy, syms[i]->name, len + 1);
        *name_ref = copy;
        map[orl_count].name_ref = name_ref;
        map[orl_count].u.member = current;
        // The offset is taken before the length is added: "main" then "x" get 0 and 5, and the
        // total is 7.
        map[orl_count].name_offset = static_cast<int32_t>(stridx);
        stridx += len + 1;
        ++orl_count;
        if (stridx > 0x7fffffff) {
          zel_set_error(zel_error_file_too_big);
          ok = false;
          break;
        }
      }
    }
    // A break in the symbol loop leaves that loop alone; `ok` is what ends the walk over the
    // members.
    if (ok && !current->target->_zel_free_cached_info(current)) ok = false;
  }

  if (ok) ok = arch->target->write_armap(arch, elength, map, orl_count, static_cast<int>(stridx));
  free(syms);
  free(map);
  zel_release(arch, marker);
  return ok;
}

bool coff_write_armap(zel* arch, unsigned int elength, orl* map, unsigned int symbol_count,
                      int stridx) {
  // Two symbols with 7 bytes of names give 8 + 4 + 7 = 19, padded to 20. The pad byte counts in
  // the header's size field, and without a long-name table the first member lies at 8 + 60 + 20 =
  // 88.
  uint64_t mapsize = 4ull * symbol_count + 4 + static_cast<uint64_t>(stridx);
  bool padit = (mapsize & 1) != 0;
  if (padit) ++mapsize;
  uint64_t member_pos = SARMAG + sizeof(ar_hdr) + mapsize + elength;

  ar_hdr hdr;
  memset(&hdr, ' ', sizeof hdr);
  hdr.ar_name[0] = '/';
  _zel_ar_spacepad(hdr.ar_size, sizeof hdr.ar_size, "%-10ld", static_cast<long>(mapsize));
  _zel_ar_spacepad(hdr.ar_date, sizeof hdr.ar_date, "%ld", static_cast<long>(time(nullptr)));
  _zel_ar_spacepad(hdr.ar_uid, sizeof hdr.ar_uid, "%ld", 0);
  _zel_ar_spacepad(hdr.ar_gid, sizeof hdr.ar_gid, "%ld", 0);
  _zel_ar_spacepad(hdr.ar_mode, sizeof hdr.ar_mode, "%-7lo", 0);
  memcpy(hdr.ar_fmag, ARFMAG, 2);
  if (!_zel_ar_write(&hdr, sizeof hdr, arch)) return false;
  if (!zel_write_bigendian_4byte_int(arch, symbol_count)) return false;

  // Entries are in member order: each member's entries get its header position.
  unsigned int count = 0;
  for (zel* current = arch->archive_head; current != nullptr && count < symbol_count;
       current = current->archive_next) {
    while (count < symbol_count && map[count].u.member == current) {
      // Tested where a position is stored, so members without entries may lie beyond the 4-byte
      // range.
      if (member_pos > 0xffffffffu) {
        zel_set_error(zel_error_file_too_big);
        return false;
      }
      if (!zel_write_bigendian_4byte_int(arch, static_cast<unsigned int>(member_pos)))
        return false;
      ++count;
    }
    member_pos = after_member(member_pos, current);
  }
  // Entries are left over when their member is not in the chain or comes out of order. The header
  // and some positions have been written by then.
  if (count != symbol_count) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (!write_names(arch, map, symbol_count)) return false;
  return !padit || _zel_ar_write("", 1, arch);
}

bool bsd_write_armap(zel* arch, unsigned int elength, orl* map, unsigned int orl_count,
                     int stridx) {
  archive_data* ad = zel_ardata(arch);
  bool padit = (stridx & 1) != 0;
  uint64_t ranlibsize = 8ull * orl_count;
  uint64_t stringsize = static_cast<uint64_t>(stridx) + (padit ? 1 : 0);
  // The extra 8 bytes are the two size words, before the entries and before the strings. Two
  // symbols with 7 bytes of names give 16 + 8 + 8 = 32, and a first member at 32 + 60 + 8 = 100
  // when elength is 0.
  uint64_t mapsize = ranlibsize + stringsize + 8;
  uint64_t firstreal = mapsize + elength + sizeof(ar_hdr) + SARMAG;
  if (ranlibsize > 0xffffffffu || firstreal > 0x7fffffff) {
    zel_set_error(zel_error_file_too_big);
    return false;
  }

  // The index must look newer than the file that holds it, or a linker would call it
  // out of date; aim a minute ahead, and check again once the file is written.
  struct stat status;
  long timestamp = zel_stat(arch, &status) == 0 ? static_cast<long>(status.st_mtime)
                                                 : static_cast<long>(time(nullptr));
  timestamp += 60;
  if (ad != nullptr) {
    ad->map_timestamp = static_cast<int32_t>(timestamp);
    // The date follows the 16-byte name, so this is 8 + 16 = 24.
    ad->map_timestamp_pos = SARMAG + offsetof(ar_hdr, ar_date);
  }

  ar_hdr hdr;
  memset(&hdr, ' ', sizeof hdr);
  memcpy(hdr.ar_name, "__.SYMDEF", 9);
  _zel_ar_spacepad(hdr.ar_date, sizeof hdr.ar_date, "%ld", timestamp);
  _zel_ar_spacepad(hdr.ar_uid, sizeof hdr.ar_uid, "%ld", static_cast<long>(getuid()));
  _zel_ar_spacepad(hdr.ar_gid, sizeof hdr.ar_gid, "%ld", static_cast<long>(getgid()));
  _zel_ar_spacepad(hdr.ar_size, sizeof hdr.ar_size, "%-10ld", static_cast<long>(mapsize));
  memcpy(hdr.ar_fmag, ARFMAG, 2);
  if (!_zel_ar_write(&hdr, sizeof hdr, arch)) return false;

  uint8_t word[4];
  H_PUT_32(arch, static_cast<zel_vma>(ranlibsize), word);
  if (!_zel_ar_write(word, 4, arch)) return false;

  zel* current = arch->archive_head;
  // Starting at the first member, whose position firstreal already holds, lets its entries be
  // written without a step.
  zel* last_elt = current;
  for (unsigned int count = 0; count < orl_count; ++count) {
    if (map[count].u.member != last_elt) {
      // Step member by member to the one that defines this entry.
      while (current != nullptr && current != map[count].u.member) {
        firstreal = after_member(firstreal, current);
        current = current->archive_next;
      }
      // The walk never goes back, so a null here also means an entry out of chain order.
      if (current == nullptr || firstreal > 0xffffffffu) {
        zel_set_error(current == nullptr ? zel_error_invalid_operation : zel_error_file_too_big);
        return false;
      }
      last_elt = current;
    }
    uint8_t entry[8];
    H_PUT_32(arch, static_cast<zel_vma>(map[count].name_offset), entry);
    H_PUT_32(arch, static_cast<zel_vma>(firstreal), entry + 4);
    if (!_zel_ar_write(entry, 8, arch)) return false;
  }

  H_PUT_32(arch, static_cast<zel_vma>(stringsize), word);
  if (!_zel_ar_write(word, 4, arch)) return false;
  if (!write_names(arch, map, orl_count)) return false;
  return !padit || _zel_ar_write("", 1, arch);
}

// True means there is nothing more to do, which includes failures: they are reported but do not
// fail the archive. False asks for another call, since writing the date itself changes the file's
// time.
bool _zel_archive_bsd_update_armap_timestamp(zel* arch) {
  archive_data* ad = zel_ardata(arch);
  // Buffered writes must reach the file first, or the time read below would be too old.
  zel_flush(arch);
  struct stat archstat;
  if (zel_stat(arch, &archstat) == -1) {
    zel_perror(ZEL_TEXT("Reading archive file mod timestamp"));
    return true;
  }
  // An equal time passes. With 1060 stored, a file time of 1061 leads to a new date of 1121.
  if (ad == nullptr || static_cast<long>(archstat.st_mtime) <= ad->map_timestamp) return true;

  ad->map_timestamp = static_cast<int32_t>(archstat.st_mtime + 60);
  char date[12];
  _zel_ar_spacepad(date, sizeof date, "%ld", ad->map_timestamp);
  ad->map_timestamp_pos = SARMAG + offsetof(ar_hdr, ar_date);
  if (zel_seek(arch, ad->map_timestamp_pos, SEEK_SET) != 0 ||
      zel_bwrite(date, sizeof date, arch) != sizeof date) {
    zel_perror(ZEL_TEXT("Writing updated armap timestamp"));
    return true;
  }
  // Rewritten: the caller checks again.
  return false;
}
