// Run-time options every sanitizer build starts with; ASAN_OPTIONS set in the environment add to
// them and win where they name the same option.
//
// intercept_tls_get_addr=0: the interceptor of __tls_get_addr in this toolchain's runtime takes a
// dynamic TLS block (the module's thread_locals, loaded with dlopen) whose address happens to sit
// 16 bytes past a page boundary for the header of a glibc older than 2.25 and reads the two words
// before it as a block to scan. The leak checker's tracer then faults at exit now and then, on a
// loaded machine, after every test has passed.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
