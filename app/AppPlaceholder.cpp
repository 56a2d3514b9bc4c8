// Replaced by the application object and the catalogue window.
