#!/usr/bin/env bash
# The include-rule check on a small sample tree with Qt module folders of its own: each kind of
# breach is reported, and what the rules allow is not.
# usage: layering_test.sh <cmake> <path to cmake/VarnelLayering.cmake>
set -uo pipefail
source "$(dirname "$0")/expect_faults.sh"
cmake="$1"
check="$2"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
mkdir -p "$t"/qt/{QtCore,QtGui,QtWidgets} "$t"/core "$t"/ui "$t"/app/{core,features} \
    "$t"/editor/src/core "$t"/editor/src/view \
    "$t"/app/features/{a,b}/data "$t"/app/features/a/presentation/providers \
    "$t"/app/features/b/presentation "$t"/app/shell
touch "$t"/qt/QtCore/{QString,qstring.h} "$t"/qt/QtGui/{QColor,qcolor.h,QImage} \
    "$t"/qt/QtWidgets/{QWidget,QtWidgets} "$t"/ui/view.h "$t"/core/model.h \
    "$t"/app/core/doc.h "$t"/app/features/y.h "$t"/editor/src/core/doc.h \
    "$t"/app/features/a/data/repo.h "$t"/app/features/a/presentation/providers/state.h \
    "$t"/app/features/a/presentation/screen.h "$t"/app/features/b/presentation/panel.h \
    "$t"/app/shell/window.h

cat >"$t/core/model.cpp" <<'EOF'
#include "core/model.h"
#include "model.h"
#include <QString>
#include <qstring.h>
#include <vector>
#include <QColor>
#  include <QtGui/QImage>
#include <qcolor.h>
#include <QtWidgets>
#include "ui/view.h"
EOF
cat >"$t/editor/src/view/view.cpp" <<'EOF'
#include "core/doc.h"
#include <QWidget>
#include "../../../app/core/doc.h"
#include "features/y.h"
EOF

# The application's layers, lowest first: core, a/data, a's shared state, b/data, b's screens,
# a's screens, the shell.
cat >"$t/app/core/doc.cpp" <<'EOF'
#include "core/doc.h"
#include "features/a/data/repo.h"
#include "shell/window.h"
EOF
cat >"$t/app/features/b/data/sync.cpp" <<'EOF'
#include "features/a/data/repo.h"
#include "features/a/presentation/providers/state.h"
#include "features/b/presentation/panel.h"
EOF
cat >"$t/app/features/b/presentation/panel.cpp" <<'EOF'
#include "features/b/presentation/panel.h"
#include "features/a/presentation/providers/state.h"
#include "../../a/presentation/screen.h"
#include "core/doc.h"
EOF
cat >"$t/app/features/a/presentation/screen.cpp" <<'EOF'
#include "features/a/presentation/screen.h"
#include "features/b/presentation/panel.h"
#include "shell/window.h"
EOF
cat >"$t/app/shell/window.cpp" <<'EOF'
#include "features/a/presentation/screen.h"
#include "features/a/data/repo.h"
EOF
a="$t/app"
cat >"$t/rules.cmake" <<EOF
set(LAYERING_RULES core editor layers data)
set(core_FILES "$t/core/model.cpp")
set(core_SEARCH "$t")
set(core_QT_FORBIDDEN "$t/qt/QtGui;$t/qt/QtWidgets")
set(core_FORBIDDEN_FILES "$t/ui/view.h")
set(editor_FILES "$t/editor/src/view/view.cpp")
set(editor_SEARCH "$t/editor/src;$t/app")
set(editor_FORBIDDEN_PREFIXES "$t/app")
set(layers_FILES "$a/core/doc.cpp;$a/features/b/data/sync.cpp;$a/features/b/presentation/panel.cpp;\
$a/features/a/presentation/screen.cpp;$a/shell/window.cpp")
set(layers_SEARCH "$a")
set(layers_ORDER "$a/core;$a/features/a/data;$a/features/a/presentation/providers;\
$a/features/b/data;$a/features/b/presentation;$a/features/a/presentation;$a/shell")
set(data_FILES "$a/features/b/data/sync.cpp")
set(data_SEARCH "$a")
set(data_FORBIDDEN_PREFIXES "$a/features/a/presentation;$a/features/b/presentation")
set(data_FORBIDDEN_NAME "a presentation header")
EOF

failures=0
output="$("$cmake" -DRULES="$t/rules.cmake" -P "$check" 2>&1)" && {
    echo "FAIL: the breaches passed"
    failures=1
}
expect_faults '^ *(core|editor|layers|data): ' \
    "core: $t/core/model.cpp: #include <QColor> (QtGui header)" \
    "core: $t/core/model.cpp: #  include <QtGui/QImage> (QtGui header)" \
    "core: $t/core/model.cpp: #include <qcolor.h> (QtGui header)" \
    "core: $t/core/model.cpp: #include <QtWidgets> (QtWidgets header)" \
    "core: $t/core/model.cpp: #include \"ui/view.h\" (a header of a Widgets library)" \
    "editor: $t/editor/src/view/view.cpp: #include \"../../../app/core/doc.h\" (application code)" \
    "editor: $t/editor/src/view/view.cpp: #include \"features/y.h\" (application code)" \
    "layers: $a/core/doc.cpp: #include \"features/a/data/repo.h\" (a header of the later layer $a/features/a/data)" \
    "layers: $a/core/doc.cpp: #include \"shell/window.h\" (a header of the later layer $a/shell)" \
    "layers: $a/features/b/data/sync.cpp: #include \"features/b/presentation/panel.h\" (a header of the later layer $a/features/b/presentation)" \
    "layers: $a/features/b/presentation/panel.cpp: #include \"../../a/presentation/screen.h\" (a header of the later layer $a/features/a/presentation)" \
    "layers: $a/features/a/presentation/screen.cpp: #include \"shell/window.h\" (a header of the later layer $a/shell)" \
    "data: $a/features/b/data/sync.cpp: #include \"features/a/presentation/providers/state.h\" (a presentation header)" \
    "data: $a/features/b/data/sync.cpp: #include \"features/b/presentation/panel.h\" (a presentation header)"
[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
