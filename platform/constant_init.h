// QM_CONSTINIT marks a global whose initial value is a constant, so no start-up code writes its
// pages. Many such globals hold a std::string; GCC evaluates the library's string constructor at
// compile time, clang 14 with this standard library cannot. Under clang (the fuzzing builds) the
// mark is left out and those globals are initialised at start instead; GCC keeps the check.
#pragma once

#if defined(__clang__)
#define QM_CONSTINIT
#else
#define QM_CONSTINIT constinit
#endif
