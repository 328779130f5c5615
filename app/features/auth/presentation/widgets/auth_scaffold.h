#pragma once

#include "core/widgets/themed_page.h"

#include <QWidget>

class QVBoxLayout;
class QSpacerItem;

namespace varnel {

class AppIconImage;

/// The card layout of the unlock screens: header (application icon and product name), content,
/// an optional primary button and a footer, in a centred column at most 300 px wide that sits in
/// the vertical middle of a scrolling page.
class AuthScaffold : public ThemedPage
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 300;

    AuthScaffold(QWidget* content, QWidget* footer, bool showLogo, bool compact,
                 QWidget* primaryButton, QWidget* parent = nullptr);

    void setShowLogo(bool show);
    void setCompact(bool compact);
    void setPrimaryButton(QWidget* button);
    AppIconImage* logo() const { return m_logo; }
    bool showsLogo() const;
    QWidget* card() const { return m_card; }

private:
    QWidget* m_card;
    QWidget* m_content;
    AppIconImage* m_logo;
    QWidget* m_logoGap;
    QWidget* m_buttonGap;
    QWidget* m_buttonSlot;
    QVBoxLayout* m_buttonLayout;
    QWidget* m_primaryButton = nullptr;
};

} // namespace varnel
