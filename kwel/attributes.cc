// Object attributes: the .ixo_attribute directive collects tag/value pairs in the output
// file, and at the end of the run they become the attributes section.
#include <string>

#include "kwel/config/obj_elf.h"
#include "kwel/directives.h"
#include "kwel/expr.h"
#include "kwel/frags.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "zel/elf/elf.h"
#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_data.h"
#include "zel/zel.h"

namespace {

// A tag's type is a bit mask of these: 1 takes a number, 2 a string, and 3 a number, a comma and a
// string.
constexpr int kAttrInteger = 1;
constexpr int kAttrString = 2;

void attribute_syntax_error() {
  report_error("expected <tag> , <value>");
  ignore_rest_of_line();
}

// Reads `"text"` (one blank allowed before it) with no escapes; false when it is not
// a closed string.
bool read_attribute_string(std::string* text) {
  skip_blank();
  if (*input_pointer != '"') return false;
  char* start = ++input_pointer;
  while (*input_pointer != '"') {
    // A line end or zero byte before the closing quote fails and leaves input_pointer on it, so
    // the scan does not run into the next line.
    if (*input_pointer == '\0' || *input_pointer == '\n') return false;
    ++input_pointer;
  }
  text->assign(start, input_pointer);
  ++input_pointer;
  return true;
}

}  // namespace

// Reads all the values the tag's type calls for before storing any, so a malformed value leaves
// the attribute unrecorded. Trailing text is checked after the store, so such a line still records
// it.
void s_vendor_attribute(int vendor) {
  expr_rec e;
  expr(0, &e, expr_normal);
  if (e.op != op_constant) return attribute_syntax_error();
  int tag = e.add_number;
  int type = _zel_elf_obj_attrs_arg_type(stdoutput, vendor, tag);
  if (*input_pointer != ',') return attribute_syntax_error();
  ++input_pointer;
  unsigned integer = 0;
  if (type & kAttrInteger) {
    expr(0, &e, expr_normal);
    if (e.op != op_constant) {
      report_error("expected numeric constant");
      ignore_rest_of_line();
      return;
    }
    integer = static_cast<unsigned>(e.add_number);
  }
  if ((type & kAttrInteger) && (type & kAttrString)) {
    if (*input_pointer != ',') {
      report_error("expected comma");
      ignore_rest_of_line();
      return;
    }
    ++input_pointer;
  }
  std::string text;
  if ((type & kAttrString) && !read_attribute_string(&text)) {
    report_error("bad string constant");
    ignore_rest_of_line();
    return;
  }
  switch (type) {
    case kAttrString: zel_elf_add_obj_attr_string(stdoutput, vendor, tag, text.c_str()); break;
    // The compatibility call takes the number and the string but not the tag.
    case kAttrInteger | kAttrString: zel_elf_add_obj_attr_compat(stdoutput, vendor, integer, text.c_str()); break;
    case kAttrInteger: zel_elf_add_obj_attr_int(stdoutput, vendor, tag, integer); break;
    default: kwel_abort();
  }
  demand_empty_rest_of_line();
}

void s_ixo_attribute(int) { s_vendor_attribute(OBJ_ATTR_REZ); }

void create_object_attributes_section() {
  unsigned size = zel_elf_obj_attr_size(stdoutput);
  // With nothing collected, no section is created.
  if (size == 0) return;
  const elf_backend_data* bed = get_elf_backend_data(stdoutput);
  const char* name = bed->obj_attrs_section ? bed->obj_attrs_section : ".rez.attributes";
  // subsection_enter moves output to the new section, so the old place is kept and restored at the
  // end.
  zel_section* old = now_seg;
  int32_t old_sub = now_subseg;
  zel_section* s = subsection_enter(name, 0);
  elf_section_data_of(s)->this_header.sh_type = bed->obj_attrs_section_type;
  zel_set_section_flags(stdoutput, s, SEC_READONLY | SEC_DATA);
  // The frag space must be exactly the size measured above, since the contents are written
  // straight into it; no attribute may be added in between.
  zel_elf_set_obj_attr_contents(stdoutput, frag_reserve(size), size);
  subsection_switch(old, old_sub);
}
