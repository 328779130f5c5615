#pragma once

#include "infra/pure/timer_source.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace scrivlet {
class EditorState;
class SearchServiceV3;
} // namespace scrivlet

namespace varnel {

class IconButton;

/// The floating find bar of the note editor pane: finds the field's text in the note on every
/// change of the field, marks the current match as the editor's selection and moves between
/// matches; closing it leaves the editor without a selection.
class DocumentSearchBar : public QWidget
{
    Q_OBJECT
public:
    DocumentSearchBar(scrivlet::EditorState& editorState, scrivlet::TimerSource& timers,
                      std::function<void()> onClose, std::optional<QString> initialQuery,
                      QWidget* parent = nullptr);
    ~DocumentSearchBar() override;

    /// Null once the state is gone.
    scrivlet::EditorState* editorState() const;
    QLineEdit* field() const { return m_field; }
    QLabel* counter() const { return m_counter; }
    IconButton* previousButton() const { return m_previous; }
    IconButton* nextButton() const { return m_next; }
    IconButton* closeButton() const { return m_close; }

    static constexpr int kRefocusDelayMs = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _runSearch();
    void _onResultsChanged();
    void _navigate(bool previous);

    QPointer<scrivlet::EditorState> m_editorState;
    scrivlet::TimerSource& m_timers;
    std::function<void()> m_onClose;
    std::unique_ptr<scrivlet::SearchServiceV3> _search;
    QLineEdit* m_field;
    QLabel* m_counter;
    IconButton* m_previous;
    IconButton* m_next;
    IconButton* m_close;
    int m_matchesListener = 0;
    int m_indexListener = 0;
    scrivlet::TimerSource::TimerId m_focusTimer = 0;
    scrivlet::TimerSource::TimerId m_refocusTimer = 0;
};

} // namespace varnel
