// The dispatching demangler: demangling styles, the order in which the schemes are tried,
// the Ada name decoder and the old-scheme operator-name helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/cplus_dem_old.h"
#include "support/demangle.h"
#include "support/xstring.h"

const struct demangle_style_info cplus_demangle_styles[] = {
    {"none", no_demangling, "Demangling disabled"},
    {"auto", auto_demangling, "Automatic selection based on executable"},
    {"ixo", ixo_demangling, "Ixo (Ixo C++) style demangling"},
    {"lucid", lucid_demangling, "Lucid (lcc) style demangling"},
    {"arm", arm_demangling, "ARM style demangling"},
    {"hp", hp_demangling, "HP (aCC) style demangling"},
    {"edg", edg_demangling, "EDG style demangling"},
    {"ixo-v3", ixo_v3_demangling, "Ixo (Ixo C++) V3 ABI-style demangling"},
    {"java", java_demangling, "Java style demangling"},
    {"kemb", kemb_demangling, "Kemb style demangling"},
    {nullptr, unknown_demangling, nullptr},
};

enum demangling_style current_demangling_style = auto_demangling;

char cplus_markers[] = {'$', '.', '$', '\0'};



char* cplus_demangle(const char* mangled, int options) {
  if (current_demangling_style == no_demangling) return xstrdup(mangled);
  if ((options & DEMANGLE_STYLE_MASK) == 0) options |= current_demangling_style;

  if ((options & (DEMANGLE_IXO_V3 | DEMANGLE_AUTO)) != 0) {
    char* ret = cplus_demangle_v3(mangled, options);
    if (ret != nullptr || (options & DEMANGLE_IXO_V3) != 0) return ret;
  }
  if ((options & DEMANGLE_JAVA) != 0) {
    char* ret = java_demangle_v3(mangled);
    if (ret != nullptr) return ret;
  }
  if ((options & DEMANGLE_KEMB) != 0) return ada_demangle(mangled);
  return ixo::old_cplus_demangle(mangled, options);
}

enum demangling_style cplus_demangle_set_style(enum demangling_style style) {
  for (const demangle_style_info* p = cplus_demangle_styles; p->name != nullptr; ++p) {
    if (p->style == style) {
      current_demangling_style = style;
      return style;
    }
  }
  return unknown_demangling;
}

enum demangling_style cplus_demangle_name_to_style(const char* name) {
  for (const demangle_style_info* p = cplus_demangle_styles; p->name != nullptr; ++p) {
    if (std::strcmp(name, p->name) == 0) return p->style;
  }
  return unknown_demangling;
}

void set_cplus_marker_for_demangling(int ch) { cplus_markers[0] = static_cast<char>(ch); }

int cplus_demangle_opname(const char* opname, char* result, int options) {
  std::string text;
  result[0] = '\0';
  if (!ixo::old_operator_name(opname, options, &text)) return 0;
  std::memcpy(result, text.c_str(), text.size() + 1);
  return 1;
}

bool cplus_operator_text(const char* opname, std::string* text) {
  return ixo::old_operator_name(opname, DEMANGLE_ANSI, text) || ixo::old_operator_name(opname, 0, text);
}

const char* cplus_mangle_opname(const char* opname, int options) {
  for (size_t i = 0; i < optable_count; ++i) {
    if ((optable[i].flags & DEMANGLE_ANSI) == (options & DEMANGLE_ANSI) &&
        std::strcmp(optable[i].text, opname) == 0)
      return optable[i].code;
  }
  return nullptr;
}

// Ada names: "__" separates the parts of a qualified name; suffixes after "___X",
// "__<digits>" or "$<digits>" are the compiler's and are dropped.
char* ada_demangle(const char* mangled) {
  std::string name = mangled;
  bool changed = false;
  bool suppressed = false;
  std::string result;

  if (name.compare(0, 5, "_ada_") == 0) {
    name.erase(0, 5);
    changed = true;
  }
  if (!name.empty() && (name[0] == '_' || name[0] == '<')) suppressed = true;
  if (!suppressed) {
    size_t p = name.find("___");
    if (p != std::string::npos) {
      if (p + 3 < name.size() && name[p + 3] == 'X') {
        name.erase(p);
        changed = true;
      } else {
        suppressed = true;
      }
    }
  }
  if (!suppressed) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits < name.size()) {
      if (digits >= 4 && name[digits - 1] == '_' && name[digits - 2] == '_') {
        name.erase(digits - 2);
        changed = true;
      } else if (digits >= 1 && name[digits - 1] == '$') {
        name.erase(digits - 1);
        changed = true;
      }
    }
    size_t i = 0;
    while (i < name.size() && !((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z')))
      result += name[i++];
    while (i < name.size()) {
      if (name[i] == '_' && i + 2 < name.size() && name[i + 1] == '_') {
        result += '.';
        i += 2;
        changed = true;
      } else {
        result += name[i++];
      }
    }
    for (char c : result) {
      if ((c >= 'A' && c <= 'Z') || c == ' ') suppressed = true;
    }
  }
  if (suppressed) {
    if (mangled[0] == '<') return xstrdup(mangled);
    std::string enclosed = std::string("<") + mangled + ">";
    return xstrdup(enclosed.c_str());
  }
  if (!changed) return nullptr;
  return xstrdup(result.c_str());
}
