# lumetra_add_test_executable(name SOURCES src... LIBS lib... [RESOURCE_LOCK name...])
#
# One GoogleTest executable per subsystem. Each test runs with HOME pointing
# into the build tree, so settings files never reach the user's ~/.config.
# RESOURCE_LOCK (one name) keeps the executable's tests from running beside
# other tests that hold the same lock. "desktop" is held by the tests that open
# windows on the one virtual display (they would take each other's keyboard
# focus) or JACK clients (libjack cannot open one client name towards two
# servers at once).

find_package(GTest REQUIRED)
include(GoogleTest)

set(LUMETRA_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${LUMETRA_TEST_HOME}")

function(lumetra_add_test_executable name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;RESOURCE_LOCK")

    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "lumetra_add_test_executable(${name}): unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_SOURCES)
        message(FATAL_ERROR "lumetra_add_test_executable(${name}): no SOURCES given")
    endif()

    add_executable(${name} ${arg_SOURCES})
    # lumetra_test_support is an OBJECT library: its main() and the counting
    # operator new are linked into every test executable, never dropped.
    target_link_libraries(${name} PRIVATE lumetra_test_support GTest::gtest ${arg_LIBS})
    lumetra_warnings(${name})
    lumetra_sanitize(${name})
    if(LUMETRA_PCH)
        target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
    endif()

    set(properties ENVIRONMENT "HOME=${LUMETRA_TEST_HOME}")
    # Races that only a change inside JUCE would mend; the file says which and why.
    if(LUMETRA_TSAN)
        list(APPEND properties ENVIRONMENT_MODIFICATION
            "TSAN_OPTIONS=string_append::suppressions=${CMAKE_SOURCE_DIR}/tests/tsan-suppressions.txt")
    endif()
    if(arg_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK "${arg_RESOURCE_LOCK}")
    endif()

    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES ${properties})
endfunction()
