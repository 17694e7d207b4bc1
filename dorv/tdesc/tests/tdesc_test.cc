// Target descriptions: what the XML reader builds, the cache of descriptions, reading
// the target's own "target.xml", and numbering described registers into an
// architecture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/arch/reggroups.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/exceptions.h"
#include "dorv/target/target.h"
#include "dorv/tdesc/tdesc_records.h"
#include "dorv/tdesc/xml_tdesc.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/tests/test_env.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "zel/arch.h"

namespace {

using ixo::dorv::test::reset_target_stack;
using ixo::dorv::test::run_command;
using ixo::dorv::test::StackGuard;
using ixo::dorv::test::take_stderr;

// Follows target descriptions from XML text to a working architecture. The first test checks the
// features, registers and types the reader builds, the second serves a description from a fake
// target and counts how often it is read, and the third numbers described registers into an
// architecture and queries the methods installed for them. Warnings gather in a shared buffer, so
// a test takes them at the point where it wants to compare them.
void set_up() { reset_target_stack(); }

const target_desc* parse(const std::string& text) { return tdesc_parse_xml(text.c_str(), nullptr, nullptr); }

TEST(TargetDescriptions, WhatTheReaderBuilds) {
  set_up();
  const target_desc* d = parse(
      "<target><feature name='f'><vector id='v' type='uint8' count='4'/><union id='u'><field name='a' type='v'/>"
      "<field name='b' type='int32'/></union><reg name='r0' bitsize='32'/><reg name='r1' bitsize='32'/>"
      "<reg name='r10' bitsize='32' regnum='10' type='u'/><reg name='r11' bitsize='8' save-restore='no'/></feature>"
      "<feature name='g'><reg name='g0' bitsize='16' type='float'/></feature></target>");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(take_stderr(), "");
  ASSERT_EQ(d->features.size(), 2u);
  const tdesc_feature* f = tdesc_find_feature(d, "f");
  ASSERT_NE(f, nullptr);
  // Feature names match by exact case, unlike the register names looked up in the last test.
  EXPECT_EQ(tdesc_find_feature(d, "F"), nullptr);
  std::string numbers;
  for (const auto& reg : f->registers) numbers += reg->name + "=" + std::to_string(reg->target_regnum) + " ";
  // Numbering runs on across features.
  numbers += "g0=" + std::to_string(tdesc_find_feature(d, "g")->registers[0]->target_regnum);
  // A register without a regnum takes the number after the one before it: r10 states 10, so r11
  // gets 11 and g0, in the next feature, 12.
  EXPECT_EQ(numbers, "r0=0 r1=1 r10=10 r11=11 g0=12");
  EXPECT_EQ(f->registers[3]->save_restore, 0);
  EXPECT_EQ(f->registers[2]->dorv_type, tdesc_named_type(f, "u"));
  // r0 names no type, so there is nothing to resolve here; a type is picked from the size when the
  // architecture asks.
  EXPECT_EQ(f->registers[0]->dorv_type, nullptr);
  // The vector of a predefined type, and the union holding it is a vector too.
  type* v = tdesc_named_type(f, "v");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(TYPE_VECTOR(v));
  EXPECT_EQ(TYPE_LENGTH(v), 4);
  EXPECT_TRUE(TYPE_VECTOR(tdesc_named_type(f, "u")));
  // Feature f does not define uint128, so the lookup falls back to the predefined types. A type
  // defined in f, however, is not visible from g.
  EXPECT_EQ(tdesc_named_type(f, "uint128"), builtin_type_uint128);
  EXPECT_EQ(tdesc_named_type(tdesc_find_feature(d, "g"), "v"), nullptr);

  // Another root: an empty description, not an error.
  const target_desc* other = parse("<description><feature name='f'/></description>");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(tdesc_architecture(other), nullptr);
  EXPECT_TRUE(other->features.empty());
  EXPECT_FALSE(tdesc_has_registers(other));

  // A vector that would not fit any type.
  EXPECT_EQ(parse("<target><feature name='f'><vector id='v' type='uint32' count='0x40000000'/></feature></target>"),
            nullptr);
  // 0x40000000 is 1073741824, and that many 4-byte elements would take 2^32 bytes.
  EXPECT_EQ(take_stderr(),
            "warning: while parsing target description (at line 1): Vector \"v\" has an invalid count 1073741824\n"
            "warning: Could not load XML target description; ignoring\n");
}

// A target whose only object is its description, in two documents.
int features_reads;
// Follows the partial transfer convention: the number of bytes copied, 0 at the end of the
// document, -1 for an object or annex it does not serve.
LONGEST features_xfer(target_ops*, target_object object, const char* annex, unsigned char* readbuf,
                      const unsigned char*, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_FEATURES || readbuf == nullptr) return -1;
  std::string text;
  if (std::strcmp(annex, "target.xml") == 0) {
    // Counted at offset 0 only, so a document fetched in several pieces counts once.
    if (offset == 0) features_reads++;
    text = "<target><architecture>i386</architecture><xi:include href='extra.xml'/></target>";
  } else if (std::strcmp(annex, "extra.xml") == 0) {
    text = "<feature name='extra'/>";
  } else {
    return -1;
  }
  if (offset >= text.size()) return 0;
  // Copies no more than the caller's buffer holds; a longer document is finished by later calls
  // with a higher offset.
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(text.size() - offset));
  std::memcpy(readbuf, text.data() + offset, static_cast<size_t>(n));
  return n;
}

// Static storage leaves the members the test does not set at zero, and keeps the object alive for
// as long as the target stack may point to it.
target_ops features_ops;

