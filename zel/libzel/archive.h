// The archive operations that fill target-vector slots, and the helpers that set a
// vector's archive slots to the System V form (ELF and PE/EFI vectors: "//" long-name
// table, names ended by a slash, big-endian index) or the BSD form (a.out vector:
// "ARFILENAMES/" table, names ended by a blank, "__.SYMDEF" index in header byte order).
#pragma once

#include <cstdint>

#include "zel/archive/archive.h"
#include "zel/libzel/libzel.h"

// An entry of the symbol index being built (`armap_build_entry`).
struct orl {
  char** name_ref;
  union {
    zel* member;
    file_ptr pos;
  } u;
  int32_t name_offset;
};
typedef orl armap_build_entry;
static_assert(sizeof(orl) == 16);

// Reading (archive_read.cc).
const zel_target* zel_generic_archive_p(zel* file);
bool _zel_generic_mkarchive(zel* file);
bool zel_slurp_armap(zel* file);
bool do_slurp_bsd_armap(zel* file);
bool do_slurp_coff_armap(zel* file);
bool zel_slurp_bsd_armap_f2(zel* file);
bool _zel_slurp_extended_name_table(zel* file);
void* _zel_generic_read_ar_hdr(zel* file);
void* _zel_generic_read_ar_hdr_mag(zel* file, const char* mag);
char* get_extended_arelt_filename(zel* arch, const char* name);
zel* _zel_get_elt_at_filepos(zel* archive, file_ptr filepos);
zel* _zel_generic_get_elt_at_index(zel* file, unsigned long index);
zel* zel_generic_openr_next_archived_file(zel* archive, zel* last_file);
int zel_generic_stat_arch_elt(zel* file, struct stat* buf);
zel* _zel_look_for_zel_in_cache(zel* arch_zel, file_ptr filepos);
bool _zel_add_zel_to_archive_cache(zel* arch_zel, file_ptr filepos, zel* new_elt);
zel* _zel_create_empty_archive_element_shell(zel* output);
// Closes the members an archive holds open and frees its member cache; for a member,
// takes it out of its archive's cache. Called by zel_close for every file.
void _zel_archive_close_and_cleanup(zel* file);

// Writing (archive_write.cc).
bool _zel_write_archive_contents(zel* arch);
archive_member_data* zel_ar_hdr_from_filesystem(zel* file, const char* filename,
                                                zel* member);
ar_hdr* zel_special_undocumented_glue(zel* file, const char* filename);
void zel_dont_truncate_arname(zel* file, const char* pathname, char* arhdr);
void zel_bsd_truncate_arname(zel* file, const char* pathname, char* arhdr);
void zel_ixo_truncate_arname(zel* file, const char* pathname, char* arhdr);
const char* normalize(zel* file, const char* pathname);
void _zel_ar_spacepad(char* p, size_t n, const char* fmt, long val);
bool _zel_construct_extended_name_table(zel* file, bool trailing_slash, char** tabloc,
                                        zel_size_type* tablen);
bool _zel_archive_coff_construct_extended_name_table(zel* file, char** tabloc,
                                                     zel_size_type* tablen,
                                                     const char** name);
bool _zel_archive_bsd_construct_extended_name_table(zel* file, char** tabloc,
                                                    zel_size_type* tablen,
                                                    const char** name);

// Writes all `size` bytes to the archive; false on a short write.
inline bool _zel_ar_write(const void* buf, zel_size_type size, zel* arch) {
  return zel_bwrite(buf, size, arch) == size;
}

// The symbol index (archive_map.cc).
bool _zel_compute_and_write_armap(zel* arch, unsigned int elength);
bool bsd_write_armap(zel* arch, unsigned int elength, orl* map, unsigned int orl_count,
                     int stridx);
bool coff_write_armap(zel* arch, unsigned int elength, orl* map, unsigned int orl_count,
                      int stridx);
bool _zel_archive_bsd_update_armap_timestamp(zel* arch);

// The slots every archive-capable vector shares.
constexpr void zel_target_set_archive_common(zel_target& t) {
  t._zel_check_format[zel_archive] = zel_generic_archive_p;
  t._zel_set_format[zel_archive] = _zel_generic_mkarchive;
  t._zel_write_contents[zel_archive] = _zel_write_archive_contents;
  t._zel_slurp_armap = zel_slurp_armap;
  t._zel_slurp_extended_name_table = _zel_slurp_extended_name_table;
  t._zel_read_ar_hdr_fn = _zel_generic_read_ar_hdr;
  t.openr_next_archived_file = zel_generic_openr_next_archived_file;
  t._zel_get_elt_at_index = _zel_generic_get_elt_at_index;
  t._zel_stat_arch_elt = zel_generic_stat_arch_elt;
}

// System V archives: the ELF and PE/EFI vectors.
constexpr void zel_target_set_archive_sysv(zel_target& t) {
  zel_target_set_archive_common(t);
  t._zel_construct_extended_name_table = _zel_archive_coff_construct_extended_name_table;
  t._zel_truncate_arname = zel_dont_truncate_arname;
  t.write_armap = coff_write_armap;
  t._zel_update_armap_timestamp = zel_true;
}

// BSD archives: the a.out vector.
constexpr void zel_target_set_archive_bsd(zel_target& t) {
  zel_target_set_archive_common(t);
  t._zel_construct_extended_name_table = _zel_archive_bsd_construct_extended_name_table;
  t._zel_truncate_arname = zel_bsd_truncate_arname;
  t.write_armap = bsd_write_armap;
  t._zel_update_armap_timestamp = _zel_archive_bsd_update_armap_timestamp;
}

// Vectors of the simple formats: their files can be members of an archive (and report
// their status), and an archive can be set up under them, but writing one fails because
// they have no long-name operation.
constexpr void zel_target_set_archive_members_only(zel_target& t) {
  t._zel_set_format[zel_archive] = _zel_generic_mkarchive;
  t._zel_write_contents[zel_archive] = _zel_write_archive_contents;
  t._zel_stat_arch_elt = zel_generic_stat_arch_elt;
}
