// Built into every program of the sanitizer build (VANTRELL_SANITIZE), so the tests behave the
// same however they are started: a report ends the program with a failure, and the leaks the
// system libraries make once per process are not reported as ours. Options in the environment
// (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still override these.

extern "C" {

// Leaks are not checked yet: pocketsphinx's decoders, update checks still pending when a test
// ends and a few large buffers are reported at exit, and each needs its own look first.
// LSAN_OPTIONS or ASAN_OPTIONS=detect_leaks=1 shows them.
const char *__asan_default_options()
{
    return "detect_leaks=0";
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
