// Stepping through Objective-C message sends: the run time's records of objects, classes
// and methods read from the program's memory, the method a send will reach, and the
// trampoline skipper that lets a step go on into it.
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/ui_file.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Superclass chains and method-list arrays are read from the program: a longer (or
// cyclic) one counts as not found.
constexpr int kMaxChain = 4096;

CORE_ADDR word(CORE_ADDR addr) { return static_cast<CORE_ADDR>(read_memory_unsigned_integer(addr, 4)); }

CORE_ADDR pointer_argument(int argi) {
  frame_info* frame = get_current_frame();
  return dorvarch_fetch_pointer_argument(get_frame_arch(frame), frame, argi,
                                         builtin_type(current_dorvarch)->builtin_data_ptr);
}

// Each resolver stores the implementation through new_pc and gives 0 when it found one
// (or knows there is none to find), 1 otherwise.
int resolve_plain(int receiver_arg, CORE_ADDR* new_pc) {
  CORE_ADDR object = pointer_argument(receiver_arg);
  CORE_ADDR sel = pointer_argument(receiver_arg + 1);
  CORE_ADDR res = find_implementation(object, sel);
  if (new_pc != nullptr) *new_pc = res;
  return res == 0 ? 1 : 0;
}

int resolve_super(int super_arg, CORE_ADDR* new_pc) {
  CORE_ADDR super_addr = pointer_argument(super_arg);
  CORE_ADDR sel = pointer_argument(super_arg + 1);
  objc_super super;
  read_objc_super(super_addr, &super);
  if (super.theclass == 0) return 0;
  CORE_ADDR res = find_implementation_from_class(super.theclass, sel);
  if (new_pc != nullptr) *new_pc = res;
  return res == 0 ? 1 : 0;
}

int resolve_msgsend(CORE_ADDR, CORE_ADDR* new_pc) { return resolve_plain(0, new_pc); }
int resolve_msgsend_stret(CORE_ADDR, CORE_ADDR* new_pc) { return resolve_plain(1, new_pc); }
int resolve_msgsend_super(CORE_ADDR, CORE_ADDR* new_pc) { return resolve_super(0, new_pc); }
int resolve_msgsend_super_stret(CORE_ADDR, CORE_ADDR* new_pc) { return resolve_super(1, new_pc); }

struct objc_methcall {
  const char* name;
  int (*stop_at)(CORE_ADDR pc, CORE_ADDR* new_pc);
  CORE_ADDR begin;
  CORE_ADDR end;
};

objc_methcall methcalls[] = {
    {"_objc_msgSend", resolve_msgsend, 0, 0},
    {"_objc_msgSend_stret", resolve_msgsend_stret, 0, 0},
    {"_objc_msgSendSuper", resolve_msgsend_super, 0, 0},
    {"_objc_msgSendSuper_stret", resolve_msgsend_super_stret, 0, 0},
    {"_objc_getClass", nullptr, 0, 0},
    {"_objc_getMetaClass", nullptr, 0, 0},
};

// The minimal symbol of name and the object file whose table holds it.
minimal_symbol* find_in_objfiles(const char* name, objfile** owner) {
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    if (minimal_symbol* m = lookup_minimal_symbol(name, nullptr, objfile)) {
      *owner = objfile;
      return m;
    }
  }
  return nullptr;
}

// The message-send functions' ranges, found afresh so that they follow the libraries
// loaded: a function ends where the next address of its object file's table begins.
void find_objc_msgsend() {
  for (objc_methcall& row : methcalls) {
    row.begin = row.end = 0;
    objfile* owner = nullptr;
    minimal_symbol* func = find_in_objfiles(row.name, &owner);
    if (func == nullptr && row.name[0] == '_') func = find_in_objfiles(row.name + 1, &owner);
    if (func == nullptr) continue;
    row.begin = func->ginfo.value.address;
    // Past the last symbol of the table, the function's own size, or a single byte.
    row.end = row.begin + (func->size != 0 ? func->size : 1);
    minimal_symbol* end_of_table = owner->msymbols + owner->minimal_symbol_count;
    for (minimal_symbol* next = func + 1; next < end_of_table && next->ginfo.name != nullptr; next++)
      if (next->ginfo.value.address != row.begin) {
        if (next->ginfo.value.address > row.begin) row.end = next->ginfo.value.address;
        break;
      }
  }
}

}  // namespace

