# Unity builds and line-table debug information, and, on request, precompiled headers: a clean
# build on a small machine spends most of its time parsing the same Qt, GoogleTest and standard
# headers again in every file, and writing the full debug information of every Qt template each
# file instantiates. None of these changes what a file contains; turn the unity build off to check
# that each file still includes what it uses. Precompiled headers stay off by default: built in a
# second folder against the same ccache, every file compiled against them missed the cache, so a
# fresh clone would no longer share it.
option(VARNEL_PRECOMPILED_HEADERS "Precompile the Qt, GoogleTest and standard headers of each target" OFF)
option(VARNEL_UNITY_BUILD "Compile each library's and test program's files in batches (unity build)" ON)
option(VARNEL_FULL_DEBUG_INFO "Full debug information (variables and types) in RelWithDebInfo builds" OFF)

# Line tables (-g1) are what backtraces, sanitizer reports and profiles read; the variables and
# types of full debug information double the compile time of a Qt file and quadruple its object,
# and so the link. A debugger session wants a Debug build, or this option.
if(NOT VARNEL_FULL_DEBUG_INFO AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# ccache caches a file compiled against a precompiled header only when told to trust its defines
# and time macros (no file here uses __DATE__ or __TIME__). The setting goes to our own compiler
# calls, not to the shared ccache configuration.
if(CCACHE_PROGRAM AND VARNEL_PRECOMPILED_HEADERS)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
endif()

set(VARNEL_PCH_STANDARD <algorithm> <cstdint> <functional> <memory> <optional> <string>
    <utility> <variant> <vector>)
set(VARNEL_PCH_QT_CORE <QByteArray> <QHash> <QList> <QObject> <QPointer> <QRegularExpression>
    <QSet> <QString> <QStringList>)
set(VARNEL_PCH_QT_WIDGETS <QApplication> <QColor> <QHBoxLayout> <QKeyEvent> <QLabel>
    <QLineEdit> <QMouseEvent> <QPainter> <QPainterPath> <QVBoxLayout> <QWidget>)
set(VARNEL_PCH_APP_CORE <QDateTime> <QDir> <QFile> <QLoggingCategory> <QTimer>
    <nlohmann/json.hpp> <qcoro/qcorotask.h>)
set(VARNEL_PCH_TESTS <QTest> <gtest/gtest.h>)

# varnel_precompile_headers(<target> <set>...): the standard headers plus the named sets
# (QT_CORE, QT_WIDGETS, APP_CORE, TESTS) of the lists above, as one precompiled header of the
# target's own flags. A set may only name headers of libraries the target links.
function(varnel_precompile_headers target)
    if(NOT VARNEL_PRECOMPILED_HEADERS)
        return()
    endif()
    set(headers ${VARNEL_PCH_STANDARD})
    foreach(set IN LISTS ARGN)
        if(NOT DEFINED VARNEL_PCH_${set})
            message(FATAL_ERROR "varnel_precompile_headers(${target}): no header set ${set}")
        endif()
        list(APPEND headers ${VARNEL_PCH_${set}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# A target's files compile eight to a batch, in the order its folders' lists name them, so a
# batch mostly holds one folder's files. Two files of one batch that define the same file-local
# name (in an anonymous namespace or `static`) stop the build with a redefinition or ambiguity
# error: rename one of them, or share the helper. varnel_target_defaults applies it to every target.
function(varnel_unity_build target)
    if(VARNEL_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # GCC warns about every class of an anonymous namespace used in another class once its
        # file is included into a batch rather than compiled as the main file.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()
