// SCM values: offered first to the program's own printer, otherwise decoded here from
// their tag bits (fixnums, characters, immediate symbols and flags, local references,
// pairs and lists, closures, symbols, strings, vectors and primitives). Every walk the
// program's memory drives is bounded.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/scheme/scm_lang.h"
#include "dorv/infrun/infrun.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// The position is the code: a word such as 0x2174 shifted right by 9 gives 16, the index of "#f",
// and 0x2974 gives 20, "()". Inserting or moving a name would relabel the words after it.
const char* const scm_isymnames[] = {
    "and", "begin", "case", "cond", "do", "if", "lambda", "let", "let*", "letrec", "or", "quote", "set!",
    "define", "apply", "call-with-current-continuation", "#f", "#t", "#<undefined>", "#<eof>", "()",
    "#<unspecified>",
};
// Signed like the shifted word it is compared with in scm_scmval_print; with 22 names, 21 is the
// last valid index.
constexpr LONGEST kIsymCount = sizeof scm_isymnames / sizeof scm_isymnames[0];

// Deeper lists and vectors print as "...".
constexpr int kMaxDepth = 6;
// Global-location references followed before a word counts as undecoded.
constexpr int kMaxHops = 64;
// Elements of a list or vector, and characters of a string, when print_max is unlimited.
constexpr unsigned kUnlimitedElements = 100000;
// The largest symbol and program output taken.
constexpr LONGEST kMaxSymbolLength = 65536;
// The two limits act differently: a longer symbol is cut to its limit, while longer program output
// is refused and the debugger decodes the value itself.
constexpr LONGEST kMaxOutputLength = 1 << 20;

int word_size() { return TYPE_LENGTH(builtin_type_scm); }

// The argument must be a cell's address without tag bits. Nothing is cached, so each call reads
// the program's memory again.
LONGEST car(LONGEST cell) { return scm_get_field(cell, 0); }
LONGEST cdr(LONGEST cell) { return scm_get_field(cell, 1); }

// A word without bits 1 and 2: a cell's address.
bool is_heap(LONGEST word) { return (word & 6) == 0; }
// Decides from a cell's first word whether the cell is a pair. An even word is an ordinary car,
// and low bits 001 are a reference held as a car; low bits 3, 5 and 7 mark closures, symbols,
// strings and the other kinds print_cell tells apart.
bool is_pair_word(LONGEST first) { return (first & 1) == 0 || (first & 7) == 1; }

// Lists, vectors and strings share this limit; a print_max of 0 means unlimited and is replaced by
// a finite number, so that a circular list still ends.
unsigned element_limit() { return print_max != 0 ? print_max : kUnlimitedElements; }

// The fallback for words that cannot be decoded: prints the kind and the word, and between them
// the two words stored there if the word can be an address and that memory can be read.
void scm_ipruk(const char* kind, LONGEST word, ui_file* stream) {
  fprintf_filtered(stream, "#<unknown-%s", kind);
  // A cell starts at a multiple of the word size, so with 4-byte words 0x1003 is printed without a
  // read.
  if (word % word_size() == 0) {
    int size = word_size();
    std::vector<unsigned char> cell(static_cast<size_t>(2 * size));
    // The status is tested instead of letting a failed read end the printing: an arbitrary word
    // often points nowhere, and then just the pair is left out.
    if (target_read_memory(static_cast<CORE_ADDR>(word), cell.data(), 2 * size) == 0)
      fprintf_filtered(stream, " (0x%lx . 0x%lx) @", static_cast<long>(extract_signed_integer(cell.data(), size)),
                       static_cast<long>(extract_signed_integer(cell.data() + size, size)));
  }
  fprintf_filtered(stream, " 0x%s>", paddr_nz(static_cast<CORE_ADDR>(word)));
}

