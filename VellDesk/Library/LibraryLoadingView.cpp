/*
 * Stacks a moving progress bar over a line of text between two equal stretches, which keep the
 * pair in the middle at any height. The constructor builds the widgets once; the text lives in the
 * label alone, so the setter and getter go straight to it.
 */
#include "Library/LibraryLoadingView.h"

#include "Design/DesignSystem.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vell {

LibraryLoadingView::LibraryLoadingView(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(design::space::s);
    column->addStretch(1);
    auto* spinner = new QProgressBar(this);
    // Equal minimum and maximum put the bar in Qt's busy mode, which shows movement instead of a
    // share done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_label = new QLabel(this);
    m_label->setObjectName(objectName + QStringLiteral("-text"));
    m_label->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_label, design::TextStyle::callout);
    column->addWidget(m_label, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void LibraryLoadingView::setText(const QString& text)
{
    m_label->setText(text);
}

QString LibraryLoadingView::text() const
{
    return m_label->text();
}

} // namespace vell

#include "moc_LibraryLoadingView.cpp"
