// Reading archives: recognition, the symbol index in its System V and BSD layouts, the
// long-name table, member headers, and member records cached by header position so that
// each member is opened once.
//
// Every number in a header is checked as text before use: sizes and offsets are plain
// digits (blanks may follow), and a header, index or table that claims more bytes than
// the file holds is malformed. A member's reads are clipped to its size by the I/O layer,
// which reads the size from the member data's second word.
#include <cstdlib>
#include <cstring>

#include "support/byte_reader.h"
#include "support/hashtab.h"
#include "zel/libzel/archive.h"

namespace {

// The member-cache entry: a header position and the member opened there.
struct cache_entry {
  file_ptr ptr;
  zel* file;
};

hashval_t hash_file_ptr(const void* entry) {
  return static_cast<hashval_t>(static_cast<const cache_entry*>(entry)->ptr);
}

int eq_file_ptr(const void* p1, const void* p2) {
  return static_cast<const cache_entry*>(p1)->ptr == static_cast<const cache_entry*>(p2)->ptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A left-aligned number field: one or more digits of the base, then nothing but blanks
// (or NULs) to the end of the field. False for anything else (an empty field, a sign, a
// stray character) and for a value above `max`.
bool parse_number_field(const char* p, size_t n, unsigned base, uint64_t max, uint64_t* out) {
  size_t i = 0;
  uint64_t v = 0;
  for (; i < n && is_digit(p[i]) && static_cast<unsigned>(p[i] - '0') < base; ++i) {
    v = v * base + static_cast<unsigned>(p[i] - '0');
    if (v > max) return false;
  }
  if (i == 0) return false;
  for (; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\0') return false;
  *out = v;
  return true;
}

// The leading digits of a field, as the member status reads them: false when there are
// none.
bool parse_leading_digits(const char* p, size_t n, unsigned base, uint64_t* out) {
  size_t i = 0;
  uint64_t v = 0;
  for (; i < n && is_digit(p[i]) && static_cast<unsigned>(p[i] - '0') < base; ++i)
    v = v * base + static_cast<unsigned>(p[i] - '0');
  if (i == 0) return false;
  *out = v;
  return true;
}

// Reads exactly `size` bytes; on a short read sets `error` unless the read failed with a
// system error.
bool read_exactly(void* buf, zel_size_type size, zel* file, zel_error_type error) {
  if (zel_bread(buf, size, file) == size) return true;
  if (zel_get_error() != zel_error_system_call) zel_set_error(error);
  return false;
}

// The size of an archive: of its member when it lies inside another archive, else of
// its file; 0 when it cannot be known.
uint64_t archive_size(zel* file) {
  if (file->member_data != nullptr) return zel_member_data(file)->parsed_size;
  file_ptr size = zel_get_size(file);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// Bytes of the archive after its current position, or UINT64_MAX when its size cannot be
// known.
uint64_t bytes_after_position(zel* file) {
  uint64_t size = archive_size(file);
  if (size == 0) return UINT64_MAX;
  file_ptr pos = zel_tell(file);
  if (pos < 0 || static_cast<uint64_t>(pos) > size) return 0;
  return size - static_cast<uint64_t>(pos);
}

bool name_field_is(const char* field, const char* name) {
  size_t n = strlen(name);
  if (memcmp(field, name, n) != 0) return false;
  for (size_t i = n; i < 16; ++i)
    if (field[i] != ' ') return false;
  return true;
}

file_ptr round_up_even(file_ptr pos) { return pos + (pos & 1); }

// Whether a member header may lie at `offset` of the archive.
bool offset_inside_file(zel* file, uint64_t offset) {
  uint64_t size = archive_size(file);
  return size == 0 || offset < size;
}

// The short name of a header: up to the first NUL, else the first slash, else the first
// blank, else `max` characters.
size_t short_name_length(const char* field, size_t max) {
  const void* end = memchr(field, '\0', 16);
  if (end == nullptr) end = memchr(field, '/', 16);
  if (end == nullptr) end = memchr(field, ' ', 16);
  if (end == nullptr) return max;
  return static_cast<size_t>(static_cast<const char*>(end) - field);
}

// The BSD 4.4 form "#1/" and a length.
bool is_bsd44_name(const char* field) {
  return field[0] == '#' && field[1] == '1' && field[2] == '/' && is_digit(field[3]);
}

int collect_member(void** slot, void* arg) {
  auto** cursor = static_cast<zel***>(arg);
  **cursor = static_cast<cache_entry*>(*slot)->file;
  ++*cursor;
  return 1;
}

// Closes every member in the archive's cache and frees the cache.
void close_cached_members(archive_data* ad) {
  if (ad == nullptr || ad->member_cache == nullptr) return;
  htab* cache = ad->member_cache;
  ad->member_cache = nullptr;
  size_t count = htab_elements(cache);
  auto** members = static_cast<zel**>(zel_malloc2(static_cast<zel_size_type>(count) + 1,
                                                  sizeof(zel*)));
  if (members != nullptr) {
    zel** cursor = members;
    htab_traverse_noresize(cache, collect_member, &cursor);
  }
  htab_delete(cache);
  if (members == nullptr) return;
  for (size_t i = 0; i < count; ++i) zel_close(members[i]);
  free(members);
}

// Looks at the name field of the next header without moving: 1 with the field in
// `name`, 0 at the end of the file, -1 on a short read or a failed seek.
int peek_name(zel* file, char name[16]) {
  zel_size_type got = zel_bread(name, 16, file);
  if (got == 0) return 0;
  if (got != 16 || zel_seek(file, -16, SEEK_CUR) != 0) return -1;
  return 1;
}

// Reads the index member at the current position: its data, in a zeroed arena block
// with a NUL after it.
uint8_t* read_map_member(zel* file, uint32_t* size) {
  auto* mapdata = static_cast<archive_member_data*>(file->target->_zel_read_ar_hdr_fn(file));
  if (mapdata == nullptr) return nullptr;
  *size = mapdata->parsed_size;
  zel_release(file, mapdata);
  auto* raw = static_cast<uint8_t*>(zel_zalloc(file, *size + 1));
  if (raw == nullptr) return nullptr;
  if (!read_exactly(raw, *size, file, zel_error_malformed_archive)) {
    zel_release(file, raw);
    return nullptr;
  }
  return raw;
}

// Makes `entries` the archive's index; the members start after it.
void install_map(zel* file, armap_entry* entries, uint64_t count) {
  archive_data* ad = zel_ardata(file);
  ad->map_entries = entries;
  ad->map_count = static_cast<uint32_t>(count);
  ad->first_member_pos = round_up_even(zel_tell(file));
  file->has_armap = true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Recognition.

bool _zel_generic_mkarchive(zel* file) {
  auto* ad = static_cast<archive_data*>(zel_zalloc(file, sizeof(archive_data)));
  if (ad == nullptr) return false;
  file->private_data = ad;
  return true;
}

const zel_target* zel_generic_archive_p(zel* file) {
  char armag[SARMAG];
  if (zel_bread(armag, SARMAG, file) != SARMAG) {
    if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  if (memcmp(armag, ARMAG, SARMAG) != 0 && memcmp(armag, ARMAGB, SARMAG) != 0) return nullptr;

  // While recognition probes the vectors, the private data may be what an earlier
  // probe of this file left: archive data whose members were of another vector.
  void* saved = file->private_data;
  bool saved_has_armap = file->has_armap;
  auto* earlier = file->format == zel_archive ? static_cast<archive_data*>(saved) : nullptr;
  auto* ad = static_cast<archive_data*>(zel_zalloc(file, sizeof(archive_data)));
  if (ad == nullptr) return nullptr;
  ad->first_member_pos = SARMAG;
  file->private_data = ad;

  auto give_up = [&]() -> const zel_target* {
    close_cached_members(ad);
    zel_release(file, ad);
    file->private_data = saved;
    file->has_armap = saved_has_armap;
    return nullptr;
  };

  if (!file->target->_zel_slurp_armap(file) ||
      !file->target->_zel_slurp_extended_name_table(file)) {
    if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_wrong_format);
    return give_up();
  }

  if (file->has_armap) {
    // An archive whose first member is an object of another vector belongs to that
    // vector; a first member that is no object at all says nothing.
    zel* first = zel_openr_next_archived_file(file, nullptr);
    if (first != nullptr) {
      first->target_defaulted = false;
      if (zel_check_format(first, zel_object) && first->target != file->target) {
        // A weak match: recognition may still choose this vector when no other claims
        // the archive fully, so the archive data stays, ready to be used.
        close_cached_members(earlier);
        zel_set_error(zel_error_archive_member_wrong_format);
        return nullptr;
      }
    }
  }
  close_cached_members(earlier);
  return file->target;
}

// ---------------------------------------------------------------------------------------
// The symbol index.

bool zel_slurp_armap(zel* file) {
  char nextname[16];
  int peeked = peek_name(file, nextname);
  if (peeked <= 0) return peeked == 0;
  if (name_field_is(nextname, "__.SYMDEF") || name_field_is(nextname, "__.SYMDEF/"))
    return do_slurp_bsd_armap(file);
  if (name_field_is(nextname, "/")) return do_slurp_coff_armap(file);
  if (name_field_is(nextname, "/SYM64/")) {
    zel_set_error(zel_error_wrong_format);
    return false;
  }
  file->has_armap = false;
  return true;
}

bool do_slurp_bsd_armap(zel* file) {
  uint32_t size;
  uint8_t* raw = read_map_member(file, &size);
  if (raw == nullptr) return false;
  // The index: a byte count of the entry array, the entries (string offset, header
  // position), the string area's size and the strings, in header byte order. A count
  // that does not fit is what an index of the other byte order looks like.
  uint64_t count = size >= 4 ? H_GET_32(file, raw) / 8 : 0;
  if (size < 8 || count * 8 > size - 8u) {
    zel_set_error(zel_error_wrong_format);
    zel_release(file, raw);
    return false;
  }
  const uint8_t* strings = raw + 4 + count * 8 + 4;
  uint64_t strings_size = size - (4 + count * 8 + 4);
  uint64_t declared = H_GET_32(file, raw + 4 + count * 8);
  if (declared < strings_size) strings_size = declared;

  auto* entries = static_cast<armap_entry*>(
      zel_alloc2(file, static_cast<zel_size_type>(count), sizeof(armap_entry)));
  if (entries == nullptr && count != 0) {
    zel_release(file, raw);
    return false;
  }
  zel_ardata(file)->member_cache = nullptr;
  const uint8_t* rbase = raw + 4;
  for (uint64_t i = 0; i < count; ++i, rbase += 8) {
    uint32_t name_offset = H_GET_32(file, rbase);
    uint32_t file_offset = H_GET_32(file, rbase + 4);
    // The raw block ends in a NUL, so a name that starts inside the string area ends
    // inside the block.
    if (name_offset >= strings_size || !offset_inside_file(file, file_offset)) {
      zel_set_error(zel_error_malformed_archive);
      zel_release(file, raw);
      return false;
    }
    entries[i].name = reinterpret_cast<const char*>(strings + name_offset);
    entries[i].file_offset = file_offset;
  }
  install_map(file, entries, count);
  return true;
}

bool do_slurp_coff_armap(zel* file) {
  auto* mapdata = static_cast<archive_member_data*>(file->target->_zel_read_ar_hdr_fn(file));
  if (mapdata == nullptr) return false;
  uint64_t size = mapdata->parsed_size;

  uint8_t int_buf[4];
  if (!read_exactly(int_buf, 4, file, zel_error_malformed_archive)) return false;
  uint64_t count = zel_getb32(int_buf);
  // The count's positions and the four bytes of the count itself must fit in the map.
  if (size < 4 || count > (size - 4) / 4) {
    zel_set_error(zel_error_malformed_archive);
    return false;
  }
  uint64_t stringsize = size - 4 * count - 4;
  if (count * sizeof(armap_entry) + stringsize + 1 > 0xffffffffu) return false;

  auto* entries = static_cast<armap_entry*>(zel_zalloc(
      file, static_cast<zel_size_type>(count * sizeof(armap_entry) + stringsize + 1)));
  if (entries == nullptr) return false;
  char* stringbase = reinterpret_cast<char*>(entries + count);
  auto* positions = static_cast<uint8_t*>(zel_malloc(static_cast<zel_size_type>(4 * count)));
  if (positions == nullptr && count != 0) {
    zel_release(file, entries);
    return false;
  }
  auto fail = [&]() {
    free(positions);
    zel_release(file, entries);
    return false;
  };
  if (!read_exactly(positions, static_cast<zel_size_type>(4 * count), file,
                    zel_error_malformed_archive) ||
      !read_exactly(stringbase, static_cast<zel_size_type>(stringsize), file,
                    zel_error_malformed_archive))
    return fail();
  stringbase[stringsize] = '\0';

  // Names follow one another in entry order; every entry needs one that starts inside
  // the string area.
  ixo::ByteReader names(reinterpret_cast<const uint8_t*>(stringbase), stringsize);
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t file_offset = zel_getb32(positions + 4 * i);
    if (names.at_end() || !offset_inside_file(file, file_offset)) {
      zel_set_error(zel_error_malformed_archive);
      return fail();
    }
    entries[i].file_offset = file_offset;
    const char* name;
    if (names.get_cstring(name)) {
      entries[i].name = name;
    } else {
      // The last name runs to the end of the area: the NUL stored after it ends it.
      entries[i].name = reinterpret_cast<const char*>(names.here());
      names.skip(names.left());
    }
  }
  free(positions);
  install_map(file, entries, count);

  // Some PE tools write a second index right after the first: step over it.
  archive_data* ad = zel_ardata(file);
  ar_hdr next;
  if (zel_seek(file, ad->first_member_pos, SEEK_SET) == 0 &&
      zel_bread(&next, sizeof next, file) == sizeof next && next.ar_name[0] == '/' &&
      next.ar_name[1] == ' ') {
    uint64_t second;
    if (parse_number_field(next.ar_size, sizeof next.ar_size, 10, 0xffffffffu, &second))
      ad->first_member_pos += static_cast<file_ptr>((second + sizeof(ar_hdr) + 1) & ~uint64_t{1});
  }
  return true;
}

bool zel_slurp_bsd_armap_f2(zel* file) {
  char nextname[16];
  int peeked = peek_name(file, nextname);
  if (peeked <= 0) return peeked == 0;
  if (name_field_is(nextname, "__.SYMDEF") || name_field_is(nextname, "__.SYMDEF/"))
    return do_slurp_bsd_armap(file);
  if (!name_field_is(nextname, "/")) {
    file->has_armap = false;
    return true;
  }
  uint32_t size;
  uint8_t* raw = read_map_member(file, &size);
  if (raw == nullptr) return false;
  // A 2-byte count, the string area's size, the strings, then the entries.
  ixo::ByteReader in(raw, size, file->target->header_byteorder == ZEL_ENDIAN_BIG);
  uint16_t count;
  uint32_t stringsize;
  const uint8_t* strings;
  if (!in.get_u16(count) || static_cast<uint64_t>(count) * 8 > (size >= 2 ? size - 2 : 0u)) {
    zel_set_error(zel_error_wrong_format);
    zel_release(file, raw);
    return false;
  }
  armap_entry* entries = nullptr;
  bool ok = in.get_u32(stringsize) && in.get_bytes(stringsize, strings);
  if (ok) {
    entries = static_cast<armap_entry*>(zel_alloc2(file, count, sizeof(armap_entry)));
    if (entries == nullptr && count != 0) return false;
  }
  for (unsigned i = 0; ok && i < count; ++i) {
    uint32_t name_offset, file_offset;
    ok = in.get_u32(name_offset) && in.get_u32(file_offset) && name_offset < stringsize;
    if (ok) {
      entries[i].name = reinterpret_cast<const char*>(strings + name_offset);
      entries[i].file_offset = file_offset;
    }
  }
  if (!ok) {
    zel_set_error(zel_error_malformed_archive);
    zel_release(file, raw);
    return false;
  }
  install_map(file, entries, count);
  return true;
}

// ---------------------------------------------------------------------------------------
// The long-name table.

bool _zel_slurp_extended_name_table(zel* file) {
  archive_data* ad = zel_ardata(file);
  if (zel_seek(file, ad->first_member_pos, SEEK_SET) != 0) return false;
  char nextname[16];
  if (zel_bread(nextname, 16, file) != 16) return true;
  if (zel_seek(file, -16, SEEK_CUR) != 0) return false;
  if (!name_field_is(nextname, "ARFILENAMES/") && !name_field_is(nextname, "//")) {
    ad->extended_names = nullptr;
    ad->extended_names_size = 0;
    return true;
  }
  auto* namedata = static_cast<archive_member_data*>(file->target->_zel_read_ar_hdr_fn(file));
  if (namedata == nullptr) return false;
  uint32_t size = namedata->parsed_size;
  if (size == 0xffffffffu) return false;
  auto* table = static_cast<char*>(zel_zalloc(file, size + 1));
  if (table == nullptr) return false;
  if (!read_exactly(table, size, file, zel_error_malformed_archive)) {
    zel_release(file, table);
    return false;
  }
  // Every "\n" ends a name; in System V tables a slash comes before it and is the one
  // that becomes the NUL. Backslashes are the slashes of names written on DOS-like
  // systems.
  for (uint32_t i = 0; i < size; ++i) {
    if (table[i] == '\n') {
      if (i > 0 && table[i - 1] == '/')
        table[i - 1] = '\0';
      else
        table[i] = '\0';
    } else if (table[i] == '\\') {
      table[i] = '/';
    }
  }
  table[size] = '\0';
  ad->extended_names = table;
  ad->extended_names_size = size;
  ad->first_member_pos = round_up_even(zel_tell(file));
  return true;
}

char* get_extended_arelt_filename(zel* arch, const char* name) {
  archive_data* ad = zel_ardata(arch);
  uint64_t index;
  if (!parse_number_field(name + 1, 15, 10, 0xffffffffu, &index) ||
      index >= ad->extended_names_size) {
    zel_set_error(zel_error_malformed_archive);
    return nullptr;
  }
  return ad->extended_names + index;
}

// ---------------------------------------------------------------------------------------
// Member headers.

void* _zel_generic_read_ar_hdr(zel* file) { return _zel_generic_read_ar_hdr_mag(file, nullptr); }

void* _zel_generic_read_ar_hdr_mag(zel* file, const char* mag) {
  ar_hdr hdr;
  if (!read_exactly(&hdr, sizeof hdr, file, zel_error_no_more_archived_files)) return nullptr;
  if (memcmp(hdr.ar_fmag, ARFMAG, 2) != 0 && (mag == nullptr || memcmp(hdr.ar_fmag, mag, 2) != 0)) {
    zel_set_error(zel_error_malformed_archive);
    return nullptr;
  }
  uint64_t size;
  if (!parse_number_field(hdr.ar_size, sizeof hdr.ar_size, 10, 0xffffffffu, &size) ||
      size > bytes_after_position(file)) {
    zel_set_error(zel_error_malformed_archive);
    return nullptr;
  }

  archive_data* ad = zel_ardata(file);
  size_t max = file->target->ar_max_namelen < 16 ? file->target->ar_max_namelen : 16;
  const char* long_name = nullptr;
  size_t name_length = 0;
  bool bsd44 = false;
  if ((hdr.ar_name[0] == '/' ||
       (hdr.ar_name[0] == ' ' && memchr(hdr.ar_name, '/', max) == nullptr)) &&
      ad != nullptr && ad->extended_names != nullptr) {
    long_name = get_extended_arelt_filename(file, hdr.ar_name);
    if (long_name == nullptr) return nullptr;
  } else if (is_bsd44_name(hdr.ar_name)) {
    uint64_t length;
    if (!parse_number_field(hdr.ar_name + 3, sizeof hdr.ar_name - 3, 10, size, &length)) {
      zel_set_error(zel_error_malformed_archive);
      return nullptr;
    }
    name_length = static_cast<size_t>(length);
    bsd44 = true;
  } else {
    name_length = short_name_length(hdr.ar_name, max);
  }

  size_t block = sizeof(archive_member_data) + sizeof(ar_hdr) +
                 (long_name != nullptr ? 0 : name_length + 1);
  auto* md = static_cast<archive_member_data*>(zel_zalloc(file, static_cast<zel_size_type>(block)));
  if (md == nullptr) return nullptr;
  md->raw_header = reinterpret_cast<char*>(md + 1);
  memcpy(md->raw_header, &hdr, sizeof hdr);
  md->parsed_size = static_cast<uint32_t>(size);
  md->header_pos = -1;
  if (long_name != nullptr) {
    md->member_name = const_cast<char*>(long_name);
  } else {
    md->member_name = md->raw_header + sizeof(ar_hdr);
    if (bsd44) {
      // The name lies at the start of the member's data, which the size counts.
      if (!read_exactly(md->member_name, static_cast<zel_size_type>(name_length), file,
                        zel_error_no_more_archived_files)) {
        zel_release(file, md);
        return nullptr;
      }
      md->parsed_size -= static_cast<uint32_t>(name_length);
    } else {
      memcpy(md->member_name, hdr.ar_name, name_length);
    }
    md->member_name[name_length] = '\0';
  }
  return md;
}

// ---------------------------------------------------------------------------------------
// Member records.

namespace {

// A copy, in `to`'s arena, of parsed member data and the name it points to.
archive_member_data* copy_member_data(zel* to, const archive_member_data* md) {
  size_t namelen = strlen(md->member_name);
  auto* c = static_cast<archive_member_data*>(zel_alloc(
      to, static_cast<zel_size_type>(sizeof(archive_member_data) + sizeof(ar_hdr) + namelen + 1)));
  if (c == nullptr) return nullptr;
  *c = *md;
  c->raw_header = reinterpret_cast<char*>(c + 1);
  memcpy(c->raw_header, md->raw_header, sizeof(ar_hdr));
  c->member_name = c->raw_header + sizeof(ar_hdr);
  memcpy(c->member_name, md->member_name, namelen + 1);
  return c;
}

}  // namespace

zel* _zel_create_empty_archive_element_shell(zel* output) { return _zel_new_zel_contained_in(output); }

zel* _zel_look_for_zel_in_cache(zel* arch_zel, file_ptr filepos) {
  archive_data* ad = zel_ardata(arch_zel);
  if (ad == nullptr || ad->member_cache == nullptr) return nullptr;
  cache_entry key{filepos, nullptr};
  auto* found = static_cast<cache_entry*>(htab_find(ad->member_cache, &key));
  return found != nullptr ? found->file : nullptr;
}

bool _zel_add_zel_to_archive_cache(zel* arch_zel, file_ptr filepos, zel* new_elt) {
  archive_data* ad = zel_ardata(arch_zel);
  if (ad->member_cache == nullptr) {
    ad->member_cache = htab_try_create(16, hash_file_ptr, eq_file_ptr, nullptr);
    if (ad->member_cache == nullptr) {
      zel_set_error(zel_error_memory_exhausted);
      return false;
    }
  }
  cache_entry key{filepos, nullptr};
  void** slot = htab_find_slot(ad->member_cache, &key, INSERT);
  if (slot == nullptr) {
    zel_set_error(zel_error_memory_exhausted);
    return false;
  }
  auto* entry = static_cast<cache_entry*>(zel_alloc(arch_zel, sizeof(cache_entry)));
  if (entry == nullptr) {
    htab_clear_slot(ad->member_cache, slot);
    return false;
  }
  entry->ptr = filepos;
  entry->file = new_elt;
  *slot = entry;
  return true;
}

zel* _zel_get_elt_at_filepos(zel* archive, file_ptr filepos) {
  // Members of a nested archive are cached, and read, in the outermost file; their
  // headers are parsed in the nested archive, whose long names they use and whose end
  // they cannot read past.
  zel* outer = archive;
  file_ptr key = filepos;
  if (archive->containing_archive != nullptr) {
    outer = archive->containing_archive;
    key += static_cast<file_ptr>(archive->origin);
  }
  zel* n = _zel_look_for_zel_in_cache(outer, key);
  if (n != nullptr) return n;
  if (zel_seek(archive, filepos, SEEK_SET) != 0) return nullptr;
  auto* md = static_cast<archive_member_data*>(archive->target->_zel_read_ar_hdr_fn(archive));
  if (md == nullptr) return nullptr;
  file_ptr origin = zel_tell(archive) + (key - filepos);
  if (outer != archive) {
    // The member outlives nothing but the outermost file: its header goes there.
    archive_member_data* copy = copy_member_data(outer, md);
    zel_release(archive, md);
    if (copy == nullptr) return nullptr;
    md = copy;
  }
  n = _zel_create_empty_archive_element_shell(outer);
  if (n == nullptr) {
    zel_release(outer, md);
    return nullptr;
  }
  n->origin = static_cast<ufile_ptr>(origin);
  n->member_data = md;
  n->filename = md->member_name;
  md->header_pos = key;
  if (!_zel_add_zel_to_archive_cache(outer, key, n)) {
    _zel_delete_zel(n);
    return nullptr;
  }
  return n;
}

zel* _zel_generic_get_elt_at_index(zel* file, unsigned long index) {
  archive_data* ad = zel_ardata(file);
  // The index comes from the map, but a caller's mistake must not read past it.
  if (ad == nullptr || index >= ad->map_count) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  return _zel_get_elt_at_filepos(file, ad->map_entries[index].file_offset);
}

zel* _zel_get_elt_at_index(zel* archive, unsigned long index) {
  return archive->target->_zel_get_elt_at_index(archive, index);
}

zel* zel_generic_openr_next_archived_file(zel* archive, zel* last_file) {
  archive_data* ad = zel_ardata(archive);
  if (ad == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  file_ptr filestart;
  if (last_file == nullptr) {
    filestart = ad->first_member_pos;
  } else {
    const archive_member_data* md = zel_member_data(last_file);
    filestart = static_cast<file_ptr>(last_file->origin) + (md ? md->parsed_size : 0);
    if (archive->containing_archive != nullptr) filestart -= static_cast<file_ptr>(archive->origin);
    // A BSD 4.4 member with an odd name length may end at an odd position.
    filestart = round_up_even(filestart);
  }
  return _zel_get_elt_at_filepos(archive, filestart);
}

long zel_get_next_mapent(zel* file, long previous, armap_entry** entry) {
  archive_data* ad = file->format == zel_archive ? zel_ardata(file) : nullptr;
  if (!file->has_armap || ad == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  long next = previous == -1 ? 0 : previous + 1;
  if (next < 0 || static_cast<unsigned long>(next) >= ad->map_count) return -1;
  *entry = ad->map_entries + next;
  return next;
}

int zel_generic_stat_arch_elt(zel* file, struct stat* buf) {
  const archive_member_data* md = zel_member_data(file);
  if (md == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  const auto* hdr = reinterpret_cast<const ar_hdr*>(md->raw_header);
  uint64_t date, uid, gid, mode;
  if (!parse_leading_digits(hdr->ar_date, sizeof hdr->ar_date, 10, &date) ||
      !parse_leading_digits(hdr->ar_uid, sizeof hdr->ar_uid, 10, &uid) ||
      !parse_leading_digits(hdr->ar_gid, sizeof hdr->ar_gid, 10, &gid) ||
      !parse_leading_digits(hdr->ar_mode, sizeof hdr->ar_mode, 8, &mode)) {
    zel_set_error(zel_error_malformed_archive);
    return -1;
  }
  memset(buf, 0, sizeof *buf);
  buf->st_mtime = static_cast<time_t>(date);
  buf->st_uid = static_cast<uid_t>(uid);
  buf->st_gid = static_cast<gid_t>(gid);
  buf->st_mode = static_cast<mode_t>(mode);
  buf->st_size = md->parsed_size;
  return 0;
}

void _zel_archive_close_and_cleanup(zel* file) {
  if (file->format == zel_archive) close_cached_members(zel_ardata(file));
  // A member closed on its own leaves its archive's cache.
  const archive_member_data* md = zel_member_data(file);
  zel* outer = file->containing_archive;
  if (outer != nullptr && md != nullptr && md->header_pos >= 0) {
    archive_data* ad = zel_ardata(outer);
    if (ad != nullptr && ad->member_cache != nullptr) {
      cache_entry key{md->header_pos, nullptr};
      void** slot = htab_find_slot(ad->member_cache, &key, NO_INSERT);
      if (slot != nullptr && static_cast<cache_entry*>(*slot)->file == file)
        htab_clear_slot(ad->member_cache, slot);
    }
  }
}
