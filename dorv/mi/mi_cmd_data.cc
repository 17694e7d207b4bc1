// The data commands: evaluating expressions, listing, reading and writing registers, and
// reading and writing memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parse.h"
#include "dorv/frame/frame.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_getopt.h"
#include "dorv/mi/mi_main.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "dorv/value/value.h"
#include "zel/target.h"

namespace {

// No buffer a command sizes from its words grows beyond this.
constexpr int64_t MI_MEMORY_LIMIT = 64 * 1024 * 1024;

// The cache of the last -data-list-changed-registers, compared with on the next call.
regcache* this_regs;

// Leaves a heap copy of the message in mi_error_message and returns the error result, so a command
// can fail in one return statement.
mi_cmd_result usage_result(const char* message) {
  mi_error_message = xstrdup(message);
  return MI_RESULT_ERROR;
}

// Real and pseudo registers share one numbering, so valid numbers run from 0 to this sum less one.
int register_count(dorvarch* arch) { return dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch); }

// The range is checked before the name is asked for. A register with a null or empty name counts
// as absent.
bool named_register(dorvarch* arch, int regnum) {
  if (regnum < 0 || regnum >= register_count(arch)) return false;
  const char* name = dorvarch_register_name(arch, regnum);
  return name != nullptr && *name != '\0';
}

// Reads leading decimal digits only: 12x gives 12, and a word without digits gives 0.
int word_number(const char* word) { return static_cast<int>(strtol(word, nullptr, 10)); }

// A field holding what print wrote into a stream of its own.
template <typename Print>
void field_printed(const char* fldname, Print print) {
  // The stream lives just for this field: it is filled, copied out as the field, and then deleted
  // by the cleanup.
  ui_out_stream* stb = ui_out_stream_new(uiout);
  cleanup* old_chain = make_cleanup_ui_out_stream_delete(stb);
  print(stb->stream);
  ui_out_field_stream(uiout, fldname, stb);
  do_cleanups(old_chain);
}

// The "value" field of register regnum in the selected frame, or false with the message set.
bool get_register(int regnum, int format) {
  frame_info* frame = get_selected_frame(nullptr);
  dorvarch* arch = get_frame_arch(frame);
  unsigned char buffer[MAX_REGISTER_SIZE];
  int optimized = 0;
  lval_type lval;
  CORE_ADDR addr;
  int realnum;
  frame_register(frame, regnum, &optimized, &lval, &addr, &realnum, buffer);
  // The value is not available in this frame, so the buffer is not looked at.
  if (optimized) {
    mi_error_message = xstrdup("Optimized out");
    return false;
  }
  // Raw format writes the bytes as one hex number, most significant first. A little-endian
  // register holding 78 56 34 12 is read from the last byte back and gives 0x12345678.
  if (format == 'r') {
    int size = register_size(arch, regnum);
    std::string hex = "0x";
    bool big = dorvarch_byte_order(arch) == ZEL_ENDIAN_BIG;
    for (int j = 0; j < size; j++) {
      char two[3];
      snprintf(two, sizeof two, "%02x", buffer[big ? j : size - 1 - j]);
      hex += two;
    }
    ui_out_field_string(uiout, "value", hex.c_str());
    return true;
  }
  // N stands for the type's natural format, passed on as 0; other letters go through unchanged.
  field_printed("value", [&](ui_file* stream) {
    val_print(register_type(arch, regnum), buffer, 0, 0, stream, format == 'N' ? 0 : format, 1, 0,
              Val_pretty_default);
  });
  return true;
}

// Tells whether a register differs between two snapshots. One that is not valid in the new
// snapshot is not reported; one with nothing comparable before, because there is no old snapshot,
// another architecture or no valid old value, counts as changed.
bool register_changed_p(int regnum, regcache* prev_regs, regcache* new_regs) {
  dorvarch* arch = get_regcache_arch(new_regs);
  if (!regcache_valid_p(new_regs, regnum)) return false;
  if (prev_regs == nullptr || get_regcache_arch(prev_regs) != arch || !regcache_valid_p(prev_regs, regnum))
    return true;
  unsigned char prev_buffer[MAX_REGISTER_SIZE];
  unsigned char new_buffer[MAX_REGISTER_SIZE];
  regcache_cooked_read(prev_regs, regnum, prev_buffer);
  regcache_cooked_read(new_regs, regnum, new_buffer);
  // Compares only the register's own size, as the rest of the buffers is never filled in.
  return memcmp(prev_buffer, new_buffer, register_size(arch, regnum)) != 0;
}

