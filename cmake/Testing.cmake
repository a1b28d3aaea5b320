# lumetra_add_test_executable(name SOURCES src... LIBS lib... [RESOURCE_LOCK name...]
#                             [NO_UNITY] [FULL_LEAK_STACKS])
#
# One GoogleTest executable per subsystem. Each test runs with HOME pointing
# into the build tree, so settings files never reach the user's ~/.config.
# RESOURCE_LOCK (one name) keeps the executable's tests from running beside
# other tests that hold the same lock. "desktop" is held by the tests that open
# windows on the one virtual display (they would take each other's keyboard
# focus) or JACK clients (libjack cannot open one client name towards two
# servers at once).
# NO_UNITY compiles each of the executable's files on its own, for files whose
# file-scope names still clash with a neighbour's (see
# LUMETRA_TEST_UNITY_BATCH_SIZE).
# FULL_LEAK_STACKS records whole allocation stacks under LeakSanitizer, for an
# executable whose tests reach a system library's one-time leak that
# tests/lsan-suppressions.txt names by a frame deep inside the library (fontconfig,
# through the kit's font fallback): the fast unwinder stops at the first frame of a
# library built without frame pointers, so the entry would never match. It makes
# every allocation several times slower, so only those executables ask for it.

find_package(GTest REQUIRED)
include(GoogleTest)

# Most of the time spent compiling one test file goes to parsing JUCE's and
# GoogleTest's headers again, so a test executable's files are compiled in
# batches, each batch one compiler run. Product code, tools and benchmarks keep
# one file per run (their compiled code must not depend on their neighbours),
# and so does a tree with LUMETRA_TESTS_SYNTAX_ONLY, which checks that each
# test file includes what it uses. 1 compiles every test file on its own.
set(LUMETRA_TEST_UNITY_BATCH_SIZE 8 CACHE STRING
    "Test files compiled together in one compiler run (1: each on its own)")

set(LUMETRA_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${LUMETRA_TEST_HOME}")

# The factory presets as every test sees them unless it names a folder of its own:
# a folder nothing makes, so no test reads the presets an installation put on the
# machine (scripts/install-presets.sh). The program reads the variable (presets/Paths.h).
set(LUMETRA_TEST_FACTORY_PRESETS "${CMAKE_BINARY_DIR}/test-no-factory-presets")
set(LUMETRA_TEST_ENVIRONMENT "LUMETRA_FACTORY_PRESETS=${LUMETRA_TEST_FACTORY_PRESETS}")

# Gives every test of the calling folder the test environment, for the tests made
# with add_test (gtest executables set theirs up in main, tests/support): the
# factory folder above, no XDG folders of the caller's, and a home folder of the
# test's own under the build tree unless the test names one; homes under the
# build tree's test home are emptied before each run. Call it last in the
# folder's CMakeLists.txt, after every add_test and set_tests_properties.
function(lumetra_isolate_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    set(fixture "test-homes-${folder}")
    set(homes "")
    foreach(test IN LISTS tests)
        get_property(environment TEST ${test} PROPERTY ENVIRONMENT)
        if(environment MATCHES "(^|;)HOME=([^;]*)")
            set(home "${CMAKE_MATCH_2}")
        else()
            set(home "${LUMETRA_TEST_HOME}/${test}")
            set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HOME=${home}")
        endif()
        # Only a home of the suite's own is emptied, never one a test points elsewhere.
        string(FIND "${home}" "${LUMETRA_TEST_HOME}/" at)
        if(at EQUAL 0)
            set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${fixture})
            file(MAKE_DIRECTORY "${home}")
            list(APPEND homes "${home}")
        endif()
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${LUMETRA_TEST_ENVIRONMENT})
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "XDG_CONFIG_HOME=unset:" "XDG_DATA_HOME=unset:")
    endforeach()

    # The homes above persist in the build tree: they are emptied before the tests
    # that use them run (also when one of those tests is run alone).
    if(homes)
        list(REMOVE_DUPLICATES homes)
        list(JOIN homes "|" joined)
        add_test(NAME TestHomesStartEmpty-${folder}
            COMMAND ${CMAKE_COMMAND} "-DHOMES=${joined}" -P ${CMAKE_SOURCE_DIR}/cmake/FreshTestHomes.cmake)
        set_tests_properties(TestHomesStartEmpty-${folder} PROPERTIES FIXTURES_SETUP ${fixture})
    endif()
endfunction()

