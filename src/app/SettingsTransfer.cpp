// Placeholder until the settings transfers are built.
