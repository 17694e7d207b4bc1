// Position-independent code that reaches the loader's table base and index, which it
// does not define.
extern char __GOTT_BASE__[];
extern char __GOTT_INDEX__[];

char* table_base(void) { return __GOTT_BASE__; }
char* table_index(void) { return __GOTT_INDEX__; }
