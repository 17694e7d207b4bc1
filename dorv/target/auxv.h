// The auxiliary vector: the (tag, value) words the kernel gives a process at start-up,
// read as the target object TARGET_OBJECT_AUXV from whichever layer supplies it (the
// native layer through /proc, a core file's ".auxv" note, a remote stub).
#pragma once

#include "dorv/target/target.h"

struct ui_file;

// 1 with one entry read (*readptr advanced), 0 at the end, -1 when less than two
// words remain.
int target_auxv_parse(target_ops* ops, unsigned char** readptr, unsigned char* endptr, CORE_ADDR* typep,
                      CORE_ADDR* valp);
// 1 found, 0 not found or an empty vector, -1 a read failure or a malformed vector.
int target_auxv_search(target_ops* ops, CORE_ADDR match, CORE_ADDR* valp);
// The number of entries printed, or the read's result when it is 0 or negative.
int fprint_target_auxv(ui_file* file, target_ops* ops);
