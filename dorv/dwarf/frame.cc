// The DWARF call-frame unwinder.
#include "dorv/dwarf/frame.h"

#include <new>

#include "dorv/arch/registry.h"
#include "support/objalloc.h"

namespace {

struct dwarf2_frame_ops {
  dwarf2_frame_signal_frame_p_ftype* signal_frame_p;
};

dorvarch_data_key* dwarf2_frame_data = nullptr;

void* dwarf2_frame_init(objalloc* arena) {
  void* p = objalloc_alloc(arena, sizeof(dwarf2_frame_ops));
  return new (p) dwarf2_frame_ops{};
}

}  // namespace

const frame_unwind* dwarf2_frame_sniffer(frame_info*) { return nullptr; }
const frame_base* dwarf2_frame_base_sniffer(frame_info*) { return nullptr; }

void dwarf2_frame_set_signal_frame_p(dorvarch* dorvarch, dwarf2_frame_signal_frame_p_ftype* signal_frame_p) {
  static_cast<dwarf2_frame_ops*>(dorvarch_data(dorvarch, dwarf2_frame_data))->signal_frame_p = signal_frame_p;
}

void _initialize_dwarf2_frame() { dwarf2_frame_data = dorvarch_data_register_pre_init(dwarf2_frame_init); }
