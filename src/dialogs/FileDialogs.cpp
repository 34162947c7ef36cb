// Placeholder until the file dialogs are built.
