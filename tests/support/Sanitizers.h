#pragma once

// LUMETRA_TEST_SANITIZED is 1 when this file is compiled with AddressSanitizer or
// ThreadSanitizer (gcc names them with __SANITIZE_*__, clang only through
// __has_feature). Their runtimes own the heap and map memory of their own, so
// figures about the process's heap or its mappings say nothing there.
// LUMETRA_TEST_TSAN is 1 under ThreadSanitizer alone.

#if defined(__SANITIZE_THREAD__)
 #define LUMETRA_TEST_TSAN 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define LUMETRA_TEST_TSAN 1
 #endif
#endif

#ifndef LUMETRA_TEST_TSAN
 #define LUMETRA_TEST_TSAN 0
#endif

#if defined(__SANITIZE_ADDRESS__) || LUMETRA_TEST_TSAN
 #define LUMETRA_TEST_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define LUMETRA_TEST_SANITIZED 1
 #endif
#endif

#ifndef LUMETRA_TEST_SANITIZED
 #define LUMETRA_TEST_SANITIZED 0
#endif

namespace test
{
/** How many times longer a test may wait for an event in this build. The whole
    tree runs instrumented, the program a test starts included: under
    ThreadSanitizer it is 5 to 15 times slower, under AddressSanitizer about 2 to 3
    times. Waits end as soon as their event comes, so a larger bound costs only a
    failing test's time. */
constexpr int waitScale = LUMETRA_TEST_TSAN ? 8 : (LUMETRA_TEST_SANITIZED ? 3 : 1);
} // namespace test
