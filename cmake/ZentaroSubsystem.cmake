# One static library per subsystem folder. Sources are globbed so that adding a class is adding
# its two files; EXTRA_SOURCES takes files that a lower library borrows from another folder.
#
#   zentaro_add_subsystem(<name> [NO_GLOB] [EXCLUDE f...] [EXTRA_SOURCES f...] [LINKS libs...])
function(zentaro_add_subsystem name)
    cmake_parse_arguments(ARG "NO_GLOB" "" "EXCLUDE;EXTRA_SOURCES;LINKS" ${ARGN})
    set(sources)
    if(NOT ARG_NO_GLOB)
        file(GLOB sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
        foreach(excluded IN LISTS ARG_EXCLUDE)
            list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
        endforeach()
    endif()
    list(APPEND sources ${ARG_EXTRA_SOURCES})

    set(target zentaro_${name})
    list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        # A subsystem whose first classes have not landed yet still has a name to link.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
        target_link_libraries(${target} INTERFACE ${ARG_LINKS} zentaro_juce)
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_LINKS} zentaro_juce)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# A GoogleTest executable for one subsystem: every *.cpp of the calling tests/ folder.
function(zentaro_add_test_suite name)
    cmake_parse_arguments(ARG "GUI" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        return()
    endif()
    set(target zentaro_${name}_tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} zentaro_test_support GTest::gtest GTest::gmock)
    target_compile_options(${target} PRIVATE -Wall -Wno-unused-parameter)
    set(labels ${name})
    if(ARG_GUI)
        list(APPEND labels gui)
        # Each window test runs on an X server of its own, so no other test takes its focus.
        set_target_properties(${target} PROPERTIES
            CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/support/own-display.sh")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()
