/* A small object for machines other than i386. */
int value = 1;
int get(void) { return value; }