void read_objc_object(CORE_ADDR addr, objc_object* object) { object->isa = word(addr); }

void read_objc_super(CORE_ADDR addr, objc_super* super) {
  super->receiver = word(addr);
  super->theclass = word(addr + 4);
}

void read_objc_class(CORE_ADDR addr, objc_class* theclass) {
  theclass->isa = word(addr);
  theclass->super_class = word(addr + 4);
  theclass->name = word(addr + 8);
  theclass->version = static_cast<long>(word(addr + 12));
  theclass->info = static_cast<long>(word(addr + 16));
  theclass->instance_size = static_cast<long>(word(addr + 20));
  theclass->ivars = word(addr + 24);
  theclass->methods = word(addr + 28);
  theclass->cache = word(addr + 32);
  theclass->protocols = word(addr + 36);
}

unsigned long read_objc_methlist_nmethods(CORE_ADDR addr) { return word(addr + 4); }

void read_objc_method(CORE_ADDR addr, objc_method* method) {
  method->name = word(addr);
  method->types = word(addr + 4);
  method->imp = word(addr + 8);
}

void read_objc_methlist_method(CORE_ADDR addr, unsigned long num, objc_method* method) {
  if (num >= read_objc_methlist_nmethods(addr))
    internal_error("objc-lang", __LINE__, _("%s: Assertion `%s' failed."), "read_objc_methlist_method",
                   "num < read_objc_methlist_nmethods (addr)");
  read_objc_method(addr + 8 + 12 * num, method);
}

CORE_ADDR find_implementation_from_class(CORE_ADDR theclass, CORE_ADDR sel) {
  for (int depth = 0; theclass != 0 && depth < kMaxChain; depth++) {
    objc_class class_str;
    read_objc_class(theclass, &class_str);
    for (int i = 0; class_str.methods != 0 && i < kMaxChain; i++) {
      CORE_ADDR mlist = word(class_str.methods + 4 * static_cast<CORE_ADDR>(i));
      if (mlist == 0) break;
      unsigned long nmethods = read_objc_methlist_nmethods(mlist);
      for (unsigned long j = 0; j < nmethods; j++) {
        objc_method meth_str;
        read_objc_method(mlist + 8 + 12 * j, &meth_str);
        if (meth_str.name == sel) return meth_str.imp;
      }
    }
    theclass = class_str.super_class;
  }
  return 0;
}

CORE_ADDR find_implementation(CORE_ADDR object, CORE_ADDR sel) {
  if (object == 0) return 0;
  objc_object ostr;
  read_objc_object(object, &ostr);
  if (ostr.isa == 0) return 0;
  return find_implementation_from_class(ostr.isa, sel);
}

int find_objc_msgcall(CORE_ADDR pc, CORE_ADDR* new_pc) {
  find_objc_msgsend();
  if (new_pc != nullptr) *new_pc = 0;
  for (const objc_methcall& row : methcalls) {
    if (pc < row.begin || pc >= row.end) continue;
    if (row.stop_at == nullptr) return 0;
    // A quit request ends the command; an error only leaves the target unknown.
    int unresolved = 0;
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { unresolved = row.stop_at(pc, new_pc); });
    if (e.reason < 0) {
      exception_fprintf(dorv_stderr, e, "Unable to determine target of Objective-C method call (ignoring):\n");
      return 1;
    }
    return unresolved;
  }
  return 0;
}

CORE_ADDR objc_skip_trampoline(frame_info* frame, CORE_ADDR stop_pc) {
  dorvarch* arch = current_dorvarch;
  CORE_ADDR real_stop_pc = dorvarch_skip_trampoline_code(arch, frame, stop_pc);
  CORE_ADDR method_stop_pc = 0;
  CORE_ADDR at = real_stop_pc != 0 ? real_stop_pc : stop_pc;
  if (find_objc_msgcall(at, &method_stop_pc) == 0 && method_stop_pc != 0) {
    CORE_ADDR skipped = dorvarch_skip_trampoline_code(arch, frame, method_stop_pc);
    return skipped != 0 ? skipped : method_stop_pc;
  }
  return real_stop_pc;
}
