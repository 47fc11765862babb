#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>
#include <QtMath>
#include <algorithm>

namespace vell::test {

// The visible word-wrapped labels under `root` that are shorter than their
// text needs at the width they have (a label held to a maximum height on
// purpose is left out), each as "name: height < needed".
inline QStringList clippedLabels(QWidget& root)
{
    QStringList clipped;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || !label->wordWrap() || label->text().trimmed().isEmpty())
            continue;
        if (label->height() >= label->maximumHeight())
            continue;
        const int needed = label->heightForWidth(label->width());
        if (label->height() + 1 < needed) {
            clipped << QStringLiteral("%1 \"%2\": %3 < %4")
                           .arg(label->objectName(), label->text().left(40), QString::number(label->height()),
                               QString::number(needed));
        }
    }
    return clipped;
}

// The widest line of a word-wrapped plain-text label, laid out as the label
// lays it out (at word boundaries, across its contents' width): wider than
// that width, a word that cannot break sticks out and is cut.
inline int widestWrappedLine(const QLabel& label)
{
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return qCeil(widest);
}

// Visible sibling widgets under `root` whose frames overlap, both laid out
// by their parent's layout.
inline QStringList overlappingSiblings(QWidget& root)
{
    QStringList overlaps;
    QList<QWidget*> parents = root.findChildren<QWidget*>();
    parents << &root;
    for (QWidget* parent : parents) {
        if (!parent->isVisibleTo(&root) && parent != &root)
            continue;
        if (!parent->layout())
            continue;
        QList<QWidget*> laidOut;
        for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(&root) && !child->isWindow() && parent->layout()->indexOf(child) >= 0
                && !child->geometry().isEmpty())
                laidOut << child;
        }
        for (qsizetype i = 0; i < laidOut.size(); ++i) {
            for (qsizetype j = i + 1; j < laidOut.size(); ++j) {
                if (laidOut[i]->geometry().intersects(laidOut[j]->geometry()))
                    overlaps << laidOut[i]->objectName() + QStringLiteral(" / ") + laidOut[j]->objectName();
            }
        }
    }
    return overlaps;
}

// Visible buttons that show neither a text nor an icon.
inline QStringList blankButtons(QWidget& root)
{
    QStringList blank;
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&root) && button->text().isEmpty() && button->icon().isNull()
            && button->children().isEmpty())
            blank << button->objectName();
    }
    return blank;
}

// Where VELLDESK_SCREENSHOT_DIR names a folder, saves the widget's picture
// there as `<name>.png`, for a person to look at.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace vell::test
