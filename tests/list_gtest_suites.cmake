# Writes OUTPUT, a ctest file with one test per GoogleTest suite of PROGRAM (see
# gtest_suites.cmake). Listing can take a while under the sanitizers on a busy machine.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
# Suites are the lines that do not start with a space: "Suite." or "Prefix/Suite.  # TypeParam".
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
        set(suite ${CMAKE_MATCH_1})
        string(APPEND tests "add_test([==[${PREFIX}.${suite}]==] [==[${PROGRAM}]==] "
                            "[==[--gtest_filter=${suite}.*]==])\n")
    endif()
endforeach()
if(tests STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} lists no test suite:\n${listing}")
endif()
file(WRITE ${OUTPUT}.new "${tests}")
# Rewritten only when the suites change, so that ctest's record of their times stays.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
