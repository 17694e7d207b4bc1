// The relocation engine: the overflow rules, every i386 howto applied to a field with its
// overflow check, relocatable output, and fields that do not lie inside their section.
#include <cstring>
#include <string>

#include "zel/libzel/libzel.h"
#include "zel/link/link.h"
#include "zel/tests/test_util.h"

namespace {

TEST(RelocEngine, OverflowRules) {
  const struct {
    zel_overflow_rule rule;
    unsigned bits;
    zel_vma value;
    zel_reloc_status want;
  } cases[] = {
      {zel_overflow_bitfield, 32, 0xffffffff, zel_reloc_ok},
      {zel_overflow_bitfield, 32, 0x80000000, zel_reloc_ok},
      {zel_overflow_bitfield, 16, 65535, zel_reloc_ok},
      {zel_overflow_bitfield, 16, static_cast<zel_vma>(-65536), zel_reloc_ok},
      {zel_overflow_bitfield, 16, 65536, zel_reloc_overflow},
      {zel_overflow_bitfield, 16, static_cast<zel_vma>(-65537), zel_reloc_overflow},
      {zel_overflow_signed, 8, 127, zel_reloc_ok},
      {zel_overflow_signed, 8, static_cast<zel_vma>(-128), zel_reloc_ok},
      {zel_overflow_signed, 8, 128, zel_reloc_overflow},
      {zel_overflow_signed, 8, static_cast<zel_vma>(-129), zel_reloc_overflow},
      {zel_overflow_unsigned, 8, 255, zel_reloc_ok},
      {zel_overflow_unsigned, 8, 256, zel_reloc_overflow},
      {zel_overflow_none, 8, 0x12345678, zel_reloc_ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rule) + "/" + std::to_string(c.bits) + "/" +
                 std::to_string(c.value));
    EXPECT_EQ(zel_check_overflow(c.rule, c.bits, 0, 32, c.value), c.want);
  }
}

TEST(RelocEngine, CodeNamesAndSizes) {
  EXPECT_STREQ(zel_get_reloc_code_name(static_cast<zel_reloc_code>(1202)),
               "@@overflow: ZEL_RELOC_UNUSED@@");
  EXPECT_EQ(zel_get_reloc_code_name(static_cast<zel_reloc_code>(1203)), nullptr);
  EXPECT_EQ(zel_get_reloc_size(&zel_howto_32), 4u);
  EXPECT_STREQ(zel_howto_32.name, "VRT32");
}

// A section `.data` of eight bytes holding a field at offset 2, a symbol `target` at 0x30
// of a section placed at 0x1000, and an undefined symbol.
class Apply : public testing::Test {
 protected:
  void SetUp() override {
    file_ = _zel_new_zel();
    file_->filename = "relocs.o";
    file_->target = zel_find_target("elf32-i386", nullptr);
    file_->format = zel_object;
    zel_default_set_arch_mach(file_, zel_arch_i386, 0);
    data_ = zel_make_section(file_, ".data");
    data_->size = 8;
    data_->vma = 0x2000;
    data_->output_section = data_;
    other_ = zel_make_section(file_, ".text");
    other_->vma = 0x1000;
    other_->output_section = other_;
    target_ = zel_symbol{file_, "target", 0x30, SYM_GLOBAL, other_, nullptr};
    undef_ = zel_symbol{file_, "missing", 0, 0, &zel_und_section, nullptr};
    weak_ = zel_symbol{file_, "weak", 0, SYM_WEAK, &zel_und_section, nullptr};
  }
  void TearDown() override { _zel_delete_zel(file_); }

  zel_reloc_status apply(zel_reloc_code code, zel_symbol* sym, zel_vma address, zel_vma addend,
                         uint8_t* contents, zel* output = nullptr) {
    const zel_reloc_howto* howto = zel_reloc_type_lookup(file_, code);
    EXPECT_NE(howto, nullptr) << code;
    if (!howto) return zel_reloc_other;
    slot_ = sym;
    entry_ = zel_reloc_entry{&slot_, address, addend, howto};
    char* msg = nullptr;
    return zel_perform_relocation(file_, &entry_, contents, data_, output, &msg);
  }

  zel* file_;
  zel_section* data_;
  zel_section* other_;
  zel_symbol target_, undef_, weak_;
  zel_symbol* slot_ = nullptr;
  zel_reloc_entry entry_{};
};

