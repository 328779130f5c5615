# The include rules between the libraries, checked by the "layering" test:
# - scrivlet_core and varnel_core include no header of Qt's Gui or Widgets modules (nor of the
#   modules built on them), and no header of scrivlet_editor or varnel_ui;
# - nothing under scrivlet_editor/ includes application code (app/, tests/);
# - within app/, the folders form one order (VARNEL_APP_LAYERS, lowest first): a file includes
#   no header of a later folder. So app/core includes no feature, the features include each
#   other only downwards, and nothing includes the composition root (app/shell) but itself;
# - no data or domain folder of a feature includes a header of any presentation folder;
# - no widget or screen (a presentation folder but its providers, core/widgets) includes a
#   database header: they reach the store through repositories and providers.
#
# In a project: varnel_add_layering_test() writes the rules into the build folder and registers
# the test. As a script: cmake -DRULES=<rules file> -P VarnelLayering.cmake, where the rules file
# sets LAYERING_RULES (rule names) and, per rule R, R_FILES (files to read), R_SEARCH (folders
# a quoted include is looked up in, after the including file's own), R_QT_FORBIDDEN (Qt module
# include folders none of whose headers may be included), R_FORBIDDEN_PREFIXES (folders whose
# headers may not be included), R_FORBIDDEN_FILES (headers that may not be included),
# R_FORBIDDEN_NAME (what a fault calls a header of those folders) and
# R_ORDER (folders, lowest first: a file of one includes no header of a later one; a path
# belongs to the longest folder of the list that holds it).

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# Qt's Gui and Widgets modules and the modules built on them.
set(VARNEL_GUI_QT_MODULES QtGui QtWidgets QtOpenGL QtOpenGLWidgets QtPrintSupport QtSvg
    QtSvgWidgets)

# The application's folders, lowest first (relative to app/): core, the data and domain folders,
# the shared state of the screens, the screens, the composition root. A folder nested in another
# is a layer of its own: the notes feature's shared state sits below every screen, its own
# screens above them all. Inside the note editor's folder: the chrome kit, the block views, the
# block table and assembly, the editing rules, the toolbar, the status bar, then the pane; the
# notes tree and the notes screen above them.
set(VARNEL_APP_LAYERS
    core
    features/notes/domain
    features/notes/data
    features/sync/data
    features/share/data
    features/archive/data
    features/notes/presentation/providers
    features/share/presentation/providers
    features/auth/presentation
    features/sync/presentation
    features/share/presentation
    features/settings/presentation
    features/notes/presentation
    features/notes/presentation/widgets/editor/kit
    features/notes/presentation/widgets/editor/code
    features/notes/presentation/widgets/editor/image
    features/notes/presentation/widgets/editor/table
    features/notes/presentation/widgets/editor/blocks
    features/notes/presentation/widgets/editor/shortcuts
    features/notes/presentation/widgets/editor/toolbar
    features/notes/presentation/widgets/editor/status_bar
    features/notes/presentation/widgets/editor
    features/notes/presentation/widgets/notes_list
    features/notes/presentation/screens
    shell)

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
    set(rules "set(LAYERING_RULES scrivlet_core varnel_core scrivlet_editor_folder app_layers \
app_data_folders app_storage)\n")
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

    # Every file of the application's layers, each against the order.
    set(app "${PROJECT_SOURCE_DIR}/app")
    set(layers)
    set(globs)
    foreach(layer IN LISTS VARNEL_APP_LAYERS)
        list(APPEND layers "${app}/${layer}")
        list(APPEND globs "${app}/${layer}/*.cpp" "${app}/${layer}/*.h")
    endforeach()
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${globs})
    list(REMOVE_DUPLICATES files)
    set(search "${app}" "${PROJECT_SOURCE_DIR}/scrivlet_editor/src")
    string(APPEND rules
        "set(app_layers_FILES \"${files}\")\n"
        "set(app_layers_SEARCH \"${search}\")\n"
        "set(app_layers_ORDER \"${layers}\")\n")
    # The data and domain folders against every presentation folder.
    file(GLOB_RECURSE files LIST_DIRECTORIES false
        "${app}/features/*/data/*.cpp" "${app}/features/*/data/*.h"
        "${app}/features/*/domain/*.cpp" "${app}/features/*/domain/*.h")
    file(GLOB features LIST_DIRECTORIES true "${app}/features/*")
    set(presentation)
    foreach(feature IN LISTS features)
        if(IS_DIRECTORY "${feature}/presentation")
            list(APPEND presentation "${feature}/presentation")
        endif()
    endforeach()
    string(APPEND rules
        "set(app_data_folders_FILES \"${files}\")\n"
        "set(app_data_folders_SEARCH \"${search}\")\n"
        "set(app_data_folders_FORBIDDEN_PREFIXES \"${presentation}\")\n"
        "set(app_data_folders_FORBIDDEN_NAME \"a presentation header\")\n")
    # The widgets and screens against the database headers.
    file(GLOB_RECURSE files LIST_DIRECTORIES false
        "${app}/features/*/presentation/*.cpp" "${app}/features/*/presentation/*.h"
        "${app}/core/widgets/*.cpp" "${app}/core/widgets/*.h")
    list(FILTER files EXCLUDE REGEX "/presentation/providers/")
    set(storage "${app}/core/storage/app_database.h" "${app}/core/storage/search_cache_database.h"
        "${app}/core/storage/sql")
    string(APPEND rules
        "set(app_storage_FILES \"${files}\")\n"
        "set(app_storage_SEARCH \"${search}\")\n"
        "set(app_storage_FORBIDDEN_PREFIXES \"${storage}\")\n"
        "set(app_storage_FORBIDDEN_NAME \"a database header\")\n")

    set(rules_file "${CMAKE_BINARY_DIR}/layering_rules.cmake")
    file(WRITE "${rules_file}" "${rules}")
    add_test(NAME layering
        COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
    set_tests_properties(layering PROPERTIES LABELS tooling)
endfunction()

# The position in `order` of the longest folder that holds `path`; -1 when none does.
function(_varnel_layer_of path order out)
    set(index -1)
    set(best_length 0)
    set(i 0)
    foreach(folder IN LISTS order)
        cmake_path(IS_PREFIX folder "${path}" NORMALIZE inside)
        string(LENGTH "${folder}" length)
        if(inside AND length GREATER best_length)
            set(index ${i})
            set(best_length ${length})
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    set(${out} ${index} PARENT_SCOPE)
endfunction()

# The faults of one rule, one line each.
function(_varnel_check_rule rule out)
    set(faults)
    foreach(file IN LISTS ${rule}_FILES)
        cmake_path(GET file PARENT_PATH own_dir)
        if(${rule}_ORDER)
            _varnel_layer_of("${file}" "${${rule}_ORDER}" file_layer)
        endif()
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
                                if(DEFINED ${rule}_FORBIDDEN_NAME)
                                    set(fault "${${rule}_FORBIDDEN_NAME}")
                                endif()
                            endif()
                        endforeach()
                        if(${rule}_ORDER)
                            _varnel_layer_of("${found}" "${${rule}_ORDER}" found_layer)
                            if(found_layer GREATER file_layer)
                                list(GET ${rule}_ORDER ${found_layer} later)
                                set(fault "a header of the later layer ${later}")
                            endif()
                        endif()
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
