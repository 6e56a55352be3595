// Built into every program and test of an address-sanitizer build.
//
// The CPU OpenCL device compiles kernels with LLVM, which gives the compiling
// thread an alternate signal stack of its own taken from malloc. When that
// thread ends, the sanitizer's runtime unmaps whatever alternate stack is
// registered as if it were its own and aborts when the unmap fails, so a
// render that once compiled a kernel ended the process. Without the runtime's
// own alternate stacks only stack overflows lose their report; every memory
// error is still caught. The environment's ASAN_OPTIONS add to this.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "use_sigaltstack=0"; }
#endif
