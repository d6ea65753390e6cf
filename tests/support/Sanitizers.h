// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether this test program is built with a sanitizer that replaces C's allocator (address,
// thread): it interposes malloc as a preloaded library would.

namespace quillet::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitizerAllocator = true;
#else
inline constexpr bool sanitizerAllocator = false;
#endif
#else
inline constexpr bool sanitizerAllocator = false;
#endif

// Whether this test program runs under the thread sanitizer, where work that only compresses
// and parses files runs many times slower than anywhere else.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool threadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool threadSanitizer = true;
#else
inline constexpr bool threadSanitizer = false;
#endif
#else
inline constexpr bool threadSanitizer = false;
#endif

} // namespace quillet::test
