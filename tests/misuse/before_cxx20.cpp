// Compiled before C++20, the C++ header must stop at its #error alone.
#include "kestrum.hpp"

int main() {}
