// The sub-parsers of stabs type descriptions: enumerations, arrays, ranges (which also
// stand for the integer, character and floating types), argument lists and the Sun forms.
#pragma once

struct objfile;
struct type;
struct field;

namespace ixo::stabs {

type* read_enum_type(const char** pp, type* type, objfile* objfile);
type* read_array_type(const char** pp, type* type, objfile* objfile);
type* read_range_type(const char** pp, const int typenums[2], int type_size, objfile* objfile);
type* read_sun_builtin_type(const char** pp, objfile* objfile);
type* read_sun_floating_type(const char** pp, objfile* objfile);
// Argument types up to END, each after a ','; null when the list is malformed, empty or
// longer than 1024 types. The fields are on the heap.
field* read_args(const char** pp, int end, objfile* objfile, int* nargsp, int* varargsp);

}  // namespace ixo::stabs
