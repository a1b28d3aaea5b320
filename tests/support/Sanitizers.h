#pragma once

// LUMETRA_TEST_SANITIZED is 1 when this file is compiled with AddressSanitizer or
// ThreadSanitizer (gcc names them with __SANITIZE_*__, clang only through
// __has_feature). Their runtimes own the heap and map memory of their own, so
// figures about the process's heap or its mappings say nothing there.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define LUMETRA_TEST_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define LUMETRA_TEST_SANITIZED 1
 #endif
#endif

#ifndef LUMETRA_TEST_SANITIZED
 #define LUMETRA_TEST_SANITIZED 0
#endif
