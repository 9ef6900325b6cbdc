// Whether the test runs under ThreadSanitizer, which holds a signal back
// until the program's next intercepted call: a child signalled while it
// waits in a blocking call (a read, or an open whose retry after the
// interruption is not intercepted) would wait there for ever, so such a
// case skips there and says why.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELK_SIGNALS_HELD_BACK
#endif
#endif

namespace velk::test {

#if defined(__SANITIZE_THREAD__) || defined(VELK_SIGNALS_HELD_BACK)
inline constexpr bool kSignalsHeldBack = true;
#else
inline constexpr bool kSignalsHeldBack = false;
#endif

}  // namespace velk::test
