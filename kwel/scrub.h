// The input scrubber: rewrites source text into the canonical form the statement reader
// expects (comments removed, runs of blanks cut to at most one blank where they carry
// meaning, character constants as decimal numbers, line markers as .linefile directives).
#pragma once

#include <string>
#include <string_view>

// Builds the character classes; called once at start-up.
void scrub_begin();

// Scrubs a whole text (a file, a macro expansion or an #APP block) from a fresh state.
// The result always ends at the end of a line. `file` names a whole file being read,
// whose warnings are reported at its last line; null for a text from inside the source.
std::string scrub_text(std::string_view text, const char* file = nullptr);
