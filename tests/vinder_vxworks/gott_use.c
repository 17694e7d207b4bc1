// Position-independent code that reaches the loader's table base, which it does not
// define.
extern char __GOTT_BASE__[];

char* table_base(void) { return __GOTT_BASE__; }
