# The JUCE modules compile once, into lumetra_juce; everything else links it.
#
# JUCE's modules are INTERFACE libraries that carry their .cpp files, so
# linking them PRIVATE here compiles those files into this archive only. Their
# include directories and definitions do not travel past a PRIVATE link, so
# they are re-exported below from this target's own properties. No warning
# flags apply here: JUCE's code is not ours to fix.

add_library(lumetra_juce STATIC)

target_link_libraries(lumetra_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_processors
        juce::juce_audio_utils
        # Debian's JUCE bundles no png/jpeg, and only juce_add_* targets
        # link them automatically.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

target_compile_definitions(lumetra_juce
    PUBLIC
        # Keeps GTK, WebKit and curl out of the link (juce_audio_processors
        # pulls in juce_gui_extra).
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        # The codecs' -dev packages are not installed.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        # JACK needs only its headers; libjack is loaded at run time.
        JUCE_JACK=1
        JUCE_ALSA=1
        # The JACK back-end compiles here; its client (and so its ports) carries
        # the program's name.
        "JUCE_JACK_CLIENT_NAME=\"Lumetra FM\""
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

# Users see JUCE's headers as system headers, so our -Werror never fires on
# them, and get the module definitions (JUCE_MODULE_AVAILABLE_*, NDEBUG=1...).
target_include_directories(lumetra_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:lumetra_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(lumetra_juce
    INTERFACE $<TARGET_PROPERTY:lumetra_juce,COMPILE_DEFINITIONS>)

target_compile_features(lumetra_juce PUBLIC cxx_std_17)

# Uninstrumented JUCE would hide its half of every race from ThreadSanitizer.
if(LUMETRA_TSAN)
    lumetra_tsan(lumetra_juce)
endif()

# The fuzz targets feed outside bytes into JUCE's own readers (XML, streams, MIDI),
# so JUCE gets ASan and UBSan and its memory faults still show. It gets no coverage
# instrumentation: that would steer the fuzzer into JUCE's internals, which are not
# what the targets test, and libFuzzer's per-input bookkeeping grows with every
# instrumented edge (zlib, value trees and XML ran under coverage on every input).
if(LUMETRA_FUZZ)
    target_compile_options(lumetra_juce PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(lumetra_juce PUBLIC -fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
target_link_libraries(lumetra_juce PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
