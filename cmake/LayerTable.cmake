# The layers of src/, bottom to top, and what each folder may use. One table for
# the whole program: cmake/Layers.cmake checks every #include "<folder>/..." in
# src/ against LUMETRA_LAYER_<folder>_INCLUDES (as a build step) and every link
# of our libraries against LUMETRA_LAYER_<folder>_LINKS (at configure time); the
# build fails on anything else. A folder always uses itself.
#
#   engine -> guikit -> objects -> patch -> presets -> processor -> views
#          -> browser -> editor -> app            (plugin beside app)
#
# guikit sits right above the engine: it builds on JUCE and the engine only, so
# the preset store (platform services, the scan's progress alert) and every
# layer above can use it. objects, patch and processor do not: models and the
# audio path never draw. A lower layer that must call up does so through a small
# interface it owns (the editor's StandaloneDeviceHost and UserSettingsFollower,
# which the program implements), never an include.
#
# _INCLUDES  the folders whose headers its files may include
# _LINKS     the folders whose libraries its libraries may link, plus the shared
#            libraries named here (JUCE, the embedded resources, the patch text)
# _HEADERS   a regular expression for system headers it must not include

set(LUMETRA_LAYERS engine guikit objects patch presets processor views browser editor app plugin)

set(LUMETRA_LAYER_engine_INCLUDES engine)
set(LUMETRA_LAYER_engine_LINKS lumetra_juce)
set(LUMETRA_LAYER_engine_HEADERS "juce_gui_|juce_graphics")

set(LUMETRA_LAYER_guikit_INCLUDES engine)
set(LUMETRA_LAYER_guikit_LINKS engine lumetra_juce lumetra_resources)

set(LUMETRA_LAYER_objects_INCLUDES engine)
set(LUMETRA_LAYER_objects_LINKS engine lumetra_juce)

set(LUMETRA_LAYER_patch_INCLUDES engine)
set(LUMETRA_LAYER_patch_LINKS engine lumetra_juce lumetra_patch_data)

set(LUMETRA_LAYER_presets_INCLUDES engine guikit objects patch)
set(LUMETRA_LAYER_presets_LINKS engine guikit objects patch lumetra_juce lumetra_resources)

set(LUMETRA_LAYER_processor_INCLUDES engine objects patch presets)
set(LUMETRA_LAYER_processor_LINKS engine objects patch presets lumetra_juce)

set(LUMETRA_LAYER_views_INCLUDES engine guikit objects)
set(LUMETRA_LAYER_views_LINKS engine guikit objects lumetra_juce lumetra_resources)

set(LUMETRA_LAYER_browser_INCLUDES engine guikit presets views)
set(LUMETRA_LAYER_browser_LINKS engine guikit presets views lumetra_juce lumetra_resources)

set(LUMETRA_LAYER_editor_INCLUDES engine guikit objects patch presets processor views browser)
set(LUMETRA_LAYER_editor_LINKS engine guikit objects patch presets processor views browser lumetra_juce lumetra_resources)

set(LUMETRA_LAYER_app_INCLUDES engine guikit objects patch presets processor views browser editor)
set(LUMETRA_LAYER_app_LINKS engine guikit objects patch presets processor views browser editor lumetra_juce lumetra_resources)

set(LUMETRA_LAYER_plugin_INCLUDES engine guikit objects patch presets processor views browser editor)
set(LUMETRA_LAYER_plugin_LINKS engine guikit objects patch presets processor views browser editor lumetra_juce)
