// Checked string copies and an error text that never fails.
#pragma once

// A copy of text from xmalloc; never null.
char* xstrdup(const char* text);

// The C library's text for an error number; for a number it does not know,
// "undocumented error #N" in a static buffer that the next such call overwrites.
const char* xstrerror(int errnum);