function(lumetra_add_test_executable name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_UNITY;FULL_LEAK_STACKS" "" "SOURCES;LIBS;RESOURCE_LOCK")

    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "lumetra_add_test_executable(${name}): unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_SOURCES)
        message(FATAL_ERROR "lumetra_add_test_executable(${name}): no SOURCES given")
    endif()

    if(LUMETRA_TESTS_SYNTAX_ONLY)
        # Checked only (see lumetra_check_test_syntax_only): nothing to link or run.
        add_library(${name} OBJECT ${arg_SOURCES})
        set_property(GLOBAL APPEND PROPERTY LUMETRA_TEST_EXECUTABLES ${name})
    else()
        add_executable(${name} ${arg_SOURCES})
        if(LUMETRA_TEST_UNITY_BATCH_SIZE GREATER 1 AND NOT arg_NO_UNITY)
            set_target_properties(${name} PROPERTIES
                UNITY_BUILD ON
                UNITY_BUILD_BATCH_SIZE ${LUMETRA_TEST_UNITY_BATCH_SIZE})
            # gcc takes each test file as a header once a batch file includes
            # it, and then warns that a test derives from a fixture kept in the
            # file's anonymous namespace; in the file itself that is fine.
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
            endif()
        endif()
    endif()
    # lumetra_test_support is an OBJECT library: its main() and the counting
    # operator new are linked into every test executable, never dropped.
    target_link_libraries(${name} PRIVATE lumetra_test_support GTest::gtest ${arg_LIBS})
    lumetra_warnings(${name})
    lumetra_sanitize(${name})
    set_property(GLOBAL APPEND PROPERTY LUMETRA_PCH_TEST_TARGETS ${name})

    if(LUMETRA_TESTS_SYNTAX_ONLY)
        return()
    endif()

    set(properties ENVIRONMENT "HOME=${LUMETRA_TEST_HOME}")
    # Races that only a change inside JUCE would mend; the file says which and why.
    if(LUMETRA_TSAN)
        list(APPEND properties ENVIRONMENT_MODIFICATION
            "TSAN_OPTIONS=string_append::suppressions=${CMAKE_SOURCE_DIR}/tests/tsan-suppressions.txt")
    endif()
    # Leaks inside JUCE's bundled SDKs and system libraries; the file says which and why.
    if(LUMETRA_SANITIZE)
        set(leak_options ":suppressions=${CMAKE_SOURCE_DIR}/tests/lsan-suppressions.txt")
        if(arg_FULL_LEAK_STACKS)
            string(APPEND leak_options ":fast_unwind_on_malloc=0")
        endif()
        list(APPEND properties ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=string_append:${leak_options}")
    endif()
    if(arg_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK "${arg_RESOURCE_LOCK}")
    endif()

    # A test's ctest name is its GoogleTest name: the cases of parameterised tests
    # are named by their generators (tests/support/CaseNames.h). CMake's pretty
    # values would put the printed parameter there instead (a struct's bytes) and
    # keep a "# GetParam() = ..." tail on every name a generator gave.
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        NO_PRETTY_VALUES
        PROPERTIES ${properties})
endfunction()

# With LUMETRA_TESTS_SYNTAX_ONLY, every source of every test executable is
# compiled with -fsyntax-only: parsed and checked with the target's warnings and
# -Werror, but no code is generated. A tree built only to be checked (CI's clang
# tree) spends most of its time generating and linking the tests' code, which
# the gcc tree already runs. Called once every test folder has added its
# sources, since some add theirs after creating the target. The precompiled
# header (LUMETRA_PCH) is not one of the target's sources, so it is still made.
function(lumetra_check_test_syntax_only)
    if(NOT LUMETRA_TESTS_SYNTAX_ONLY)
        return()
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "LUMETRA_TESTS_SYNTAX_ONLY needs gcc or clang (-fsyntax-only)")
    endif()

    # The check writes no object, so the build tool would run every check again in
    # every build: the launcher leaves an empty file in the object's place once a
    # source has passed (cmake/SyntaxOnlyStamp.sh), and the compiler's depfile
    # names the headers whose change checks it again.
    set(launcher "${CMAKE_SOURCE_DIR}/cmake/SyntaxOnlyStamp.sh")
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        list(APPEND launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()

    get_property(targets GLOBAL PROPERTY LUMETRA_TEST_EXECUTABLES)
    foreach(target IN LISTS targets)
        set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER "${launcher}")
        get_target_property(sources ${target} SOURCES)
        get_target_property(folder ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\.cpp$")
                get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${folder}")
                set_property(SOURCE "${source}" TARGET_DIRECTORY ${target}
                    APPEND PROPERTY COMPILE_OPTIONS -fsyntax-only)
            endif()
        endforeach()
    endforeach()
endfunction()
