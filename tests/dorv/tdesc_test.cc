// Target descriptions read from files named by "set tdesc filename": the warnings of
// documents that cannot be used, includes, the architecture's answer to described
// registers, and the description printed as C source.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Runs the debugger in batch mode on small XML descriptions and checks what it warns about, which
// architecture it settles on and what it prints back. A case is built by writing the document to
// d.xml, naming that file in the first command and running the further commands after it, so that
// they see the result of reading it. Problems in a document are reported by that first command.
// Tests that need another file name or more files change the finished case before running it, and
// so depend on the order of its arguments.
DorvCase described(std::string name, std::string document, std::initializer_list<std::string> more,
                   std::string out, std::string err) {
  std::vector<std::string> commands = {"set tdesc filename d.xml"};
  commands.insert(commands.end(), more);
  // Two options come first and each command then takes two places, so args[2] is "-ex" and args[3]
  // is the command that names the file. Tests below overwrite args[3] or insert at position 2, and
  // must be changed along with this order.
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  DorvCase c{std::move(name), args, "", std::move(out), std::move(err)};
  // The document is the second member of the only entry, from where the include test takes it
  // again.
  c.files = {{"d.xml", std::move(document), 0644}};
  return c;
}

// Closes the messages about a document that was opened but rejected. A file that cannot be opened
// gives its own warning without this line.
const std::string kIgnoring = "warning: Could not load XML target description; ignoring\n";
const std::string kAt1 = "warning: while parsing target description (at line 1): ";

// A type must be defined before it is used: v4 is defined in the same feature, but after the
// register that names it, and so is unknown. Numbers must be valid to their last character, which
// rules out "3x".
TEST(DorvTdesc, DocumentsThatCannotBeUsed) {
  // The file name setting survives a failed read: "show tdesc filename" still names missing.xml.
  expect_dorv_cases({
      {"no such file", dorv_batch({"set tdesc filename missing.xml", "show tdesc filename"}), "",
       "The target description will be read from \"missing.xml\".\n", "warning: Could not open \"missing.xml\"\n"},
      described("version", "<target version=\"2.0\"/>", {}, "",
                kAt1 + "Target description has unsupported version \"2.0\"\n" + kIgnoring),
      described("architecture", "<target><architecture>vax</architecture></target>", {}, "",
                kAt1 + "Target description specified unknown architecture \"vax\"\n" + kIgnoring),
      described("register type", "<target><feature name=\"f\"><reg name=\"r\" bitsize=\"8\" type=\"v4\"/>"
                "<vector id=\"v4\" type=\"uint8\" count=\"4\"/></feature></target>", {}, "",
                kAt1 + "Register \"r\" has unknown type \"v4\"\n" + kIgnoring),
      described("number", "<target><feature name=\"f\"><reg name=\"r\" bitsize=\"3x\"/></feature></target>", {}, "",
                kAt1 + "Can't convert bitsize=\"3x\" to an integer\n" + kIgnoring),
      described("attribute", "<target><feature><reg name=\"r\" bitsize=\"8\"/></feature></target>", {}, "",
                kAt1 + "Required attribute \"name\" of <feature> not specified\n" + kIgnoring),
      described("union field", "<target><feature name=\"f\"><union id=\"u\"><field name=\"a\" type=\"nosuch\"/>"
                "</union></feature></target>", {}, "",
                kAt1 + "Union field \"a\" references undefined type \"nosuch\"\n" + kIgnoring),
      described("syntax", "<target><feature name=\"f\"></target>", {}, "",
                "warning: while parsing target description: mismatched tag\n" + kIgnoring),
      // Nothing to print: the description was not taken.
      described("print nothing", "<target version=\"2.0\"/>", {"maintenance print c-tdesc"}, "",
                kAt1 + "Target description has unsupported version \"2.0\"\n" + kIgnoring +
                    "There is no target description to print.\n"),
  });
}

// The architecture a description names against the one the user set: the user's stays
// unless the two are compatible, and then the one of the larger machine number wins.
TEST(DorvTdesc, DescribedArchitectureAgainstTheUsersChoice) {
  // The result is the architecture shown after the description was read, and an empty warning
  // means that nothing may be printed to standard error. i386 gives way to i386:intel, i8086 stays
  // against i386, and i386 against i386:x86-64 is a conflict that keeps the user's choice and
  // warns.
  struct Row {
    const char* chosen;
    const char* described;
    const char* result;
    std::string warning;
  } rows[] = {
      {"i386", "i386:x86-64", "i386",
       "warning: Selected architecture i386 is not compatible with reported target architecture i386:x86-64\n"},
      {"i386", "i386:intel", "i386:intel", ""},
      {"i8086", "i386", "i8086", ""},
  };
  std::vector<DorvCase> cases;
  for (const Row& r : rows) {
    // Two lines are expected: the first answers "set architecture" and names the chosen one, the
    // second answers "show architecture" and names the result.
    DorvCase c = described(std::string(r.chosen) + " against " + r.described,
                           std::string("<target><architecture>") + r.described + "</architecture></target>",
                           {"show architecture"},
                           std::string("The target architecture is assumed to be ") + r.chosen +
                               "\nThe target architecture is assumed to be " + r.result + "\n",
                           r.warning);
    // Goes in after "-nx" and "-batch" but before the command that names the file, because the
    // user's choice has to be in force when the description is read.
    c.args.insert(c.args.begin() + 2, {"-ex", std::string("set architecture ") + r.chosen});
    cases.push_back(c);
  }
  expect_dorv_cases(cases);
}