TEST_F(Apply, EveryI386TypeThroughItsHowto) {
  // S = 0x1030 (symbol plus its section's address), P = 0x2002 (the field's address), A
  // the addend; rel types add the in-place addend held in the field (here 4).
  constexpr zel_vma S = 0x1030, P = 0x2002;
  const struct {
    zel_reloc_code code;
    unsigned width;
    zel_vma addend;
    zel_vma want;
    zel_reloc_status status;
  } cases[] = {
      {ZEL_RELOC_32, 4, 8, S + 8 + 4, zel_reloc_ok},
      {ZEL_RELOC_32_PCREL, 4, 0, S - P + 4, zel_reloc_ok},
      {ZEL_RELOC_386_PLT32, 4, 0, S - P + 4, zel_reloc_ok},
      {ZEL_RELOC_386_GOTPC, 4, 0, S - P + 4, zel_reloc_ok},
      {ZEL_RELOC_386_GOT32, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_GOTOFF, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_GD, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_LDM, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_LDO_32, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_IE, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_GOTIE, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_LE, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_LE_32, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_IE_32, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_DTPMOD32, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_DTPOFF32, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_TPOFF32, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_GOTDESC, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_386_TLS_DESC, 4, 0, S + 4, zel_reloc_ok},
      {ZEL_RELOC_16, 2, 0, (S + 4) & 0xffff, zel_reloc_ok},
      {ZEL_RELOC_16_PCREL, 2, 0, (S - P + 4) & 0xffff, zel_reloc_ok},
      {ZEL_RELOC_8, 1, 0, (S + 4) & 0xff, zel_reloc_overflow},
      {ZEL_RELOC_8_PCREL, 1, 0, (S - P + 4) & 0xff, zel_reloc_overflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zel_get_reloc_code_name(c.code));
    uint8_t buf[8] = {};
    buf[2] = 4;  // the in-place addend
    EXPECT_EQ(apply(c.code, &target_, 2, c.addend, buf), c.status);
    zel_vma got = c.width == 4 ? zel_getl32(buf + 2) : c.width == 2 ? zel_getl16(buf + 2) : buf[2];
    EXPECT_EQ(got, c.want);
    // Bytes outside the field are untouched.
    EXPECT_EQ(buf[0] | buf[1], 0);
    for (unsigned i = 2 + c.width; i < 8; ++i) EXPECT_EQ(buf[i], 0) << i;
  }
}

TEST_F(Apply, SmallFieldsInRangeDoNotOverflow) {
  target_.value = 0;
  other_->vma = 0x7c;  // S = 0x7c, plus the in-place 4 = 0x80: fits 8 unsigned bits
  uint8_t buf[8] = {0, 0, 4};
  EXPECT_EQ(apply(ZEL_RELOC_8, &target_, 2, 0, buf), zel_reloc_ok);
  EXPECT_EQ(buf[2], 0x80);
  // PC8 is signed: 0x2000 + 2 - 0x7c + 4 bytes back is far out of range; one close by fits.
  other_->vma = 0x2000 - 0x70;
  uint8_t b2[8] = {0, 0, 0};
  EXPECT_EQ(apply(ZEL_RELOC_8_PCREL, &target_, 2, 0, b2), zel_reloc_ok);
  EXPECT_EQ(static_cast<int8_t>(b2[2]), -0x72);
}

TEST_F(Apply, FieldsMustLieWhollyInsideTheSection) {
  const struct {
    zel_reloc_code code;
    zel_vma address;
    zel_reloc_status want;
  } cases[] = {
      {ZEL_RELOC_32, 4, zel_reloc_ok},             // bytes 4-7: the last that fit
      {ZEL_RELOC_32, 5, zel_reloc_out_of_range},   // would write byte 8
      {ZEL_RELOC_32, 8, zel_reloc_out_of_range},
      {ZEL_RELOC_32, 0xfffffffe, zel_reloc_out_of_range},
      {ZEL_RELOC_16, 6, zel_reloc_ok},
      {ZEL_RELOC_16, 7, zel_reloc_out_of_range},
      {ZEL_RELOC_8, 7, zel_reloc_overflow},        // inside; the value is too big
      {ZEL_RELOC_8, 8, zel_reloc_out_of_range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.address));
    uint8_t buf[12] = {};
    std::memset(buf + 8, 0xee, 4);  // guard bytes past the section
    EXPECT_EQ(apply(c.code, &target_, c.address, 0, buf), c.want);
    for (int i = 8; i < 12; ++i) EXPECT_EQ(buf[i], 0xee);
    if (c.want == zel_reloc_out_of_range)
      for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], 0) << i;
  }
  // The final-link patcher applies the same limit.
  uint8_t buf[8] = {};
  const zel_reloc_howto* h = zel_reloc_type_lookup(file_, ZEL_RELOC_32);
  EXPECT_EQ(_zel_final_link_relocate(h, file_, data_, buf, 5, 1, 0), zel_reloc_out_of_range);
  EXPECT_EQ(_zel_final_link_relocate(h, file_, data_, buf, 4, 1, 0), zel_reloc_ok);
  EXPECT_EQ(zel_getl32(buf + 4), 1u);
}

