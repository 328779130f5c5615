#pragma once

#include "features/notes/presentation/widgets/editor/paste_format_chip.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace scrivlet {
class EditorState;
class TimerSource;
} // namespace scrivlet

namespace varnel {

/// The paste-format chip of one editor pane: shown after each rich paste, gone five seconds
/// later unless the pointer rests on it or its list is open, cross-fading from one chip to the
/// next. A chosen option undoes the paste and pastes the text again as read that way.
class PasteFormatChipHost : public QObject
{
    Q_OBJECT
public:
    PasteFormatChipHost(scrivlet::TimerSource& timers, QWidget* slot,
                        std::function<scrivlet::EditorState*()> editorState,
                        std::function<void()> relayout, QObject* parent = nullptr);
    ~PasteFormatChipHost() override;

    /// How the last rich paste was read, while its chip is shown.
    const std::optional<PasteFormatData>& pasteFormat() const { return m_pasteFormat; }
    /// The chip of `pasteFormat`; a chip fading out is no longer it.
    PasteFormatChip* chip() const { return m_pasteChip; }

    void _showPasteFormatChip(QString format, std::optional<QString> html, QString plainText);
    void _dismissPasteFormatChip();

private:
    void _resumeChipTimer();
    void _pauseChipTimer();
    void _reparseAs(const QString& option, const QString& plainText);
    /// Replaces the shown chip by one for `data` (none: no chip), cross-fading.
    void showChipFor(const std::optional<PasteFormatData>& data);

    scrivlet::TimerSource& m_timers;
    QWidget* m_slot;
    std::function<scrivlet::EditorState*()> m_editorState;
    std::function<void()> m_relayout;
    std::optional<PasteFormatData> m_pasteFormat;
    quint64 m_chipTimer = 0;
    bool m_chipHovered = false;
    bool m_chipListOpen = false;
    QPointer<PasteFormatChip> m_pasteChip;
};

} // namespace varnel
