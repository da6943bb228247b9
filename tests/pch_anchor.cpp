// Nothing of its own: the object that carries the precompiled test headers, and the first
// object of each test program.
