/*
 * Holds the one shared popup counter, built on first call.
 */
#include "extensions/services/keep_editor_focus_notifier.h"

namespace scrivlet {

KeepEditorFocusNotifier& keepEditorFocusNotifier()
{
    static KeepEditorFocusNotifier notifier;
    return notifier;
}

} // namespace scrivlet
