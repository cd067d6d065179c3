# The fuzz build's compile flags (scripts/fuzz, clang): libFuzzer's coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer in every library. Read by
# the build and by the test that compiles coroutine code with them
# (tests/fuzz_build), so that the two cannot drift apart.
set(TV_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
set(TV_FUZZ_LINK_FLAGS -fsanitize=address,undefined)

# clang 14 cannot compile a coroutine with both the coverage and UBSan's
# `function` check (indirect calls through a pointer of another function
# type): the assembler stops with "Cannot represent a difference across
# sections". Either alone compiles. The libraries holding coroutine code go
# without that one check; every other check stays on, and every other
# library, the readers under test among them, keeps all of them.
set(TV_FUZZ_COROUTINE_FLAGS -fno-sanitize=function)
set(TV_FUZZ_COROUTINE_LIBRARIES tv_reactive tv_ui)
