#pragma once

#include <QWidget>

namespace varnel {

/// The application window until the vault screens take its place.
class PlaceholderWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderWindow(QWidget* parent = nullptr);
};

} // namespace varnel
