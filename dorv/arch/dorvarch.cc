// The architecture vector: creation with the defaults, the readers, setters and
// predicates, the acceptance check and the dump, all generated from the component list.
#include "dorv/arch/dorvarch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dorv/arch/arch_utils.h"
#include "dorv/arch/doublest.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/reggroups.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/environ.h"
#include "dorv/infrun/infrun.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "support/objalloc.h"

// Builds, checks, reads and prints architecture vectors, with nearly all the per-component code
// expanded from one list. dorvarch_alloc creates a zeroed vector in its own arena, copies the
// header from the caller's info and gives each component its default. Setters then replace
// defaults without checking, and verify_dorvarch fills in what was left open or stops with a list
// of what is missing. Readers assert that a component is usable before returning it or calling
// through it, so some must not be read until they are set or verified. The debugging level below
// controls the readers' trace.
int dorvarch_debug = 0;

// The trace of a reader at debugging level 2.
static void trace_reader(const char* name) {
  if (dorvarch_debug >= 2) fprintf_unfiltered(dorv_stdlog, "%s called\n", name);
}

// Hands back the pointer given to dorvarch_alloc, untyped; the caller must know its real type. No
// assertion is made on the vector here, so it must not be null.
void* dorvarch_tdep(dorvarch* dorvarch) {
  trace_reader("dorvarch_tdep");
  return dorvarch->tdep;
}
// The header readers return what dorvarch_alloc copied from its info. This pointer may still be
// null in a vector that verify_dorvarch has not yet passed.
const zel_arch_info* dorvarch_zel_arch_info(dorvarch* dorvarch) {
  dorv_assert(dorvarch != NULL);
  trace_reader("dorvarch_zel_arch_info");
  return dorvarch->zel_arch_info;
}
int dorvarch_byte_order(dorvarch* dorvarch) {
  dorv_assert(dorvarch != NULL);
  trace_reader("dorvarch_byte_order");
  return dorvarch->byte_order;
}
int dorvarch_osabi(dorvarch* dorvarch) {
  dorv_assert(dorvarch != NULL);
  trace_reader("dorvarch_osabi");
  return dorvarch->osabi;
}
const target_desc* dorvarch_target_desc(dorvarch* dorvarch) {
  dorv_assert(dorvarch != NULL);
  trace_reader("dorvarch_target_desc");
  return dorvarch->target_desc;
}

// Readers, setters and predicates.
#define DORVARCH_CHECK_NOCHECK
// The semicolon belongs to the macro because it is expanded directly in front of another
// statement; the NOCHECK form leaves nothing behind at all.
#define DORVARCH_CHECK_CHECK(cond) dorv_assert(cond);
// The check column is pasted onto a prefix, so CHECK(cond) becomes DORVARCH_CHECK_CHECK(cond) and
// its condition is asserted on every read. The condition refers to the vector as dorvarch, so the
// parameter must keep that name. Reading num_regs while it is still -1 fails the assertion, for
// example, whereas sp_regnum is NOCHECK and simply returns -1. The setter tests nothing.
#define DORVARCH_DEFINE_VALUE(type, name, def, dump, verify, check) \
  type dorvarch_##name(dorvarch* dorvarch) {                        \
    dorv_assert(dorvarch != NULL);                                  \
    DORVARCH_CHECK_##check trace_reader("dorvarch_" #name);         \
    return dorvarch->name;                                          \
  }                                                                 \
  void set_dorvarch_##name(dorvarch* dorvarch, type name) { dorvarch->name = name; }
// Puts the vector in front of the arguments after stripping their parentheses: (ip) becomes
// (dorvarch, ip).
#define DORVARCH_CALL_VEC(args) (dorvarch, DORVARCH_UNPAREN args)
// The list entry already carries its parentheses, so it serves as the argument list unchanged.
#define DORVARCH_CALL_NOVEC(args) args
// Looks at the field directly, because the method's own reader would assert on an unset pointer
// and so could not answer the question.
#define DORVARCH_PREDICATE_DEF_OPTIONAL(name) \
  int dorvarch_##name##_p(dorvarch* dorvarch) {  \
    dorv_assert(dorvarch != NULL);              \
    return dorvarch->name != NULL;              \
  }
