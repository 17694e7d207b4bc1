// `compare-sections`: the stub's checksum of each loaded section ("qCRC") against the
// executable's contents.
#include <cstdio>
#include <cstring>
#include <memory>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/remote/remote.h"
#include "dorv/target/exec.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

// CRC-32/MPEG-2: polynomial 0x04C11DB7, most significant bit first, no final inversion.
const unsigned long* crc32_table() {
  // The table is built on the first call and kept for later ones. Entry i is what byte i
  // contributes after eight shifts through the polynomial. For i = 1, c starts at 0x01000000,
  // seven shifts bring the bit to 0x80000000, and the eighth drops it and leaves 0x04c11db7.
  static unsigned long table[256];
  static bool built = false;
  if (!built) {
    for (unsigned long i = 0; i < 256; i++) {
      unsigned long c = i << 24;
      for (int j = 8; j > 0; j--) c = (c & 0x80000000) ? ((c << 1) ^ 0x04c11db7) : (c << 1);
      // An unsigned long may be wider than 32 bits, in which case the shifts leave bits above the
      // checksum; the mask removes them.
      table[i] = c & 0xffffffff;
    }
    built = true;
  }
  return table;
}

}  // namespace

// CRC is the running value, so a buffer can be summed in pieces by passing each result to the next
// call; a LEN of 0 returns CRC unchanged.
unsigned long crc32(const unsigned char* buf, int len, unsigned int crc) {
  const unsigned long* table = crc32_table();
  unsigned long value = crc;
  for (int i = 0; i < len; i++) value = ((value << 8) ^ table[(buf[i] ^ (value >> 24)) & 0xff]) & 0xffffffff;
  return value;
}

void compare_sections_command(char* args, int from_tty) {
  if (exec_zel == nullptr) error(_("command cannot be used without an exec file"));
  if (current_target.to_shortname == nullptr || strcmp(current_target.to_shortname, "remote") != 0)
    error(_("command can only be used with remote target"));
  bool matched_name = false;
  int mismatched = 0;
  for (zel_section* s = exec_zel->sections; s != nullptr; s = s->next) {
    // This test comes before the name test, so naming an empty or unloaded section ends in the "No
    // loaded section" message.
    if ((s->flags & SEC_LOAD) == 0 || s->size == 0) continue;
    if (args != nullptr && strcmp(args, s->name) != 0) continue;
    matched_name = true;
    CORE_ADDR lma = static_cast<CORE_ADDR>(s->lma);
    unsigned long size = static_cast<unsigned long>(s->size);
    char packet[64];
    snprintf(packet, sizeof packet, "qCRC:%lx,%lx", static_cast<unsigned long>(lma), size);
    putpkt(packet);
    std::unique_ptr<unsigned char[]> contents(new unsigned char[size]);
    if (!zel_get_section_contents(exec_zel, s, contents.get(), 0, s->size))
      error(_("\"%s\": cannot read section %s"), exec_zel->filename, s->name);
    unsigned long host_crc = crc32(contents.get(), static_cast<int>(size), 0xffffffff);
    remote_state* rs = get_remote_state();
    getpkt(&rs->buf, &rs->buf_size, 0);
    // An 'E' reply means the stub could not read the range; any other reply without a leading 'C',
    // an empty one included, counts as an unsupported request. Both end the whole command.
    if (rs->buf[0] == 'E')
      error(_("target memory fault, section %s, range 0x%s -- 0x%s"), s->name, paddr(lma), paddr(lma + size));
    if (rs->buf[0] != 'C') error(_("remote target does not support this operation"));
    unsigned long target_crc = 0;
    // The digits are taken high to low: "C1a" gives 1, then 0x1a. Only the low 32 bits enter the
    // comparison.
    for (const char* p = rs->buf + 1; *p != '\0'; p++) target_crc = (target_crc << 4) + static_cast<unsigned long>(fromhex(*p));
    printf_filtered("Section %s, range 0x%s -- 0x%s: ", s->name, paddr(lma), paddr(lma + size));
    if (host_crc == (target_crc & 0xffffffff)) {
      printf_filtered("matched.\n");
    } else {
      printf_filtered("MIS-MATCHED!\n");
      mismatched++;
    }
  }
  // A mismatch does not end the loop, so the sections after it are still compared before this one
  // warning.
  if (mismatched > 0)
    warning(_("One or more sections of the remote executable does not match\nthe loaded file\n"));
  if (args != nullptr && !matched_name) printf_filtered(_("No loaded section named '%s'.\n"), args);
}

void initialize_remote_crc_commands() {
  add_cmd("compare-sections", class_obscure, compare_sections_command,
          _("Compare section data on target to the exec file.\n"
            "Argument is a single section name (default: all loaded sections)."),
          &cmdlist);
}
