// A COFF output's shared-library section (a ".lib" section) is laid out where its one
// input section already is, with that section's size; any other body is an internal error.
#include <gtest/gtest.h>

#include <unistd.h>

#include "vinder/placement.h"
#include "vinder/sizing.h"
#include "vinder/tests/linker_state.h"
#include "zel/flags.h"
#include "zel/link/link.h"

using namespace vinder_unit;

namespace {

// Builds an input section by hand, attaches it to a ".lib" output statement and runs the sizing
// pass to see which address and size come out. The fixture opens a second scratch file as the
// input, beside the output file its base class opens, both for the same COFF target. lib_statement
// has to come first in a test, because it parses the script and yields the statement that inputs
// are attached to.
class VinderCoffLibrary : public LinkerOutputState {
 protected:
  const char* output_target() const override { return "efi-app-ia32"; }
  void SetUp() override {
    LinkerOutputState::SetUp();
    in_path_ = scratch_path();
    input_ = zel_openw(in_path_.c_str(), output_target());
    ASSERT_TRUE(input_);
    zel_set_format(input_, zel_object);
    default_target_name = output_target();
  }
  void TearDown() override {
    LinkerOutputState::TearDown();
    zel_close(input_);
    unlink(in_path_.c_str());
  }
  zel_section* library_section(const char* name, zel_vma vma, zel_size_type size) {
    // Flagged as having contents, but no bytes are written: the tests look at layout only.
    zel_section* s = zel_make_section_with_flags(input_, name, SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
    s->vma = s->lma = vma;
    s->size = size;
    return s;
  }
  // The script's ".lib" statement, its output section flagged as a shared library's.
  lang_output_section_statement_type* lib_statement() {
    EXPECT_TRUE(parse("SECTIONS { .lib 0x100 : { } }"));
    lang_output_section_statement_type* os = lang_lookup_output_section(".lib");
    // The shared-library flag is passed in here, as the script above does not spell it.
    lang_realize_output_section(os, nullptr, SEC_ALLOC | SEC_LOAD | SEC_COFF_SHARED_LIBRARY);
    return os;
  }
  std::string in_path_;
  zel* input_ = nullptr;
};

TEST_F(VinderCoffLibrary, SectionTakesItsInputsAddressAndSize) {
  lang_output_section_statement_type* os = lib_statement();
  lang_attach_input_section(&os->children, library_section(".lib", 0x4000, 0x28), os);
  lang_size_all_sections(nullptr, false);
  EXPECT_TRUE(config.output_valid);
  // The input's own address wins over the 0x100 written in the script.
  EXPECT_EQ(os->zel_section_->vma, 0x4000u);
  EXPECT_EQ(os->zel_section_->size, 0x28u);
}

TEST_F(VinderCoffLibrary, TwoInputsAreAnInternalError) {
  lang_output_section_statement_type* os = lib_statement();
  lang_attach_input_section(&os->children, library_section(".lib", 0x4000, 0x28), os);
  // The second input has another name, yet the message names the output section.
  lang_attach_input_section(&os->children, library_section(".lib2", 0x5000, 0x8), os);
  testing::internal::CaptureStderr();
  // The error does not throw: sizing returns, and the failure shows in output_valid.
  lang_size_all_sections(nullptr, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vinder: Internal error on COFF shared library section .lib\n");
  EXPECT_FALSE(config.output_valid);
}

}  // namespace
