// A program that calls the library's three functions (one PLT entry each) and reads its
// variable (a copy relocation).
int first(void);
int second(void);
int third(void);
extern int counter;

int _start(void) { return first() + second() + third() + counter; }
