# JUCE's modules are compiled once, into zentaro_juce; every subsystem library, every test and
# the plug-in's shared code link it, so no module is compiled twice and all share one set of flags.

pkg_check_modules(ZT_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib)
pkg_check_modules(ZT_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ZT_FFTW REQUIRED IMPORTED_TARGET fftw3f)

# Debian's fst-dev stands in for the VST 2.4 SDK; the shim folder maps the SDK's header names onto it.
set(ZENTARO_VST2_SHIM "${CMAKE_SOURCE_DIR}/third_party_shims/vst2")
juce_set_vst2_sdk_path("${ZENTARO_VST2_SHIM}")

add_library(zentaro_juce STATIC)

target_link_libraries(zentaro_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::ZT_CODECS
        Threads::Threads
        curl
        ${CMAKE_DL_LIBS})

target_compile_definitions(zentaro_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_USE_XRANDR=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:zentaro_juce,COMPILE_DEFINITIONS>)

target_include_directories(zentaro_juce
    PUBLIC
        "${ZENTARO_VST2_SHIM}"
    INTERFACE
        $<TARGET_PROPERTY:zentaro_juce,INCLUDE_DIRECTORIES>)

# JUCE's own sources are not ours to fix: keep their warnings out of the build log.
target_compile_options(zentaro_juce PRIVATE -w)

set_target_properties(zentaro_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
