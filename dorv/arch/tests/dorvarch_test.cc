// The vector's acceptance check, reuse of vectors, the data slots, user registers and the
// i386 register numbering with and without the Linux OS ABI.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dorv/arch/arch_utils.h"
#include "dorv/arch/doublest.h"
#include "dorv/arch/osabi.h"
#include "dorv/arch/reggroups.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/arch/user_regs.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/interps.h"
#include "dorv/text/utils.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/ui_file.h"

namespace t = ixo::dorv::test;

namespace {

// The report of an internal error, taken from its first question, answered no to both so
// that it throws.
std::string internal_report;
// Stands in for the user at each question. Only the first one carries the report, so a text
// already held is not overwritten. The formatted text is allocated here and freed once copied;
// returning 0 answers no.
int refuse(const char* format, va_list args) {
  char* text = xstrvprintf(format, args);
  if (internal_report.empty()) internal_report = text;
  xfree(text);
  return 0;
}

// Runs the body, which must raise an internal error, and returns the report caught by refuse().
// The report and the hook are global, so the one is cleared before the body runs and the other is
// taken away after it; otherwise a later test would see an old text or have its questions
// answered.
std::string internal_error_text(const std::function<void()>& body) {
  t::init_architecture();
  // Left on automatic, both decisions are put to the hook instead of being settled by a setting.
  internal_error_problem.should_quit = AUTO_BOOLEAN_AUTO;
  internal_error_problem.should_dump_core = AUTO_BOOLEAN_AUTO;
  internal_report.clear();
  deprecated_query_hook = refuse;
  dorv_exception e = try_catch(RETURN_MASK_ALL, body);
  deprecated_query_hook = nullptr;
  EXPECT_EQ(e.reason, REASON_ERROR);
  return internal_report;
}

// A little-endian i386 request in which only the OS ABI varies. The initialiser must run first,
// since it would otherwise undo the fields set here.
dorvarch_info i386_request(int osabi) {
  dorvarch_info info;
  dorvarch_info_init(&info);
  info.zel_arch_info = &zel_i386_arch;
  info.byte_order = ZEL_ENDIAN_LITTLE;
  info.osabi = osabi;
  return info;
}

TEST(DorvarchVerify, NamesEachMissingRequiredComponentInOrder) {
  dorvarch_info info = i386_request(0);
  // The request would supply a byte order, so it is made unknown to have that component reported
  // as well.
  info.byte_order = ZEL_ENDIAN_UNKNOWN;
  std::string text = internal_error_text([&] {
    dorvarch* a = dorvarch_alloc(&info, nullptr);
    // The check gathers all the missing components into one report instead of stopping at the
    // first, which is why a single call yields the whole list, in a fixed order.
    verify_dorvarch(a);
  });
  EXPECT_NE(text.find("verify_dorvarch: the following are invalid ...\n\tbyte-order\n\tnum_regs\n\tregister_name"
                      "\n\tskip_prologue\n\tinner_than\n\tbreakpoint_from_pc\n\tprint_insn\n"),
            std::string::npos)
      << text;
}

// Sets just the components that the previous test finds missing, byte order coming from the
// request. What is checked afterwards, apart from the pointer size, was filled in by the check
// itself.
TEST(DorvarchVerify, FillsDefaultsLeftOpen) {
  t::init_architecture();
  dorvarch_info info = i386_request(0);
  dorvarch* a = dorvarch_alloc(&info, nullptr);
  set_dorvarch_num_regs(a, 1);
  set_dorvarch_register_name(a, [](dorvarch*, int) -> const char* { return "r"; });
  set_dorvarch_skip_prologue(a, [](dorvarch*, CORE_ADDR pc) { return pc; });
  set_dorvarch_inner_than(a, core_addr_lessthan);
  set_dorvarch_breakpoint_from_pc(a, [](dorvarch*, CORE_ADDR*, int*) -> const unsigned char* { return nullptr; });
  set_dorvarch_print_insn(a, [](zel_vma, disassemble_info*) { return 0; });
  // An unusual size, so that the address size of 16 below can only have been taken from the
  // pointer size.
  set_dorvarch_ptr_bit(a, 16);
  verify_dorvarch(a);
  EXPECT_EQ(dorvarch_addr_bit(a), 16);
  EXPECT_EQ(dorvarch_char_signed(a), 1);
  EXPECT_EQ(dorvarch_float_format(a), floatformats_ieee_single);
  // Without anything from the i386 set-up, a long double falls back to the format of a double, not
  // to the x87 one.
  EXPECT_EQ(dorvarch_long_double_format(a), floatformats_ieee_double);
}

TEST(DorvarchVerify, SentinelsAndMissingMethodsAreInternalErrors) {
  dorvarch_info info = i386_request(0);
  dorvarch* a = nullptr;
  t::init_architecture();
  a = dorvarch_alloc(&info, nullptr);
  // A new vector holds -1 as its number of registers, and reading it before it is set is an
  // internal error. For a method the null pointer plays the same part.
  EXPECT_NE(internal_error_text([&] { dorvarch_num_regs(a); }).find("dorvarch->num_regs != -1"), std::string::npos);
  EXPECT_NE(internal_error_text([&] { dorvarch_register_name(a, 0); }).find("dorvarch->register_name != NULL"),
            std::string::npos);
  // The predicate is the way to ask whether an optional method is there: it answers 0 and raises
  // nothing.
  EXPECT_EQ(dorvarch_read_pc_p(a), 0);
  dorvarch_free(a);
}

// Two requests that differ only in OS ABI must give two vectors, and repeating either must give
// back the same pointer, since callers compare vectors by address.
TEST(DorvarchRegistry, SameRequestGivesTheSameVectorMostRecentFirst) {
  t::init_architecture();
  dorvarch* linux = dorvarch_find_by_info(i386_request(DORV_OSABI_LINUX));
  dorvarch* none = dorvarch_find_by_info(i386_request(DORV_OSABI_UNKNOWN));
  ASSERT_NE(linux, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_NE(linux, none);
  dorvarch_info other = i386_request(DORV_OSABI_LINUX);
  other.tdep_info = &other;  // neither the file nor the initialiser data take part
  EXPECT_EQ(dorvarch_find_by_info(other), linux);
  EXPECT_EQ(dorvarch_find_by_info(i386_request(DORV_OSABI_UNKNOWN)), none);
  // The Linux vector chosen at start-up is still current, although the last search found the other
  // one.
  EXPECT_EQ(current_dorvarch->osabi, DORV_OSABI_LINUX);  // finding selects nothing
}

TEST(DorvarchRegistry, DataKeysBeforeAndAfterAcceptance) {
  t::init_architecture();
  // Keys registered here, after the first vectors, find no room in those: only new
  // vectors get slots for them, so test on a new vector only.
  static int post_calls = 0;
  // The keys are static so that they are registered once. The initialisers are passed as plain
  // function pointers and so cannot capture; the data and the counter they use are static for that
  // reason.
  static dorvarch_data_key* pre = dorvarch_data_register_pre_init([](objalloc*) -> void* {
    static int datum;
    return &datum;
  });
  static dorvarch_data_key* post = dorvarch_data_register_post_init([](dorvarch*) -> void* {
    static int datum;
    post_calls++;
    return &datum;
  });
  dorvarch_info info = i386_request(0);
  info.byte_order = ZEL_ENDIAN_BIG;
  info.zel_arch_info = &zel_i386_arch_intel_syntax;
  // Allocated directly, without a search of the registry, so the vector is certainly new and has
  // slots for both keys.
  dorvarch* a = dorvarch_alloc(&info, nullptr);
  // Data of the first kind can be had while the vector is still being built. Data of the second
  // kind reads as null until then, and asking early leaves its slot empty, so a later request can
  // still fill it.
  EXPECT_NE(dorvarch_data(a, pre), nullptr);
  EXPECT_EQ(dorvarch_data(a, post), nullptr);
  EXPECT_EQ(a->data[post->index], nullptr);
  // Setting the flag by hand plays the part of acceptance, without the many components a real one
  // needs.
  a->initialized_p = 1;
  void* first = dorvarch_data(a, post);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(dorvarch_data(a, post), first);
  // The first request ran the initialiser and kept its result; the second one only read the slot.
  EXPECT_EQ(post_calls, 1);
}

// Without Linux, mxcsr is 40, mm0 to mm7 are 41 to 48 and the user registers start at 49. Linux
// puts orig_eax at 41, which moves everything after it up by one: mm0 to 42 and fp to 50.
TEST(I386Registers, NumberingWithAndWithoutLinux) {
  t::init_architecture();
  dorvarch* none = dorvarch_find_by_info(i386_request(DORV_OSABI_UNKNOWN));
  dorvarch* linux = dorvarch_find_by_info(i386_request(DORV_OSABI_LINUX));
  struct Case {
    dorvarch* arch;
    const char* name;
    int regnum;
  } cases[] = {
      {none, "eax", 0},      {none, "eip", 8},      {none, "st0", 16},     {none, "xmm0", 32},
      {none, "mxcsr", 40},   {none, "mm0", 41},     {none, "orig_eax", -1}, {none, "fp", 49},
      {none, "pc", 50},      {none, "sp", 51},      {none, "ps", 52},      {linux, "orig_eax", 41},
      {linux, "mm0", 42},    {linux, "mm7", 49},    {linux, "fp", 50},     {linux, "ps", 53},
  };
  // A negative length makes the lookup measure the name itself.
  for (const Case& c : cases)
    EXPECT_EQ(user_reg_map_name_to_regnum(c.arch, c.name, -1), c.regnum) << c.name;
  EXPECT_EQ(user_reg_map_name_to_regnum(linux, "pcx", 2), 51);  // only the first two letters
  // 52 less the 50 registers of the architecture is 2, the third user register; 54 gives 4, past
  // the end of a list of four.
  EXPECT_STREQ(user_reg_map_regnum_to_name(linux, 52), "sp");
  EXPECT_EQ(user_reg_map_regnum_to_name(linux, 54), nullptr);
  // stabs swap esp and ebp; DWARF does not; Linux stabs use the DWARF numbers.
  EXPECT_EQ(dorvarch_stab_reg_to_regnum(none, 4), 5);
  EXPECT_EQ(dorvarch_stab_reg_to_regnum(linux, 4), 4);
  EXPECT_EQ(dorvarch_dwarf2_reg_to_regnum(linux, 4), 4);
  // DWARF has its own order: 11 is st0, 29 is mm0 and 39 is mxcsr, here 16, 42 and 40.
  EXPECT_EQ(dorvarch_dwarf2_reg_to_regnum(linux, 11), 16);
  EXPECT_EQ(dorvarch_dwarf2_reg_to_regnum(linux, 29), 42);
  EXPECT_EQ(dorvarch_dwarf2_reg_to_regnum(linux, 39), 40);
  // An unmapped number becomes 50, the count of raw and pseudo registers together, which is one
  // past the last of them.
  EXPECT_EQ(dorvarch_dwarf2_reg_to_regnum(linux, 10), 50);  // no register
  EXPECT_EQ(dorvarch_sdb_reg_to_regnum(linux, 12), 16);
  // "orig_eax" is saved and restored, and otherwise only a system register.
  EXPECT_TRUE(dorvarch_register_reggroup_p(linux, 41, save_reggroup));
  EXPECT_TRUE(dorvarch_register_reggroup_p(linux, 41, system_reggroup));
  EXPECT_FALSE(dorvarch_register_reggroup_p(linux, 41, general_reggroup));
  EXPECT_FALSE(dorvarch_register_reggroup_p(linux, 42, save_reggroup));  // a pseudo register
}

TEST(Reggroups, NextWalksTheVectorsOwnListOrTheDefaults) {
  t::init_architecture();
  dorvarch_info info = i386_request(0);
  dorvarch* a = dorvarch_alloc(&info, nullptr);
  a->initialized_p = 1;
  std::string names;
  // Passing null starts the walk, and null comes back after the last group. The order is part of
  // what is checked.
  for (reggroup* g = reggroup_next(a, nullptr); g != nullptr; g = reggroup_next(a, g)) names += std::string(g->name) + " ";
  EXPECT_EQ(names, "general float system vector all save restore ");
  reggroup stranger = {"stranger", USER_REGGROUP};
  // A group that is not in the list has no successor; the walk does not start again from the top.
  EXPECT_EQ(reggroup_next(a, &stranger), nullptr);
}

TEST(ArchUtils, LegacyDefaults) {
  dorvarch_info info = i386_request(0);
  t::init_architecture();
  dorvarch* a = dorvarch_alloc(&info, nullptr);
  set_dorvarch_num_regs(a, 2);
  set_dorvarch_register_name(a, [](dorvarch*, int n) -> const char* { return n == 0 ? "" : "r1"; });
  // -2 marks a register with an empty name as one the simulator does not have; a named register
  // keeps its own number.
  EXPECT_EQ(legacy_register_sim_regno(a, 0), -2);
  EXPECT_EQ(legacy_register_sim_regno(a, 1), 1);
  int reg;
  LONGEST offset;
  EXPECT_NE(internal_error_text([&] { legacy_virtual_frame_pointer(a, 0, &reg, &offset); })
                .find("No virtual frame pointer available"),
            std::string::npos);
  // With a stack pointer known, it serves as the virtual frame pointer at offset 0. Before this
  // line the vector had no register to offer, hence the internal error.
  set_dorvarch_sp_regnum(a, 1);
  legacy_virtual_frame_pointer(a, 0, &reg, &offset);
  EXPECT_EQ(reg, 1);
  EXPECT_EQ(offset, 0);
}

}  // namespace
