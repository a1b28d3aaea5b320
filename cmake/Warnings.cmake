# Warning and sanitizer settings for our own targets. JUCE's headers reach us
# as SYSTEM includes through lumetra_juce, so -Werror only judges our code.

function(lumetra_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
    endif()
    lumetra_precompile_juce(${target})
endfunction()

# With LUMETRA_PCH, every C++ file of the target is compiled with JUCE's headers
# precompiled: parsing them is most of the cost of compiling one of our files,
# so a tree built only to be checked (CI's clang tree) builds several times
# faster. Off by default: a file that forgets an include still compiles with it.
# The header is chosen at the end of configuring (lumetra_precompile_headers),
# once every folder has added its sources.
function(lumetra_precompile_juce target)
    if(LUMETRA_PCH)
        set_property(GLOBAL APPEND PROPERTY LUMETRA_PCH_TARGETS ${target})
    endif()
endfunction()

# Precompiles the headers of every target lumetra_precompile_juce named that has
# at least four C++ files: making a precompiled header costs about as much as
# compiling four of our files without one, so the fuzz targets, tools and small
# test programs of one or two files build faster without. Test executables also
# get GoogleTest's header.
function(lumetra_precompile_headers)
    get_property(targets GLOBAL PROPERTY LUMETRA_PCH_TARGETS)
    get_property(tests GLOBAL PROPERTY LUMETRA_PCH_TEST_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(count LESS 4)
            continue()
        endif()
        target_precompile_headers(${target} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:<juce_audio_utils/juce_audio_utils.h$<ANGLE-R>>")
        if(target IN_LIST tests)
            target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
        endif()
    endforeach()
endfunction()

# With LUMETRA_TSAN, instruments the target with ThreadSanitizer (JuceModules
# does the same for JUCE, so its locks and atomics are seen too).
# With LUMETRA_SANITIZE, instruments the target with ASan and UBSan. Link
# options are PUBLIC so whatever links a sanitized library gets the runtimes.
# UBSan findings abort, so a test run cannot pass over them.
function(lumetra_sanitize target)
    if(LUMETRA_FUZZ)
        # libFuzzer steers by the coverage of the code under test, so every one
        # of our targets is instrumented, not just the fuzz target itself.
        target_compile_options(${target} PRIVATE
            -fsanitize=fuzzer-no-link,address,undefined
            -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    elseif(LUMETRA_TSAN)
        lumetra_tsan(${target})
    elseif(LUMETRA_SANITIZE)
        # GCC's uninitialised-use analysis reports false positives on instrumented
        # code (std::function, std::regex); the plain build keeps the warning.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
        endif()
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined
            -fno-sanitize-recover=undefined
            -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()

function(lumetra_tsan target)
    # GCC warns that TSan does not model atomic_thread_fence; we use none.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-tsan)
    endif()
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
endfunction()
