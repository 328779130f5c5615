# Shared compile settings for every varnel and scrivlet target.
function(varnel_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    # Q_SIGNALS / Q_SLOTS / Q_EMIT only: plain `signals`, `slots`, `emit` clash with libraries.
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
    varnel_unity_build(${target})
endfunction()

# Registers a GoogleTest executable with ctest, run offscreen: as one entry, or with SHARDS n as
# n entries that each run every n-th test (GoogleTest's sharding), so a long program keeps every
# processor busy. Extra gtest arguments (a filter, say) go after ARGS.
function(varnel_add_gtest target)
    cmake_parse_arguments(ARG "" "NAME;SHARDS" "ARGS" ${ARGN})
    if(NOT ARG_NAME)
        set(ARG_NAME ${target})
    endif()
    if(NOT ARG_SHARDS)
        add_test(NAME ${ARG_NAME} COMMAND ${target} ${ARG_ARGS})
        set_tests_properties(${ARG_NAME} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 3600)
        return()
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(name ${ARG_NAME}_${number}_of_${ARG_SHARDS})
        add_test(NAME ${name} COMMAND ${target} ${ARG_ARGS})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}"
            TIMEOUT 3600)
    endforeach()
endfunction()

# A fuzz target: `name` from one entry file, linked with the libraries after it. In a VARNEL_FUZZ
# build it is a libFuzzer program, which scripts/fuzz builds and runs; in a build with the tests
# it takes the plain main of fuzz_file_driver.cpp instead, so that a target that no longer
# compiles or links fails the normal build.
function(varnel_add_fuzzer name source)
    add_executable(${name} ${source})
    if(VARNEL_FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(${name} PRIVATE fuzz_file_driver)
    endif()
    target_link_libraries(${name} PRIVATE ${ARGN})
    varnel_target_defaults(${name})
endfunction()
