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

# Precompiled headers: the Qt, standard and library headers most sources of a target include,
# parsed once per target instead of once per source (on two cores this is the larger part of a
# clean build). varnel_precompile_headers(<target> <set>...) with the sets below; Gui and Widgets
# headers only go to targets that link them, so the layering of the libraries stays as it is.
set(VARNEL_PCH_CORE
    <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QRegularExpression> <QSet>
    <QString> <QStringList> <algorithm> <cstdint> <functional> <memory> <optional> <string>
    <utility> <vector> <nlohmann/json.hpp>)
set(VARNEL_PCH_COROUTINES <qcoro/qcorotask.h>)
set(VARNEL_PCH_WIDGETS
    <QColor> <QHBoxLayout> <QKeyEvent> <QLabel> <QMouseEvent> <QPainter> <QPainterPath>
    <QVBoxLayout> <QWidget>)
set(VARNEL_PCH_TESTS <QTest> <gmock/gmock.h> <gtest/gtest.h>)
function(varnel_precompile_headers target)
    if(NOT VARNEL_PRECOMPILE_HEADERS)
        return()
    endif()
    set(headers)
    foreach(set IN LISTS ARGN)
        list(APPEND headers ${VARNEL_PCH_${set}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
