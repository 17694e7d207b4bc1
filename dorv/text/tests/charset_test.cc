// Character sets: the twelve tables agree with this machine's iconv, conversions and
// escapes through the current pair, printability and control forms, and the settings.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "dorv/text/charset.h"
#include "dorv/text/charset_tables.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;
namespace tables = ixo::dorv::charset_tables;

namespace {

// Checks the translation tables against iconv and then the conversions, escapes and control forms
// that go through the current host and target sets. Those two sets are global, so the tests that
// change them hold a Sets object, which starts and leaves them at ISO-8859-1. Output is reset on
// each call here, while initialize_all_files runs once in the process.
void init_once() {
  static bool ready = false;
  t::reset_output();
  if (ready) return;
  initialize_all_files();
  ready = true;
}

// Whatever a test selects, the next one starts from ISO-8859-1 both ways.
struct Sets {
  Sets() {
    init_once();
    set_host_charset("ISO-8859-1");
    set_target_charset("ISO-8859-1");
  }
  // A failed ASSERT returns from the test, and the destructor still puts the sets back.
  ~Sets() {
    set_host_charset("ISO-8859-1");
    set_target_charset("ISO-8859-1");
  }
};

TEST(Charsets, TablesAgreeWithTheCLibrary) {
  struct Pair {
    const char* from;
    const char* to;
    const int* table;
  };
  const Pair pairs[] = {
      {"ASCII", "ISO-8859-1", tables::ascii_to_iso_8859_1},     {"ASCII", "EBCDIC-US", tables::ascii_to_ebcdic_us},
      {"ASCII", "IBM1047", tables::ascii_to_ibm1047},           {"ISO-8859-1", "ASCII", tables::iso_8859_1_to_ascii},
      {"ISO-8859-1", "EBCDIC-US", tables::iso_8859_1_to_ebcdic_us},
      {"ISO-8859-1", "IBM1047", tables::iso_8859_1_to_ibm1047}, {"EBCDIC-US", "ASCII", tables::ebcdic_us_to_ascii},
      {"EBCDIC-US", "ISO-8859-1", tables::ebcdic_us_to_iso_8859_1},
      {"EBCDIC-US", "IBM1047", tables::ebcdic_us_to_ibm1047}, {"IBM1047", "ASCII", tables::ibm1047_to_ascii},
      {"IBM1047", "ISO-8859-1", tables::ibm1047_to_iso_8859_1},
      {"IBM1047", "EBCDIC-US", tables::ibm1047_to_ebcdic_us},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.from) + " to " + p.to);
    // iconv_open takes the target set first, the reverse of the order in Pair.
    iconv_t cd = iconv_open(p.to, p.from);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int c = 0; c < 256; c++) {
      char in = static_cast<char>(c), out = 0;
      char* ip = &in;
      char* op = &out;
      size_t il = 1, ol = 1;
      // Returns the descriptor to its initial state, so a code that failed to convert can't affect
      // the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      size_t r = iconv(cd, &ip, &il, &op, &ol);
      // Only a conversion that uses up the one input byte and fills the one output byte counts;
      // for anything else the table must hold -1.
      int expected = (r == static_cast<size_t>(-1) || il != 0 || ol != 0) ? -1 : static_cast<unsigned char>(out);
      EXPECT_EQ(p.table[c], expected) << "code " << c;
    }
    iconv_close(cd);
  }
  int valid = 0;
  for (int c = 0; c < 256; c++) valid += tables::ebcdic_us_to_iso_8859_1[c] != -1;
  // These last checks pin fixed facts of the tables without asking iconv, such as the 160
  // EBCDIC-US codes that have an ISO-8859-1 counterpart.
  EXPECT_EQ(valid, 160);
  for (char c : std::string("[]^")) EXPECT_EQ(tables::iso_8859_1_to_ebcdic_us[static_cast<unsigned char>(c)], -1);
  EXPECT_EQ(tables::ebcdic_us_to_ibm1047[0x5f], 0xb0);
}

TEST(Charsets, ConversionsEscapesAndControlForms) {
  Sets sets;
  set_target_charset("EBCDIC-US");
  int target, host;
  ASSERT_TRUE(host_char_to_target('A', &target));
  EXPECT_EQ(target, 193);
  ASSERT_TRUE(target_char_to_host(193, &host));
  EXPECT_EQ(host, 'A');
  EXPECT_FALSE(host_char_to_target('[', &target));
  // 37 is the EBCDIC-US line feed, so the lookup goes by the target's code and not by the host's
  // 10.
  EXPECT_STREQ(c_target_char_has_backslash_escape(37), "n");
  EXPECT_STREQ(c_target_char_has_backslash_escape(0), "0");
  EXPECT_EQ(c_target_char_has_backslash_escape(193), nullptr);
  ASSERT_TRUE(c_parse_backslash('n', &target));
  EXPECT_EQ(target, 37);
  EXPECT_FALSE(c_parse_backslash('q', &target));
  int ctrl;
  EXPECT_FALSE(target_char_to_control_char(193, &ctrl));

  set_target_charset("ISO-8859-1");
  // 233 lies above the seven-bit range, so it prints literally only while the host set has it and
  // sevenbit_strings is off.
  EXPECT_TRUE(host_char_print_literally(233));
  sevenbit_strings = 1;
  EXPECT_FALSE(host_char_print_literally(233));
  // Cleared before the host changes, so the next refusal comes from ASCII alone; Sets doesn't
  // restore this flag.
  sevenbit_strings = 0;
  set_host_charset("ASCII");
  EXPECT_FALSE(host_char_print_literally(233));
  EXPECT_TRUE(host_char_print_literally('~'));
  ASSERT_TRUE(target_char_to_control_char('a', &ctrl));
  // Control-A is the low five bits of 'a': 97 & 0x1f is 1.
  EXPECT_EQ(ctrl, 1);
}

TEST(Charsets, RefusedSelectionsChangeNothing) {
  Sets sets;
  // Gives the text of the error that a selection raises; a reason of 0 means it raised none.
  auto failure = [](void (*select)(const char*), const char* name) {
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { select(name); });
    return e.reason == 0 ? std::string("(no error)") : std::string(e.message);
  };
  EXPECT_EQ(failure(set_host_charset, "EBCDIC-US"), "DORV can't use `EBCDIC-US' as its host character set.");
  // Names are matched by case: EBCDIC-US was accepted as a target in the test above.
  EXPECT_EQ(failure(set_target_charset, "ebcdic-us"), "DORV doesn't know of any character set named `ebcdic-us'.");
  EXPECT_STREQ(host_charset(), "ISO-8859-1");
  EXPECT_STREQ(target_charset(), "ISO-8859-1");
}

}  // namespace
