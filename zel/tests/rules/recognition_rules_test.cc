// The rules of recognition, shown with a vector list of this test's own: vectors that
// accept the same files make them ambiguous, the default vector wins a tie, archives
// without an index are weak matches, and a real read failure ends the probe.
#include <cstring>

#include "zel/libzel/libzel.h"
#include "zel/formats/tests/format_fixture.h"

namespace {

// Each test vector accepts files whose first bytes name it.
bool starts_with(zel* file, const char* prefix) {
  char buf[8] = {};
  size_t n = strlen(prefix);
  return zel_bread(buf, static_cast<zel_size_type>(n), file) == n && memcmp(buf, prefix, n) == 0;
}

const zel_target* accept_as(zel* file, bool ok) {
  if (ok) return file->target;
  zel_set_error(zel_error_wrong_format);
  return nullptr;
}

const zel_target* dflt_object(zel* f) { return accept_as(f, starts_with(f, "DEF")); }
const zel_target* one_object(zel* f) { return accept_as(f, starts_with(f, "AMB")); }
const zel_target* two_object(zel* f) {
  zel_seek(f, 0, SEEK_SET);
  if (starts_with(f, "DEF")) return f->target;
  zel_seek(f, 0, SEEK_SET);
  if (starts_with(f, "ERR")) {
    zel_set_error(zel_error_file_truncated);
    return nullptr;
  }
  zel_seek(f, 0, SEEK_SET);
  return accept_as(f, starts_with(f, "AMB"));
}
// Archives: "ARX" has an index, "ARW" has none (a weak match for every archive vector).
const zel_target* any_archive(zel* f) {
  zel_seek(f, 0, SEEK_SET);
  if (starts_with(f, "ARX")) {
    f->has_armap = true;
    return f->target;
  }
  zel_seek(f, 0, SEEK_SET);
  return accept_as(f, starts_with(f, "ARW"));
}

constexpr zel_target make_vec(const char* name, const zel_target* (*object_p)(zel*),
                              bool archives) {
  zel_target t = zel_generic_target_template();
  t.name = name;
  t._zel_check_format[zel_object] = object_p;
  if (archives) t._zel_check_format[zel_archive] = any_archive;
  return t;
}

const zel_target one_vec = make_vec("one", one_object, true);
const zel_target two_vec = make_vec("two", two_object, false);
const zel_target dflt_vec = make_vec("dflt", dflt_object, true);

}  // namespace

const zel_target* const zel_target_vector[] = {&one_vec, &two_vec, &dflt_vec, &zel_srec_vec,
                                               nullptr};
const unsigned int _zel_target_vector_entries = 5;

namespace {

class Rules : public zel_test::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    ASSERT_TRUE(zel_set_default_target("dflt"));
  }
  // Recognises `text` as `format`; the chosen vector's name, or the error code's text.
  std::string recognise(const char* text, zel_format format, const char* target = nullptr,
                        std::string* candidates = nullptr) {
    zel_test::write_file("f", text);
    zel* f = zel_openr("f", target);
    char** matching = nullptr;
    std::string result;
    if (zel_check_format_matches(f, format, &matching)) {
      result = f->target->name;
    } else {
      result = zel_errmsg(zel_get_error());
      if (candidates != nullptr && matching != nullptr) {
        for (char** p = matching; *p != nullptr; ++p) *candidates += std::string(*p) + " ";
      }
      free(matching);
    }
    zel_close(f);
    return result;
  }
};

TEST_F(Rules, AmbiguousFilesReportTheirCandidates) {
  std::string candidates;
  EXPECT_EQ(recognise("AMB", zel_object, nullptr, &candidates), "File format is ambiguous");
  EXPECT_EQ(candidates, "one two ");
  // Named explicitly, the vector is asked first and wins.
  EXPECT_EQ(recognise("AMB", zel_object, "two"), "two");
}

TEST_F(Rules, TheDefaultVectorWinsTies) {
  EXPECT_EQ(recognise("DEF", zel_object), "dflt");
  ASSERT_TRUE(zel_set_default_target("two"));
  EXPECT_EQ(recognise("AMB", zel_object), "two");
}

TEST_F(Rules, ArchivesWithoutAnIndexAreWeakMatches) {
  // Every archive vector accepts it weakly; the default vector is among them.
  EXPECT_EQ(recognise("ARW", zel_archive), "dflt");
  std::string candidates;
  ASSERT_TRUE(zel_set_default_target("srec"));
  EXPECT_EQ(recognise("ARW", zel_archive, nullptr, &candidates), "File format is ambiguous");
  EXPECT_EQ(candidates, "one dflt ");
  // A full match beats the weak ones: with an index, the first listed vector that is not
  // the default is ambiguous with the other full match.
  candidates.clear();
  EXPECT_EQ(recognise("ARX", zel_archive, nullptr, &candidates), "File format is ambiguous");
  EXPECT_EQ(candidates, "one dflt ");
}

TEST_F(Rules, ARealFailureEndsTheProbe) {
  EXPECT_EQ(recognise("ERR", zel_object), "File truncated");
  EXPECT_EQ(recognise("none of these", zel_object), "File format not recognized");
}

TEST_F(Rules, AFileIsRecognisedOnce) {
  zel_test::write_file("f", "DEF");
  zel* f = zel_openr("f", nullptr);
  ASSERT_TRUE(zel_check_format(f, zel_object));
  EXPECT_TRUE(zel_check_format(f, zel_object));
  zel_set_error(zel_error_none);
  EXPECT_FALSE(zel_check_format(f, zel_archive));
  EXPECT_EQ(zel_get_error(), zel_error_none);
  zel_close(f);
}

}  // namespace
