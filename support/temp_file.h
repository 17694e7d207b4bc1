// Uniquely named temporary files in the system's temporary directory.
#pragma once

#include <cstddef>

// The temporary directory, ending in '/': the first of TMPDIR, TMP, TEMP, /tmp, /var/tmp,
// /usr/tmp that the process may read, write and search, else "."; chosen once per process.
const char* choose_temp_directory(void);

// Creates an empty file named the temporary directory, "cc", six unique characters and
// suffix (none when null), closes it and returns its name from xmalloc. The caller removes
// the file and frees the name. Aborts when the file cannot be made.
char* create_temp_file(const char* suffix);

// Replaces the six 'X' that stand just before the last suffix_len characters of tmpl and
// creates that file exclusively with mode 0600. Returns its open descriptor, or -1 (tmpl
// unchanged when it is malformed; its first character set to NUL when every name tried
// was taken).
int make_unique_temp_file(char* tmpl, int suffix_len);

namespace ixo {
// As create_temp_file, but keeps the file open: returns its descriptor (the name, from
// xmalloc, in *name), or -1 when no file could be made. Writing through this descriptor
// rather than reopening the name leaves no window for another process to swap the file.
int open_temp_file(const char* suffix, char** name);
}  // namespace ixo
