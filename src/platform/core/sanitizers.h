#pragma once

// Which sanitizer a build runs under: GCC defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang answers __has_feature instead.
//   QF_ADDRESS_SANITIZER  AddressSanitizer
//   QF_THREAD_SANITIZER   ThreadSanitizer

#if defined(__SANITIZE_ADDRESS__)
#define QF_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QF_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QF_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QF_THREAD_SANITIZER 1
#endif
#endif
