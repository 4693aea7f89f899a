// Built into every program of the sanitizer build (VANTRELL_SANITIZE), so the tests behave the
// same however they are started: a report ends the program with a failure, and leaks the
// system libraries make by themselves are left unreported by name (lsan.supp). Options in the
// environment (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still override these.

extern "C" {

// Every program checks at its exit that nothing it allocated was lost.
const char *__asan_default_options()
{
    return "detect_leaks=1";
}

const char *__lsan_default_options()
{
    return "suppressions=" VANTRELL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
}
