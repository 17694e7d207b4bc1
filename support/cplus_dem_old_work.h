// The reader of the older C++ mangling schemes, shared by its two source files: the names
// and signatures (cplus_dem_old.cc) and the types, arguments and templates
// (cplus_dem_old_types.cc).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/cplus_dem_old.h"
#include "support/demangle.h"

namespace ixo::old_demangle {

// What reading a type tells the reader of a template value argument.
enum TypeKind { kNone, kPointer, kReference, kIntegral, kBool, kChar, kReal };

// Member-function qualifier bits.
constexpr int kQualConst = 1;
constexpr int kQualVolatile = 2;
constexpr int kQualRestrict = 4;

// Past these the reader gives up: nesting deeper than any real name, text longer than
// any real name's, or more steps (repeat counts could otherwise ask for gigabytes of
// text, or for a billion arguments when the arguments are not printed).
constexpr int kMaxDepth = 512;
constexpr size_t kMaxText = 1u << 20;
constexpr long kMaxSteps = 1L << 16;

const char* qualifier_text(int quals);
bool is_marker(char c);

// The work state of one top-level demangling.
class Work {
 public:
  Work(int options, int depth) : options_(options), depth_(depth) {}

  // The whole of one name; false when it is not a name of the older schemes.
  bool demangle(const char* mangled, std::string* result);
  // One type that uses up the whole text.
  bool whole_type(const char* text, std::string* result);

 private:
  friend class DepthGuard;

  bool ixo_style() const { return (options_ & (DEMANGLE_IXO | DEMANGLE_AUTO)) != 0; }
  bool auto_style() const { return (options_ & DEMANGLE_AUTO) != 0; }
  bool lucid() const { return (options_ & DEMANGLE_LUCID) != 0; }
  bool arm() const { return (options_ & DEMANGLE_ARM) != 0; }
  bool hp() const { return (options_ & DEMANGLE_HP) != 0; }
  bool edg() const { return (options_ & DEMANGLE_EDG) != 0; }
  bool cfront() const {
    return (options_ & (DEMANGLE_LUCID | DEMANGLE_ARM | DEMANGLE_HP | DEMANGLE_EDG)) != 0;
  }
  bool params() const { return (options_ & DEMANGLE_PARAMS) != 0; }
  bool ansi() const { return (options_ & DEMANGLE_ANSI) != 0; }
  bool java() const { return (options_ & DEMANGLE_JAVA) != 0; }
  const char* scope() const { return java() ? "." : "::"; }

  // Names and signatures (cplus_dem_old.cc).
  bool special_forms(const char** mangled, std::string* declp);
  bool vtable_names(const char** mangled, std::string* declp);
  bool prefix(const char** mangled, std::string* declp);
  bool function_name(const char** mangled, std::string* declp, const char* split);
  bool try_splits(const char** mangled, std::string* declp, const char* split);
  bool signature(const char** mangled, std::string* declp);
  bool cfront_vtable(const char** mangled, std::string* declp);
  bool recursive_demangle(const char* text, size_t len, std::string* out);

 public:
  // Types, arguments and templates (cplus_dem_old_types.cc).
  bool args(const char** mangled, std::string* declp);
  bool arg(const char** mangled, std::string* result);
  bool type(const char** mangled, std::string* result);
  bool fund_type(const char** mangled, std::string* result, TypeKind* kind);
  bool class_name(const char** mangled, std::string* result, std::string* last_name);
  // A pending constructor or destructor takes its class's name.
  void name_pending_xtor(std::string* declp, const std::string& class_name);
  bool class_for_signature(const char** mangled, std::string* declp);
  bool qualified(const char** mangled, std::string* result, bool isfuncname, bool append);
  bool template_(const char** mangled, std::string* tname, std::string* trawname,
                 bool is_type, bool remember);
  bool template_template_parm(const char** mangled, std::string* tname);
  bool template_value(const char** mangled, std::string* s, TypeKind kind);
  bool integral_value(const char** mangled, std::string* s);
  bool expression(const char** mangled, std::string* s, TypeKind kind);
  bool cfront_template(const char** mangled, int n, std::string* declp);
  bool hp_template_args(const char** mangled, const char* end, std::string* declp);
  bool cfront_template_args(const char** mangled, const char* end, std::string* declp);
  bool template_parm_ref(const char** mangled, std::string* result);

  void remember_type(const char* start, size_t len);
  void remember_ktype(const std::string& text) { ktypes_.push_back(text); }
  int register_btype() {
    btypes_.emplace_back();
    btype_set_.push_back(false);
    return static_cast<int>(btypes_.size()) - 1;
  }
  void remember_btype(const std::string& text, int index) {
    btypes_[index] = text;
    btype_set_[index] = true;
  }
  void forget_types() { types_.clear(); }

  int options_;
  int depth_;
  std::vector<std::string> types_;   // mangled texts for 'T' and 'N'
  std::vector<std::string> ktypes_;  // qualified names for 'K'
  std::vector<std::string> btypes_;  // types in order of appearance for 'B'
  std::vector<bool> btype_set_;
  int constructor_ = 0;
  int destructor_ = 0;
  bool static_type_ = false;
  int type_quals_ = 0;
  int temp_start_ = -1;  // where template arguments begin in the last class name
  bool dllimported_ = false;
  std::vector<std::string> tmpl_args_;  // arguments of the function template
  bool have_tmpl_args_ = false;
  int forgetting_types_ = 0;
  std::string previous_argument_;
  bool have_previous_argument_ = false;
  int nrepeats_ = 0;
  long steps_ = kMaxSteps;  // shared with nested Works through recursive_demangle

  // Counts one step of reading; false once the budget is spent.
  bool step() { return --steps_ >= 0; }
};

// Counts nesting; the reader fails past kMaxDepth.
class DepthGuard {
 public:
  explicit DepthGuard(Work* w) : w_(w) { ok_ = ++w_->depth_ <= kMaxDepth; }
  ~DepthGuard() { --w_->depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  Work* w_;
  bool ok_;
};

// Counts: see cplus_dem_old_types.cc.
int consume_count(const char** mangled);
int consume_count_with_underscores(const char** mangled);
bool get_count(const char** mangled, int* count);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

inline void append_blank(std::string* s) {
  if (!s->empty()) s->push_back(' ');
}

// A declarator that an array or function type follows goes in parentheses.
inline void parenthesize(std::string* decl) {
  if (decl->empty()) return;
  decl->insert(0, "(");
  decl->push_back(')');
}

// Consumes c when it is next.
inline bool expect_char(const char** mangled, char c) {
  if (**mangled != c) return false;
  ++*mangled;
  return true;
}

inline void append_number(std::string* s, long v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%ld", v);
  s->append(buf);
}

// The first operator row whose code is exactly the len characters at code.
const old_operator_info* find_operator(const char* code, size_t len);
// An operator function name of the older schemes as text ("operator+"), or false.
bool operator_name(const char* name, size_t len, int options, std::string* out);

}  // namespace ixo::old_demangle
