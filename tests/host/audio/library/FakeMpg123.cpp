// A stand-in for the MPEG decoding library with only its first two functions: it counts their
// calls, and mpg123_init answers what the test sets.
extern "C" {
__attribute__((visibility("default"))) int fake_init_calls = 0;
__attribute__((visibility("default"))) int fake_exit_calls = 0;
__attribute__((visibility("default"))) int fake_init_result = 0;

__attribute__((visibility("default"))) int mpg123_init()
{
    ++fake_init_calls;
    return fake_init_result;
}

__attribute__((visibility("default"))) void mpg123_exit()
{
    ++fake_exit_calls;
}
}
