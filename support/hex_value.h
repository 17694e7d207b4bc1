// Hexadecimal digit values: _hex_value maps 0-9, a-f and A-F to 0-15 and every other byte
// to _hex_bad (99). The table is constant; hex_init exists for callers that initialise it.
#pragma once

enum { _hex_bad = 99 };

extern const unsigned char _hex_value[256];

void hex_init(void);

#define hex_p(c) (_hex_value[(unsigned char)(c)] != _hex_bad)
#define hex_value(c) ((unsigned int)_hex_value[(unsigned char)(c)])
