/*
 * Runs llvm-readobj as a child process and turns its indented text dump into PeerFile records that
 * tests can search by name. The parser is a small state machine fed one trimmed line at a time: a
 * list heading selects the mode, an opening brace line starts a blank record, key and value lines
 * fill it, and the closing brace appends it to the vector the mode stands for. Lines it does not
 * recognise are passed over.
 */
#include "tests/zel_elf/readobj.h"

#include "tests/harness/peer_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ixo::test {


// The result points into the vector held by f, so it is valid only while f lives and its sections
// are not added to.
const PeerSection* peer_section(const PeerFile& f, const std::string& name) {
  for (const PeerSection& s : f.sections)
    if (s.name == name) return &s;
  return nullptr;
}

const PeerSymbol* peer_symbol(const std::vector<PeerSymbol>& symbols, const std::string& name) {
  for (const PeerSymbol& s : symbols)
    if (s.name == name) return &s;
  return nullptr;
}

bool read_with_peer(const std::string& path, PeerFile* out) {
  std::string cmd = "llvm-readobj --sections --symbols --dyn-syms --relocations --expand-relocs '" +
                    path + "' 2>/dev/null";
  // popen starts a shell, so it can succeed even when the tool is absent; the return value
  // therefore rests on whether a line of output arrived, not on the exit status. The deleter
  // closes the pipe on every return.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return false;
  enum { none, sections, symbols, dynsyms, relocs } mode = none;
  PeerSection sec;
  PeerSymbol sym;
  PeerReloc rel;
  // Kept outside the record because the section heading comes once, before the group of
  // relocations it covers; each new record copies it.
  unsigned reloc_section = 0;
  bool in_record = false;
  char line[4096];
  bool any = false;
  while (std::fgets(line, sizeof line, p.get())) {
    any = true;
    std::string l = peer_trim(std::string(line, std::strcspn(line, "\n")));
    if (l == "Sections [") { mode = sections; continue; }
    if (l == "Symbols [") { mode = symbols; continue; }
    if (l == "DynamicSymbols [") { mode = dynsyms; continue; }
    if (l == "Relocations [") { mode = relocs; continue; }
    // A flag list inside a record also ends in "]", so only a bracket outside a record ends the
    // current list.
    if (l == "]" && !in_record) { mode = none; continue; }
    if (mode == relocs && l.rfind("Section (", 0) == 0) {
      reloc_section = peer_number(l.substr(9));
      continue;
    }
    if (l == "Section {" || l == "Symbol {" || l == "Relocation {") {
      in_record = true;
      sec = PeerSection();
      // All three records are reset, so a key missing from this one cannot keep the previous
      // record's value.
      sym = PeerSymbol();
      rel = PeerReloc();
      rel.reloc_section = reloc_section;
      continue;
    }
    if (l == "}" && in_record) {
      in_record = false;
      if (mode == sections) out->sections.push_back(sec);
      if (mode == symbols) out->symbols.push_back(sym);
      if (mode == dynsyms) out->dynamic_symbols.push_back(sym);
      if (mode == relocs) out->relocs.push_back(rel);
      continue;
    }
    if (!in_record) continue;
    // The flags line opens a list and has no ": " to split on; its number stands in parentheses on
    // the same line.
    if (mode == sections && l.rfind("Flags [", 0) == 0) {
      sec.flags = peer_number(peer_in_paren(l));
      continue;
    }
    size_t colon = l.find(": ");
    std::string key = colon == std::string::npos ? l : l.substr(0, colon);
    std::string val = colon == std::string::npos ? "" : l.substr(colon + 2);
    // A key with an empty value may end in a bare colon, which the split on ": " does not find.
    if (key.back() == ':') key.pop_back();
    if (mode == sections) {
      if (key == "Index") sec.index = peer_number(val);
      else if (key == "Name") sec.name = peer_before_paren(val);
      else if (key == "Type") sec.type = peer_before_paren(val);
      else if (key == "Address") sec.address = peer_number(val);
      else if (key == "Offset") sec.offset = peer_number(val);
      else if (key == "Size") sec.size = peer_number(val);
      else if (key == "Link") sec.link = peer_number(val);
      else if (key == "Info") sec.info = peer_number(val);
      else if (key == "AddressAlignment") sec.align = peer_number(val);
    } else if (mode == symbols || mode == dynsyms) {
      if (key == "Name") sym.name = peer_before_paren(val);
      else if (key == "Value") sym.value = peer_number(val);
      else if (key == "Size") sym.size = peer_number(val);
      else if (key == "Binding") sym.binding = peer_before_paren(val);
      else if (key == "Type") sym.type = peer_before_paren(val);
      else if (key == "Section") sym.section = peer_before_paren(val);
    } else if (mode == relocs) {
      if (key == "Offset") rel.offset = peer_number(val);
      else if (key == "Type") rel.type = peer_before_paren(val);
      else if (key == "Symbol") rel.symbol = peer_before_paren(val);
      else if (key == "Addend") rel.addend = static_cast<int32_t>(peer_number(val));
    }
  }
  return any;
}

}  // namespace ixo::test
