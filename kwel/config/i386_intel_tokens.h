// The token pass over one Intel-syntax operand, ahead of its parse: it rewrites the
// operator keywords as the expression parser's symbols and notes what the tokens say
// about the operand's kind.
#pragma once

#include <string>

struct intel_operand_text {
  // The operand with MOD, AND, OR, XOR, NOT, SHL and SHR written as % & | ^ ~ << >>, and
  // FLAT: and SHORT left out.
  std::string text;
  // FLAT: was written; it makes the operand an OFFSET.
  bool flat = false;
  // A name outside brackets that is neither a register, a keyword nor a symbol already
  // defined as absolute: without OFFSET the operand refers to memory.
  bool names_memory = false;
};

// Tokenises the operand; false (after the error) for a token it does not know, FLAT
// without a colon, or a register used with an operator an address cannot hold.
bool intel_rewrite_operand(const std::string& operand, intel_operand_text& out);