// The number of the -o option (0 without it); the words after the options are left.
long offset_option(const char* prefix, int* argc, char*** argv) {
  // The option takes one word. For -o 8 followed by five words, 8 is returned and the caller's
  // argc drops from 7 to 5.
  static const mi_opt opts[] = {{"o", 0, 1}, {nullptr, 0, 0}};
  long offset = 0;
  int optind = 0;
  char* optarg;
  while (mi_getopt(prefix, *argc, *argv, opts, &optind, &optarg) >= 0) offset = strtol(optarg, nullptr, 10);
  *argv += optind;
  *argc -= optind;
  return offset;
}

// Gives regcache_xfree the void pointer signature that make_cleanup expects.
void free_regcache(void* cache) { regcache_xfree(static_cast<regcache*>(cache)); }

}  // namespace

mi_cmd_result mi_cmd_data_evaluate_expression(char*, char** argv, int argc) {
  if (argc != 1)
    return usage_result("mi_cmd_data_evaluate_expression: Usage: -data-evaluate-expression expression");
  expression* expr = parse_expression(argv[0]);
  // The parsed expression is released through this cleanup, which runs only after the value has
  // been printed.
  cleanup* old_chain = make_cleanup_free_expression(expr);
  value* val = evaluate_expression(expr);
  field_printed("value", [&](ui_file* stream) {
    val_print(value_type(val), value_contents(val), value_embedded_offset(val), VALUE_ADDRESS(val), stream, 0, 0,
              0, Val_no_prettyprint);
  });
  do_cleanups(old_chain);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_list_register_names(char*, char** argv, int argc) {
  dorvarch* arch = current_dorvarch;
  int numregs = register_count(arch);
  cleanup* list = make_cleanup_ui_out_list_begin_end(uiout, "register-names");
  // Without arguments all registers are listed, unnamed ones as empty strings, so that a name's
  // position in the list equals its register number.
  if (argc == 0) {
    for (int regnum = 0; regnum < numregs; regnum++) {
      const char* name = dorvarch_register_name(arch, regnum);
      ui_out_field_string(uiout, nullptr, name != nullptr ? name : "");
    }
  }
  for (int i = 0; i < argc; i++) {
    int regnum = word_number(argv[i]);
    // Only the range is checked here; an unnamed register is answered with an empty string rather
    // than an error.
    if (regnum < 0 || regnum >= numregs) {
      // The list is closed before the error is returned, so the output stays balanced.
      do_cleanups(list);
      return usage_result("bad register number");
    }
    const char* name = dorvarch_register_name(arch, regnum);
    ui_out_field_string(uiout, nullptr, name != nullptr ? name : "");
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

// Takes a new snapshot of the selected frame's registers and lists the numbers of those that
// differ from the snapshot of the previous call. On the first call there is none, so each valid
// named register is listed.
mi_cmd_result mi_cmd_data_list_changed_registers(char*, char** argv, int argc) {
  regcache* prev_regs = this_regs;
  cleanup* cleanup = make_cleanup(free_regcache, prev_regs);
  // The old snapshot now belongs to the cleanup. Clearing the global first means it does not point
  // at freed memory if taking the new snapshot throws.
  this_regs = nullptr;
  this_regs = frame_save_as_regcache(get_selected_frame(nullptr));
  dorvarch* arch = current_dorvarch;
  int numregs = register_count(arch);
  // Joins the chain begun above, so the single do_cleanups closes the list and then frees the old
  // snapshot.
  make_cleanup_ui_out_list_begin_end(uiout, "changed-registers");
  if (argc == 0) {
    for (int regnum = 0; regnum < numregs; regnum++) {
      if (!named_register(arch, regnum)) continue;
      if (register_changed_p(regnum, prev_regs, this_regs)) ui_out_field_int(uiout, nullptr, regnum);
    }
  }
  for (int i = 0; i < argc; i++) {
    int regnum = word_number(argv[i]);
    if (!named_register(arch, regnum)) {
      // The new snapshot is kept even on this error, and the next call compares with it.
      do_cleanups(cleanup);
      return usage_result("bad register number");
    }
    if (register_changed_p(regnum, prev_regs, this_regs)) ui_out_field_int(uiout, nullptr, regnum);
  }
  do_cleanups(cleanup);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_list_register_values(char*, char** argv, int argc) {
  if (argc == 0)
    return usage_result(
        "mi_cmd_data_list_register_values: Usage: -data-list-register-values <format> [<regnum1>...<regnumN>]");
  // Only the first letter of the format word counts.
  int format = argv[0][0];
  dorvarch* arch = current_dorvarch;
  int numregs = register_count(arch);
  cleanup* list = make_cleanup_ui_out_list_begin_end(uiout, "register-values");
  // Writes one register as a tuple of number and value. The tuple is closed before the result is
  // returned, on failure too, which leaves callers only the list to close.
  auto one = [&](int regnum) {
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_int(uiout, "number", regnum);
    bool ok = get_register(regnum, format);
    do_cleanups(tuple);
    return ok;
  };
  if (argc == 1) {
    for (int regnum = 0; regnum < numregs; regnum++) {
      if (!named_register(arch, regnum)) continue;
      if (!one(regnum)) {
        do_cleanups(list);
        // get_register has already set the message, so only the result is returned.
        return MI_RESULT_ERROR;
      }
    }
  }
  // Word 0 is the format; register numbers start at 1.
  for (int i = 1; i < argc; i++) {
    int regnum = word_number(argv[i]);
    if (!named_register(arch, regnum)) {
      do_cleanups(list);
      return usage_result("bad register number");
    }
    if (!one(regnum)) {
      do_cleanups(list);
      return MI_RESULT_ERROR;
    }
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_write_register_values(char*, char** argv, int argc) {
  if (argc == 0)
    return usage_result(
        "mi_cmd_data_write_register_values: Usage: -data-write-register-values <format> [<regnum1> <value1>"
        "...<regnumN> <valueN>]");
  if (!target_has_registers()) return usage_result("mi_cmd_data_write_register_values: No registers.");
  if (argc == 1) return usage_result("mi_cmd_data_write_register_values: No regs and values specified.");
  // The format word plus whole pairs always makes an odd count: one pair gives 3, two give 5.
  if (argc % 2 == 0) return usage_result("mi_cmd_data_write_register_values: Regs and vals are not in pairs.");
  dorvarch* arch = current_dorvarch;
  // Pairs are checked and written one at a time, so a bad number in a later pair leaves the
  // earlier writes in place.
  for (int i = 1; i < argc; i += 2) {
    int regnum = word_number(argv[i]);
    if (!named_register(arch, regnum)) return usage_result("bad register number");
    // The value may be any expression, not just a number.
    LONGEST value = static_cast<LONGEST>(parse_and_eval_address(argv[i + 1]));
    regcache_cooked_write_signed(get_current_regcache(), regnum, value);
  }
  return MI_RESULT_DONE;
}

// Reads a grid of rows and columns in one go, reports the addresses for paging around it, and then
// prints it row by row. A short read is accepted, with the missing cells marked.
mi_cmd_result mi_cmd_data_read_memory(char*, char** argv, int argc) {
  long offset = offset_option("mi_cmd_data_read_memory", &argc, &argv);
  static const char usage[] = "mi_cmd_data_read_memory: Usage: ADDR WORD-FORMAT WORD-SIZE NR-ROWS NR-COLS [ASCHAR].";
  // Counted after the -o option has been taken off, with the fill character as the optional sixth
  // word.
  if (argc < 5 || argc > 6) return usage_result(usage);

  CORE_ADDR addr = parse_and_eval_address(argv[0]) + offset;
  int word_format = argv[1][0];
  long word_size = strtol(argv[2], nullptr, 10);
  type* word_type = builtin_type_int8;
  char word_asize = 'b';
  switch (word_size) {
    case 2: word_type = builtin_type_int16; word_asize = 'h'; break;
    case 4: word_type = builtin_type_int32; word_asize = 'w'; break;
    case 8: word_type = builtin_type_int64; word_asize = 'g'; break;
    default: break;
  }
  long nr_rows = strtol(argv[3], nullptr, 10);
  if (nr_rows <= 0) return usage_result("mi_cmd_data_read_memory: invalid number of rows.");
  long nr_cols = strtol(argv[4], nullptr, 10);
  if (nr_cols <= 0) return usage_result("mi_cmd_data_read_memory: invalid number of columns.");
  // Stays 0 when no character is given, which leaves out the text column.
  int aschar = argc == 6 ? argv[5][0] : 0;
  // Counted in 64 bits: a product that wrapped would read a small buffer as a huge one.
  int64_t total = static_cast<int64_t>(word_size) * nr_rows * nr_cols;
  if (word_size < 1 || total > MI_MEMORY_LIMIT) return usage_result(usage);
  long total_bytes = static_cast<long>(total);

  std::vector<unsigned char> mbuf(total_bytes);
  LONGEST nr_bytes = target_read(&current_target, TARGET_OBJECT_MEMORY, nullptr, mbuf.data(), addr, total_bytes);
  // Only a read that yields nothing fails; a partial one goes on with nr_bytes below total_bytes.
  if (nr_bytes <= 0) return usage_result("Unable to read memory.");

  ui_out_field_core_addr(uiout, "addr", addr);
  ui_out_field_int(uiout, "nr-bytes", static_cast<int>(nr_bytes));
  ui_out_field_int(uiout, "total-bytes", static_cast<int>(total_bytes));
  // With 4-byte words, 4 columns and 2 rows at 0x1000, the next row is 0x1010, the previous row
  // 0xff0 and the next page 0x1020.
  ui_out_field_core_addr(uiout, "next-row", addr + word_size * nr_cols);
  ui_out_field_core_addr(uiout, "prev-row", addr - word_size * nr_cols);
  ui_out_field_core_addr(uiout, "next-page", addr + total_bytes);
  ui_out_field_core_addr(uiout, "prev-page", addr - total_bytes);

  // One stream serves all cells and text columns, so it is rewound before each use; otherwise
  // earlier text would appear again.
  ui_out_stream* stream = ui_out_stream_new(uiout);
  cleanup* old_chain = make_cleanup_ui_out_stream_delete(stream);
  make_cleanup_ui_out_list_begin_end(uiout, "memory");
  long row_byte = 0;
  for (long row = 0; row < nr_rows; row++, row_byte += word_size * nr_cols) {
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_core_addr(uiout, "addr", addr + row_byte);
    cleanup* data = make_cleanup_ui_out_list_begin_end(uiout, "data");
    for (long col = 0, byte = row_byte; col < nr_cols; col++, byte += word_size) {
      // A word is shown only if all its bytes were read. With 10 bytes read and 4-byte words, the
      // word at 8 is N/A because 12 exceeds 10.
      if (byte + word_size > nr_bytes) {
        ui_out_field_string(uiout, nullptr, "N/A");
        continue;
      }
      ui_file_rewind(stream->stream);
      print_scalar_formatted(&mbuf[byte], word_type, word_format, word_asize, stream->stream);
      ui_out_field_stream(uiout, nullptr, stream);
    }
    // Closes the data list here so that the text column becomes a field of the row beside it, not
    // an element in it.
    do_cleanups(data);
    if (aschar) {
      ui_file_rewind(stream->stream);
      // Goes by bytes, not words: with 10 bytes read, bytes 8 and 9 still appear and X starts at
      // 10. Values outside 32 to 126 show the caller's character.
      for (long byte = row_byte; byte < row_byte + word_size * nr_cols; byte++) {
        if (byte >= nr_bytes)
          fputc_unfiltered('X', stream->stream);
        else if (mbuf[byte] < 32 || mbuf[byte] >= 127)
          fputc_unfiltered(aschar, stream->stream);
        else
          fputc_unfiltered(mbuf[byte], stream->stream);
      }
      ui_out_field_stream(uiout, "ascii", stream);
    }
    do_cleanups(tuple);
  }
  do_cleanups(old_chain);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_write_memory(char*, char** argv, int argc) {
  long offset = offset_option("mi_cmd_data_write_memory", &argc, &argv);
  static const char usage[] = "mi_cmd_data_write_memory: Usage: [-o COLUMN_OFFSET] ADDR FORMAT WORD-SIZE VALUE.";
  if (argc != 4) return usage_result(usage);
  long word_size = strtol(argv[2], nullptr, 10);
  // Checked before the size is used to scale the offset and allocate the buffer.
  if (word_size < 1 || word_size > MI_MEMORY_LIMIT) return usage_result(usage);
  // The offset counts words here: -o 3 with a word size of 4 moves 12 bytes. The read command adds
  // its offset as plain bytes.
  CORE_ADDR addr = parse_and_eval_address(argv[0]) + offset * word_size;
  LONGEST value = static_cast<LONGEST>(parse_and_eval_address(argv[3]));
  std::vector<unsigned char> buffer(word_size);
  // Lays the value out over exactly word_size bytes, so that one write covers the whole word.
  store_signed_integer(buffer.data(), static_cast<int>(word_size), value);
  write_memory(addr, buffer.data(), static_cast<int>(word_size));
  return MI_RESULT_DONE;
}
