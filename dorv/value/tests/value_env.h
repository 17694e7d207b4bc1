// Set-up shared by the value tests: the debugger's modules with the i386 architecture,
// the architecture of either byte order, and the text of an error a body raises.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/lang/language.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/types/dorvtypes.h"
#include "zel/arch.h"

namespace ixo::dorv::test {

// The i386 vector of a byte order, made current for the scope.
class ByteOrder {
 public:
  explicit ByteOrder(int byte_order) : saved_(current_dorvarch) {
    init_architecture();
    set_language(language_c);
    dorvarch_info info;
    dorvarch_info_init(&info);
    info.zel_arch_info = &zel_i386_arch;
    info.byte_order = byte_order;
    deprecated_current_dorvarch_select_hack(dorvarch_find_by_info(info));
  }
  ~ByteOrder() { deprecated_current_dorvarch_select_hack(saved_); }
  ByteOrder(const ByteOrder&) = delete;
  ByteOrder& operator=(const ByteOrder&) = delete;

 private:
  dorvarch* saved_;
};

template <typename Body>
std::string error_text(Body&& body) {
  dorv_exception e = try_catch(RETURN_MASK_ERROR, body);
  return e.reason == 0 ? std::string("(no error)") : std::string(e.message);
}

// In the child of a death test: no core file, input not a terminal (so an internal
// problem aborts at once), and the debugger's messages on the standard error.
inline void internal_problem_child() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  int fd = open("/dev/null", O_RDONLY);
  dup2(fd, 0);
  close(fd);
  reset_output();
  dorv_stdout = stdio_fileopen(stderr);
  dorv_stderr = dorv_stdout;
  instream = stdin;
}

inline const builtin_type_set* builtins() { return builtin_type(current_dorvarch); }

}  // namespace ixo::dorv::test

namespace ixo::dorv::test {

struct FieldSpec {
  const char* name;
  type* type;
  int bitpos;
  int bitsize;
};

// A structure of the given length whose fields sit where the specs say.
inline type* make_struct(const char* name, int length, std::initializer_list<FieldSpec> fields) {
  type* t = init_type(TYPE_CODE_STRUCT, length, 0, name, nullptr);
  TYPE_NFIELDS(t) = static_cast<short>(fields.size());
  TYPE_FIELDS(t) = static_cast<field*>(type_owner_zalloc(nullptr, sizeof(field) * fields.size()));
  int i = 0;
  for (const FieldSpec& f : fields) {
    TYPE_FIELD_NAME(t, i) = const_cast<char*>(f.name);
    TYPE_FIELD_TYPE(t, i) = f.type;
    TYPE_FIELD_BITPOS(t, i) = f.bitpos;
    TYPE_FIELD_BITSIZE(t, i) = f.bitsize;
    i++;
  }
  return t;
}

}  // namespace ixo::dorv::test
