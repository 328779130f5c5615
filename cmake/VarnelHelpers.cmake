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
            TIMEOUT 1200)
        return()
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(name ${ARG_NAME}_${number}_of_${ARG_SHARDS})
        add_test(NAME ${name} COMMAND ${target} ${ARG_ARGS})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}"
            TIMEOUT 1200)
    endforeach()
endfunction()

# A libFuzzer target of a VARNEL_FUZZ build: `name` from one entry file, linked with the
# libraries after it. scripts/fuzz builds and runs it.
function(varnel_add_fuzzer name source)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARGN})
    varnel_target_defaults(${name})
endfunction()
