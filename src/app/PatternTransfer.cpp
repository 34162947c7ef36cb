// Placeholder until the pattern transfers are built.