TEST(TargetDescriptions, TheTargetsDescriptionIsReadOnceAndCached) {
  set_up();
  StackGuard guard;
  features_ops.to_shortname = "described";
  features_ops.to_longname = "Described target";
  features_ops.to_doc = "A target that describes itself.";
  features_ops.to_xfer_partial = features_xfer;
  features_ops.to_stratum = process_stratum;
  features_ops.to_magic = OPS_MAGIC;
  push_target(&features_ops);

  const target_desc* first = target_read_description_xml(&current_target);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(tdesc_find_feature(first, "extra"), nullptr);
  // The same pointer, not just an equal description: the parsed result is reused.
  EXPECT_EQ(target_read_description_xml(&current_target), first);

  features_reads = 0;
  target_find_description();
  EXPECT_EQ(target_current_description(), first);
  // The description has no registers, so the warning about unsupported registers is not due.
  EXPECT_EQ(take_stderr(), "");
  target_find_description();
  // The count was reset after the direct reads. One read shows that the first search did go to the
  // target, cached result or not, and that the second stopped at the fetched flag.
  EXPECT_EQ(features_reads, 1);
  EXPECT_EQ(run_command("maintenance print c-tdesc"), "The current target description did not come from an XML file.");
  target_clear_description();
  EXPECT_EQ(target_current_description(), nullptr);
}

TEST(TargetDescriptions, DescribedRegistersFollowTheArchitecturesOwn) {
  set_up();
  const target_desc* d = parse(
      "<target><feature name='core'><reg name='eax' bitsize='32' regnum='0'/><reg name='xmm0' bitsize='128' "
      "type='uint128' regnum='40' group='vector'/><reg name='ax' bitsize='16'/><reg name='odd' bitsize='24'/>"
      "</feature></target>");
  ASSERT_NE(d, nullptr);
  const tdesc_feature* core = tdesc_find_feature(d, "core");

  dorvarch_info info;
  dorvarch_info_init(&info);
  info.zel_arch_info = zel_scan_arch("i386");
  info.byte_order = ZEL_ENDIAN_LITTLE;
  dorvarch* arch = dorvarch_alloc(&info, nullptr);
  // The architecture has one register of its own, number 0; described registers nobody claims are
  // placed after it.
  set_dorvarch_num_regs(arch, 1);
  tdesc_arch_data* early = tdesc_data_alloc();
  // Register names match without regard to case. The result is 1 when the feature has the register
  // and 0 when it does not.
  EXPECT_EQ(tdesc_numbered_register(core, early, 0, "EAX"), 1);
  EXPECT_EQ(tdesc_numbered_register(core, early, 0, "ebx"), 0);
  // Names are tried in order up to the null: "ebx" is not described, so "AX" is taken.
  const char* const choices[] = {"ebx", "AX", nullptr};
  EXPECT_EQ(tdesc_register_size(core, "xmm0"), 128);
  EXPECT_EQ(tdesc_numbered_register_choices(core, early, 0, choices), 1);
  // Number 0 went to ax just above. Claiming it again for eax replaces that, and ax falls back
  // among the unclaimed registers.
  EXPECT_EQ(tdesc_numbered_register(core, early, 0, "eax"), 1);
  tdesc_use_registers(arch, d, early);
  // As the registry leaves a vector it accepted: its types can be made now.
  set_dorvarch_char_signed(arch, 1);
  set_dorvarch_addr_bit(arch, 32);
  arch->initialized_p = 1;

  EXPECT_TRUE(tdesc_registers_used(arch));
  // One register of its own plus the unclaimed xmm0, ax and odd.
  ASSERT_EQ(dorvarch_num_regs(arch), 4);
  std::string names;
  for (int i = 0; i < 5; i++) names += std::string("[") + tdesc_register_name(arch, i) + "]";
  // Unclaimed registers follow in description order; number 4 is past the last and has an empty
  // name.
  EXPECT_EQ(names, "[eax][xmm0][ax][odd][]");
  // The architecture's number 1 goes back to the regnum stated in the XML.
  EXPECT_EQ(tdesc_remote_register_number(arch, 1), 40);
  EXPECT_EQ(tdesc_remote_register_number(arch, 4), -1);
  EXPECT_EQ(tdesc_register_type(arch, 1), builtin_type_uint128);
  EXPECT_EQ(tdesc_register_type(arch, 4), builtin_type_int0);
  // ax gives no type, so its 16 bits choose short; the 32 bits of eax choose long on this
  // architecture.
  EXPECT_EQ(tdesc_register_type(arch, 2), builtin_type(arch)->builtin_short);
  EXPECT_EQ(tdesc_register_type(arch, 0), builtin_type(arch)->builtin_long);
  // Drops earlier output so that the size warning is compared alone.
  take_stderr();
  EXPECT_EQ(tdesc_register_type(arch, 3), builtin_type(arch)->builtin_long);
  EXPECT_EQ(take_stderr(), "warning: Register \"odd\" has an unsupported size (24 bits)\n");
  EXPECT_EQ(tdesc_register_in_reggroup_p(arch, 1, vector_reggroup), 1);
  // A register with a stated group gets a firm 0 for another group, while eax, which states none,
  // gets -1.
  EXPECT_EQ(tdesc_register_in_reggroup_p(arch, 1, general_reggroup), 0);
  EXPECT_EQ(tdesc_register_in_reggroup_p(arch, 0, general_reggroup), -1);
  // The save group is answered from the save-restore attribute, so eax gets a firm answer without
  // a group.
  EXPECT_EQ(tdesc_register_in_reggroup_p(arch, 0, save_reggroup), 1);
  EXPECT_EQ(tdesc_register_in_reggroup_p(arch, 4, save_reggroup), -1);
}

}  // namespace
