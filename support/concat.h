// Joining strings into new checked-allocated strings. Every argument list ends with a
// null pointer.
#pragma once

#include <cstddef>

// Destination of concat_copy2; the caller sizes it with concat_length beforehand.
extern char* concat_buffer_ptr;

// All texts joined, in a new string from xmalloc.
char* concat(const char* first, ...) __attribute__((sentinel));
// As concat, then frees old (when not null) after the copy, so old may be one of the texts.
char* reconcat(char* old, const char* first, ...) __attribute__((sentinel));
// The summed length of the texts.
size_t concat_length(const char* first, ...) __attribute__((sentinel));
// Copies the texts joined and 0-terminated into dst and returns dst.
char* concat_copy(char* dst, const char* first, ...) __attribute__((sentinel));
// As concat_copy into concat_buffer_ptr.
char* concat_copy2(const char* first, ...) __attribute__((sentinel));
