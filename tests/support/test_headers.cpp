// Compiles the precompiled header that the GoogleTest programs share; it has no code of its own.
