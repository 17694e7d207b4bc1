// Position-independent code that calls two functions of another library: a shared
// object with two PLT entries.
int first(void);
int second(void);

int both(void) { return first() + second(); }
