// Hand-made archives for the archive tests: headers with any field text, and whole
// archives in the System V and BSD layouts with an index whose member positions are
// computed from the layout.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel_test {

inline std::string padded(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// A 60-byte member header; the size is given as text so that tests can break it.
inline std::string ar_header(const std::string& name, const std::string& size,
                             const std::string& fmag = "`\n") {
  return padded(name, 16) + padded("0", 12) + padded("0", 6) + padded("0", 6) +
         padded("644", 8) + padded(size, 10) + fmag;
}

// A member: header, data, and the padding byte after odd-sized data.
inline std::string ar_member(const std::string& name, const std::string& data) {
  std::string out = ar_header(name, std::to_string(data.size())) + data;
  if (data.size() % 2) out += '\n';
  return out;
}

inline std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
inline std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// A long-name table as the library writes it: only the name and size fields are filled,
// and the size counts the padding byte.
inline std::string ar_table_member(const std::string& name, const std::string& data) {
  std::string header = padded(name, 48) + padded(std::to_string((data.size() + 1) & ~size_t{1}), 10) + "`\n";
  return header + data + (data.size() % 2 ? "\n" : "");
}

struct ArchiveSpec {
  // Name field and data of each member.
  std::vector<std::pair<std::string, std::string>> members;
  // Symbol and the index of the member that defines it.
  std::vector<std::pair<std::string, int>> symbols;
  // Contents of the long-name table; none when empty.
  std::string long_names;
  bool bsd = false;

  std::string map_data(const std::vector<uint32_t>& positions) const {
    std::string out;
    if (bsd) {
      std::string strings;
      std::string entries;
      for (const auto& [name, member] : symbols) {
        entries += le32(static_cast<uint32_t>(strings.size())) + le32(positions[member]);
        strings += name + '\0';
      }
      if (strings.size() % 2) strings += '\0';
      out = le32(static_cast<uint32_t>(entries.size())) + entries +
            le32(static_cast<uint32_t>(strings.size())) + strings;
    } else {
      out = be32(static_cast<uint32_t>(symbols.size()));
      for (const auto& sym : symbols) out += be32(positions[sym.second]);
      for (const auto& sym : symbols) out += sym.first + '\0';
    }
    return out;
  }

  std::string bytes() const {
    std::string table;
    if (!long_names.empty()) table = ar_table_member(bsd ? "ARFILENAMES/" : "//", long_names);
    std::string body;
    std::vector<uint32_t> positions;
    // The index's size does not depend on the positions in it.
    size_t map_size = 0;
    if (!symbols.empty()) {
      std::vector<uint32_t> zeros(members.size(), 0);
      map_size = ar_member("/", map_data(zeros)).size();
    }
    size_t pos = 8 + map_size + table.size();
    for (const auto& [name, data] : members) {
      positions.push_back(static_cast<uint32_t>(pos));
      std::string m = ar_member(name, data);
      body += m;
      pos += m.size();
    }
    std::string map;
    if (!symbols.empty()) map = ar_member(bsd ? "__.SYMDEF" : "/", map_data(positions));
    return "!<arch>\n" + map + table + body;
  }
};

}  // namespace zel_test
