/*
 * Creates a label whose format is set to plain text before it receives its text.
 */
#include "UI/PlainLabel.h"

#include <QLabel>

namespace vell::ui {

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace vell::ui
