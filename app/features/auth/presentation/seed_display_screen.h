#pragma once

#include "core/widgets/themed_page.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace varnel {

class AuthErrorBox;
class LinkButton;
class ProviderContainer;
class SubmitButton;
class VaultSession;
class WordField;

/// Shows the set-up phrase once, as painted text that cannot be selected or copied.
class SeedDisplayScreen : public ThemedPage
{
    Q_OBJECT
public:
    explicit SeedDisplayScreen(ProviderContainer& container, QWidget* parent = nullptr);
    /// Grid columns for a window `width` px wide.
    static int columnsForWidth(double width);
    int columnCount() const;
    bool showsError() const { return m_errorOnly; }
    SubmitButton* confirmButton() const { return m_confirm; }
    QWidget* backButton() const { return m_back; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<VaultSession> m_session;
    bool m_errorOnly = false;
    SubmitButton* m_confirm = nullptr;
    QWidget* m_back = nullptr;
    QWidget* m_grid = nullptr;
};

/// Asks for three words of the set-up phrase, one from each third, at positions drawn from the
/// operating system's secure random source.
class SeedVerificationScreen : public ThemedPage
{
    Q_OBJECT
public:
    explicit SeedVerificationScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~SeedVerificationScreen() override;

    /// Three zero-based positions: a, 4 + b, 8 + c with a, b, c uniform in 0..3.
    static std::array<int, 3> pickIndices(const std::function<int(int)>& bounded);
    const std::array<int, 3>& verifyIndices() const { return m_indices; }
    WordField* field(int i) const { return m_fields[i]; }
    std::optional<QString> errorMessage() const { return m_error; }
    SubmitButton* verifyButton() const { return m_verify; }
    LinkButton* backButton() const { return m_back; }
    void verify();

private:
    std::shared_ptr<VaultSession> m_session;
    std::array<int, 3> m_indices{};
    std::array<WordField*, 3> m_fields{};
    std::optional<QString> m_error;
    QWidget* m_errorGap = nullptr;
    AuthErrorBox* m_errorBox = nullptr;
    SubmitButton* m_verify = nullptr;
    LinkButton* m_back = nullptr;
};

} // namespace varnel