// The other two kinds expand to nothing, yet must exist, since the kind column is pasted into the
// macro name for every method.
#define DORVARCH_PREDICATE_DEF_REQUIRED(name)
#define DORVARCH_PREDICATE_DEF_PLAIN(name)
// Defines the function that forwards to the stored pointer. A null pointer fails the assertion, so
// callers of an optional method must ask its _p predicate first. The return statement also works
// for methods returning void, as C++ allows returning a void expression.
#define DORVARCH_DEFINE_METHOD(ret, name, vec, kind, def, params, args)                   \
  ret dorvarch_##name(dorvarch* dorvarch, DORVARCH_UNPAREN params) {                      \
    dorv_assert(dorvarch != NULL);                                                        \
    dorv_assert(dorvarch->name != NULL);                                                  \
    trace_reader("dorvarch_" #name);                                                      \
    return dorvarch->name DORVARCH_CALL_##vec(args);                                      \
  }                                                                                       \
  void set_dorvarch_##name(dorvarch* dorvarch, dorvarch_##name##_ftype* name) {           \
    dorvarch->name = name;                                                                \
  }                                                                                       \
  DORVARCH_PREDICATE_DEF_##kind(name)
// Generates the definitions for the whole list. They have to match the declarations in dorvarch.h,
// which come from the same list.
DORVARCH_COMPONENTS(DORVARCH_DEFINE_VALUE, DORVARCH_DEFINE_METHOD)

dorvarch* dorvarch_alloc(const dorvarch_info* info, void* tdep) {
  // The vector is itself allocated in the arena it owns, which is why the arena has to exist first
  // and why releasing it releases everything at once.
  objalloc* arena = objalloc_create();
  if (arena == nullptr) nomem(0);
  auto* a = static_cast<dorvarch*>(objalloc_alloc(arena, sizeof(dorvarch)));
  if (a == nullptr) nomem(sizeof(dorvarch));
  // Arena memory is not cleared. Zeroing leaves initialized_p at 0, which dorvarch_free requires,
  // and dump_tdep null, which dorvarch_dump tests.
  memset(a, 0, sizeof(dorvarch));
  // Stored after the memset, which would wipe it, and before anything calls
  // dorvarch_obstack_zalloc on this vector, which reads it.
  a->obstack = arena;
  alloc_dorvarch_data(a);
  // The header is filled before the component defaults because a default may depend on it:
  // bits_big_endian is computed from byte_order. The pointers are copied as they are, so what they
  // point to must outlive the vector.
  a->zel_arch_info = info->zel_arch_info;
  a->byte_order = info->byte_order;
  a->osabi = info->osabi;
  a->target_desc = info->target_desc;
  a->tdep = tdep;
// The default expressions are written in terms of a, so the local variable must keep that name. On
// a big-endian target, bits_big_endian expands to a comparison that stores 1.
#define DORVARCH_DEFAULT_VALUE(type, name, def, dump, verify, check) a->name = def;
#define DORVARCH_DEFAULT_METHOD(ret, name, vec, kind, def, params, args) a->name = def;
  DORVARCH_COMPONENTS(DORVARCH_DEFAULT_VALUE, DORVARCH_DEFAULT_METHOD)
  return a;
}

// For a vector that is being given up before use: the assertion refuses one whose initialized_p
// has been set.
void dorvarch_free(dorvarch* arch) {
  dorv_assert(arch != NULL);
  dorv_assert(!arch->initialized_p);
  // Frees the record along with all memory obtained through dorvarch_obstack_zalloc, so arch and
  // any pointer into that memory are invalid afterwards. The tdep pointer gets no separate
  // release.
  objalloc_free(arch->obstack);
}

// Gives zeroed memory that lives exactly as long as the vector. It cannot be released piece by
// piece, so it suits data that is set up once.
void* dorvarch_obstack_zalloc(dorvarch* arch, size_t size) {
  void* data = objalloc_alloc(arch->obstack, size);
  if (data == nullptr) nomem(static_cast<long>(size));
  memset(data, 0, size);
  return data;
}

