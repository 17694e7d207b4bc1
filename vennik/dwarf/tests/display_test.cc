// The displays, run through the test host over hand-made sections: each case's standard
// output and standard error are the exact texts in expected/.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

using ixo::test::ProgramCase;
using ixo::test::read_file;

std::string expected(const std::string& name) {
  return read_file(std::string(IXO_SOURCE_DIR) + "/vennik/dwarf/tests/expected/" + name);
}

ProgramCase hand_made(const std::string& name, const std::string& fixture,
                      std::vector<std::string> options = {}) {
  options.push_back("{fixtures}/dwarf_" + fixture);
  return ProgramCase{name, options, expected(name + ".out"), expected(name + ".err"), 0};
}

// Forms, annotations, location and range lists with a base-address entry, a hole, and
// "start == end" / "start > end" entries.
TEST(DwarfDisplay, InfoAbbrevAndLists) {
  ixo::test::expect_cases("dwarf_test_host", {hand_made("info", "info")});
}

// Unsupported version, bad abbreviation offset, missing abbreviation entry, bad pointer
// size, string offsets outside or unterminated in .debug_str, a DW_FORM_string that runs
// to the unit's end, a unit length past the section.
TEST(DwarfDisplay, MalformedInfo) {
  ixo::test::expect_cases("dwarf_test_host", {hand_made("bad_info", "bad_info"),
                                              hand_made("bad_info2", "bad_info2")});
}

// Opcode base 10 and 13, every standard and extended opcode, define-file numbering after
// an end of sequence, an unknown opcode with operands, a badly formed extended opcode, a
// line range of 0 and a length past the section.
TEST(DwarfDisplay, LinePrograms) {
  ixo::test::expect_cases("dwarf_test_host", {hand_made("lines", "lines")});
}

// Raw and interpreted: a version-1 CIE, every instruction, remember/restore of columns
// above half the count, a zero terminator, a missing CIE, an unknown instruction, a huge
// register number and a length past the section.
TEST(DwarfDisplay, CallFrames) {
  ixo::test::expect_cases("dwarf_test_host", {hand_made("frames", "frames"),
                                              hand_made("frames_interp", "frames", {"--interp"})});
}

// .eh_frame: CIEs found by distance back, "zPLR" and "eh" augmentations, pc-relative
// initial locations shown as stored in a relocatable file and adjusted in a linked one.
TEST(DwarfDisplay, EhFrame) {
  ixo::test::expect_cases(
      "dwarf_test_host",
      {hand_made("eh_frame", "eh_frame"), hand_made("eh_frame_linked", "eh_frame", {"--linked"}),
       hand_made("eh_frame_interp", "eh_frame", {"--interp", "--linked"})});
}

// Aranges of 4- and 8-byte addresses and of size 0, pubnames with the once-only version
// warning and an unterminated name, macro information, and .debug_str bytes 0x7f / 0x80.
TEST(DwarfDisplay, OtherSections) {
  ixo::test::expect_cases("dwarf_test_host", {hand_made("tables", "tables")});
}

// Lists recorded out of order, overlapping, past the section and unterminated; location
// operations that end an expression, an unknown form, a string with no .debug_str.
TEST(DwarfDisplay, MalformedLists) {
  ixo::test::expect_cases("dwarf_test_host", {hand_made("bad_lists", "bad_lists")});
}

// No .debug_abbrev (so no lists are known), line and aranges tables of version 4, and a
// restore-state with an empty stack, raw and interpreted.
TEST(DwarfDisplay, UnreadableSections) {
  ixo::test::expect_cases(
      "dwarf_test_host",
      {hand_made("bad_sections", "bad_sections"),
       hand_made("bad_sections_interp", "bad_sections", {"--interp"})});
}

// Empty sections: no units, nothing to list, and a section with no display yet.
TEST(DwarfDisplay, EmptyAndUnsupportedSections) {
  ixo::test::expect_cases("dwarf_test_host", {hand_made("empty", "empty")});
}

}  // namespace
