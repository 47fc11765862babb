#pragma once

#include "Design/DesignSystem.h"

#include <QColor>
#include <QFont>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QEvent;
class QProgressBar;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace vell {

// Small builders the Brain's pages share. Every label shows plain text.
namespace brainui {

enum class Tone { primary, secondary, tertiary, error, accent };

QLabel* label(const QString& text, design::TextStyle style, Tone tone = Tone::primary, QWidget* parent = nullptr);
// A wrapping label.
QLabel* paragraph(const QString& text, design::TextStyle style, Tone tone = Tone::primary);
// A rounded card (primary at 5 %, corner radius `radius`) with `padding` on
// every edge around a vertical or horizontal layout returned in `layout`.
QFrame* card(QBoxLayout*& layout, int padding = 12, int radius = 8, bool horizontal = false);
// The same card, horizontal, for a suggestion: its buttons stand beside its
// texts where the card is wide enough for both, and under them in a narrower
// one, so that it never asks for more than the wider of the two.
QFrame* reflowingCard(QBoxLayout*& layout, int padding, int radius);
// A flat button whose whole area takes the click, holding `content`.
QPushButton* plainButton(QWidget* content);
// A suggestion card's buttons: a strip laying them out in `row`, faded to
// half while the suggestion's answer is on its way (`acting`).
QWidget* actionStrip(QHBoxLayout*& row, bool acting);
// A small text badge on the accent at 10 %.
QLabel* badge(const QString& text);
// A symbol as a small icon label in the accent (or `tone`).
QLabel* symbol(const QString& name, int size, Tone tone = Tone::accent);
QColor toneColor(Tone tone, const QWidget* widget = nullptr);
// The title of a page, in the detail title's style.
QLabel* pageTitle(const QString& text);
// An indeterminate progress indicator.
QProgressBar* spinner(const QString& name);
// Whether an event asks a page to take up the interface language again.
bool isRetranslation(const QEvent* event);

} // namespace brainui

} // namespace vell
