// The x87 floating-point unit: "info float", register tags, the FSAVE (108-byte) and
// FXSAVE (512-byte) areas.
#pragma once

#include <functional>

#include "dorv/shell/defs.h"

struct dorvarch;
struct frame_info;
struct regcache;
struct ui_file;

constexpr int I387_SIZEOF_FSAVE = 108;
constexpr int I387_SIZEOF_FXSAVE = 512;

void i387_print_float_info(dorvarch* dorvarch, ui_file* file, frame_info* frame, const char* args);
// The display over any source of registers: raw bytes and unsigned values by number.
void i387_print_float_state(ui_file* file, const std::function<void(int regnum, unsigned char* buf)>& read,
                            const std::function<ULONGEST(int regnum)>& read_unsigned);
// 0 valid, 1 zero, 2 special, 3 empty (never returned: emptiness is the tag word's).
int i387_tag(const unsigned char* raw);
void i387_supply_fsave(regcache* regcache, int regnum, const void* fsave);
void i387_collect_fsave(const regcache* regcache, int regnum, void* fsave);
void i387_supply_fxsave(regcache* regcache, int regnum, const void* fxsave);
void i387_collect_fxsave(const regcache* regcache, int regnum, void* fxsave);
void i387_return_value(dorvarch* dorvarch, regcache* regcache);
