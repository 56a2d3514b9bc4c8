// Replaced as the updates are built.
