// The constant tables of the current C++ ABI demangler: operators and builtin types.
#include "support/demangle.h"

// Sorted by code (byte order) for the bisection in operator_name.
const struct demangle_operator_info cplus_demangle_operators[] = {
    {"aN", "&=", 2, 2},      {"aS", "=", 1, 2},       {"aa", "&&", 2, 2},
    {"ad", "&", 1, 1},       {"an", "&", 1, 2},       {"cl", "()", 2, 0},
    {"cm", ",", 1, 2},       {"co", "~", 1, 1},       {"dV", "/=", 2, 2},
    {"da", "delete[]", 8, 1}, {"de", "*", 1, 1},      {"dl", "delete", 6, 1},
    {"dv", "/", 1, 2},       {"eO", "^=", 2, 2},      {"eo", "^", 1, 2},
    {"eq", "==", 2, 2},      {"ge", ">=", 2, 2},      {"gt", ">", 1, 2},
    {"ix", "[]", 2, 2},      {"lS", "<<=", 3, 2},     {"le", "<=", 2, 2},
    {"ls", "<<", 2, 2},      {"lt", "<", 1, 2},       {"mI", "-=", 2, 2},
    {"mL", "*=", 2, 2},      {"mi", "-", 1, 2},       {"ml", "*", 1, 2},
    {"mm", "--", 2, 1},      {"na", "new[]", 5, 1},   {"ne", "!=", 2, 2},
    {"ng", "-", 1, 1},       {"nt", "!", 1, 1},       {"nw", "new", 3, 1},
    {"oR", "|=", 2, 2},      {"oo", "||", 2, 2},      {"or", "|", 1, 2},
    {"pL", "+=", 2, 2},      {"pl", "+", 1, 2},       {"pm", "->*", 3, 2},
    {"pp", "++", 2, 1},      {"ps", "+", 1, 1},       {"pt", "->", 2, 2},
    {"qu", "?", 1, 3},       {"rM", "%=", 2, 2},      {"rS", ">>=", 3, 2},
    {"rm", "%", 1, 2},       {"rs", ">>", 2, 2},      {"st", "sizeof ", 7, 1},
    {"sz", "sizeof ", 7, 1},  {nullptr, nullptr, 0, 0},
};

static_assert(sizeof cplus_demangle_operators / sizeof cplus_demangle_operators[0] == 50);

#define BT(name, jname, kind) {name, sizeof name - 1, jname, sizeof jname - 1, kind}
#define BT_EMPTY {nullptr, 0, nullptr, 0, DEMANGLE_PRINT_DEFAULT}
const struct demangle_builtin_type_info cplus_demangle_builtin_types[26] = {
    /* a */ BT("signed char", "signed char", DEMANGLE_PRINT_DEFAULT),
    /* b */ BT("bool", "boolean", DEMANGLE_PRINT_BOOL),
    /* c */ BT("char", "byte", DEMANGLE_PRINT_DEFAULT),
    /* d */ BT("double", "double", DEMANGLE_PRINT_FLOAT),
    /* e */ BT("long double", "long double", DEMANGLE_PRINT_FLOAT),
    /* f */ BT("float", "float", DEMANGLE_PRINT_FLOAT),
    /* g */ BT("__float128", "__float128", DEMANGLE_PRINT_FLOAT),
    /* h */ BT("unsigned char", "unsigned char", DEMANGLE_PRINT_DEFAULT),
    /* i */ BT("int", "int", DEMANGLE_PRINT_INT),
    /* j */ BT("unsigned int", "unsigned", DEMANGLE_PRINT_UNSIGNED),
    /* k */ BT_EMPTY,
    /* l */ BT("long", "long", DEMANGLE_PRINT_LONG),
    /* m */ BT("unsigned long", "unsigned long", DEMANGLE_PRINT_UNSIGNED_LONG),
    /* n */ BT("__int128", "__int128", DEMANGLE_PRINT_DEFAULT),
    /* o */ BT("unsigned __int128", "unsigned __int128", DEMANGLE_PRINT_DEFAULT),
    /* p */ BT_EMPTY,
    /* q */ BT_EMPTY,
    /* r */ BT_EMPTY,
    /* s */ BT("short", "short", DEMANGLE_PRINT_DEFAULT),
    /* t */ BT("unsigned short", "unsigned short", DEMANGLE_PRINT_DEFAULT),
    /* u */ BT_EMPTY,
    /* v */ BT("void", "void", DEMANGLE_PRINT_VOID),
    /* w */ BT("wchar_t", "char", DEMANGLE_PRINT_DEFAULT),
    /* x */ BT("long long", "long", DEMANGLE_PRINT_LONG_LONG),
    /* y */ BT("unsigned long long", "unsigned long long", DEMANGLE_PRINT_UNSIGNED_LONG_LONG),
    /* z */ BT("...", "...", DEMANGLE_PRINT_DEFAULT),
};
#undef BT
#undef BT_EMPTY

