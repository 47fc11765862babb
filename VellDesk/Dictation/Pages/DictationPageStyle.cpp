/*
 * Makes the small widgets that the dictation pages share, styled once here and owned by the parent
 * passed in.
 */
#include "Dictation/Pages/DictationPageStyle.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"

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
    // Starts hidden, so it takes no room in a layout until a page shows it.
    notice->setVisible(false);
    return notice;
}

QFrame* divider(QWidget* parent)
{
    return new VellDivider(parent);
}

} // namespace vell::dictationui
