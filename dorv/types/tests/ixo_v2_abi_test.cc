// The version-2 C++ ABI: its name tests as a table, the offsets of virtual bases found
// through the "_vb" pointers stored in objects, or through a later base, or not at all,
// and virtual calls through both forms of its tables over a scripted process's memory.
#include <gtest/gtest.h>

#include <cstring>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/target/fake_target.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

// The "ixo-v2" rules for the scope of a test.
class V2Abi {
 public:
  V2Abi() {
    t::init_architecture();
    switch_to_cp_abi("ixo-v2");
  }
  ~V2Abi() { switch_to_cp_abi("auto"); }
};

TEST(IxoV2Abi, NameTests) {
  V2Abi abi;
  struct Case {
    const char* name;
    int ctor, dtor, vtable, op;
  };
  const Case cases[] = {
      {"__3Foo", 1, 0, 0, 0},       {"__Q23Foo3Bar", 1, 0, 0, 0}, {"__t3Foo1Zi", 1, 0, 0, 0},
      {"__ct__3Foo", 1, 0, 0, 0},   {"__", 0, 0, 0, 0},           {"__x", 0, 0, 0, 0},
      {"_$_3Foo", 0, 2, 0, 0},      {"_._3Foo", 0, 2, 0, 0},      {"__dt__3Foo", 0, 2, 0, 0},
      {"_x_3Foo", 0, 0, 0, 0},      {"_vt$3Foo", 0, 0, 1, 0},     {"_VT.3Foo", 0, 0, 1, 0},
      {"__vt_3Foo", 0, 0, 1, 0},    {"_vtx3Foo", 0, 0, 0, 0},     {"_vt", 0, 0, 0, 0},
      {"operator+", 0, 0, 0, 1},    {"operato", 0, 0, 0, 0},      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_constructor_name(c.name), c.ctor) << c.name;
    EXPECT_EQ(is_destructor_name(c.name), c.dtor) << c.name;
    EXPECT_EQ(is_vtable_name(c.name), c.vtable) << c.name;
    EXPECT_EQ(is_operator_name(c.name), c.op) << c.name;
  }
}

// A class with a virtual base VB and the given field that may point at it.
type* class_with_virtual_base(type* vb, const char* pointer_field, type* pointer_type) {
  type* d = init_composite_type("D", TYPE_CODE_STRUCT);
  append_composite_type_field(d, "VB", vb);
  append_composite_type_field(d, pointer_field, pointer_type);
  allocate_cplus_struct_type(d);
  TYPE_N_BASECLASSES(d) = 1;
  static unsigned char virtual_bits = 1;
  TYPE_CPLUS_SPECIFIC(d)->virtual_field_bits = &virtual_bits;
  return d;
}

TEST(IxoV2Abi, VirtualBaseOffsets) {
  V2Abi abi;
  type* vb = init_composite_type("VB", TYPE_CODE_STRUCT);
  append_composite_type_field(vb, "v", builtin_type_int32);
  TYPE_NAME(vb) = const_cast<char*>("VB");
  type* vb_pointer = lookup_pointer_type(vb);
  // The object at 0x1000 holds the pointer to its VB part, at 0x1010.
  unsigned char bytes[16] = {};
  bytes[4] = 0x10;
  bytes[5] = 0x10;
  for (const char* field : {"_vb$VB", "_vb.VB", "__vb_VB"}) {
    type* d = class_with_virtual_base(vb, field, vb_pointer);
    EXPECT_EQ(baseclass_offset(d, 0, bytes, 0x1000), 0x10) << field;
  }
  // A field of another name, or of no pointer type, leaves the base unfound.
  EXPECT_EQ(baseclass_offset(class_with_virtual_base(vb, "vb_VB", vb_pointer), 0, bytes, 0x1000), -1);
  EXPECT_EQ(baseclass_offset(class_with_virtual_base(vb, "_vb$VB", builtin_type_int32), 0, bytes, 0x1000), -1);
  // A non-virtual base is at its position.
  type* plain = init_composite_type("P", TYPE_CODE_STRUCT);
  append_composite_type_field(plain, "x", builtin_type_int32);
  append_composite_type_field(plain, "VB", vb);
  allocate_cplus_struct_type(plain);
  std::swap(TYPE_FIELD(plain, 0), TYPE_FIELD(plain, 1));
  TYPE_FIELD_BITPOS(plain, 0) = 32;
  TYPE_N_BASECLASSES(plain) = 1;
  EXPECT_EQ(baseclass_offset(plain, 0, bytes, 0x1000), 4);
}

// A virtual call through the table: the method's slot selects an entry, whose record moves
// the object by its delta and holds the function's address; a table of plain function
// pointers is indexed the same way and moves nothing.
TEST(IxoV2Abi, VirtualCallsThroughTheTable) {
  V2Abi abi;
  fake_process process;
  process.memory_base = 0x1000;
  process.memory.assign(0x100, 0);
  auto put32 = [&](CORE_ADDR addr, uint32_t v) {
    for (int i = 0; i < 4; i++) process.memory[addr - 0x1000 + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  push_fake_target(&process, 42);

  type* func = lookup_function_type(builtin_type_int32);
  type* entry = init_composite_type("__vtbl_ptr_type", TYPE_CODE_STRUCT);
  append_composite_type_field(entry, "delta", builtin_type_int16);
  append_composite_type_field(entry, "index", builtin_type_int16);
  append_composite_type_field(entry, "pfn", lookup_pointer_type(func));
  type* entry_array = create_array_type(nullptr, entry, create_range_type(nullptr, builtin_type_int32, 0, 3));
  for (type* table_type : {lookup_pointer_type(entry_array), lookup_pointer_type(lookup_pointer_type(func))}) {
    bool records = table_type == TYPE_POINTER_TYPE(entry_array);
    SCOPED_TRACE(records ? "records" : "function pointers");
    type* a = init_composite_type("A", TYPE_CODE_STRUCT);
    append_composite_type_field(a, "_vptr.A", table_type);
    append_composite_type_field(a, "a", builtin_type_int32);
    allocate_cplus_struct_type(a);
    TYPE_VPTR_FIELDNO(a) = 0;
    TYPE_VPTR_BASETYPE(a) = a;
    member_function f{};
    f.physname = const_cast<char*>("f__1A");
    f.type = func;
    f.voffset = 2 + 1;  // slot 1
    // The object at 0x1000 points at its table at 0x1040.
    put32(0x1000, 0x1040);
    put32(0x1004, 5);
    if (records) {
      put32(0x1048, 4);  // delta 4, index 0
      put32(0x104c, 0x8000);
    } else {
      put32(0x1044, 0x8000);
    }
    value* object = value_at(a, 0x1000);
    value* vfn = value_virtual_fn_field(&object, &f, 0, a, 0);
    EXPECT_EQ(value_as_address(vfn), 0x8000u);
    EXPECT_EQ(value_offset(object), records ? 4 : 0);
    EXPECT_EQ(TYPE_CODE(check_typedef(value_type(vfn))), TYPE_CODE_PTR);
  }
  unpush_target(&fake_ops);
}

}  // namespace
