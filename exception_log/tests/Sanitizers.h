// What the tests of a program that faults must allow for under the sanitizers.
#pragma once

namespace menvaro::test {

// The address and thread sanitizers handle a fault themselves after the
// logger: their own report follows, and they end the process with an exit
// status of their own (1, 66) rather than by the signal.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizer = true;
#else
inline constexpr bool kSanitizer = false;
#endif

}  // namespace menvaro::test
