/* The main object of the archive-search test: alpha is a plain reference, weak_only a weak
   one, which must not pull in the archive member that defines it. */
int alpha(void);
__attribute__((weak)) int weak_only(void);
int main(void) { return alpha() + (weak_only ? weak_only() : 0); }
