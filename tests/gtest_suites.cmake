# velloran_gtest_suites(TARGET PREFIX): one ctest test per GoogleTest suite of TARGET, named
# PREFIX.SUITE, which runs the suite's cases in one process. A process per case, as
# gtest_discover_tests makes them, costs about 0.3 s to start under the sanitizers before its
# case does anything: for the 600 cases of the engine and the command that was three minutes of
# the suite's CPU. A failing case is still named in the suite's output. The suites are listed
# after each build, as gtest_discover_tests does it, so that a new suite needs no edit here.
# A cross build runs its program under an emulator by hand and registers nothing.
function(velloran_gtest_suites target prefix)
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    add_custom_command(
        TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D PREFIX=${prefix}
                -D OUTPUT=${suites_file} -P ${PROJECT_SOURCE_DIR}/tests/list_gtest_suites.cmake
        BYPRODUCTS ${suites_file}
        VERBATIM)
    # Until the program is built there is nothing to list: ctest then says so in a test that fails.
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
    file(WRITE ${include_file}
         "if(EXISTS [==[${suites_file}]==])\n"
         "    include([==[${suites_file}]==])\n"
         "else()\n"
         "    add_test([==[${prefix}.NOT_BUILT]==] [==[${target}]==] is not built)\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
