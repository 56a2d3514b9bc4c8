find_package(GTest REQUIRED)
include(GoogleTest)

# tsd_add_test(name SOURCES a.cpp ... LIBS lib ... [GUI] [OWN_MAIN])
# One test program per unit. GUI programs need a display: the test command runs
# the whole suite on a virtual display of its own (scripts/test.sh) with a D-Bus session. They get a main() that sets GTK
# up first, in a home folder of the run's own (tests/support/GtkTestMain.cpp), unless
# OWN_MAIN says the program brings its own.
function(tsd_add_test name)
    cmake_parse_arguments(T "GUI;OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    if(T_GUI AND NOT T_OWN_MAIN)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/GtkTestMain.cpp)
        target_link_libraries(${name} PRIVATE PkgConfig::GTKMM tsd_testsupport)
    elseif(NOT T_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set(labels unit)
    if(T_GUI)
        set(labels gui)
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES LABELS "${labels}" TIMEOUT 120
        DISCOVERY_TIMEOUT 60)
endfunction()
