// Template expansion: a table template becomes the mnemonic. Lower-case letters, digits
// and punctuation are copied; upper-case letters add size suffixes and variants by the
// operand and address size, REX.W, the prefixes and the syntax; "{att|intel}" chooses
// text by syntax.
#include <cstdlib>
#include <cstring>

#include "disassembler/i386_state.h"

namespace ixo::i386 {
namespace {

struct expander {
  int sizeflag;
  bool alt = false;   // set by '{' and 'I' for the next character
  bool cond = true;   // cleared by '!'
  char saved[4] = {};
  int nsaved = 0;
  int limit = 1;      // raised by '%'

  bool intel() const { return S.intel_syntax != 0; }
  bool suffix() const { return (sizeflag & SIZE_ALWAYS_SUFFIX) != 0; }
  bool d() const { return (sizeflag & SIZE_OPERAND32) != 0; }
  bool a() const { return (sizeflag & SIZE_ADDRESS32) != 0; }
  bool memory() const { return S.modrm.mod != 3; }
  void put(char c) { oappend_char(c); }
  // The operand size's suffix: q with REX.W, else d (Intel) or l for 32 bits, else w.
  void put_operand_suffix() {
    if (rex_w())
      put('q');
    else if (d())
      put(intel() ? 'd' : 'l');
    else
      put('w');
  }

  void save(char c) {
    if (nsaved >= limit || nsaved >= 4) std::abort();  // a malformed table template
    saved[nsaved++] = c;
  }

  // q with REX.W, else l with 32-bit operands, else w: the AT&T P form.
  void p_form() {
    if ((S.prefixes & PFX_DATA) || rex_w() || suffix()) {
      used_rex(REX_W);
      if (rex_w())
        put('q');
      else
        put(d() ? 'l' : 'w');
      used_data();
    }
  }

  // The first form of Q.
  void q_form() {
    if (intel() && !alt) return;
    used_rex(REX_W);
    if (memory() || suffix()) {
      put_operand_suffix();
      used_data();
    }
  }

  // The S form: q with REX.W (not counted as used), l, w.
  void s_form() {
    if (suffix()) {
      if (rex_w()) {
        put('q');
      } else {
        put(d() ? 'l' : 'w');
        used_data();
      }
    }
  }

  void letter(const char*& p) {
    char c = *p;
    switch (c) {
      case 'A':
        if (!intel() && (memory() || suffix())) put('b');
        break;
      case 'B':
        if (!intel() && suffix()) put('b');
        break;
      case 'C':
        if (intel() && !alt) break;
        if ((S.prefixes & PFX_DATA) || suffix()) {
          if (d())
            put(intel() ? 'd' : 'l');
          else
            put(intel() ? 'w' : 's');
          used_data();
        }
        break;
      case 'D':
        if (intel() || !suffix()) break;
        used_rex(REX_W);
        if (S.modrm.mod == 3) {
          if (rex_w()) {
            put('q');
          } else {
            put(d() ? 'l' : 'w');
            used_data();
          }
        } else {
          put('w');
        }
        break;
      case 'E':
        if (is64())
          put(a() ? 'r' : 'e');
        else if (a())
          put('e');
        S.used_prefixes |= S.prefixes & PFX_ADDR;
        break;
      case 'F':
        if (intel()) break;
        if ((S.prefixes & PFX_ADDR) || suffix()) {
          if (a())
            put(is64() ? 'q' : 'l');
          else
            put(is64() ? 'l' : 'w');
          S.used_prefixes |= S.prefixes & PFX_ADDR;
        }
        break;
      case 'G':
        if (intel()) break;
        if ((S.obufp > S.obuf && S.obufp[-1] == 's') || suffix()) {
          put(rex_w() || d() ? 'l' : 'w');
          if (!rex_w()) used_data();
        }
        break;
      case 'H': {
        if (intel()) break;
        int hint = S.prefixes & (PFX_CS | PFX_DS);
        if (hint == PFX_CS || hint == PFX_DS) {
          S.used_prefixes |= hint;
          oappend(hint == PFX_DS ? ",pt" : ",pn");
        }
        break;
      }
      case 'J':
        if (!intel()) put('l');
        break;
      case 'K':
        used_rex(REX_W);
        put(rex_w() ? 'q' : 'd');
        break;
      case 'L':
        if (nsaved != 0 || limit != 1) {
          save(c);
          break;
        }
        if (!intel() && suffix()) put('l');
        break;
      case 'M':
        if (S.intel_mnemonic != (cond ? 1 : 0)) put('r');
        break;
      case 'N':
        if (S.prefixes & PFX_FWAIT)
          S.used_prefixes |= PFX_FWAIT;
        else
          put('n');
        break;
      case 'O':
        used_rex(REX_W);
        if (rex_w()) {
          put('o');
        } else {
          put(intel() && d() ? 'q' : 'd');
          used_data();
        }
        break;
      case 'P':
        if (!intel()) p_form();
        break;
      case 'Q':
        if (nsaved == 0 && limit == 1) {
          q_form();
        } else if (nsaved == 1 && saved[0] == 'L' && limit == 2) {
          if (intel()) break;
          if (memory() || suffix()) {
            if (rex_w()) {
              used_rex(REX_W);
              put('q');
            } else {
              put('l');
            }
          }
        } else {
          save(c);
        }
        break;
      case 'R':
        used_rex(REX_W);
        put_operand_suffix();
        if (intel() && p[1] == '\0' && (rex_w() || d())) put('e');
        if (!rex_w()) used_data();
        break;
      case 'S':
        if (!intel()) s_form();
        break;
      case 'T':
        if (intel()) break;
        if (is64() && d())
          put('q');
        else
          p_form();
        break;
      case 'U':
        if (intel()) break;
        if (is64() && d()) {
          if (memory() || suffix()) put('q');
        } else {
          q_form();
        }
        break;
      case 'V':
        if (intel()) break;
        if (is64() && d()) {
          if (suffix()) put('q');
        } else {
          s_form();
        }
        break;
      case 'W':
        if (rex_w()) {
          used_rex(REX_W);
          put(intel() ? 'd' : 'l');
        } else {
          put(d() ? 'w' : 'b');
          used_data();
        }
        break;
      case 'X':
        put((S.prefixes & PFX_DATA) ? 'd' : 's');
        used_data();
        break;
      case 'Y':
        if (!intel() && suffix() && rex_w()) {
          used_rex(REX_W);
          put('q');
        }
        break;
      case 'Z':
        if (!intel() && suffix()) put(is64() ? 'q' : 'l');
        break;
      default:
        put(c);
        break;
    }
  }

  void run(const char* tmpl) {
    for (const char* p = tmpl; *p; ++p) {
      switch (*p) {
        case '{':
          alt = true;
          if (intel()) {
            // Skip the AT&T alternative.
            while (*++p != '|')
              if (*p == '}' || *p == '\0') std::abort();  // a malformed table template
          }
          continue;
        case '|':
          while (*++p != '}')
            if (*p == '\0') std::abort();
          break;
        case '}':
          break;
        case '!':
          cond = false;
          break;
        case '%':
          ++limit;
          break;
        case 'I':
          alt = true;
          continue;
        default:
          letter(p);
          break;
      }
      alt = false;
    }
  }
};

}  // namespace

int putop(const char* tmpl, int sizeflag) {
  S.obuf[0] = '\0';
  select_output(S.obuf);
  expander e;
  e.sizeflag = sizeflag;
  e.run(tmpl);
  return 0;
}

}  // namespace ixo::i386
