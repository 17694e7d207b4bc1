// Generic value printing: the guarded entries through which every printer is reached,
// integers in each format letter, floats, array elements with repeats and the element
// limit, strings from memory, and the print settings and radixes.
#include "dorv/print/valprint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dfp.h"
#include "dorv/arch/doublest.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/print/printcmd.h"
#include "dorv/expr/parse.h"
#include "dorv/print/c_print.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/findvar.h"
#include "dorv/value/value.h"

// Turns a value's type and bytes into text on a stream and holds the settings that shape that
// text. Calls normally enter through value_print or common_val_print, which turn away missing and
// optimized-out values. common_val_print goes on to val_print, which hands the work to the current
// language's printer inside an error catcher. The helpers for integers, floats, references, arrays
// and strings do the formatting, and arrays and references come back through val_print for what
// they contain. The globals are written by the commands registered at the end and read while
// printing; the radixes are checked before they take effect.
unsigned input_radix = 10;
unsigned output_radix = 10;
int output_format = 0;
unsigned print_max = 200;
unsigned repeat_count_threshold = 10;
int stop_print_at_null = 0;
int prettyprint_structs = 0;
int prettyprint_arrays = 0;
int unionprint = 1;
int addressprint = 1;
int inspect_it = 0;

namespace {

// File-local, so code elsewhere has to ask through print_array_indexes_p.
int print_array_indexes = 0;
// Staging copies that the radix commands write to. The set hooks check the new number and only
// then copy it to input_radix or output_radix, so a rejected number never reaches the variables
// that other code reads.
unsigned input_radix_1 = 10;
unsigned output_radix_1 = 10;

}  // namespace

int print_array_indexes_p() { return print_array_indexes; }

// Narrows by check, not by truncation: 2147483648 raises an error instead of wrapping to a
// negative int.
int longest_to_int(LONGEST arg) {
  if (arg < INT32_MIN || arg > INT32_MAX) error(_("Value out of range."));
  return static_cast<int>(arg);
}

// Returns what the language's printer returns, or 0 for an incomplete type or when an error cut
// the printing short. Array elements and reference targets pass through here again, so an error
// inside one element is reported in its place and the elements after it are still printed.
int val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
              int format, int deref_ref, int recurse, val_prettyprint pretty) {
  // The resolved type serves only the stub test below; the language's printer receives t itself,
  // typedef included.
  type* real_type = check_typedef(t);
  // The default is settled once here, so the language's printer and the nested calls it passes
  // this on to see a definite choice.
  if (pretty == Val_pretty_default) pretty = prettyprint_structs ? Val_prettyprint : Val_no_prettyprint;
  // Stands outside the catcher below, so a user's interrupt noticed here ends the whole print and
  // not just this value.
  QUIT;
  // An incomplete type has no known layout to read the bytes by, so the text replaces the value
  // and the language's printer is not called.
  if (TYPE_STUB(real_type)) {
    fprintf_filtered(stream, "<incomplete type>");
    dorv_flush(stream);
    return 0;
  }
  int ret = 0;
  // A catcher of its own, so that the error runs only the cleanups made while printing,
  // not those of the caller, which go on using their streams.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    ret = current_language->la_val_print(t, valaddr, embedded_offset, address, stream, format, deref_ref, recurse,
                                          pretty);
  });
  // Text already written before the error is not taken back, so this marker may follow a partly
  // printed value.
  if (e.reason < 0) fprintf_filtered(stream, _("<error reading variable>"));
  return ret;
}

namespace {

// Returns 1 when there is something to print. Otherwise it writes the reason in place of the value
// and returns 0, so callers just stop. The null test has to come first because the next one hands
// the pointer on.
int value_check_printable(value* val, ui_file* stream) {
  if (val == nullptr) {
    fprintf_filtered(stream, _("<address of value unknown>"));
    return 0;
  }
  if (value_optimized_out(val)) {
    fprintf_filtered(stream, _("<value optimized out>"));
    return 0;
  }
  return 1;
}

}  // namespace

