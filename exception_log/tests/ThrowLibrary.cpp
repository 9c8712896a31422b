// A library without debug information that raises: a report's address then
// lies in a module whose options are only its defaults.
#include <stdexcept>

extern "C" __attribute__((noinline)) void exception_log_test_throw(int x) {
    if (x >= 0) throw std::runtime_error("Thrown in the library.");
}