// Changes the vector as well as checking it: components with a FIX entry receive their final value
// here.
void verify_dorvarch(dorvarch* a) {
  // Problems are gathered in a memory file instead of being raised one at a time, so a single
  // message names everything that is missing.
  ui_file* log = mem_fileopen();
  // Marks the start of this function's cleanups, so the log is released on an error as well as on
  // the normal way out.
  cleanup* mark = make_cleanup_ui_file_delete(log);
  if (a->byte_order == ZEL_ENDIAN_UNKNOWN) fputs_unfiltered("\n\tbyte-order", log);
  if (a->zel_arch_info == nullptr) fputs_unfiltered("\n\tzel_arch_info", log);
  // Each component in the list's order: fill a default left open, or name it when a
  // required one is missing.
#define DORVARCH_VERIFY_REQUIRED_VALUE(name, check) \
  if (!(DORVARCH_SENTINEL_##check)) fputs_unfiltered("\n\t" #name, log);
// Unwraps the condition. For num_regs the test becomes !(dorvarch->num_regs != -1), which is true
// while the value is still -1, so the name goes into the log. There is no NOCHECK counterpart, so
// a REQUIRED value must come with a CHECK condition or the code will not compile.
#define DORVARCH_SENTINEL_CHECK(cond) cond
// The check conditions call the vector dorvarch while the FIX statements call it a, so each entry
// gets a block with an alias under the first name. The cast to void avoids an unused-variable
// warning for entries whose expansion does not mention the alias.
#define DORVARCH_VERIFY_ONE_VALUE(type, name, def, dump, verify, check) \
  {                                                                     \
    struct dorvarch* dorvarch = a;                                      \
    (void)dorvarch;                                                     \
    DORVARCH_VERIFY_PICK_##verify(name, check)                          \
  }
#define DORVARCH_VERIFY_PICK_NONE(name, check)
#define DORVARCH_VERIFY_PICK_REQUIRED(name, check) DORVARCH_VERIFY_REQUIRED_VALUE(name, check)
// After pasting, the text reads DORVARCH_VERIFY_PICK_FIX(stmt)(name, check). The statement is
// kept, and the trailing DORVARCH_DISCARD consumes the leftover (name, check). For addr_bit still
// at 0, the statement stores the pointer width, 32 unless it was set otherwise; char_signed at -1
// becomes 1.
#define DORVARCH_VERIFY_PICK_FIX(stmt) stmt; DORVARCH_DISCARD
#define DORVARCH_DISCARD(name, check)
// Only REQUIRED methods are reported. An OPTIONAL one may stay null because it has a predicate,
// and a PLAIN one is accepted as it stands.
#define DORVARCH_VERIFY_METHOD_REQUIRED(name) \
  if (a->name == nullptr) fputs_unfiltered("\n\t" #name, log);
#define DORVARCH_VERIFY_METHOD_OPTIONAL(name)
#define DORVARCH_VERIFY_METHOD_PLAIN(name)
#define DORVARCH_VERIFY_ONE_METHOD(ret, name, vec, kind, def, params, args) \
  DORVARCH_VERIFY_METHOD_##kind(name)
  // Fixes and tests run in a single pass in list order, so a FIX statement may rely only on
  // components that are already usable at its position.
  DORVARCH_COMPONENTS(DORVARCH_VERIFY_ONE_VALUE, DORVARCH_VERIFY_ONE_METHOD)
  long length;
  // Copies the log into a string of its own, which needs its own cleanup. A length of zero means
  // nothing was reported.
  char* text = ui_file_xstrdup(log, &length);
  make_cleanup(xfree, text);
  if (length > 0)
    internal_error(__FILE__, __LINE__, _("verify_dorvarch: the following are invalid ...%s"), text);
  // Running back to the mark releases both the copied text and the log.
  do_cleanups(mark);
}

namespace {

// A pair is an array of formats, of which the first supplies the name. The null case matters for a
// vector dumped before verification has filled in the format.
const char* format_pair_name(const floatformat** pair) {
  return pair == nullptr ? "(null)" : pair[0]->name;
}

// Output is deferred: name is the sorting key, and print writes the text later. The macros produce
// entries in list order, while the dump is meant to be alphabetical.
struct DumpLine {
  std::string name;
  std::function<void(ui_file*)> print;
};

}  // namespace

// Collects one entry per component, sorts them by name and only then prints, followed by the
// architecture's own data.
void dorvarch_dump(dorvarch* a, ui_file* file) {
  fprintf_unfiltered(file, "dorvarch_dump: DORV_NM_FILE = %s\n", "dorv/linux/i386_native.h");
  std::vector<DumpLine> lines;
  // The closure keeps copies of the name pointer and the value, because it runs after add_int has
  // returned. The names passed in are string literals, so the pointer stays valid.
  auto add_int = [&](const char* name, LONGEST v) {
    lines.push_back({name, [=](ui_file* f) {
                       fprintf_unfiltered(f, "dorvarch_dump: %s = %s\n", name, std::to_string(v).c_str());
                     }});
  };
  add_int("byte_order", a->byte_order);
  add_int("osabi", a->osabi);
  // The description is shown only as its address, printed as a signed decimal like the integers
  // around it.
  add_int("target_desc", reinterpret_cast<intptr_t>(a->target_desc));
#define DORVARCH_DUMP_INT(name) add_int(#name, a->name);
// The 0x prefix comes from the format string, and paddr_nz supplies just the digits.
#define DORVARCH_DUMP_ADDR(name)                                                           \
  lines.push_back({#name, [=](ui_file* f) {                                                \
                     fprintf_unfiltered(f, "dorvarch_dump: " #name " = 0x%s\n",           \
                                        paddr_nz(a->name));                                \
                   }});
#define DORVARCH_DUMP_FMT(name)                                                            \
  lines.push_back({#name, [=](ui_file* f) {                                                \
                     fprintf_unfiltered(f, "dorvarch_dump: " #name " = %s\n",             \
                                        format_pair_name(a->name));                        \
                   }});
#define DORVARCH_DUMP_STR(name)                                                            \
  lines.push_back({#name, [=](ui_file* f) {                                                \
                     fprintf_unfiltered(f, "dorvarch_dump: " #name " = %s\n", a->name);   \
                   }});
// The dump column selects the macro: short_bit is marked INT, so with its default it prints as
// "dorvarch_dump: short_bit = 16". These macros read the fields directly, so a value still at its
// sentinel can be dumped without failing a reader's assertion.
#define DORVARCH_DUMP_ONE_VALUE(type, name, def, dump, verify, check) DORVARCH_DUMP_##dump(name)
// Printed from inside the method's own entry, so sorting cannot separate the predicate line from
// the address line that follows it.
#define DORVARCH_DUMP_PRED_OPTIONAL(name)                                              \
  fprintf_unfiltered(f, "dorvarch_dump: dorvarch_" #name "_p() = %d\n",                \
                     dorvarch_##name##_p(a));
#define DORVARCH_DUMP_PRED_REQUIRED(name)
#define DORVARCH_DUMP_PRED_PLAIN(name)
// The predicate macro supplies a complete statement or nothing, which is why it can stand directly
// before the print call. An unset method shows up as address 0x0.
#define DORVARCH_DUMP_ONE_METHOD(ret, name, vec, kind, def, params, args)                \
  lines.push_back({#name, [=](ui_file* f) {                                              \
                     DORVARCH_DUMP_PRED_##kind(name) fprintf_unfiltered(                 \
                         f, "dorvarch_dump: " #name " = <0x%lx>\n",                      \
                         reinterpret_cast<unsigned long>(a->name));                      \
                   }});
  DORVARCH_COMPONENTS(DORVARCH_DUMP_ONE_VALUE, DORVARCH_DUMP_ONE_METHOD)
  std::sort(lines.begin(), lines.end(),
            [](const DumpLine& l, const DumpLine& r) { return l.name < r.name; });
  // The architecture record's line stands where its old name sorted: right after
  // believe_pcc_promotion.
  auto after = std::find_if(lines.begin(), lines.end(),
                            [](const DumpLine& l) { return l.name == "believe_pcc_promotion"; });
  // Inserted after sorting, since sorting would move it away again. The search must succeed:
  // believe_pcc_promotion has to stay in the component list, as there is no position after end()
  // to insert at.
  lines.insert(after + 1, {"zel_arch_info", [=](ui_file* f) {
                             // Follows the pointer, so the dump needs a vector whose zel_arch_info
                             // is set.
                             fprintf_unfiltered(f, "dorvarch_dump: zel_arch_info = %s\n",
                                                a->zel_arch_info->printable_name);
                           }});
  for (const DumpLine& line : lines) line.print(file);
  // The architecture's own dump is optional and comes last, outside the sorted lines.
  if (a->dump_tdep != nullptr) a->dump_tdep(a, file);
}
