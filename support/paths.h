// Path-name helpers. On this host file names are case-sensitive and '/' is the only
// separator.
#pragma once

// Pointer into path just after its last '/', or path itself when it has none.
const char* lbasename(const char* path);

// A plain byte comparison of two file names.
int filename_cmp(const char* a, const char* b);

// A malloc'd copy of the canonical absolute form of path, or of path itself when it cannot
// be resolved; null only when memory runs out.
char* lrealpath(const char* path);

// The configured directory target_dir, rebased from the configured program directory
// bin_dir onto where the program (progname, usually argv[0], looked up along PATH when it
// has no '/') really lies. Null when a argument is null, when the program lies where it
// was configured, when bin_dir and target_dir share no leading component, or when memory
// runs out. The result comes from malloc.
char* make_relative_prefix(const char* progname, const char* bin_dir, const char* target_dir);
// The same, taking the program path as found instead of resolving symbolic links.
char* make_relative_prefix_ignore_links(const char* progname, const char* bin_dir,
                                        const char* target_dir);

// Removes path only when it is a regular file or a symbolic link: the result of unlink
// then (0, or -1 with errno); 1 when the path is missing, cannot be examined, or is
// anything else, in which case nothing is removed.
int unlink_if_ordinary(const char* path);

// Adds the execute permissions among `bits` to the file at path wherever the process's
// file-creation mask allows them; nothing is taken away. Nothing happens when the file
// cannot be examined or is not a regular file (a device, a pipe, a directory).
void add_execute_permission(const char* path, unsigned bits = 0111);

// Removes path as unlink_if_ordinary does, with the same results, but leaves the work of
// freeing a large file's pages to a thread of its own: the name is first moved aside
// (to ".NAME.PID.N.removed" beside it, never over an existing file) and that name is
// unlinked in the background; the removal is waited for when the program exits. Where the
// name cannot be moved aside it is unlinked at once.
int unlink_if_ordinary_in_background(const char* path);