// Prints a value object by splitting it into the type, bytes and address that val_print needs.
// These arguments are worked out before val_print sets up its catcher, so an error raised while
// getting the contents goes to the caller.
int common_val_print(value* val, ui_file* stream, int format, int deref_ref, int recurse, val_prettyprint pretty) {
  if (!value_check_printable(val, stream)) return 0;
  return val_print(value_type(val), value_contents_all(val), value_embedded_offset(val),
                   VALUE_ADDRESS(val) + value_offset(val), stream, format, deref_ref, recurse, pretty);
}

// Uses the language's hook for whole values, la_value_print, where common_val_print uses the one
// for bare contents. No catcher is set up here, so an error that the hook lets through reaches the
// caller.
int value_print(value* val, ui_file* stream, int format, val_prettyprint pretty) {
  if (!value_check_printable(val, stream)) return 0;
  return current_language->la_value_print(val, stream, format, pretty);
}

// Formats one host integer by letter. Except for 'd', the value is taken as unsigned at full
// LONGEST width, so with a 64-bit LONGEST -1 under 'x' gives sixteen f digits, whatever the size
// of the original object. A caller that wants fewer digits must mask the value first.
void print_longest(ui_file* stream, int format, int use_c_format, LONGEST val_long) {
  char buf[80];
  ULONGEST u = static_cast<ULONGEST>(val_long);
  switch (format) {
    case 'd': snprintf(buf, sizeof buf, "%lld", static_cast<long long>(val_long)); break;
    case 'u': snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(u)); break;
    case 'x': snprintf(buf, sizeof buf, use_c_format ? "0x%llx" : "%llx", static_cast<unsigned long long>(u)); break;
    case 'o':
      // Zero is left without the C prefix, since it would otherwise come out as "00"; 8 gives
      // "010" with the prefix and "10" without.
      if (use_c_format && u != 0)
        snprintf(buf, sizeof buf, "0%llo", static_cast<unsigned long long>(u));
      else
        snprintf(buf, sizeof buf, "%llo", static_cast<unsigned long long>(u));
      break;
    // The letters b, h, w and g pad to the width of 1, 2, 4 and 8 bytes and write "0x" whatever
    // use_c_format says. The width is a minimum: 5 under 'b' gives "0x05", but 0x1234 still shows
    // all its digits.
    case 'b': snprintf(buf, sizeof buf, "0x%02llx", static_cast<unsigned long long>(u)); break;
    case 'h': snprintf(buf, sizeof buf, "0x%04llx", static_cast<unsigned long long>(u)); break;
    case 'w': snprintf(buf, sizeof buf, "0x%08llx", static_cast<unsigned long long>(u)); break;
    case 'g': snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(u)); break;
    // An unknown letter is an error in the calling code, not in user input, hence the internal
    // error.
    default: internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  fputs_filtered(buf, stream);
}

// The field's index serves as its bit number. With the value 5, field 0 named A and field 2
// unnamed, the output is "[ A #2 ]".
void val_print_type_code_flags(type* t, const unsigned char* valaddr, ui_file* stream) {
  ULONGEST val = static_cast<ULONGEST>(unpack_long(t, valaddr));
  fputs_filtered("[ ", stream);
  // The bound of 64 keeps the shift below within the width of ULONGEST, as a larger shift would be
  // undefined.
  for (int i = 0; i < TYPE_NFIELDS(t) && i < 64; i++) {
    // A bit position of -1 marks a bit with no field, which is passed over even when it is set.
    if (TYPE_FIELD_BITPOS(t, i) == -1 || (val & (ULONGEST{1} << i)) == 0) continue;
    if (TYPE_FIELD_NAME(t, i) != nullptr)
      fprintf_filtered(stream, "%s ", TYPE_FIELD_NAME(t, i));
    else
      fprintf_filtered(stream, "#%d ", i);
  }
  fputs_filtered("]", stream);
}

