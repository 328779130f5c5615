#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace scrivlet {

// One listed colour: its text ("0x" + eight hex digits, alpha first) and its label.
struct ColorOption {
    QString colorHex;
    QString name;
    bool operator==(const ColorOption&) const = default;
};

// The eight translucent background colours (Material primaries at alpha 0.3), in menu order.
[[nodiscard]] std::vector<ColorOption> generateHighlightColorOptions();

// The expandable "Custom color" entry: six hex digits and an opacity in percent, combined into a
// colour text. It shows the two given fields (and takes them over as children) when expanded.
class CustomColorItem : public QWidget
{
    Q_OBJECT

public:
    CustomColorItem(QLineEdit* colorController, QLineEdit* opacityController,
                    std::function<void(const QString&)> onSubmittedColorHex,
                    QWidget* parent = nullptr);

    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The colour the two fields compose now ("0x" + alpha + the hex digits as typed).
    [[nodiscard]] QString colorHex() const;
    // What the header circle shows: the composed text read as a number, or opaque white.
    [[nodiscard]] QColor previewColor() const;

    [[nodiscard]] static QString _fixColorHex(const QString& text);
    [[nodiscard]] static QString _fixOpacity(const QString& text);
    [[nodiscard]] static QString _combineColorHexAndOpacity(const QString& colorHex,
                                                            const QString& opacity);

private:
    QWidget* _customColorDetailsTextField(QLineEdit* field, const QString& label);
    void _submitCustomColorHex();

    QPointer<QLineEdit> m_colorController;
    QPointer<QLineEdit> m_opacityController;
    std::function<void(const QString&)> m_onSubmittedColorHex;
    QAbstractButton* m_header = nullptr;
    QWidget* m_details = nullptr;
    bool m_expanded = false;
};

// The library's colour menu: a title, the custom-colour entry and one row per option with a
// check mark on the selected one. A choice calls the submit callback with the colour text and
// whether it is a custom colour; the picker never closes itself.
class ColorPicker : public QWidget
{
    Q_OBJECT

public:
    using SubmitCallback = std::function<void(const QString& colorHex, bool isCustomColor)>;

    ColorPicker(QString title, std::optional<QString> selectedColorHex,
                std::vector<ColorOption> colorOptions, SubmitCallback onSubmittedColorHex,
                QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& selectedColorHex() const
    {
        return m_selectedColorHex;
    }
    [[nodiscard]] QLineEdit* hexController() const { return m_colorHexController; }
    [[nodiscard]] QLineEdit* opacityController() const { return m_opacityController; }
    [[nodiscard]] CustomColorItem* customColorItem() const { return m_customColorItem; }
    // The option rows, in the options' order.
    [[nodiscard]] const std::vector<QAbstractButton*>& colorItems() const { return m_colorItems; }
    // Whether the row at `index` shows the check mark.
    [[nodiscard]] bool showsCheckmark(int index) const;

    // The selected colour without "0x" and alpha; "FFFFFF" without one.
    [[nodiscard]] static QString _extractColorHex(const std::optional<QString>& colorHex);
    // The selected colour's alpha as a whole percentage; "100" without one.
    [[nodiscard]] static QString _convertHexToOpacity(const std::optional<QString>& colorHex);

private:
    QWidget* _buildColorItems();
    QAbstractButton* _buildColorItem(const ColorOption& option);

    QString m_title;
    std::optional<QString> m_selectedColorHex;
    std::vector<ColorOption> m_colorOptions;
    SubmitCallback m_onSubmittedColorHex;
    QLineEdit* m_colorHexController = nullptr;
    QLineEdit* m_opacityController = nullptr;
    CustomColorItem* m_customColorItem = nullptr;
    std::vector<QAbstractButton*> m_colorItems;
};

} // namespace scrivlet
