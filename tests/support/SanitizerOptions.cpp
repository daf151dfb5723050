// Sanitizer settings built into every test program, so that they hold however
// the test is started (ctest, by hand, under a debugger).
extern "C" {
// Stop at the first report of undefined behaviour, with its stack.
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __asan_default_options() { return "detect_leaks=1"; }
}