// Prints the elements without any brackets; print_cell writes "(" or "#<CLOSURE " around them.
// svalue must be a cell, since its car is read before any test. For a pair holding the fixnums 1
// and 2, the loop body never runs and the output is "1 . 2".
void scm_scmlist_print(LONGEST svalue, ui_file* stream, int format, int deref_ref, int recurse, int pretty) {
  // A nested list raises recurse by two, once in print_cell and once for its elements. Starting
  // from 0, lists arrive here with 1, 3, 5 and 7, so the fourth level prints as "(...)".
  if (recurse > kMaxDepth) {
    fputs_filtered("...", stream);
    return;
  }
  scm_scmval_print(car(svalue), stream, format, deref_ref, recurse + 1, pretty);
  unsigned elements_left = element_limit();
  for (svalue = cdr(svalue); is_heap(svalue); svalue = cdr(svalue)) {
    QUIT;
    // A tail cell that is not a pair, such as a string, leaves the loop with svalue still naming
    // it, and the code below prints it after the dot.
    if (!is_pair_word(car(svalue))) break;
    fputs_filtered(" ", stream);
    // The first element was printed before the loop and not counted, so the decrement comes before
    // the test: with a limit of 3, three elements appear and the fourth becomes "...".
    if (--elements_left == 0) {
      fputs_filtered("...", stream);
      return;
    }
    scm_scmval_print(car(svalue), stream, format, deref_ref, recurse + 1, pretty);
  }
  // SCM_BOOL_F ends a proper list and prints nothing; any other final word is a dotted tail.
  if (svalue != SCM_BOOL_F) {
    fputs_filtered(" . ", stream);
    scm_scmval_print(svalue, stream, format, deref_ref, recurse + 1, pretty);
  }
}

// Length bytes at address, in pieces.
std::string read_text(CORE_ADDR address, LONGEST length) {
  std::string text;
  unsigned char piece[64];
  while (static_cast<LONGEST>(text.size()) < length) {
    QUIT;
    // The last piece is shortened to what remains: 150 bytes are read as 64, 64 and 22.
    int n = static_cast<int>(length - static_cast<LONGEST>(text.size()) < 64 ? length - text.size() : 64);
    read_memory(address + text.size(), piece, n);
    text.append(reinterpret_cast<const char*>(piece), n);
  }
  return text;
}

// first is the string's header word, with the length above its low 8 bits, and chars is the
// address of the characters. A header of 0x50D has kind 13 and length 5.
void print_string(LONGEST first, LONGEST chars, ui_file* stream) {
  ULONGEST length = static_cast<ULONGEST>(first) >> 8;
  // An unlimited print_max still stops where a list would.
  ULONGEST limit = element_limit();
  // Remembered before length is reduced, because the closing quote needs to know whether to put
  // "..." in front of it.
  bool cut = length > limit;
  if (cut) length = limit;
  fputs_filtered("\"", stream);
  unsigned char piece[64];
  for (ULONGEST done = 0; done < length;) {
    QUIT;
    int n = length - done < 64 ? static_cast<int>(length - done) : 64;
    read_memory(static_cast<CORE_ADDR>(chars + done), piece, n);
    for (int i = 0; i < n; i++) {
      // Escaped so that a quote inside the text cannot be taken for the end of the string.
      if (piece[i] == '"' || piece[i] == '\\') fputs_filtered("\\", stream);
      fprintf_filtered(stream, "%c", piece[i]);
    }
    done += n;
  }
  fputs_filtered(cut ? "...\"" : "\"", stream);
}

