// Freeing the objfile of a file: the objfiles the debugger made itself go first, and the
// values that held their types keep copies that belong to no objfile.
#include <gtest/gtest.h>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/value.h"

namespace {

bool loaded(const objfile* wanted) {
  for (objfile* o = object_files; o != nullptr; o = o->next)
    if (o == wanted) return true;
  return false;
}

TEST(FreeObjfile, ObjfilesWithoutAFileGoFirstAndValuesKeepCopies) {
  ixo::dorv::test::init_architecture();
  objfile* from_file = nullptr;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    from_file = symbol_file_add("/usr/lib/i386-linux-gnu/crt1.o", 0, nullptr, 0, 0);
  });
  ASSERT_EQ(e.reason, 0) << (e.message ? e.message : "");
  ASSERT_NE(from_file, nullptr);
  objfile* made = allocate_objfile(nullptr, 0);

  // A type of the made objfile that points to one of the file's, as the Java classes'
  // types point into the program's.
  type* record = init_type(TYPE_CODE_STRUCT, 8, 0, "record", from_file);
  type* pointer = init_type(TYPE_CODE_PTR, 4, TYPE_FLAG_UNSIGNED, nullptr, made);
  TYPE_TARGET_TYPE(pointer) = record;
  int num = record_latest_value(value_from_pointer(pointer, 0x1000));

  free_objfile(from_file);
  EXPECT_FALSE(loaded(made));
  type* kept = value_type(access_value_history(num));
  EXPECT_EQ(TYPE_OBJFILE(kept), nullptr);
  ASSERT_NE(TYPE_TARGET_TYPE(kept), nullptr);
  EXPECT_EQ(TYPE_OBJFILE(TYPE_TARGET_TYPE(kept)), nullptr);
  EXPECT_STREQ(TYPE_NAME(TYPE_TARGET_TYPE(kept)), "record");
  EXPECT_EQ(TYPE_LENGTH(TYPE_TARGET_TYPE(kept)), 8);
}

}  // namespace
