// Replaced as the components are built.
