// Separate debug files: the CRC, making the link section, and the search for the file.
#include <sys/stat.h>

#include <cstring>

#include "zel/libzel/libzel.h"
#include "zel/formats/tests/format_fixture.h"

namespace {

using zel_test::write_file;

TEST(DebugLinkCrc, KnownValueAndContinuation) {
  const uint8_t text[] = "123456789";
  EXPECT_EQ(zel_calc_rez_debuglink_crc32(0, text, 9), 0xcbf43926u);
  uint32_t part = zel_calc_rez_debuglink_crc32(0, text, 4);
  EXPECT_EQ(zel_calc_rez_debuglink_crc32(part, text + 4, 5), 0xcbf43926u);
}

class DebugLink : public zel_test::InScratchDir {
 protected:
  // A file record named `name` whose link section holds `contents`.
  zel* linked_file(const char* name, const std::string& contents) {
    zel* f = _zel_new_zel();
    f->filename = name;
    f->target = zel_find_target("elf32-i386", nullptr);
    zel_section* s = zel_make_section_with_flags(f, ".rez_debuglink",
                                                 SEC_HAS_CONTENTS | SEC_IN_MEMORY);
    contents_ = contents;
    s->contents = reinterpret_cast<uint8_t*>(contents_.data());
    s->size = static_cast<zel_size_type>(contents_.size());
    return f;
  }
  static std::string link_contents(const std::string& base, uint32_t crc) {
    std::string c = base;
    c.resize(((base.size() + 4) & ~3u) + 4, '\0');
    zel_putl32(crc, c.data() + c.size() - 4);
    return c;
  }
  static uint32_t crc_of(const std::string& data) {
    return zel_calc_rez_debuglink_crc32(0, reinterpret_cast<const uint8_t*>(data.data()),
                                        static_cast<zel_size_type>(data.size()));
  }
  std::string contents_;
};

TEST_F(DebugLink, MakesTheSectionWithTheCrc) {
  write_file("prog.dbg", "debug data");
  write_file("seven.d", "x");
  const struct {
    const char* name;
    zel_size_type size;
  } cases[] = {{"prog.dbg", 16}, {"seven.d", 12}};
  for (const auto& c : cases) {
    zel* out = _zel_new_zel();
    out->target = zel_find_target("srec", nullptr);  // big-endian data
    out->format = zel_object;
    out->direction = write_direction;
    zel_section* s = zel_create_rez_debuglink_section(out, c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, c.size);
    EXPECT_EQ(s->flags, SEC_HAS_CONTENTS | SEC_READONLY | SEC_DEBUGGING);
    EXPECT_EQ(zel_create_rez_debuglink_section(out, c.name), nullptr);
    EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
    std::vector<uint8_t> buffer(c.size, 0xee);
    s->contents = buffer.data();
    ASSERT_TRUE(zel_fill_in_rez_debuglink_section(out, s, c.name));
    EXPECT_EQ(memcmp(buffer.data(), c.name, strlen(c.name) + 1), 0);
    std::string data = zel_test::read_file(c.name);
    EXPECT_EQ(zel_getb32(buffer.data() + c.size - 4), crc_of(data));
    _zel_delete_zel(out);
  }
  zel* out = _zel_new_zel();
  out->target = zel_find_target("srec", nullptr);
  zel_section* s = zel_create_rez_debuglink_section(out, "missing.dbg");
  EXPECT_FALSE(zel_fill_in_rez_debuglink_section(out, s, "missing.dbg"));
  EXPECT_EQ(zel_get_error(), zel_error_system_call);
  _zel_delete_zel(out);
}

TEST_F(DebugLink, SearchesThePlacesInOrder) {
  ASSERT_EQ(mkdir("bin", 0755), 0);
  ASSERT_EQ(mkdir("bin/.debug", 0755), 0);
  ASSERT_EQ(mkdir("g", 0755), 0);
  ASSERT_EQ(mkdir("g/bin", 0755), 0);
  std::string good = "the debug file";
  uint32_t crc = crc_of(good);

  // Only the global directory has it, joined with the file's directory.
  write_file("g/bin/prog.debug", good);
  zel* f = linked_file("bin/prog", link_contents("prog.debug", crc));
  char* found = zel_follow_rez_debuglink(f, "g");
  EXPECT_STREQ(found, "g/bin/prog.debug");
  free(found);
  // A file beside the program comes first; one with another CRC is passed over.
  write_file("bin/prog.debug", "stale");
  write_file("bin/.debug/prog.debug", good);
  found = zel_follow_rez_debuglink(f, "g");
  EXPECT_STREQ(found, "bin/.debug/prog.debug");
  free(found);
  write_file("bin/prog.debug", good);
  found = zel_follow_rez_debuglink(f, "g");
  EXPECT_STREQ(found, "bin/prog.debug");
  free(found);
  _zel_delete_zel(f);

  // A file without a directory: the global directory and the name, joined with a '/'.
  write_file("g/solo.debug", good);
  f = linked_file("solo", link_contents("solo.debug", crc));
  found = zel_follow_rez_debuglink(f, "g");
  EXPECT_STREQ(found, "g/solo.debug");
  free(found);
  EXPECT_EQ(zel_follow_rez_debuglink(f, "elsewhere"), nullptr);
  _zel_delete_zel(f);

  // The global directory and the file's directory are joined with one '/' wherever
  // neither has it, whatever the global directory's length: "." and "bin/prog" give
  // "./bin/prog.debug", never ".bin/prog.debug", a directory of another name.
  ASSERT_EQ(unlink("bin/prog.debug"), 0);
  ASSERT_EQ(unlink("bin/.debug/prog.debug"), 0);
  ASSERT_EQ(mkdir(".bin", 0755), 0);
  write_file(".bin/prog.debug", good);
  f = linked_file("bin/prog", link_contents("prog.debug", crc));
  EXPECT_EQ(zel_follow_rez_debuglink(f, "."), nullptr);
  _zel_delete_zel(f);
  // A file named from the root goes below the global directory without a second '/'.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd, below = "g" + here + "/bin";
  for (size_t at = 0; at != std::string::npos;) {
    at = below.find('/', at + 1);
    mkdir(below.substr(0, at).c_str(), 0755);
  }
  write_file(below + "/prog.debug", good);
  const std::string program = here + "/bin/prog";  // the file keeps the name's pointer
  f = linked_file(program.c_str(), link_contents("prog.debug", crc));
  found = zel_follow_rez_debuglink(f, "g");
  EXPECT_EQ(found != nullptr ? std::string(found) : "", "g" + here + "/bin/prog.debug");
  free(found);
  _zel_delete_zel(f);
}

TEST_F(DebugLink, BadLinksAreNoLinks) {
  std::string good = "data";
  write_file("x.debug", good);
  uint32_t crc = crc_of(good);
  const struct {
    std::string contents;
    zel_error_type error;  // none: just no link
  } cases[] = {
      {link_contents("x.debug", crc).substr(0, 9), zel_error_none},  // CRC cut off
      {std::string("x.debug"), zel_error_none},                       // no terminator
      {link_contents("../x.debug", crc), zel_error_none},             // not a base name
      {link_contents("", crc), zel_error_missing_debug_section},
  };
  for (const auto& c : cases) {
    zel* f = linked_file("prog", c.contents);
    zel_set_error(zel_error_none);
    EXPECT_EQ(zel_follow_rez_debuglink(f, "."), nullptr);
    EXPECT_EQ(zel_get_error(), c.error);
    _zel_delete_zel(f);
  }
  zel* f = linked_file("prog", link_contents("x.debug", crc));
  char* found = zel_follow_rez_debuglink(f, ".");
  EXPECT_STREQ(found, "x.debug");
  free(found);
  f->filename = nullptr;
  EXPECT_EQ(zel_follow_rez_debuglink(f, "."), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  _zel_delete_zel(f);
}

}  // namespace
