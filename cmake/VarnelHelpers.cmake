# Shared compile settings for every varnel and scrivlet target.
function(varnel_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    # Q_SIGNALS / Q_SLOTS / Q_EMIT only: plain `signals`, `slots`, `emit` clash with libraries.
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# Collects the .cpp/.h files under the given folders (relative to the current source dir),
# dropping any path that matches one of the EXCLUDE regular expressions.
function(varnel_collect_sources out)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE" ${ARGN})
    set(files)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
        list(APPEND files ${found})
    endforeach()
    list(FILTER files EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(.*/)?tests/")
    foreach(rx IN LISTS ARG_EXCLUDE)
        list(FILTER files EXCLUDE REGEX "${rx}")
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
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
