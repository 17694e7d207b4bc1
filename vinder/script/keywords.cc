#include "vinder/script/keywords.h"

#include <cstring>

#include "vinder/script/tokens.h"

const script_keyword common_keywords[] = {
    {"ORIGIN", ORIGIN}, {"BLOCK", BLOCK}, {"BIND", BIND}, {"LENGTH", LENGTH},
    {"ALIGN", ALIGN_K}, {"DATA_SEGMENT_ALIGN", DATA_SEGMENT_ALIGN},
    {"DATA_SEGMENT_RELRO_END", DATA_SEGMENT_RELRO_END},
    {"DATA_SEGMENT_END", DATA_SEGMENT_END}, {"ADDR", ADDR}, {"LOADADDR", LOADADDR},
    {"ALIGNOF", ALIGNOF}, {"ASSERT", ASSERT_K}, {"NEXT", NEXT},
    {"sizeof_headers", SIZEOF_HEADERS}, {"SIZEOF_HEADERS", SIZEOF_HEADERS},
    {"SEGMENT_START", SEGMENT_START}, {"SIZEOF", SIZEOF}, {"GROUP", GROUP},
    {"AS_NEEDED", AS_NEEDED}, {"DEFINED", DEFINED}, {"NOCROSSREFS", NOCROSSREFS},
    {"NOLOAD", NOLOAD}, {"DSECT", DSECT}, {"COPY", COPY}, {"INFO", INFO},
    {"ONLY_IF_RO", ONLY_IF_RO}, {"ONLY_IF_RW", ONLY_IF_RW}, {"SPECIAL", SPECIAL},
    {"AT", AT}, {"SUBALIGN", SUBALIGN}, {"PROVIDE", PROVIDE},
    {"PROVIDE_HIDDEN", PROVIDE_HIDDEN}, {"KEEP", KEEP}, {"EXCLUDE_FILE", EXCLUDE_FILE},
    {"CONSTANT", CONSTANT}, {"OVERLAY", OVERLAY}, {"ABSOLUTE", ABSOLUTE},
    {"absolute", ABSOLUTE}, {nullptr, 0},
};

const script_keyword script_keywords[] = {
    {"MEMORY", MEMORY}, {"VERSION", VERSIONK}, {"ENTRY", ENTRY}, {"MAP", MAP},
    {"TARGET", TARGET_K}, {"SEARCH_DIR", SEARCH_DIR}, {"OUTPUT", OUTPUT}, {"INPUT", INPUT},
    {"CREATE_OBJECT_SYMBOLS", CREATE_OBJECT_SYMBOLS}, {"CONSTRUCTORS", CONSTRUCTORS},
    {"FORCE_COMMON_ALLOCATION", FORCE_COMMON_ALLOCATION},
    {"INHIBIT_COMMON_ALLOCATION", INHIBIT_COMMON_ALLOCATION}, {"SECTIONS", SECTIONS},
    {"FILL", FILL}, {"STARTUP", STARTUP}, {"OUTPUT_FORMAT", OUTPUT_FORMAT},
    {"OUTPUT_ARCH", OUTPUT_ARCH}, {"HLL", HLL}, {"SYSLIB", SYSLIB}, {"FLOAT", FLOAT},
    {"NOFLOAT", NOFLOAT}, {"QUAD", QUAD}, {"SQUAD", SQUAD}, {"LONG", LONG},
    {"SHORT", SHORT}, {"BYTE", BYTE}, {"SORT_BY_NAME", SORT_BY_NAME},
    {"SORT_BY_ALIGNMENT", SORT_BY_ALIGNMENT}, {"SORT", SORT_BY_NAME}, {"o", ORIGIN},
    {"org", ORIGIN}, {"l", LENGTH}, {"len", LENGTH}, {"INCLUDE", INCLUDE},
    {"PHDRS", PHDRS}, {"EXTERN", EXTERN}, {nullptr, 0},
};

const script_keyword expression_keywords[] = {
    {"MAX", MAX_K}, {"MIN", MIN_K}, {nullptr, 0},
};

const script_keyword mri_keywords[] = {
    {"EXTERN", EXTERN}, {"extern", EXTERN}, {"ABSOLUTE", ABSOLUTE}, {"absolute", ABSOLUTE},
    {"END", ENDWORD}, {"end", ENDWORD}, {"ALIGNMOD", ALIGNMOD}, {"alignmod", ALIGNMOD},
    {"ALIGN", ALIGN_K}, {"align", ALIGN_K}, {"CHIP", CHIP}, {"chip", CHIP},
    {"BASE", BASE}, {"base", BASE}, {"ALIAS", ALIAS}, {"alias", ALIAS},
    {"TRUNCATE", TRUNCATE}, {"truncate", TRUNCATE}, {"LOAD", LOAD}, {"load", LOAD},
    {"PUBLIC", PUBLIC}, {"public", PUBLIC}, {"ORDER", ORDER}, {"order", ORDER},
    {"NAME", NAMEWORD}, {"name", NAMEWORD}, {"FORMAT", FORMAT}, {"format", FORMAT},
    {"CASE", CASE}, {"case", CASE}, {"START", START}, {"start", START},
    {"SECT", SECT}, {"sect", SECT}, {"LIST", LIST}, {"list", LIST}, {nullptr, 0},
};

const script_keyword version_node_keywords[] = {
    {"global", GLOBAL}, {"local", LOCAL}, {"extern", EXTERN}, {nullptr, 0},
};

int find_keyword(const script_keyword* table, const char* text, unsigned length) {
  for (const script_keyword* k = table; k->text; ++k)
    if (strlen(k->text) == length && memcmp(k->text, text, length) == 0) return k->token;
  return 0;
}
