/*
 * Builds the small widgets that the service sections share and the frame they derive from. The
 * helpers create widgets without wording, and the frame stacks header, body layout and footer, so
 * a subclass adds its rows to the body and sets the texts later, again whenever the language
 * changes.
 */
#include "Settings/ServiceSectionForm.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Settings/SettingsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vell {

namespace servicesectionform {

QLabel* text(QWidget* parent, design::TextStyle style, const QString& objectName)
{
    auto* label = new QLabel(parent);
    // Texts from the service are shown through these labels, so markup in them must appear
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    design::setTextStyle(label, style);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

QLabel* caption(QWidget* parent, const QString& objectName)
{
    return settingsform::caption(QString(), parent, objectName);
}

QWidget* spinner(QWidget* parent, const QString& objectName)
{
    auto* indicator = new settingsform::BusyIndicator(parent);
    indicator->setObjectName(objectName);
    indicator->hide();
    return indicator;
}

QWidget* spinnerRow(QWidget* parent, const QString& objectName, QLabel* label, int spacing)
{
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    QWidget* indicator = spinner(row, objectName + QStringLiteral("-spinner"));
    indicator->show();
    // The caller made the label under another parent; it moves into the row and is destroyed with
    // it.
    label->setParent(row);
    layout->addWidget(indicator);
    layout->addWidget(label, 1);
    return row;
}

void showError(QLabel* label, const std::optional<QString>& error)
{
    settingsform::setErrorText(label, error.value_or(QString()));
}

} // namespace servicesectionform

ServiceSectionFrame::ServiceSectionFrame(const QString& headerObjectName, QWidget* parent)
    : QFrame(parent)
    , m_header(new VellSectionHeader(QString(), this))
    , m_body(new QVBoxLayout)
    , m_footer(servicesectionform::caption(this))
{
    m_header->setObjectName(headerObjectName);
    // Cuts the last six characters, the word "header": "settings-mcp-header" gives
    // "settings-mcp-footer". A header name must therefore end in that word.
    m_footer->setObjectName(headerObjectName.chopped(6) + QStringLiteral("footer"));
    m_footer->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, design::space::s, 0, design::space::s);
    layout->setSpacing(design::space::s);
    layout->addWidget(m_header);
    m_body->setSpacing(design::space::s);
    // m_body was created without a parent; adding it here hands it to the outer layout.
    layout->addLayout(m_body);
    layout->addWidget(m_footer);
}

} // namespace vell

#include "moc_ServiceSectionForm.cpp"