TEST(DorvTdesc, IncludesAreReadBesideTheDescriptionFile) {
  DorvCase c = described("include", "<target><xi:include href=\"core.xml\"/></target>",
                         {"maintenance print c-tdesc", "maintenance print registers"}, "", "");
  // Puts the description in a subdirectory, so that its includes are found only if they are looked
  // up beside it and not in the current directory.
  c.args[3] = "set tdesc filename desc/d.xml";
  // The document is copied out of the old list while the new one is being built, before the
  // assignment replaces the old list. The includes are two deep: d.xml reads core.xml, which reads
  // regs.xml.
  c.files = {{"desc/d.xml", std::get<1>(c.files[0]), 0644},
             {"desc/core.xml", "<feature name=\"core\"><xi:include href=\"regs.xml\"/></feature>", 0644},
             {"desc/regs.xml", "<?xml version=\"1.0\"?><reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>", 0644}};
  c.expect_err = "warning: Target-supplied registers are not supported by the current architecture\n";
  // Run directly because only parts of the long output are checked, while the error output is
  // compared in full.
  ScratchDir dir;
  RunResult r = run_dorv(c, dir);
  EXPECT_EQ(r.err, c.expect_err);
  // The register of the innermost file must end up in the feature opened by core.xml. Without a
  // regnum it gets number 0, and without a group it prints NULL.
  EXPECT_NE(r.out.find("  feature = tdesc_create_feature (result, \"core\");\n"
                       "  tdesc_create_reg (feature, \"pc\", 0, 1, NULL, 32, \"code_ptr\");\n"),
            std::string::npos)
      << r.out;
  // The i386 keeps its own registers.
  EXPECT_NE(r.out.find("\n eax           0    0      0       4 int"), std::string::npos) << r.out;
  // The described pc must not appear as a row of the register table, as the warning says.
  EXPECT_EQ(r.out.find("\n pc "), std::string::npos) << r.out;

  // A loop ends at the depth limit.
  c = described("loop", "<target><xi:include href=\"d.xml\"/></target>", {}, "", "");
  // A fresh directory, so that no file of the first run can be picked up by the include.
  ScratchDir loop_dir;
  r = run_dorv(c, loop_dir);
  // Position 0 means that the output begins with these lines: the depth error comes first,
  // followed by the failure of the file that contained the include.
  EXPECT_EQ(r.err.find(kAt1 + "Maximum XInclude depth (30) exceeded\n" + kAt1 + "Parsing \"d.xml\" failed\n"), 0u)
      << r.err;
  // The difference equals the length of the text only if its last occurrence ends the output, so
  // this is a check of the ending. The lines between are not compared.
  EXPECT_EQ(r.err.size() - r.err.rfind(kIgnoring), kIgnoring.size());
}

