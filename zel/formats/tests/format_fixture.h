// A scratch working directory for tests of the simple formats, and routines that write a
// file through the library and read one back.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "zel/tests/test_util.h"

namespace zel_test {

struct OutSection {
  const char* name;
  zel_vma lma;
  std::string bytes;
  uint32_t flags = SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD;
};

class InScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_cwd_), 0); }

  // Writes the sections (and symbols) through the vector; the result is zel_close's.
  // On a failure the file is given up with zel_close_all_done, as a program does.
  static bool write_object(const char* name, const char* target,
                           const std::vector<OutSection>& sections, zel_vma start = 0,
                           std::vector<zel_symbol*>* symbols = nullptr) {
    zel* out = zel_openw(name, target);
    if (out == nullptr) return false;
    // A close that fails keeps the record, which is then given up.
    if (write_sections(out, sections, start, symbols) && zel_close(out)) return true;
    zel_error_type err = zel_get_error();
    zel_close_all_done(out);
    zel_set_error(err);
    return false;
  }

  static bool write_sections(zel* out, const std::vector<OutSection>& sections, zel_vma start,
                             std::vector<zel_symbol*>* symbols) {
    if (!zel_set_format(out, zel_object)) return false;
    std::vector<zel_section*> made;
    for (const OutSection& s : sections) {
      zel_section* sec = zel_make_section_with_flags(out, s.name, s.flags);
      if (sec == nullptr || !zel_set_section_size(out, sec, static_cast<zel_size_type>(s.bytes.size())))
        return false;
      sec->vma = sec->lma = s.lma;
      made.push_back(sec);
    }
    zel_set_start_address(out, start);
    if (symbols != nullptr) {
      for (zel_symbol* sym : *symbols) {
        if (sym->section == nullptr) sym->section = made.empty() ? &zel_abs_section : made[0];
      }
      symbols->push_back(nullptr);
      zel_set_symtab(out, symbols->data(), static_cast<unsigned>(symbols->size() - 1));
    }
    for (size_t i = 0; i < sections.size(); ++i)
      if (!zel_set_section_contents(out, made[i], sections[i].bytes.data(), 0,
                                    static_cast<zel_size_type>(sections[i].bytes.size())))
        return false;
    return true;
  }

  // Opens and recognises a file; null (with the error code set) when it is not an object.
  static zel* open_object(const char* name, const char* target = nullptr) {
    zel* f = zel_openr(name, target);
    if (f == nullptr) return nullptr;
    if (!zel_check_format(f, zel_object)) {
      zel_error_type e = zel_get_error();
      zel_close(f);
      zel_set_error(e);
      return nullptr;
    }
    return f;
  }

  // What the error handler printed while recognising the file, and the error code.
  static std::string recognition_message(const char* name, const char* target,
                                         zel_error_type* code) {
    testing::internal::CaptureStderr();
    zel* f = open_object(name, target);
    *code = zel_get_error();
    std::string err = testing::internal::GetCapturedStderr();
    if (f != nullptr) {
      zel_close(f);
      *code = zel_error_none;
    }
    return err;
  }

  ScratchDir dir_;
  char old_cwd_[PATH_MAX];
};

}  // namespace zel_test
