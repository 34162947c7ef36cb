// Placeholder until the progress window is built.
