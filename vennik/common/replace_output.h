// Putting a finished output in place: the copier and the archiver write every rewritten
// file to a temporary file beside it and then move that over it, and give copied or
// extracted files their recorded times.
#pragma once

#include <sys/stat.h>

// Moves `from` over `to`. A target that is missing, or a regular file with one link that
// its owner may write, is replaced by a rename (its mode, and its owner when that can be
// restored, carried over); any other target (a symbolic link, a file with several names)
// keeps its identity and gets the bytes copied into it. 0 on success. On failure the new
// contents stay in `from`, which is then named in a message, and the answer is -1. With
// `keep_times`, `to` ends with the times the caller gave `from`.
int replace_output_file(const char* from, const char* to, bool keep_times);

// Gives `path` the access and modification times of `status`; a failure is reported and
// otherwise ignored.
void copy_file_times(const char* path, const struct stat* status);
