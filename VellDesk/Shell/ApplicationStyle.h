#pragma once

#include <QProxyStyle>

namespace vell {

// The application's widget style: Fusion, with the application's own drawings
// for the standard icons Fusion would read from PNG files as the first window
// is made (a process's first PNG read loads every image-format plugin, and
// the menu bar asks for its overflow button's icon as it is made), and its
// own check box and radio marks, whose edge Fusion draws too faint to find
// in the dark look, a focus ring in the accent, one height for the
// controls of one type size, and its own standard push button: rounded, with
// room around a label that, in a button too narrow for it, ends in "…". A
// scroll area that holds a page is no Tab stop; a control that Tab or
// Shift+Tab gives the focus is scrolled into view in every scroll area that
// holds it, wherever the key was pressed (Qt scrolls only for a key pressed
// inside the area).
class ApplicationStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    // Combo boxes and tool buttons show the keyboard's ring too.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    // A push button's label that its button is too narrow for ends in "…".
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    // Push buttons, fields, menu buttons and spin boxes are at least one
    // height for their text, whatever their kind.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
        const QWidget* widget = nullptr) const override;
    // A combo box's text stands clear of the keyboard's ring, as a button's does.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vell
