// The disassembler's texts go through the message catalogue under its own domain.
#pragma once

#include <libintl.h>

#define DIS_TEXT_DOMAIN "ixo-disasm"
#define DIS_TEXT(text) dgettext(DIS_TEXT_DOMAIN, text)
