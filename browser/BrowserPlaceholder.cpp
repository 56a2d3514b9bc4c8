// Replaced as the browser are built.
