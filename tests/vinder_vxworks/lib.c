// A library of three functions and a variable, for a VxWorks program to call.
int first(void) { return 1; }
int second(void) { return 2; }
int third(void) { return 3; }
int counter = 7;
