#pragma once

#include <QProxyStyle>

namespace vell {

// The application's widget style: Fusion, with the application's own drawings
// for the standard icons Fusion would read from PNG files as the first window
// is made. A process's first PNG read loads every image-format plugin, and
// the menu bar asks for its overflow button's icon as it is made.
class ApplicationStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};

} // namespace vell
