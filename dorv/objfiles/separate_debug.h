// Separate debug files of stripped objfiles: by build id and by debug link.
#pragma once

#include <cstdint>

struct objfile;
struct section_addr_info;
struct zel;

// A build id: SIZE bytes (heap, freed with xfree).
struct build_id {
  uint32_t size;
  unsigned char data[1];
};

build_id* build_id_zel_get(zel* file);
char* build_id_to_debug_filename(const build_id* id);
int build_id_verify(const char* name, const build_id* check);
char* get_debug_link_info(objfile* objfile, unsigned long* crc);
int separate_debug_file_exists(const char* name, unsigned long crc);
// The debug file's name (heap) or null.
char* find_separate_debug_file(objfile* objfile);
void reread_separate_symbols(objfile* objfile);
// When OBJFILE has no partial symbol tables and a debug file is found: that file read as
// a second objfile at the same addresses, linked both ways and placed just before it.
void attach_separate_debug_file(objfile* objfile, int from_tty, const section_addr_info* addrs, int flags);
