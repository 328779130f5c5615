# Shared compile settings for every varnel and scrivlet target.
function(varnel_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    # Q_SIGNALS / Q_SLOTS / Q_EMIT only: plain `signals`, `slots`, `emit` clash with libraries.
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# Registers a GoogleTest executable with ctest as one entry, run offscreen.
# Extra gtest arguments (a filter, say) go after ARGS.
function(varnel_add_gtest target)
    cmake_parse_arguments(ARG "" "NAME" "ARGS" ${ARGN})
    if(NOT ARG_NAME)
        set(ARG_NAME ${target})
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${target} ${ARG_ARGS})
    set_tests_properties(${ARG_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT 1200)
endfunction()
