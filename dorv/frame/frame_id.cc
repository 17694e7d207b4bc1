// Frame identities: building, comparing and printing them, and the texts of the reasons a
// chain of frames stops.
#include "dorv/frame/frame_id.h"

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// With all validity bits clear this id fails frame_id_p and does not even equal itself under
// frame_id_eq, so test for it with frame_id_p. The builders start from it, which leaves each part
// they do not set zero and marked missing.
const frame_id null_frame_id = {0, 0, 0, 0, 0, 0};

// The validity bits, not the values, say which parts exist, so a zero address passed here still
// counts as a real one.
frame_id frame_id_build_special(CORE_ADDR stack_addr, CORE_ADDR code_addr, CORE_ADDR special_addr) {
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  id.code_addr = code_addr;
  id.code_addr_p = 1;
  id.special_addr = special_addr;
  id.special_addr_p = 1;
  return id;
}

frame_id frame_id_build(CORE_ADDR stack_addr, CORE_ADDR code_addr) {
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  id.code_addr = code_addr;
  id.code_addr_p = 1;
  return id;
}

// Only the stack address is set, so the id matches a frame of any function at that address.
frame_id frame_id_build_wild(CORE_ADDR stack_addr) {
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  return id;
}

// A part whose validity bit is clear prints as its name after "!", so an id from frame_id_build
// ends in ",!special}".
void fprint_frame_id(ui_file* file, frame_id id) {
  fprintf_unfiltered(file, "{");
  const struct {
    const char* name;
    bool valid;
    CORE_ADDR addr;
  } parts[] = {{"stack", id.stack_addr_p != 0, id.stack_addr},
               {"code", id.code_addr_p != 0, id.code_addr},
               {"special", id.special_addr_p != 0, id.special_addr}};
  for (int i = 0; i < 3; i++) {
    if (i > 0) fprintf_unfiltered(file, ",");
    if (parts[i].valid)
      fprintf_unfiltered(file, "%s=0x%s", parts[i].name, paddr_nz(parts[i].addr));
    else
      fprintf_unfiltered(file, "!%s", parts[i].name);
  }
  fprintf_unfiltered(file, "}");
}

namespace {

void trace_pair(const char* what, frame_id l, frame_id r, int result) {
  if (!frame_debug) return;
  fprintf_unfiltered(dorv_stdlog, "{ %s (l=", what);
  fprint_frame_id(dorv_stdlog, l);
  fprintf_unfiltered(dorv_stdlog, ",r=");
  fprint_frame_id(dorv_stdlog, r);
  fprintf_unfiltered(dorv_stdlog, ") -> %d }\n", result);
}

}  // namespace

// The stack address alone decides validity; a wildcard id passes too.
int frame_id_p(frame_id l) {
  int p = l.stack_addr_p;
  if (frame_debug) {
    fprintf_unfiltered(dorv_stdlog, "{ frame_id_p (l=");
    fprint_frame_id(dorv_stdlog, l);
    fprintf_unfiltered(dorv_stdlog, ") -> %d }\n", p);
  }
  return p;
}

// The parts are compared in the order stack, code, special, and the first difference or missing
// part settles the answer. Wildcards make this non-transitive: stack 0x1000 without a code address
// equals both {0x1000, 0x400} and {0x1000, 0x500}, which differ from each other.
int frame_id_eq(frame_id l, frame_id r) {
  int eq;
  if (!l.stack_addr_p || !r.stack_addr_p)
    eq = 0;  // like a NaN, an invalid id equals nothing
  else if (l.stack_addr != r.stack_addr)
    eq = 0;
  else if (!l.code_addr_p || !r.code_addr_p)
    eq = 1;  // a missing code address is a wildcard
  else if (l.code_addr != r.code_addr)
    eq = 0;
  else if (!l.special_addr_p || !r.special_addr_p)
    eq = 1;
  else
    eq = l.special_addr == r.special_addr;
  trace_pair("frame_id_eq", l, r, eq);
  return eq;
}

// Zero is also the answer when either id lacks a stack address, so it does not prove that l is the
// outer frame.
int frame_id_inner(dorvarch* dorvarch, frame_id l, frame_id r) {
  int inner = l.stack_addr_p && r.stack_addr_p && dorvarch_inner_than(dorvarch, l.stack_addr, r.stack_addr);
  trace_pair("frame_id_inner", l, r, inner);
  return inner;
}

// UNWIND_NO_REASON has no text and ends in the internal error, so ask only about a frame whose
// chain has really stopped.
const char* frame_stop_reason_string(unwind_stop_reason reason) {
  switch (reason) {
    case UNWIND_NULL_ID: return _("unwinder did not report frame ID");
    case UNWIND_INNER_ID: return _("previous frame inner to this frame (corrupt stack?)");
    case UNWIND_SAME_ID: return _("previous frame identical to this frame (corrupt stack?)");
    case UNWIND_NO_SAVED_PC: return _("frame did not save the PC");
    default: internal_error(__FILE__, __LINE__, _("Invalid frame stop reason"));
  }
}
