/* Defines gamma_ and needs nothing, which ends the chain. */
int gamma_(void) { return 3; }