// Prints a heap object by the low bits of its first word. The tests run from the special case to
// the general one, and the switch sees just the kinds whose low three bits are 5 or 7.
void print_cell(LONGEST svalue, ui_file* stream, int format, int deref_ref, int recurse, int pretty) {
  LONGEST first = car(svalue);
  int kind = static_cast<int>(first & 0x7F);
  // Must come before the pair test, which would also accept low bits 001. Taking 1 off the word
  // gives the address it refers to, and a zero second word there selects this form.
  if ((kind & 7) == 1 && scm_get_field(first - 1, 1) == 0) {
    fprintf_filtered(stream, "#<latte ");
    fprintf_filtered(stream, "???");
    fprintf_filtered(stream, " #X%s>", paddr_nz(static_cast<CORE_ADDR>(svalue)));
    return;
  }
  if (is_pair_word(first)) {
    fputs_filtered("(", stream);
    // The cell itself is the first pair of the list, so svalue is passed on unchanged.
    scm_scmlist_print(svalue, stream, format, deref_ref, recurse + 1, pretty);
    fputs_filtered(")", stream);
    return;
  }
  if ((kind & 7) == 3) {
    fputs_filtered("#<CLOSURE ", stream);
    // Subtracting 3 removes the closure tag; the first word found there is the list to print.
    scm_scmlist_print(scm_get_field(first - 3, 0), stream, format, deref_ref, recurse + 1, pretty);
    fputs_filtered(">", stream);
    return;
  }
  switch (kind) {
    case 5: case 7: {
      // The unsigned shift clears the top 8 bits, so the length cannot be negative even if the
      // word was sign-extended, and one upper bound is enough.
      LONGEST length = static_cast<LONGEST>(static_cast<ULONGEST>(first) >> 8);
      if (length > kMaxSymbolLength) length = kMaxSymbolLength;
      std::string name = read_text(static_cast<CORE_ADDR>(cdr(svalue)), length);
      fputs_filtered(name.c_str(), stream);
      return;
    }
    case 13:
      print_string(first, cdr(svalue), stream);
      return;
    case 21: {
      ULONGEST length = static_cast<ULONGEST>(first) >> 8;
      LONGEST elements = cdr(svalue);
      fputs_filtered("#(", stream);
      // The depth is tested here as well as in the list printer, since vectors can nest without
      // passing through a list.
      if (recurse > kMaxDepth) {
        fputs_filtered("...", stream);
      } else {
        unsigned limit = element_limit();
        for (ULONGEST i = 0; i < length; i++) {
          QUIT;
          if (i > 0) fputs_filtered(" ", stream);
          // Tested after the separator: with a limit of 3, a vector of five prints three elements,
          // a space and "...".
          if (i >= limit) {
            fputs_filtered("...", stream);
            break;
          }
          scm_scmval_print(scm_get_field(elements, static_cast<int>(i)), stream, format, deref_ref, recurse + 1,
                           pretty);
        }
      }
      fputs_filtered(")", stream);
      return;
    }
    // The procedure is shown by the number above the low 8 bits of its header: 0x355 has kind 85
    // and prints as "#3".
    case 85: case 87: case 93: case 95: case 101: case 103: case 109: case 111: case 117: case 119: case 125: {
      char text[16];
      snprintf(text, sizeof text, "#%d", static_cast<int>(first >> 8));
      fprintf_filtered(stream, "#<primitive-procedure %s>", text);
      return;
    }
    default:
      scm_ipruk("type", svalue, stream);
      return;
  }
}

// The program's printer: 0 when it has printed the value, -1 when the debugger should.
int scm_inferior_print(LONGEST svalue, ui_file* stream) {
  value* print_fn = find_function_in_inferior("dorv_print");
  value* arg = value_from_longest(builtin_type(current_dorvarch)->builtin_core_addr, svalue);
  LONGEST status = value_as_long(call_function_by_hand(print_fn, 1, &arg));
  // A negative status asks for the debugger's decoding and a positive one means nothing is left to
  // print. Zero means the text waits in the program's memory, where dorv_output points, and is
  // fetched below.
  if (status < 0) return -1;
  if (status > 0) return 0;
  // Finds a variable's address from the full symbols first and from the minimal symbols when there
  // are none. It fails for a variable that is not in memory, as there is no address to read from.
  auto address_of = [](const char* name, CORE_ADDR* addr) {
    if (symbol* sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr, nullptr)) {
      value* v = value_of_variable(sym, nullptr);
      if (VALUE_LVAL(v) != lval_memory) return false;
      *addr = VALUE_ADDRESS(v) + value_offset(v);
      return true;
    }
    if (minimal_symbol* msym = lookup_minimal_symbol(name, nullptr, nullptr)) {
      *addr = SYMBOL_VALUE_ADDRESS(msym);
      return true;
    }
    return false;
  };
  CORE_ADDR output = 0;
  CORE_ADDR length_at = 0;
  if (!address_of("dorv_output", &output) || !address_of("dorv_output_length", &length_at)) return -1;
  unsigned char buf[8];
  read_memory(length_at, buf, 4);
  LONGEST length = extract_signed_integer(buf, 4);
  // Nothing has been written to the stream up to here, so returning -1 lets the caller print the
  // value from the start without repeating any text.
  if (length < 0 || length > kMaxOutputLength) return -1;
  int ptr_size = TYPE_LENGTH(builtin_type(current_dorvarch)->builtin_core_addr);
  // dorv_output holds a pointer, so this read fetches the address of the text and the later one
  // the text itself.
  read_memory(output, buf, ptr_size);
  CORE_ADDR text_at = static_cast<CORE_ADDR>(extract_unsigned_integer(buf, ptr_size));
  std::vector<unsigned char> text(static_cast<size_t>(length));
  read_memory(text_at, text.data(), static_cast<int>(length));
  // The bytes go out as they are, through the filtered output like everything around
  // them so that they keep their place after a wrap point; a NUL byte, which filtered
  // output cannot carry, goes straight to the stream once the held-back text is out.
  const char* bytes = reinterpret_cast<const char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    // For the five bytes "ab", NUL, "cd" the loop writes "ab", then the NUL alone, then "cd". The
    // length bounds the search because the buffer has no terminator of its own.
    size_t run = strnlen(bytes + at, text.size() - at);
    fputs_filtered(std::string(bytes + at, run).c_str(), stream);
    at += run;
    if (at < text.size()) {
      if (stream == dorv_stdout) flush_wrapped_output();
      ui_file_write(stream, bytes + at, 1);
      at++;
    }
  }
  return 0;
}

}  // namespace

