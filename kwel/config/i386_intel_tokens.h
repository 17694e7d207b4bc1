// The token pass over one Intel-syntax operand, ahead of its parse: it rewrites the
// operator keywords as the expression parser's symbols and notes what the tokens say
// about the operand's kind.
#pragma once

#include <string>

struct intel_operand_text {
  // The operand with MOD, AND, OR, XOR, NOT, SHL and SHR written as % & | ^ ~ << >>, and
  // FLAT:, SHORT and segment overrides left out.
  std::string text;
  // FLAT: was written; it makes the operand an OFFSET.
  bool flat = false;
  // A name outside brackets that is neither a register, a keyword nor a symbol already
  // defined as absolute: without OFFSET the operand refers to memory.
  bool names_memory = false;
  // There are constants in brackets, and no names or registers.
  bool constant_in_brackets = false;
  // The segment override (register and colon), taken out of the text; a second one is
  // ignored with a warning.
  const struct register_entry* segment = nullptr;
  // Where a colon after no segment register splits a far jump's or call's operand into
  // segment and offset; npos without one.
  size_t far_colon = std::string::npos;
};

// Tokenises the operand; false (after the error) for a token it does not know, FLAT
// without a colon, PTR after no size or after another size, a register used with an
// operator an address cannot hold, or one after OFFSET, PTR or a segment override, a
// third register in brackets, or a colon after a register no segment register. A colon
// after anything else is allowed only when far (the only operand of a jump or call),
// outside brackets and OFFSET. A token out of place in the operand's grammar is an error
// too; one after a whole operand names the instruction (insn_name).
bool intel_rewrite_operand(const std::string& operand, bool far, const char* insn_name, intel_operand_text& out);
