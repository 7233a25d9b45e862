#pragma once

// Where the fill code may choose machine code by processor. On x86-64 the compiler builds a hot
// loop once per instruction set named (VELLORAN_CLONES) and the loader picks the best one the
// processor has; VELLORAN_X86_64 guards the hand-written AVX-512 code. On every other
// architecture both fall away and the plain C++ loops are all there is.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELLORAN_X86_64 1
#define VELLORAN_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define VELLORAN_X86_64 0
#define VELLORAN_CLONES(...)
#endif
