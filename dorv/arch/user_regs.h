// User registers: values computed from a frame, numbered after every raw and pseudo
// register; a built-in list shared by all architectures, and per-architecture additions.
#pragma once

#include "dorv/arch/dorvarch.h"

typedef value* user_reg_read_ftype(frame_info* frame, const void* baton);

void user_reg_add_builtin(const char* name, user_reg_read_ftype* read, const void* baton);
void user_reg_add(dorvarch* dorvarch, const char* name, user_reg_read_ftype* read, const void* baton);
int user_reg_map_name_to_regnum(dorvarch* dorvarch, const char* str, int len);
const char* user_reg_map_regnum_to_name(dorvarch* dorvarch, int regnum);
value* value_of_user_reg(int regnum, frame_info* frame);