// Dispatches on the low three bits. The loop repeats just for tag 1, which replaces svalue by the
// word it refers to; the other tags print and return.
void scm_scmval_print(LONGEST svalue, ui_file* stream, int format, int deref_ref, int recurse, int pretty) {
  for (int hops = 0;; hops++) {
    switch (svalue & 7) {
      case 2: case 6:
        // The low two bits of a fixnum are 10 and bit 2 already belongs to the number, hence both
        // 2 and 6. The shift keeps the sign: -18 gives -5.
        print_longest(stream, format != 0 ? format : 'd', 1, svalue >> 2);
        return;
      case 4:
        if ((svalue & 0xFF) == 0xF4) {
          // A name needs bit 7 clear and an index inside the table; the sign test keeps a negative
          // word from indexing before it. 0x2D74 gives 22, one past the end, and prints as
          // unknown.
          scm_printchar(static_cast<int>((svalue >> 8) & 0xFF), stream);
        } else if ((svalue & 0x87) == 4 && svalue >= 0 && (svalue >> 9) < kIsymCount) {
          fputs_filtered(scm_isymnames[svalue >> 9], stream);
        } else if ((svalue & 0xFF) == 0xFC) {
          // A local reference has its frame in bits 8 to 18, a flag in bit 19 and its distance in
          // bits 20 to 31.
          long frame = static_cast<long>((svalue >> 8) & 0x7FF);
          char flag = (svalue & (1 << 19)) != 0 ? '-' : '+';
          // Narrowing to 32 bits first drops the copies of the sign bit, which would otherwise end
          // up in the distance.
          long distance = static_cast<long>(static_cast<uint32_t>(svalue) >> 20);
          fprintf_filtered(stream, "#@%ld%c%ld", frame, flag, distance);
        } else {
          scm_ipruk("immediate", svalue, stream);
        }
        return;
      case 1:
        // A reference that leads back to itself would keep this loop running forever.
        if (hops >= kMaxHops) {
          scm_ipruk("immediate", svalue, stream);
          return;
        }
        svalue = scm_get_field(svalue - 1, 0);
        continue;
      case 0:
        print_cell(svalue, stream, format, deref_ref, recurse, pretty);
        return;
      default:
        scm_ipruk("immediate", svalue, stream);
        return;
    }
  }
}

// Values of other types go to the C printer, so a structure's ordinary members still print while
// Scheme is the language.
int scm_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                  int format, int deref_ref, int recurse, int pretty) {
  if (!is_scmvalue_type(t))
    return c_val_print(t, valaddr, embedded_offset, address, stream, format, deref_ref, recurse, pretty);
  LONGEST svalue = extract_signed_integer(valaddr + embedded_offset, TYPE_LENGTH(check_typedef(t)));
  // A negative result comes before any text is written, so the two printers never both show the
  // value.
  if (scm_inferior_print(svalue, stream) < 0) scm_scmval_print(svalue, stream, format, deref_ref, recurse, pretty);
  dorv_flush(stream);
  return 0;
}

// Starts at depth 0 with references followed, as for a value printed on its own.
int scm_value_print(value* val, ui_file* stream, int format, int pretty) {
  return common_val_print(val, stream, format, 1, 0, static_cast<val_prettyprint>(pretty));
}
