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
    "$t"/editor/src/core "$t"/editor/src/view
touch "$t"/qt/QtCore/{QString,qstring.h} "$t"/qt/QtGui/{QColor,qcolor.h,QImage} \
    "$t"/qt/QtWidgets/{QWidget,QtWidgets} "$t"/ui/view.h "$t"/core/model.h \
    "$t"/app/core/doc.h "$t"/app/features/y.h "$t"/editor/src/core/doc.h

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

cat >"$t/rules.cmake" <<EOF
set(LAYERING_RULES core editor)
set(core_FILES "$t/core/model.cpp")
set(core_SEARCH "$t")
set(core_QT_FORBIDDEN "$t/qt/QtGui;$t/qt/QtWidgets")
set(core_FORBIDDEN_FILES "$t/ui/view.h")
set(editor_FILES "$t/editor/src/view/view.cpp")
set(editor_SEARCH "$t/editor/src;$t/app")
set(editor_FORBIDDEN_PREFIXES "$t/app")
EOF

failures=0
output="$("$cmake" -DRULES="$t/rules.cmake" -P "$check" 2>&1)" && {
    echo "FAIL: the breaches passed"
    failures=1
}
expect_faults '^ *(core|editor): ' \
    "core: $t/core/model.cpp: #include <QColor> (QtGui header)" \
    "core: $t/core/model.cpp: #  include <QtGui/QImage> (QtGui header)" \
    "core: $t/core/model.cpp: #include <qcolor.h> (QtGui header)" \
    "core: $t/core/model.cpp: #include <QtWidgets> (QtWidgets header)" \
    "core: $t/core/model.cpp: #include \"ui/view.h\" (a header of a Widgets library)" \
    "editor: $t/editor/src/view/view.cpp: #include \"../../../app/core/doc.h\" (application code)" \
    "editor: $t/editor/src/view/view.cpp: #include \"features/y.h\" (application code)"
[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
