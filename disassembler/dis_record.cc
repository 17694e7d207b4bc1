// The disassembler record's defaults and the default callbacks for callers that hold the
// code in a buffer and print plain addresses.
#include <cstring>

#include "disassembler/dis_asm.h"
#include "disassembler/messages.h"

namespace {
// The status a failed buffer read reports; it is the system's EIO, which the debugger also
// uses for unreadable memory.
constexpr int kReadOutOfBounds = 5;
}  // namespace

void init_disassemble_info(disassemble_info* info, void* stream, fprintf_ftype output_func) {
  std::memset(info, 0, sizeof *info);
  info->output_func = output_func;
  info->output_stream = stream;
  info->byte_order = 2;
  info->display_byte_order = 2;
  info->octets_per_byte = 1;
  info->read_memory = buffer_read_memory;
  info->memory_error = perror_memory;
  info->print_address = generic_print_address;
  info->symbol_at_address = generic_symbol_at_address;
  info->symbol_is_valid = generic_symbol_is_valid;
}

void disassemble_init_for_target(disassemble_info*) {}

int buffer_read_memory(zel_vma address, uint8_t* dest, unsigned int length,
                       disassemble_info* info) {
  unsigned int opb = info->octets_per_byte ? info->octets_per_byte : 1;
  if (address < info->buffer_address) return kReadOutOfBounds;
  // Unsigned arithmetic throughout, so a huge address or length cannot wrap into range.
  uint64_t first = static_cast<uint64_t>(address - info->buffer_address);
  if (first + length / opb > info->buffer_length / opb) return kReadOutOfBounds;
  uint64_t start = first * opb;
  if (start + length > info->buffer_length) return kReadOutOfBounds;
  if (length) std::memcpy(dest, info->buffer + start, length);
  return 0;
}

void perror_memory(int status, zel_vma address, disassemble_info* info) {
  if (status != kReadOutOfBounds) {
    info->output_func(info->output_stream, DIS_TEXT("Unknown error %d\n"), status);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(address));
  info->output_func(info->output_stream, DIS_TEXT("Address 0x%s is out of bounds.\n"), text);
}

void generic_print_address(zel_vma address, disassemble_info* info) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(address));
  info->output_func(info->output_stream, "0x%s", text);
}

int generic_symbol_at_address(zel_vma, disassemble_info*) { return 1; }

bool generic_symbol_is_valid(zel_symbol*, disassemble_info*) { return true; }