TEST_F(Apply, UndefinedSymbolsInAFinalLink) {
  uint8_t buf[8] = {0, 0, 4};
  EXPECT_EQ(apply(ZEL_RELOC_32, &weak_, 2, 0, buf), zel_reloc_ok);
  EXPECT_EQ(zel_getl32(buf + 2), 4u);
  uint8_t b2[8] = {0, 0, 4};
  EXPECT_EQ(apply(ZEL_RELOC_32, &undef_, 2, 0, b2), zel_reloc_undefined);
  EXPECT_EQ(zel_getl32(b2 + 2), 4u);  // written all the same
}

TEST_F(Apply, RelocatableOutputMovesTheEntry) {
  data_->output_offset = 0x10;
  uint8_t buf[8] = {0, 0, 4};
  // Against a section symbol the i386 hook leaves the generic path to adjust the entry:
  // the in-place howto adds the value into the field and keeps it as the addend.
  target_.flags = SYM_SECTION_SYM;
  EXPECT_EQ(apply(ZEL_RELOC_32, &target_, 2, 0, buf, file_), zel_reloc_ok);
  EXPECT_EQ(entry_.address, 0x12u);
  EXPECT_EQ(entry_.addend, 0x1030u);
  // The field is patched at its input place, not at the output offset.
  EXPECT_EQ(zel_getl32(buf + 2), 0x1034u);
  // A symbol that is not a section symbol: only the place moves.
  target_.flags = SYM_GLOBAL;
  uint8_t b2[8] = {0, 0, 4};
  EXPECT_EQ(apply(ZEL_RELOC_32, &target_, 2, 0, b2, file_), zel_reloc_ok);
  EXPECT_EQ(entry_.address, 0x12u);
  EXPECT_EQ(zel_getl32(b2 + 2), 4u);
}

TEST_F(Apply, ClearContentsBlanksOnlyTheField) {
  uint8_t buf[4] = {0xff, 0xff, 0xff, 0xff};
  _zel_clear_contents(zel_reloc_type_lookup(file_, ZEL_RELOC_16), file_, buf);
  EXPECT_EQ(zel_getl32(buf), 0xffff0000u);
}

// In the lists of .debug_ranges and .debug_loc, which a pair of zeros ends, a field
// against a discarded section becomes 1; elsewhere it is blanked as above.
TEST_F(Apply, DiscardedFieldsKeepDebugListsOpen) {
  const zel_reloc_howto* howto = zel_reloc_type_lookup(file_, ZEL_RELOC_32);
  const struct {
    const char* section;
    uint32_t want;
  } cases[] = {{".debug_ranges", 1}, {".debug_loc", 1}, {".debug_info", 0}, {".data.x", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    zel_section* sec = zel_make_section(file_, c.section);
    ASSERT_NE(sec, nullptr);
    uint8_t buf[4] = {0x10, 0, 0, 0};
    _zel_clear_discarded_field(howto, file_, sec, buf);
    EXPECT_EQ(zel_getl32(buf), c.want);
  }
}

// The final-link patcher adds a whole word that cannot overflow at once; howtos that mask,
// shift, negate or check signs take the general path.
TEST_F(Apply, PatcherOnWholeAndPartialWords) {
  auto howto = [](int size, unsigned bits, unsigned shift, zel_overflow_rule rule,
                  zel_vma mask) {
    return zel_reloc_howto{0,    shift,   size, bits,  false, 0,   rule,
                           nullptr, "test", true, mask,  mask,  false};
  };
  const struct {
    const char* what;
    zel_reloc_howto howto;
    zel_vma field, value, want;
    zel_reloc_status status;
  } cases[] = {
      {"word wraps", howto(2, 32, 0, zel_overflow_bitfield, 0xffffffff), 0xfffffffc, 8, 4,
       zel_reloc_ok},
      {"unsigned word", howto(2, 32, 0, zel_overflow_unsigned, 0xffffffff), 0xfffffffc, 8, 4,
       zel_reloc_ok},
      {"signed word", howto(2, 32, 0, zel_overflow_signed, 0xffffffff), 8, 0x7ffffffc,
       0x80000004, zel_reloc_overflow},
      // The carry out of the field does not reach the byte above it.
      {"masked word", howto(2, 24, 0, zel_overflow_bitfield, 0x00ffffff), 0xaaffffff, 2,
       0xaa000001, zel_reloc_ok},
      {"shifted word", howto(2, 30, 2, zel_overflow_bitfield, 0xffffffff), 1, 0x40, 0x11,
       zel_reloc_ok},
      {"negated word", howto(-2, 32, 0, zel_overflow_none, 0xffffffff), 10, 4, 6,
       zel_reloc_ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t buf[8] = {};
    zel_putl32(c.field, buf + 4);
    EXPECT_EQ(_zel_final_link_relocate(&c.howto, file_, data_, buf, 4, c.value, 0), c.status);
    EXPECT_EQ(zel_getl32(buf + 4), c.want);
    EXPECT_EQ(zel_getl32(buf), 0u);
  }
}

}  // namespace
