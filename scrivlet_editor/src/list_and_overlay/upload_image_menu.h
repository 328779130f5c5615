#pragma once

#include "list_and_overlay/overlay_utils.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedWidget;

namespace scrivlet {

class EditorState;
class SelectionMenuService;

// The image popup: an "Upload" tab that picks a local image file and a "URL" tab that takes a
// web address. Enter in the URL field hands a valid address to onSubmitted; the Upload button
// hands the picked file (or else a valid address) to onUpload. An invalid address shows
// "Incorrect Link".
class UploadImageMenu : public QWidget
{
    Q_OBJECT

public:
    static constexpr QRgb accentColor = 0xFF00BCF0;
    static constexpr QRgb textColor = 0xFF333333;
    static constexpr QRgb errorColor = 0xFFE53935;
    static constexpr int menuHeight = 240;

    UploadImageMenu(int width, std::function<void(const QString&)> onSubmitted,
                    std::function<void(const QString&)> onUpload, QWidget* parent = nullptr);

    // 0: "Upload", 1: "URL".
    [[nodiscard]] int currentTab() const;
    void selectTab(int index);
    [[nodiscard]] QAbstractButton* tabButton(int index) const { return m_tabs[index]; }
    [[nodiscard]] QLineEdit* urlField() const { return m_urlField; }
    [[nodiscard]] QAbstractButton* clearButton() const { return m_clearButton; }
    [[nodiscard]] QPushButton* uploadButton(int tab) const { return m_uploadButtons[tab]; }
    [[nodiscard]] QAbstractButton* pickArea() const { return m_pickArea; }
    [[nodiscard]] bool isUrlValid() const { return m_isUrlValid; }
    // Whether "Incorrect Link" shows on the URL page.
    [[nodiscard]] bool showsInvalidLink() const;
    [[nodiscard]] const std::optional<QString>& localImagePath() const { return m_localImagePath; }

    // Not empty, and a web address (http, https, ftp or none; a top-level domain).
    [[nodiscard]] static bool _validateUrl(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _buildFileTab();
    QAbstractButton* _buildFileUploadContainer();
    QWidget* _buildUrlTab();
    QWidget* _buildInput();
    QWidget* _buildInvalidLinkText();
    QPushButton* _buildUploadButton();
    void onUploadPressed();
    void onUrlSubmitted();
    void pickFile();
    void markUrlInvalid();

    std::function<void(const QString&)> m_onSubmitted;
    std::function<void(const QString&)> m_onUpload;
    QAbstractButton* m_tabs[2] = {nullptr, nullptr};
    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_urlField = nullptr;
    QAbstractButton* m_clearButton = nullptr;
    QPushButton* m_uploadButtons[2] = {nullptr, nullptr};
    QAbstractButton* m_pickArea = nullptr;
    QWidget* m_invalidLink = nullptr;
    std::optional<QString> m_localImagePath;
    bool m_isUrlValid = true;
    bool m_shownOnce = false;
};

// Opens the image popup for the slash menu's "Image" item at `position` (distances from the
// window's edges) over `anchor`'s window, keeping the editor's selection while it is open. Both
// callbacks insert the image at the caret's block (insertImageNode), dismiss the slash menu,
// remove the popup and let the editor's focus go. An outside press closes it without inserting.
// Returns the entry, for tests; a null anchor opens nothing.
FullScreenOverlayEntry showImageMenu(QWidget* anchor, const OverlayPosition& position,
                                     EditorState& editorState, SelectionMenuService* menuService);
// The same at the slash menu's last place (next to the caret when `menuService` is no slash
// menu), over the editor of `editorState`.
void showImageMenu(EditorState& editorState, SelectionMenuService* menuService);

// Fills the slash menu's image item hook with showImageMenu.
void installImageMenu();

} // namespace scrivlet
