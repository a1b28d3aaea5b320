# Run as a test: cmake -DLINKS=<libraries> -DENGINE_DIR=<src/engine> -P CheckEngineLayer.cmake
# Fails when the engine links a views library or includes a view or GUI header:
# the engine sits below the views, never above them.
foreach(library IN LISTS LINKS)
    if(library MATCHES "view")
        message(FATAL_ERROR "lumetra_engine links ${library}")
    endif()
endforeach()

file(GLOB sources "${ENGINE_DIR}/*.h" "${ENGINE_DIR}/*.cpp")

foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")

    foreach(line IN LISTS includes)
        if(line MATCHES "views/|juce_gui_|juce_graphics")
            message(FATAL_ERROR "${source} includes a view or GUI header: ${line}")
        endif()
    endforeach()
endforeach()

list(LENGTH LINKS linkCount)
list(LENGTH sources sourceCount)
message(STATUS "engine: ${linkCount} libraries and ${sourceCount} files checked, no views")
