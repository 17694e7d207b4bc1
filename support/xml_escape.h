// XML text of a plain string, for the documents the debugger and its stub write.
#pragma once

// A new string (from xmalloc) with the five XML special characters written as entities.
char* xml_escape_text(const char* text);