void val_print_function(type* t, CORE_ADDR address, ui_file* stream) {
  fputs_filtered("{", stream);
  type_print(t, "", stream, -1);
  fputs_filtered("} ", stream);
  print_address_demangle(address, stream, demangle);
}

// With addressprint off and deref_ref zero this writes nothing at all. The ": " appears only
// between an address and a value, so with addressprint off the value stands alone.
void val_print_reference(type* t, const unsigned char* valaddr, ui_file* stream, int format, int deref_ref,
                         int recurse, val_prettyprint pretty) {
  CORE_ADDR addr = extract_typed_address(valaddr, t);
  if (addressprint) {
    fprintf_filtered(stream, "@%s", paddress(addr));
    if (deref_ref) fputs_filtered(": ", stream);
  }
  if (!deref_ref) return;
  type* target = TYPE_TARGET_TYPE(t);
  // The target is read from memory only when its type is known, since without a type there is no
  // length to read by. The value then goes back through common_val_print with the same recurse
  // depth, so a reference adds no indentation level.
  if (TYPE_CODE(target) != TYPE_CODE_UNDEF)
    common_val_print(value_at(target, addr), stream, format, deref_ref, recurse, pretty);
  else
    fputs_filtered("???", stream);
}

// Integers that fit in LONGEST are printed in decimal. A wider unsigned one is still printed in
// decimal if its value can be extracted into a LONGEST-sized variable; other wide ones, including
// all wide signed ones, are shown as raw hex bytes. A 16-byte unsigned 7 therefore prints as "7",
// while a 16-byte signed 7 prints as "0x" and 32 digits.
void val_print_type_code_int(type* t, const unsigned char* valaddr, ui_file* stream) {
  if (static_cast<size_t>(TYPE_LENGTH(t)) > sizeof(LONGEST)) {
    LONGEST val;
    if (TYPE_UNSIGNED(t) && extract_long_unsigned_integer(valaddr, TYPE_LENGTH(t), &val)) {
      print_longest(stream, 'u', 0, val);
      return;
    }
    print_hex_chars(stream, valaddr, TYPE_LENGTH(t));
    return;
  }
  print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, unpack_long(t, valaddr));
}

void print_floating(const unsigned char* valaddr, type* t, ui_file* stream) {
  // NaNs and infinities as the target format holds them: the host's conversion would
  // lose a NaN's payload (and the explicit integer bit of the x87 format).
  if (type* real = check_typedef(t); TYPE_CODE(real) == TYPE_CODE_FLT) {
    const floatformat* fmt = floatformat_from_type(real);
    int kind = floatformat_classify(fmt, valaddr);
    const char* sign = floatformat_is_negative(fmt, valaddr) ? "-" : "";
    // A format whose exp_nan is zero does not take this path and falls through to the ordinary
    // conversion.
    if (kind == float_nan && fmt->exp_nan != 0) {
      fprintf_filtered(stream, "%snan(0x%s)", sign, floatformat_mantissa(fmt, valaddr));
      return;
    }
    if (kind == float_infinite) {
      fprintf_filtered(stream, "%sinf", sign);
      return;
    }
  }
  int invalid = 0;
  long double doub = unpack_double(t, valaddr, &invalid);
  if (invalid) {
    fprintf_filtered(stream, "<invalid float value>");
    return;
  }
  // Nine significant digits are enough to read an IEEE single back unchanged, and seventeen are
  // enough for a double. Longer types keep the long double, since a cast to double would drop
  // digits.
  if (TYPE_LENGTH(t) < 8)
    fprintf_filtered(stream, "%.9g", static_cast<double>(doub));
  else if (TYPE_LENGTH(t) == 8)
    fprintf_filtered(stream, "%.17g", static_cast<double>(doub));
  else
    fprintf_filtered(stream, "%.35Lg", doub);
}

