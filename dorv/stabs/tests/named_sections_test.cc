// Stabs in sections known by name: the whole-program fixture's ".stab"/".stabstr" pair read
// under those names gives its units; a missing stab section is nothing to read, and a
// missing string or text section is the reader's error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/symtab/complaints.h"
#include "zel/zel.h"

namespace {

struct Result {
  std::vector<std::string> units;
  std::string error;
};

Result read_named(const char* stab, const char* stabstr, const char* text) {
  ixo::dorv::test::init_architecture();
  zel_init();
  std::string path = std::string(IXO_FIXTURE_DIR) + "/stabs_prog";
  zel* file = zel_openr(path.c_str(), "default");
  EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object)) << path;
  objfile* obj = allocate_objfile(file, 0);
  obj->num_sections = static_cast<int>(file->section_count);
  obj->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(&obj->objfile_obstack, sizeof(CORE_ADDR) * obj->num_sections));
  for (int i = 0; i < obj->num_sections; i++) obj->section_offsets[i] = 0;
  init_objfile_sect_indices(obj);
  init_filename_language_table();
  init_psymbol_list(obj, 0);
  clear_complaints(symfile_complaints, 0, 0);
  Result out;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { stabsect_build_psymtabs(obj, stab, stabstr, text); });
  if (e.reason != 0) out.error = e.message != nullptr ? e.message : "?";
  // The units, not the header's include psymtab (which covers no text).
  for (partial_symtab* p = obj->psymtabs; p != nullptr; p = p->next)
    if (p->textlow != 0) out.units.push_back(p->filename);
  free_objfile(obj);
  return out;
}

TEST(StabsNamedSections, UnitsAndMissingSections) {
  struct Case {
    const char* stab;
    const char* stabstr;
    const char* text;
    std::vector<std::string> units;
    std::string error;
  } cases[] = {
      {".stab", ".stabstr", ".text", {"shapes.cc", "prog.c"}, ""},
      {".no_stab", ".stabstr", ".text", {}, ""},
      {".stab", ".no_stabstr", ".text", {},
       "stabsect_build_psymtabs:  Found stabs (.stab), but not string section (.no_stabstr)"},
      {".stab", ".stabstr", ".no_text", {}, "Can't find .no_text section in symbol file"},
  };
  for (const Case& c : cases) {
    Result r = read_named(c.stab, c.stabstr, c.text);
    EXPECT_EQ(r.units, c.units) << c.stab << " " << c.stabstr << " " << c.text;
    EXPECT_EQ(r.error, c.error) << c.stab << " " << c.stabstr << " " << c.text;
  }
}

}  // namespace
