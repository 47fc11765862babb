/*
 * Builds a hidden notice label, a horizontal rule and fonts for the dictation pages, taking
 * spacing, tone and the base font from the shared design values.
 */
#include "Dictation/DictationPageStyle.h"

#include "Design/DesignSystem.h"

#include <QFrame>
#include <QLabel>

namespace vell::dictationui {

QLabel* unreadableFileNotice(const QString& name, QWidget* parent)
{
    QLabel* notice = plainLabel({}, parent, name);
    notice->setWordWrap(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->setContentsMargins(design::space::xl, design::space::ms, design::space::xl, design::space::ms);
    design::setTextTone(notice, design::TextTone::destructive);
    // The label starts hidden and without text, so it shows nothing until a caller fills it in and
    // makes it visible.
    notice->setVisible(false);
    return notice;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QFont sized(int points, QFont::Weight weight)
{
    QFont font = design::body();
    // Only size and weight are replaced; the family and the rest stay those of the body font.
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

QFont titleFont()
{
    QFont font = sized(22, QFont::DemiBold);
    // The hint steers Qt's font matching to a serif face where the family name itself finds none.
    font.setStyleHint(QFont::Serif);
    font.setFamily(QStringLiteral("serif"));
    return font;
}

} // namespace vell::dictationui
