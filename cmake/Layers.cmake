# The layer check (the table is cmake/LayerTable.cmake).
#
# lumetra_check_layers() runs once every src/ folder has made its targets:
# - links, at configure time: each library a folder's targets link that is one of
#   our own (lumetra_*) must belong to the folder itself, to a folder its
#   _LINKS name, or be named there itself; configuring fails otherwise;
# - includes, as a build step: the target lumetra_layer_check runs
#   CheckLayerIncludes.cmake whenever a source in src/ changes, and the engine
#   (so everything built) depends on it; the build fails on a wrong include.

include(LayerTable)

function(lumetra_check_layers)
    set(sourceRoot "${CMAKE_SOURCE_DIR}/src")

    # Which folder made which library.
    foreach(folder IN LISTS LUMETRA_LAYERS)
        if(NOT IS_DIRECTORY "${sourceRoot}/${folder}")
            continue()
        endif()
        get_property(targets DIRECTORY "${sourceRoot}/${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        set(targets_${folder} ${targets})
        foreach(target IN LISTS targets)
            set(owner_${target} ${folder})
        endforeach()
    endforeach()

    set(errors "")

    foreach(folder IN LISTS LUMETRA_LAYERS)
        foreach(target IN LISTS targets_${folder})
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "UTILITY")
                continue()
            endif()

            set(links "")
            foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
                get_target_property(values ${target} ${property})
                if(values)
                    list(APPEND links ${values})
                endif()
            endforeach()

            # $<LINK_ONLY:x> is how a static library names its private links; a
            # public link shows in both properties.
            list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
            list(REMOVE_DUPLICATES links)

            foreach(library IN LISTS links)
                if(NOT library MATCHES "^lumetra_" OR library IN_LIST LUMETRA_LAYER_${folder}_LINKS)
                    continue()
                endif()
                if(DEFINED owner_${library})
                    set(libraryFolder ${owner_${library}})
                    if(libraryFolder STREQUAL folder OR libraryFolder IN_LIST LUMETRA_LAYER_${folder}_LINKS)
                        continue()
                    endif()
                endif()
                string(APPEND errors "\n  ${target} (src/${folder}) may not link ${library}")
            endforeach()
        endforeach()
    endforeach()

    if(errors)
        message(FATAL_ERROR "Links against the layer table (cmake/LayerTable.cmake):${errors}")
    endif()

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${sourceRoot}/*.h" "${sourceRoot}/*.cpp")
    set(stamp "${CMAKE_BINARY_DIR}/layer-check.stamp")

    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${sourceRoot} -DSTAMP=${stamp}
                -P "${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake"
        DEPENDS ${sources} "${CMAKE_SOURCE_DIR}/cmake/LayerTable.cmake"
                "${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake"
        COMMENT "Checking includes against the layer table"
        VERBATIM)
    add_custom_target(lumetra_layer_check ALL DEPENDS "${stamp}")
    add_dependencies(lumetra_engine lumetra_layer_check)
endfunction()
