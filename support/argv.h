// Argument vectors: null-terminated arrays of separately malloc'd strings, owned by whoever
// holds the vector, and response files ("@file" arguments).
#pragma once

#include <cstdio>

// Splits text with shell-like quoting: white space separates arguments; single and double
// quotes group (not copied; the other quote inside a section is ordinary); a backslash
// makes the next character literal, inside quotes too. An empty text gives one empty
// argument. Null for a null text or when memory runs out.
char** buildargv(const char* text);

// Writes each argument and a newline, with white space, quotes and backslashes escaped
// by a backslash, so that buildargv reads it back. 0, or 1 on any failure.
int writeargv(char* const* argv, FILE* stream);

// A deep copy from malloc, or null (null input, or memory exhausted).
char** dupargv(char* const* argv);

// Frees every string and then the vector; null is ignored.
void freeargv(char** argv);

// Replaces every argument "@file" after the program name whose file can be read by the
// arguments the file holds, in place; the same position is examined again, so response
// files may name further ones, down to a fixed depth (a file that includes itself stops
// there, leaving the argument as it is). An unreadable file leaves the argument unchanged.
// When anything changes, *argvp becomes a new vector from malloc (the caller's vector is
// never written). Exhaustion ends the program.
void expandargv(int* argcp, char*** argvp);

namespace ixo {
// How deeply response files may nest; an "@file" argument that came out of this many
// nested files is left as it is.
constexpr int response_file_depth = 16;
// How many response files one expandargv call reads at most, so that a file naming itself
// twice cannot double the work at every level.
constexpr int response_file_limit = 10000;
}  // namespace ixo
