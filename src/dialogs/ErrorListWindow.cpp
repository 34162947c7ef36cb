// Placeholder until the error code list is built.
