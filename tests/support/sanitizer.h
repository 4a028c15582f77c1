#pragma once
// How much slower than a plain build the test program runs: the sanitizers slow every
// thread down several times, and timing limits inside tests (a session's silence limit,
// say) grow by this factor so a loaded machine does not look like a silent device.

namespace kw::test {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace kw::test
