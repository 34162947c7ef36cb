// Placeholder until the port dialog is built.
