// Older C++ mangling schemes (placeholder while the reader is written).
#include "support/cplus_dem_old.h"
#include "support/demangle.h"

#define OP(code, text, flags) {code, text, flags}
const struct old_operator_info optable[] = {
    OP("nw", " new", DEMANGLE_ANSI),        OP("dl", " delete", DEMANGLE_ANSI),
    OP("new", " new", 0),                   OP("delete", " delete", 0),
    OP("vn", " new []", DEMANGLE_ANSI),     OP("vd", " delete []", DEMANGLE_ANSI),
    OP("as", "=", DEMANGLE_ANSI),           OP("ne", "!=", DEMANGLE_ANSI),
    OP("eq", "==", DEMANGLE_ANSI),          OP("ge", ">=", DEMANGLE_ANSI),
    OP("gt", ">", DEMANGLE_ANSI),           OP("le", "<=", DEMANGLE_ANSI),
    OP("lt", "<", DEMANGLE_ANSI),           OP("plus", "+", 0),
    OP("pl", "+", DEMANGLE_ANSI),           OP("apl", "+=", DEMANGLE_ANSI),
    OP("minus", "-", 0),                    OP("mi", "-", DEMANGLE_ANSI),
    OP("ami", "-=", DEMANGLE_ANSI),         OP("mult", "*", 0),
    OP("ml", "*", DEMANGLE_ANSI),           OP("amu", "*=", DEMANGLE_ANSI),
    OP("aml", "*=", DEMANGLE_ANSI),         OP("convert", "+", 0),
    OP("negate", "-", 0),                   OP("trunc_mod", "%", 0),
    OP("md", "%", DEMANGLE_ANSI),           OP("amd", "%=", DEMANGLE_ANSI),
    OP("trunc_div", "/", 0),                OP("dv", "/", DEMANGLE_ANSI),
    OP("adv", "/=", DEMANGLE_ANSI),         OP("truth_andif", "&&", 0),
    OP("aa", "&&", DEMANGLE_ANSI),          OP("truth_orif", "||", 0),
    OP("oo", "||", DEMANGLE_ANSI),          OP("truth_not", "!", 0),
    OP("nt", "!", DEMANGLE_ANSI),           OP("postincrement", "++", 0),
    OP("pp", "++", DEMANGLE_ANSI),          OP("postdecrement", "--", 0),
    OP("mm", "--", DEMANGLE_ANSI),          OP("bit_ior", "|", 0),
    OP("or", "|", DEMANGLE_ANSI),           OP("aor", "|=", DEMANGLE_ANSI),
    OP("bit_xor", "^", 0),                  OP("er", "^", DEMANGLE_ANSI),
    OP("aer", "^=", DEMANGLE_ANSI),         OP("bit_and", "&", 0),
    OP("ad", "&", DEMANGLE_ANSI),           OP("aad", "&=", DEMANGLE_ANSI),
    OP("bit_not", "~", 0),                  OP("co", "~", DEMANGLE_ANSI),
    OP("call", "()", 0),                    OP("cl", "()", DEMANGLE_ANSI),
    OP("alshift", "<<", 0),                 OP("ls", "<<", DEMANGLE_ANSI),
    OP("als", "<<=", DEMANGLE_ANSI),        OP("arshift", ">>", 0),
    OP("rs", ">>", DEMANGLE_ANSI),          OP("ars", ">>=", DEMANGLE_ANSI),
    OP("component", "->", 0),               OP("pt", "->", DEMANGLE_ANSI),
    OP("rf", "->", DEMANGLE_ANSI),          OP("indirect", "*", 0),
    OP("method_call", "->()", 0),           OP("addr", "&", 0),
    OP("array", "[]", 0),                   OP("vc", "[]", DEMANGLE_ANSI),
    OP("compound", ", ", 0),                OP("cm", ", ", DEMANGLE_ANSI),
    OP("cond", "?:", 0),                    OP("cn", "?:", DEMANGLE_ANSI),
    OP("max", ">?", 0),                     OP("mx", ">?", DEMANGLE_ANSI),
    OP("min", "<?", 0),                     OP("mn", "<?", DEMANGLE_ANSI),
    OP("nop", "", 0),                       OP("rm", "->*", DEMANGLE_ANSI),
    OP("sz", "sizeof ", DEMANGLE_ANSI),
};
#undef OP
const size_t optable_count = sizeof optable / sizeof optable[0];
static_assert(sizeof optable / sizeof optable[0] == 79);

namespace ixo {
char* old_cplus_demangle(const char*, int) { return nullptr; }
bool old_demangle_whole_type(const char*, int, std::string*) { return false; }
}  // namespace ixo
