# The include rules between the libraries, checked by the "layering" test:
# - scrivlet_core and varnel_core include no header of Qt's Gui or Widgets modules (nor of the
#   modules built on them), and no header of scrivlet_editor or varnel_ui;
# - nothing under scrivlet_editor/ includes application code (app/, tests/).
#
# In a project: varnel_add_layering_test() writes the rules into the build folder and registers
# the test. As a script: cmake -DRULES=<rules file> -P VarnelLayering.cmake, where the rules file
# sets LAYERING_RULES (rule names) and, per rule R, R_FILES (files to read), R_SEARCH (folders
# a quoted include is looked up in, after the including file's own), R_QT_FORBIDDEN (Qt module
# include folders none of whose headers may be included), R_FORBIDDEN_PREFIXES (folders whose
# headers may not be included) and R_FORBIDDEN_FILES (headers that may not be included).

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# Qt's Gui and Widgets modules and the modules built on them.
set(VARNEL_GUI_QT_MODULES QtGui QtWidgets QtOpenGL QtOpenGLWidgets QtPrintSupport QtSvg
    QtSvgWidgets)

function(_varnel_sources_of target out)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(paths)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\$<")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE)
            list(APPEND paths "${source}")
        endif()
    endforeach()
    list(FILTER paths INCLUDE REGEX "\\.(cpp|h)$")
    set(${out} "${paths}" PARENT_SCOPE)
endfunction()

function(_varnel_include_dirs_of target out)
    get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
    list(FILTER dirs EXCLUDE REGEX "\\$<|-NOTFOUND$")
    set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

function(varnel_add_layering_test)
    get_target_property(qt_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
    list(FILTER qt_dirs INCLUDE REGEX "/QtCore$")
    list(GET qt_dirs 0 qt_core)
    cmake_path(GET qt_core PARENT_PATH qt_root)
    set(qt_forbidden)
    foreach(module IN LISTS VARNEL_GUI_QT_MODULES)
        list(APPEND qt_forbidden "${qt_root}/${module}")
    endforeach()

    _varnel_sources_of(scrivlet_editor editor_sources)
    _varnel_sources_of(varnel_ui ui_sources)
    set(rules "set(LAYERING_RULES scrivlet_core varnel_core scrivlet_editor_folder)\n")
    foreach(target IN ITEMS scrivlet_core varnel_core)
        _varnel_sources_of(${target} files)
        _varnel_include_dirs_of(${target} search)
        string(APPEND rules
            "set(${target}_FILES \"${files}\")\n"
            "set(${target}_SEARCH \"${search}\")\n"
            "set(${target}_QT_FORBIDDEN \"${qt_forbidden}\")\n"
            "set(${target}_FORBIDDEN_FILES \"${editor_sources};${ui_sources}\")\n")
    endforeach()

    # Every file of the editor's folder, built in this configuration or not. A header is looked
    # up in the editor's own folders first, then where the application's would be found.
    file(GLOB_RECURSE files LIST_DIRECTORIES false
        "${PROJECT_SOURCE_DIR}/scrivlet_editor/*.cpp" "${PROJECT_SOURCE_DIR}/scrivlet_editor/*.h")
    _varnel_include_dirs_of(varnel_core app_dirs)
    set(search "${PROJECT_SOURCE_DIR}/scrivlet_editor/src"
        "${PROJECT_SOURCE_DIR}/scrivlet_editor/tests/support" ${app_dirs}
        "${PROJECT_SOURCE_DIR}/tests/support" "${PROJECT_SOURCE_DIR}")
    set(forbidden "${PROJECT_SOURCE_DIR}/tests" ${app_dirs})
    string(APPEND rules
        "set(scrivlet_editor_folder_FILES \"${files}\")\n"
        "set(scrivlet_editor_folder_SEARCH \"${search}\")\n"
        "set(scrivlet_editor_folder_FORBIDDEN_PREFIXES \"${forbidden}\")\n")

    set(rules_file "${CMAKE_BINARY_DIR}/layering_rules.cmake")
    file(WRITE "${rules_file}" "${rules}")
    add_test(NAME layering
        COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
    set_tests_properties(layering PROPERTIES LABELS tooling)
endfunction()

# The faults of one rule, one line each.
function(_varnel_check_rule rule out)
    set(faults)
    foreach(file IN LISTS ${rule}_FILES)
        cmake_path(GET file PARENT_PATH own_dir)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "include[ \t]*([<\"])([^>\"]+)" _ "${line}")
            set(quoted FALSE)
            if(CMAKE_MATCH_1 STREQUAL "\"")
                set(quoted TRUE)
            endif()
            set(name "${CMAKE_MATCH_2}")
            if(NOT name)
                continue()
            endif()
            set(fault)
            # A Qt header by its module folder (<QtGui/QColor>, <QtWidgets>) or its class (<QColor>).
            string(REGEX MATCH "^[^/]+" first "${name}")
            foreach(qt_dir IN LISTS ${rule}_QT_FORBIDDEN)
                cmake_path(GET qt_dir FILENAME module)
                if(first STREQUAL module OR (NOT name MATCHES "/" AND EXISTS "${qt_dir}/${name}"))
                    set(fault "${module} header")
                    break()
                endif()
            endforeach()
            if(NOT fault AND quoted)
                set(dirs "${own_dir}" ${${rule}_SEARCH})
                foreach(dir IN LISTS dirs)
                    if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
                        cmake_path(ABSOLUTE_PATH name BASE_DIRECTORY "${dir}" NORMALIZE
                            OUTPUT_VARIABLE found)
                        if(found IN_LIST ${rule}_FORBIDDEN_FILES)
                            set(fault "a header of a Widgets library")
                        endif()
                        foreach(prefix IN LISTS ${rule}_FORBIDDEN_PREFIXES)
                            cmake_path(IS_PREFIX prefix "${found}" NORMALIZE inside)
                            if(inside)
                                set(fault "application code")
                            endif()
                        endforeach()
                        break()
                    endif()
                endforeach()
            endif()
            if(fault)
                string(STRIP "${line}" line)
                list(APPEND faults "${rule}: ${file}: ${line} (${fault})")
            endif()
        endforeach()
    endforeach()
    set(${out} "${faults}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    include("${RULES}")
    set(faults)
    foreach(rule IN LISTS LAYERING_RULES)
        _varnel_check_rule(${rule} rule_faults)
        list(APPEND faults ${rule_faults})
    endforeach()
    if(faults)
        list(JOIN faults "\n  " text)
        message(FATAL_ERROR "Includes that break the library layers:\n  ${text}")
    endif()
    message(STATUS "Library layers hold")
endif()
