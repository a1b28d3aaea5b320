# cmake -DSOURCE_DIR=<src> [-DSTAMP=<file>] -P CheckLayerIncludes.cmake
#
# Checks every #include in the folders of SOURCE_DIR against the layer table
# (LayerTable.cmake beside this file) and fails, naming each file, line and
# folder, when one reaches a folder its own may not use, climbs out with "../",
# names a system header its folder must not include, or when a folder is not in
# the table at all. Writes STAMP when everything passes, so that the build runs
# the check again only when a source changes.

cmake_minimum_required(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake")

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "CheckLayerIncludes: SOURCE_DIR '${SOURCE_DIR}' is not a folder")
endif()

set(errors "")
set(fileCount 0)

file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")

foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
        continue()
    endif()
    if(NOT folder IN_LIST LUMETRA_LAYERS)
        string(APPEND errors "\n  src/${folder}: a folder the layer table does not know (add it to cmake/LayerTable.cmake)")
        continue()
    endif()

    set(allowed ${folder} ${LUMETRA_LAYER_${folder}_INCLUDES})
    set(forbiddenHeaders "${LUMETRA_LAYER_${folder}_HEADERS}")

    file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")

    foreach(source IN LISTS sources)
        math(EXPR fileCount "${fileCount} + 1")
        file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include")

        foreach(line IN LISTS lines)
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
                continue()
            endif()
            set(path "${CMAKE_MATCH_1}")

            if(forbiddenHeaders AND path MATCHES "${forbiddenHeaders}")
                string(APPEND errors "\n  src/${source}: ${folder} must not include <${path}>")
                continue()
            endif()

            if(NOT line MATCHES "\"")
                continue() # a system or library header
            endif()

            if(path MATCHES "(^|/)\\.\\./")
                string(APPEND errors "\n  src/${source}: \"${path}\" climbs out of its folder; name the folder instead")
                continue()
            endif()

            if(NOT path MATCHES "^([^/]+)/")
                continue() # beside the file itself
            endif()
            set(used "${CMAKE_MATCH_1}")

            if(NOT used IN_LIST LUMETRA_LAYERS OR used IN_LIST allowed)
                continue()
            endif()

            string(APPEND errors "\n  src/${source}: ${folder} may not include ${used}/ (\"${path}\")")
        endforeach()
    endforeach()
endforeach()

if(errors)
    message(FATAL_ERROR "Includes against the layer table (cmake/LayerTable.cmake):${errors}")
endif()

message(STATUS "layers: ${fileCount} files in src/ include only what their layer allows")

if(STAMP)
    file(WRITE "${STAMP}" "ok\n")
endif()