// The digits are produced straight from the target's bytes, without a binary floating value in
// between that could round them.
void print_decimal_floating(const unsigned char* valaddr, type* t, ui_file* stream) {
  char decstr[MAX_DECIMAL_STRING];
  decimal_to_string(valaddr, TYPE_LENGTH(t), decstr);
  fputs_filtered(decstr, stream);
}

// Prints elements from index i up to the end or the print_max limit, without the surrounding
// brackets. A caller that has dealt with the first elements itself passes a non-zero i, and the
// output then begins with a separator. Runs of equal elements longer than repeat_count_threshold
// are folded into one entry.
void val_print_array_elements(type* t, const unsigned char* valaddr, CORE_ADDR address, ui_file* stream, int format,
                              int deref_ref, int recurse, val_prettyprint pretty, unsigned i) {
  // Callers may pass the array under a typedef (GNAT names every array type that way).
  t = check_typedef(t);
  type* elttype = TYPE_TARGET_TYPE(t);
  unsigned eltlen = TYPE_LENGTH(check_typedef(elttype));
  // A zero-length element lists nothing.
  if (eltlen == 0) return;
  // Counts the whole elements in the array's byte length: 40 bytes of 4-byte elements give 10.
  unsigned len = TYPE_LENGTH(t) / eltlen;
  LONGEST low_bound = 0, high_bound;
  type* index_type = TYPE_NFIELDS(t) > 0 ? TYPE_INDEX_TYPE(t) : nullptr;
  // The bounds serve only to label indexes, and the count comes from the byte length. An empty
  // array skips the lookup and so gives no warning.
  if (len != 0 && (index_type == nullptr || get_discrete_bounds(index_type, &low_bound, &high_bound) < 0)) {
    warning(_("unable to get low bound of array, using zero as default"));
    low_bound = 0;
  }
  unsigned things_printed = 0;
  for (; i < len && things_printed < print_max; i++) {
    if (i != 0) {
      if (prettyprint_arrays) {
        fprintf_filtered(stream, ",\n");
        // Indents by two columns for each nesting level, plus two: at recurse 1 a new line starts
        // four columns in.
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else {
        fprintf_filtered(stream, ", ");
      }
    }
    if (print_array_indexes) {
      value* index = value_from_longest(index_type != nullptr ? index_type : builtin_type(current_dorvarch)->builtin_int,
                                        i + low_bound);
      current_language->la_print_array_index(index, stream, format, pretty);
    }
    unsigned rep1 = i + 1;
    unsigned reps = 1;
    // Equality is judged on raw bytes, so elements that print alike but differ in some byte are
    // not folded. The test on rep1 must come first to keep the comparison inside the array.
    while (rep1 < len && memcmp(valaddr + i * eltlen, valaddr + rep1 * eltlen, eltlen) == 0) {
      ++reps;
      ++rep1;
    }
    // The run must exceed the threshold: with 10, ten equal elements are listed one by one and
    // eleven become one entry with "<repeats 11 times>".
    if (reps > repeat_count_threshold) {
      val_print(elttype, valaddr + i * eltlen, 0, 0, stream, format, deref_ref, recurse + 1, pretty);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      // Stops on the last element of the run, because the loop's own increment then moves to the
      // first one after it.
      i = rep1 - 1;
      // A folded run costs the threshold and not its length or 1. With the defaults of 200 and 10,
      // twenty folded runs use up the limit, however long each one is.
      things_printed += repeat_count_threshold;
    } else {
      val_print(elttype, valaddr + i * eltlen, 0, 0, stream, format, deref_ref, recurse + 1, pretty);
      things_printed++;
    }
  }
  // Reached with i below len only when the limit ended the loop, so the dots mean that elements
  // were left out.
  if (i < len) fprintf_filtered(stream, "...");
  (void)address;
}

// Prints a string at addr of len characters, each width bytes, or up to a zero character when len
// is -1. Returns how many characters were consumed, including the terminator if it was found:
// "hello" read with len -1 returns 6. A len of 0 prints nothing and returns 0.
int val_print_string(CORE_ADDR addr, int len, int width, ui_file* stream) {
  // Only the fetch limit is ever allocated.
  unsigned fetchlimit = len == -1 ? print_max : std::min<unsigned>(len, print_max);
  std::vector<unsigned char> buffer(static_cast<size_t>(fetchlimit) * width);
  unsigned nfetch = 0;
  int errcode = 0;
  bool found_nul = false;
  for (; nfetch < fetchlimit; nfetch++) {
    // Reads one character at a time, so nothing past the terminator is touched and the characters
    // before an unreadable one are kept. When the read fails, nfetch is the count of good
    // characters and also the offset of the bad one.
    errcode = target_read_memory(addr + nfetch * width, buffer.data() + nfetch * width, width);
    if (errcode != 0) break;
    if (len == -1 && extract_unsigned_integer(buffer.data() + nfetch * width, width) == 0) {
      found_nul = true;
      // Leaves before the increment, so nfetch does not count the terminator; the return value
      // adds it back.
      break;
    }
  }
  bool force_ellipsis = false;
  if (len == -1 && !found_nul && errcode == 0) {
    // The limit was reached without a terminator, so one more character is looked at. A string of
    // exactly print_max characters is followed by zero and gets no ellipsis. An unreadable next
    // character adds neither an ellipsis nor an error. The buffer holds 8 bytes, so width must not
    // exceed 8.
    unsigned char peek[8];
    if (target_read_memory(addr + nfetch * width, peek, width) == 0 && extract_unsigned_integer(peek, width) != 0)
      force_ellipsis = true;
  } else if (len != -1 && static_cast<unsigned>(len) > fetchlimit) {
    force_ellipsis = true;
  }
  // With no character read there is no string to show, so the message stands alone. After a
  // partial read, the text is printed first and the message below names the address where reading
  // stopped.
  if (len == -1 && !found_nul && nfetch == 0 && errcode != 0) {
    fprintf_filtered(stream, "<Address %s out of bounds>", paddress(addr));
    return 0;
  }
  // An empty string with len -1 still goes to the language's printer, whereas a counted string
  // with nothing fetched is skipped.
  if (len == -1 || nfetch > 0) LA_PRINT_STRING(stream, buffer.data(), nfetch, width, force_ellipsis);
  if (errcode != 0) {
    fprintf_filtered(stream, " <Address %s out of bounds>", paddress(addr + nfetch * width));
  }
  return static_cast<int>(nfetch + (found_nul ? 1 : 0));
}

namespace {

void set_input_radix_1(int from_tty, unsigned radix) {
  if (radix < 2) {
    // The command has already stored the rejected number in the staging copy, and the show command
    // displays that copy. It is put back before error() leaves the function.
    input_radix_1 = input_radix;
    error(_("Nonsense input radix ``decimal %u''; input radix unchanged."), radix);
  }
  input_radix_1 = input_radix = radix;
  // The radix is shown in three bases because a bare number would be ambiguous: 16 reads "decimal
  // 16, hex 10, octal 20".
  if (from_tty)
    printf_filtered(_("Input radix now set to decimal %u, hex %x, octal %o.\n"), radix, radix, radix);
}

// Accepts only 8, 10 and 16, the radixes that have a format letter here. Radix 10 maps to format
// 0, meaning no letter is forced and values print in their natural form. The default case leaves
// output_format and output_radix as they were.
void set_output_radix_1(int from_tty, unsigned radix) {
  switch (radix) {
    case 16: output_format = 'x'; break;
    case 10: output_format = 0; break;
    case 8: output_format = 'o'; break;
    default:
      output_radix_1 = output_radix;
      error(_("Unsupported output radix ``decimal %u''; output radix unchanged."), radix);
  }
  output_radix_1 = output_radix = radix;
  if (from_tty)
    printf_filtered(_("Output radix now set to decimal %u, hex %x, octal %o.\n"), radix, radix, radix);
}

void set_input_radix(char*, int from_tty, cmd_list_element*) { set_input_radix_1(from_tty, input_radix_1); }
void set_output_radix(char*, int from_tty, cmd_list_element*) { set_output_radix_1(from_tty, output_radix_1); }

// Sets both radixes, or returns both to 10 when there is no argument. The inner calls get 0 for
// from_tty so that a single combined message is printed.
void set_radix(char* arg, int from_tty) {
  unsigned radix = arg == nullptr ? 10 : static_cast<unsigned>(parse_and_eval_long(arg));
  // The output radix goes first because its check is the stricter one. With 12, this call raises
  // an error before the input radix is touched, so the two stay in step; in the other order the
  // input radix would already be 12.
  set_output_radix_1(0, radix);
  set_input_radix_1(0, radix);
  if (from_tty)
    printf_filtered(_("Input and output radices now set to decimal %u, hex %x, octal %o.\n"), radix, radix, radix);
}

void show_radix(char*, int from_tty) {
  if (!from_tty) return;
  if (input_radix == output_radix) {
    printf_filtered(_("Input and output radices set to decimal %u, hex %x, octal %o.\n"), input_radix, input_radix,
                    input_radix);
  } else {
    printf_filtered(_("Input radix set to decimal %u, hex %x, octal %o.\n"), input_radix, input_radix, input_radix);
    printf_filtered(_("Output radix set to decimal %u, hex %x, octal %o.\n"), output_radix, output_radix,
                    output_radix);
  }
}

void show_input_radix(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Default input radix for entering numbers is %s.\n"), value);
}
void show_output_radix(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Default output radix for printing of values is %s.\n"), value);
}

// Defines a show hook. The text becomes the format string, so it must hold exactly one %s, which
// receives the setting's value already turned into text.
#define SHOW_FN(name, text)                                                 \
  void name(ui_file* file, int, cmd_list_element*, const char* value) { \
    fprintf_filtered(file, text, value);                                    \
  }
SHOW_FN(show_print_max, _("Limit on string chars or array elements to print is %s.\n"))
SHOW_FN(show_stop_print_at_null, _("Printing of char arrays to stop at first null char is %s.\n"))
SHOW_FN(show_repeat_count_threshold, _("Threshold for repeated print elements is %s.\n"))
SHOW_FN(show_prettyprint_structs, _("Prettyprinting of structures is %s.\n"))
SHOW_FN(show_unionprint, _("Printing of unions interior to structures is %s.\n"))
SHOW_FN(show_prettyprint_arrays, _("Prettyprinting of arrays is %s.\n"))
SHOW_FN(show_addressprint, _("Printing of addresses is %s.\n"))
SHOW_FN(show_print_array_indexes, _("Printing of array indexes is %s.\n"))

void set_print(char*, int) {
  printf_unfiltered("\"set print\" must be followed by the name of a print subcommand.\n");
  help_list(setprintlist, "set print ", -1, dorv_stdout);
}

void show_print(char*, int from_tty) { cmd_show_list(showprintlist, from_tty, ""); }

}  // namespace

// Registers the commands that write the settings above. The print prefixes come first, since their
// aliases refer to them by name and the later subcommands are attached to their lists.
void _initialize_valprint() {
  add_prefix_cmd("print", no_class, set_print, _("Generic command for setting how things print."), &setprintlist,
                 "set print ", 0, &setlist);
  add_alias_cmd("p", "print", no_class, 1, &setlist);
  add_alias_cmd("pr", "print", no_class, 1, &setlist);
  add_prefix_cmd("print", no_class, show_print, _("Generic command for showing print settings."), &showprintlist,
                 "show print ", 0, &showlist);
  add_alias_cmd("p", "print", no_class, 1, &showlist);
  add_alias_cmd("pr", "print", no_class, 1, &showlist);

  add_setshow_uinteger_cmd("elements", no_class, &print_max, _("Set limit on string chars or array elements to print."),
                           _("Show limit on string chars or array elements to print."),
                           _("\"set print elements 0\" causes there to be no limit."), nullptr, show_print_max,
                           &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("null-stop", no_class, &stop_print_at_null,
                          _("Set printing of char arrays to stop at first null char."),
                          _("Show printing of char arrays to stop at first null char."), nullptr, nullptr,
                          show_stop_print_at_null, &setprintlist, &showprintlist);
  add_setshow_uinteger_cmd("repeats", no_class, &repeat_count_threshold,
                           _("Set threshold for repeated print elements."),
                           _("Show threshold for repeated print elements."),
                           _("\"set print repeats 0\" causes all elements to be individually printed."), nullptr,
                           show_repeat_count_threshold, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("pretty", class_support, &prettyprint_structs, _("Set prettyprinting of structures."),
                          _("Show prettyprinting of structures."), nullptr, nullptr, show_prettyprint_structs,
                          &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("union", class_support, &unionprint, _("Set printing of unions interior to structures."),
                          _("Show printing of unions interior to structures."), nullptr, nullptr, show_unionprint,
                          &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("array", class_support, &prettyprint_arrays, _("Set prettyprinting of arrays."),
                          _("Show prettyprinting of arrays."), nullptr, nullptr, show_prettyprint_arrays,
                          &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("address", class_support, &addressprint, _("Set printing of addresses."),
                          _("Show printing of addresses."), nullptr, nullptr, show_addressprint, &setprintlist,
                          &showprintlist);
  // Bound to the staging copy and not to input_radix; set_input_radix runs after the store and
  // checks it. Binding the real variable would let an invalid radix take effect before the check.
  add_setshow_uinteger_cmd("input-radix", class_support, &input_radix_1,
                           _("Set default input radix for entering numbers."),
                           _("Show default input radix for entering numbers."), nullptr, set_input_radix,
                           show_input_radix, &setlist, &showlist);
  add_setshow_uinteger_cmd("output-radix", class_support, &output_radix_1,
                           _("Set default output radix for printing of values."),
                           _("Show default output radix for printing of values."), nullptr, set_output_radix,
                           show_output_radix, &setlist, &showlist);
  add_cmd("radix", class_support, set_radix,
          _("Set default input and output number radices.\n"
            "Use 'set input-radix' or 'set output-radix' to independently set each.\n"
            "Without an argument, sets both radices back to the default value of 10."),
          &setlist);
  add_cmd("radix", class_support, show_radix,
          _("Show the default input and output number radices.\n"
            "Use 'show input-radix' or 'show output-radix' to independently show each."),
          &showlist);
  add_setshow_boolean_cmd("array-indexes", class_support, &print_array_indexes,
                          _("Set printing of array indexes."), _("Show printing of array indexes"), nullptr, nullptr,
                          show_print_array_indexes, &setprintlist, &showprintlist);
}

// Makes a name printable by turning control bytes and DEL into three-digit octal escapes: a tab
// becomes \011. Bytes from 0x80 up are kept, so UTF-8 names stay readable. A null name gives an
// empty string.
std::string object_name_text(const char* name) {
  std::string text;
  if (name == nullptr) return text;
  for (const char* p = name; *p != '\0'; p++) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // escaped as control bytes.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7f) {
      text += *p;
      continue;
    }
    char escape[8];
    snprintf(escape, sizeof escape, "\\%03o", c);
    text += escape;
  }
  return text;
}

// The temporary string lives until the full expression ends, so the pointer stays valid throughout
// the call.
void fputs_object_name(const char* name, ui_file* stream) { fputs_filtered(object_name_text(name).c_str(), stream); }

// Puts a backslash before each backslash and double quote, so say "hi" becomes say \"hi\". The
// surrounding quotes are left to the caller, and text must not be null.
std::string inspect_quoted(const char* text) {
  std::string quoted;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p == '\\' || *p == '"') quoted += '\\';
    quoted += *p;
  }
  return quoted;
}
