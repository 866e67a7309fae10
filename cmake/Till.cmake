# Shared build settings of our own targets.

# Flags for our code: warnings are errors, and floating point stays strict so that amounts
# come out the same on every machine.
add_library(till_flags INTERFACE)
target_compile_options(till_flags INTERFACE -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)
target_compile_definitions(till_flags INTERFACE QT_NO_KEYWORDS)

# TILL_SANITIZE builds our code with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; any undefined behaviour found stops the program (scripts/test).
option(TILL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TILL_SANITIZE)
  set(till_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(till_flags INTERFACE ${till_sanitize_flags})
  target_link_options(till_flags INTERFACE ${till_sanitize_flags})
endif()

# TILL_CHECK_INVARIANTS checks the store engine's invariants (TILL_ASSERT) in a build that
# defines NDEBUG; the sanitizer and fuzz builds always check them.
option(TILL_CHECK_INVARIANTS "Check the store engine's invariants in every build type" OFF)

# TILL_FUZZ (with clang) builds our code with libFuzzer's coverage and both sanitizers, for the
# harnesses in fuzz/. Clang 14 cannot emit the prologue data of its "function" check (calls
# through a pointer of the wrong function type) in coroutines built with coverage ("Cannot
# represent a difference across sections"), so that one check is left out.
option(TILL_FUZZ "Build the libFuzzer harnesses of fuzz/ (clang)" OFF)
if(TILL_FUZZ)
  set(till_fuzz_flags -fsanitize=address,undefined -fno-sanitize=function -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_compile_options(till_flags INTERFACE ${till_fuzz_flags} -fsanitize=fuzzer-no-link)
  target_link_options(till_flags INTERFACE ${till_fuzz_flags})
endif()

# till_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
# Tests run with the offscreen platform, a French locale and a fixed time zone.
function(till_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE till_flags till_testsupport ${T_LIBS} GTest::gtest GTest::gmock)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Paris;LANG=C.UTF-8;QT_QUICK_BACKEND=software"
    TIMEOUT 300)
endfunction()

# cpp-httplib (the stand-in servers of the tests): Debian ships it as a compiled library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TILL_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
add_library(till_httplib INTERFACE)
target_link_libraries(till_httplib INTERFACE PkgConfig::TILL_HTTPLIB)
