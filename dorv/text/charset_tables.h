// The character-set translation tables (dorv/text/charset_tables.cc).
#pragma once

namespace ixo::dorv::charset_tables {

// Each table is indexed by a character code from 0 to 255 in the set named first and gives the
// code in the set named second, or -1 where the character has no counterpart there.
extern const int ascii_to_iso_8859_1[256];
extern const int ascii_to_ebcdic_us[256];
extern const int ascii_to_ibm1047[256];
extern const int iso_8859_1_to_ascii[256];
extern const int iso_8859_1_to_ebcdic_us[256];
extern const int iso_8859_1_to_ibm1047[256];
extern const int ebcdic_us_to_ascii[256];
extern const int ebcdic_us_to_iso_8859_1[256];
extern const int ebcdic_us_to_ibm1047[256];
extern const int ibm1047_to_ascii[256];
extern const int ibm1047_to_iso_8859_1[256];
extern const int ibm1047_to_ebcdic_us[256];

}  // namespace ixo::dorv::charset_tables
