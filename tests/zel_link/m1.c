/* Defines alpha and needs beta, the first link in the chain. */
int beta(void);
int alpha(void) { return beta() + 1; }
