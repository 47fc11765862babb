#include "Inbox/InboxWidgets.h"

#include "Design/DesignSystem.h"
#include "Design/Spinner.h"
#include "Inbox/InboxTr.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace vell {

QWidget* makeInboxLoadingView(const QString& objectName, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(objectName);
    auto* layout = new QVBoxLayout(view);
    // The spinner of work whose end is not known, named for those who hear it.
    auto* busy = new Spinner(design::textSecondary(view->palette()), 24, view);
    busy->setObjectName(objectName + QStringLiteral("-indicator"));
    //: Inbox: what a screen reader says of the spinner while the list or an item loads
    busy->setAccessibleName(InboxTr::tr("Loading..."));
    layout->addWidget(busy, 0, Qt::AlignCenter);
    return view;
}

QProgressBar* makeInboxSpinner(QWidget* parent)
{
    auto* busy = new QProgressBar(parent);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(16, 6);
    return busy;
}

void paintInboxPanel(QWidget* widget, QPainter& painter, const QColor& border, float fillAlpha)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, design::wash(design::textPrimary(widget->palette()), fillAlpha));
    const QColor line = border.isValid() ? border : design::border(widget->palette());
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
}

} // namespace vell