TEST(DorvTdesc, PrintedAsCSource) {
  // Covers the defaults. A register without a regnum takes the number after the previous one: eax
  // is 0, esp follows eip's 8 as 9, and mxcsr follows xmm0's 20 as 21. A missing type at 32 bits
  // becomes "int", and "NO" in capitals still clears save-restore. The union vec128 has a vector
  // field and gets the vector flag, while pair has only an integer and does not. The description
  // text of xmm0 is not printed.
  const std::string document =
      "<?xml version=\"1.0\"?><!DOCTYPE target SYSTEM \"dorv-target.dtd\"><target><architecture>i386</architecture>"
      "<feature name=\"org.ixo.core\"><reg name=\"eax\" bitsize=\"32\"/><reg name=\"eip\" bitsize=\"32\" "
      "type=\"code_ptr\" regnum=\"8\" group=\"general\"/><reg name=\"esp\" bitsize=\"32\" type=\"data_ptr\" "
      "save-restore=\"NO\"/></feature><feature name=\"org.ixo.sse\"><vector id=\"v4f\" type=\"ieee_single\" "
      "count=\"4\"/><vector id=\"v16i8\" type=\"int8\" count=\"16\"/><union id=\"vec128\"><field name=\"v4_float\" "
      "type=\"v4f\"/><field name=\"uint128\" type=\"uint128\"/></union><union id=\"pair\"><field name=\"lo\" "
      "type=\"uint32\"/></union><reg name=\"xmm0\" bitsize=\"128\" type=\"vec128\" regnum=\"20\"><description>"
      "first</description></reg><reg name=\"mxcsr\" bitsize=\"32\" group=\"vector\"/></feature></target>";
  DorvCase c = described("c-tdesc", document, {"maintenance print c-tdesc"}, "", "");
  c.files = {{"i386-sse.xml", document, 0644}};
  // The name of the generated variable and function comes from the file name: i386-sse.xml loses
  // its ending and the dash becomes an underscore, which gives tdesc_i386_sse.
  c.args[3] = "set tdesc filename i386-sse.xml";
  // The complete output, so the blank lines and the order of types and registers count too.
  c.expect_out =
      "/* THIS FILE IS GENERATED.  Original: i386-sse.xml */\n\n"
      "#include \"defs.h\"\n"
      "#include \"dorvtypes.h\"\n"
      "#include \"target-descriptions.h\"\n"
      "\n"
      "struct target_desc *tdesc_i386_sse;\n"
      "static void\n"
      "initialize_tdesc_i386_sse (void)\n"
      "{\n"
      "  struct target_desc *result = allocate_target_description ();\n"
      "  struct tdesc_feature *feature;\n"
      "  struct type *field_type, *type;\n"
      "\n"
      "  set_tdesc_architecture (result, zel_scan_arch (\"i386\"));\n"
      "\n"
      "  feature = tdesc_create_feature (result, \"org.ixo.core\");\n"
      "  tdesc_create_reg (feature, \"eax\", 0, 1, NULL, 32, \"int\");\n"
      "  tdesc_create_reg (feature, \"eip\", 8, 1, \"general\", 32, \"code_ptr\");\n"
      "  tdesc_create_reg (feature, \"esp\", 9, 0, NULL, 32, \"data_ptr\");\n"
      "\n"
      "  feature = tdesc_create_feature (result, \"org.ixo.sse\");\n"
      "  field_type = tdesc_named_type (feature, \"ieee_single\");\n"
      "  type = init_vector_type (field_type, 4);\n"
      "  TYPE_NAME (type) = xstrdup (\"v4f\");\n"
      "  tdesc_record_type (feature, type);\n"
      "\n"
      "  field_type = tdesc_named_type (feature, \"int8\");\n"
      "  type = init_vector_type (field_type, 16);\n"
      "  TYPE_NAME (type) = xstrdup (\"v16i8\");\n"
      "  tdesc_record_type (feature, type);\n"
      "\n"
      "  type = init_composite_type (NULL, TYPE_CODE_UNION);\n"
      "  TYPE_NAME (type) = xstrdup (\"vec128\");\n"
      "  field_type = tdesc_named_type (feature, \"v4f\");\n"
      "  append_composite_type_field (type, xstrdup (\"v4_float\"), field_type);\n"
      "  field_type = tdesc_named_type (feature, \"uint128\");\n"
      "  append_composite_type_field (type, xstrdup (\"uint128\"), field_type);\n"
      "  TYPE_FLAGS (type) |= TYPE_FLAG_VECTOR;\n"
      "  tdesc_record_type (feature, type);\n"
      "\n"
      "  type = init_composite_type (NULL, TYPE_CODE_UNION);\n"
      "  TYPE_NAME (type) = xstrdup (\"pair\");\n"
      "  field_type = tdesc_named_type (feature, \"uint32\");\n"
      "  append_composite_type_field (type, xstrdup (\"lo\"), field_type);\n"
      "  tdesc_record_type (feature, type);\n"
      "\n"
      "  tdesc_create_reg (feature, \"xmm0\", 20, 1, NULL, 128, \"vec128\");\n"
      "  tdesc_create_reg (feature, \"mxcsr\", 21, 1, \"vector\", 32, \"int\");\n"
      "\n"
      "  tdesc_i386_sse = result;\n"
      "}\n";
  // The i386 numbers its own registers: the described ones are not taken.
  c.expect_err = "warning: Target-supplied registers are not supported by the current architecture\n";
  // The description is still kept and printed although its registers are refused, so the warning
  // and the full source are expected from the same run.
  expect_dorv_cases({c});

  // Without registers the description only chooses the architecture, silently.
  expect_dorv_cases({described("no registers", "<target><architecture>i386:intel</architecture></target>",
                               {"show architecture", "unset tdesc filename", "show tdesc filename"},
                               "The target architecture is set automatically (currently i386:intel)\n"
                               "The target description will be read from the target.\n",
                               "")});
}

}  // namespace
