// The keyword tables of the scanner, one per group of start states.
#pragma once

struct script_keyword {
  const char* text;
  int token;
};

// In the script, mixed and expression states.
extern const script_keyword common_keywords[];
// Only in the script and mixed states.
extern const script_keyword script_keywords[];
// Only in the expression and mixed states.
extern const script_keyword expression_keywords[];
// In the MRI state.
extern const script_keyword mri_keywords[];
// Inside a version node.
extern const script_keyword version_node_keywords[];

// The token of `text` in a null-ended table, or 0.
int find_keyword(const script_keyword* table, const char* text, unsigned length);
