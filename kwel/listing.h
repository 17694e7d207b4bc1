// Listings (-a): the source lines with their addresses and bytes, the messages given on
// each line and the symbol tables, paginated under a page header.
#pragma once

struct asm_symbol;

void listing_eject(int);
void listing_flags(int);
void listing_nopage(int);
void listing_title(int subtitle);
void listing_psize(int line_length);
// The listing on (1), off (0), or off after the current line (2); the directives .list and
// .nolist are s_list.
void listing_list(int on);
void s_list(int on);

// The reader's hooks: a new source file, and each new statement line (text is given for
// lines of macro expansions).
void listing_set_file(const char* name);
void listing_newline(const char* text);
void listing_message(const char* prefix, const char* text);
// The high-level source file and line of the current line's code (from .loc and the
// stabs line and file entries), for -ah.
void listing_source_file(const char* name);
void listing_source_line(unsigned line);
void listing_label(asm_symbol* s);
// Prints the listing to the file (standard output when null).
void listing_listing(const char* file_name);
