/* Defines two functions, neither wanted by a plain reference elsewhere. */
int weak_only(void) { return 4; }
int unused(void) { return 5; }
