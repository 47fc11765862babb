#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace vell::test::screens {

// Looks over one window as it is on screen and lists what a reader would see
// as unfinished: a text that does not fit its label, two sibling widgets on
// top of each other, a button with neither text nor a drawn icon, a character
// no installed font can draw, a raw key, wire value, HTTP reason or mnemonic
// marker, and text whose contrast with what is behind it is below 4.5:1
// (3:1 for large text), and a widget with a style sheet of its own (the
// application's one style sheet gives every look). Each fault names the widget by its path of object
// names. `image` is the window as rendered (QWidget::grab).
QStringList faultsOf(QWidget& window, const QImage& image);

// The WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

// Whether `text` reads as a raw key ("settings.about.title"), a wire value
// ("in_progress", "low" alone), an HTTP reason ("Not Found") or carries a
// mnemonic "&"; the reason, or empty when it reads as a sentence of ours.
QString rawTextReason(const QString& text, bool isButton);

} // namespace vell::test::screens
