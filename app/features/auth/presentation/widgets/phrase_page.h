#pragma once

#include "core/widgets/themed_page.h"

#include "features/auth/presentation/widgets/word_field.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace varnel {

class AppTopBar;
class AuthTextField;
class AuthErrorBox;
class LinkButton;
class ProviderContainer;
class SubmitButton;
class ThemedLabel;
class VaultSession;

/// The page shared by the screens that take the 12-word phrase: a top bar that pops the page, and
/// a scrolling column with the restore icon, a heading, a subline, the phase area (the word grid
/// or the fields that follow it), the error box, the main button and a link back to the phrase.
/// It holds the typed words while the phase area is rebuilt.
class PhrasePage : public ThemedPage
{
    Q_OBJECT
public:
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorMessage() const { return m_error; }
    QString headingText() const;
    WordField* wordField(int index) const;
    SubmitButton* mainButton() const { return m_mainButton; }
    LinkButton* backButton() const { return m_back; }
    AuthTextField* newPasswordField() const { return m_newPassword; }
    AuthTextField* confirmPasswordField() const { return m_confirmPassword; }
    /// The twelve held words, lower-cased and trimmed.
    QStringList getWords() const;

protected:
    PhrasePage(ProviderContainer& container, const QString& title, const QString& backText,
               QWidget* parent);

    /// The column, for rows a screen adds under the back link; `finishColumn` ends it.
    QVBoxLayout* columnLayout() const { return m_column; }
    void finishColumn();
    /// Empties the phase area and forgets its word fields.
    void clearPhase();
    /// Fills the phase area with the twelve word fields, two to a row; a completed word moves
    /// the focus to the next field.
    void addWordGrid(WordField::Kind kind);
    /// Fills the phase area with the new-password and confirmation fields; the eye of the first
    /// shows or hides both, and the first takes the focus.
    void addPasswordFields(const QString& confirmLabel);
    /// Shows the page's state again (texts, error, busy look).
    virtual void refresh() = 0;

    ProviderContainer& m_container;
    std::shared_ptr<VaultSession> m_session;
    std::array<QString, 12> m_words;
    bool m_busy = false;
    bool m_obscure = true;
    std::optional<QString> m_error;

    AppTopBar* m_bar = nullptr;
    ThemedLabel* m_heading = nullptr;
    ThemedLabel* m_subline = nullptr;
    QWidget* m_phaseArea = nullptr;
    QVBoxLayout* m_phaseLayout = nullptr;
    std::array<QPointer<WordField>, 12> m_fields;
    AuthTextField* m_newPassword = nullptr;
    AuthTextField* m_confirmPassword = nullptr;
    AuthErrorBox* m_errorBox = nullptr;
    SubmitButton* m_mainButton = nullptr;
    LinkButton* m_back = nullptr;

private:
    QVBoxLayout* m_column = nullptr;
};

} // namespace varnel
