/* Defines beta and needs gamma_, so a third member is wanted. */
int gamma_(void);
int beta(void) { return gamma_() + 2; }
