/*
 * Builds the settings section that lists the connected MCP sources and holds the form for adding
 * one, and keeps it in step with an McpIngestionModel. The constructor lays out the widgets once,
 * wires them to the model, paints the first state and then starts the load. Input goes to the
 * model through slots and detached coroutines, and the model's `changed` signal comes back through
 * refresh(), which copies the model's state into the widgets. The source rows are the one part
 * that is torn down and made again, when their content or the language differs from what is shown.
 */
#include "Settings/McpIngestionSection.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/RecordWords.h"
#include "Settings/McpIngestionModel.h"
#include "Settings/SettingsForm.h"
#include "UI/SymbolIcons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

namespace {

// Gives tr() the plain context "McpIngestionSection" for catalogue lookups. The tr() that Q_OBJECT
// adds to the class would look under "vell::McpIngestionSection" instead.
struct McpIngestionSectionTr {
    Q_DECLARE_TR_FUNCTIONS(McpIngestionSection)
};

} // namespace

using namespace servicesectionform;

// The model is a child of the section, so Qt deletes it along with the section. All the widgets
// have to exist before refresh() first runs, because it writes to them without null checks.
McpIngestionSection::McpIngestionSection(const SettingsContext& context, QWidget* parent)
    : ServiceSectionFrame(QStringLiteral("settings-mcp-ingestion-header"), parent)
    , m_model(new McpIngestionModel(context, this))
{
    QVBoxLayout* layout = body();
    m_spinner = spinner(this, QStringLiteral("settings-mcp-ingestion-spinner"));
    layout->addWidget(m_spinner);
    m_rows = new QWidget(this);
    m_rows->setObjectName(QStringLiteral("settings-mcp-ingestion-list"));
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(design::space::xs);
    layout->addWidget(m_rows);
    m_empty = text(this, design::TextStyle::callout, QStringLiteral("settings-mcp-ingestion-empty"));
    design::setTextTone(m_empty, design::TextTone::secondary);
    layout->addWidget(m_empty);

    m_openForm = new QPushButton(this);
    m_openForm->setObjectName(QStringLiteral("settings-mcp-ingestion-add-button"));
    m_openForm->setFlat(true);
    layout->addWidget(m_openForm, 0, Qt::AlignLeft);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("settings-mcp-ingestion-form"));
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, design::space::xs, 0, design::space::xs);
    form->setSpacing(design::space::s);
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("settings-mcp-ingestion-name-field"));
    m_url = new QLineEdit(m_form);
    m_url->setObjectName(QStringLiteral("settings-mcp-ingestion-url-field"));
    m_url->setPlaceholderText(QStringLiteral("https://mcp.example.com/…"));
    m_token = new QLineEdit(m_form);
    m_token->setObjectName(QStringLiteral("settings-mcp-ingestion-token-field"));
    m_token->setEchoMode(QLineEdit::Password);
    form->addWidget(m_name);
    form->addWidget(m_url);
    form->addWidget(m_token);
    // Made without a parent; addLayout() below makes it a child of the form's layout, which then
    // owns it.
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(m_form);
    m_cancel->setObjectName(QStringLiteral("settings-mcp-ingestion-cancel-button"));
    m_submit = new QPushButton(m_form);
    m_submit->setObjectName(QStringLiteral("settings-mcp-ingestion-submit-button"));
    m_submit->setDefault(true);
    m_submitSpinner = spinner(m_form, QStringLiteral("settings-mcp-ingestion-submit-spinner"));
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_submitSpinner);
    buttons->addWidget(m_submit);
    form->addLayout(buttons);
    layout->addWidget(m_form);

    m_error = settingsform::errorLine(QStringLiteral("settings-mcp-ingestion-error"), this);
    design::setTextStyle(m_error, design::TextStyle::callout);
    layout->addWidget(m_error);

    connect(m_openForm, &QPushButton::clicked, m_model, &McpIngestionModel::openAddForm);
    connect(m_cancel, &QPushButton::clicked, m_model, &McpIngestionModel::cancelAddForm);
    // submit() returns a coroutine task, so it cannot be connected directly as the two slots above
    // are; startDetached() runs it with nobody awaiting the result.
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(m_model->submit()); });
    // textEdited fires for the user's typing but not for setText(), so the values refresh() writes
    // into the fields do not come back to the model as edits.
    connect(m_name, &QLineEdit::textEdited, m_model, &McpIngestionModel::setLabel);
    connect(m_url, &QLineEdit::textEdited, m_model, &McpIngestionModel::setUrl);
    connect(m_token, &QLineEdit::textEdited, m_model, &McpIngestionModel::setToken);
    connect(m_model, &McpIngestionModel::changed, this, &McpIngestionSection::refresh);
    // The model starts out loading, so this first pass shows the spinner and not the empty
    // message. The load comes last so that a `changed` it emits finds the connection made and the
    // widgets filled.
    refresh();
    startDetached(m_model->load());
}

McpIngestionSection::~McpIngestionSection()
{
    // The child widgets are destroyed later, by the base class, so the field still exists here.
    // clear() does not emit textEdited, so this does not call setToken().
    m_token->clear();
}

// The error status is tested first and outranks the enabled flag: a connection that is enabled but
// has status "error" gets the destructive tone, not the accent. One that is disabled without an
// error is tertiary.
design::TextTone McpIngestionSection::statusTone(const McpIngestionConnection& connection)
{
    if (connection.status == "error")
        return design::TextTone::destructive;
    if (connection.enabled)
        return design::TextTone::accent;
    return design::TextTone::tertiary;
}

// Writes the whole state each time instead of tracking what changed. The translated texts are set
// here and not in the constructor, so a language change needs only another call.
void McpIngestionSection::refresh()
{
    const McpIngestionModel& m = *m_model;
    header()->setText(McpIngestionSectionTr::tr("Connected sources"));
    footer()->setText(McpIngestionSectionTr::tr(
        "Connect any MCP server and VellDesk pulls its content into your brain — searchable and summarized."));
    footer()->show();
    m_spinner->setVisible(m.loading());
    // An open form counts as content. With no connections and the form open, `listed` is true and
    // the empty message stays hidden; with the form closed it is false and the message shows.
    // While loading, both are hidden.
    const bool listed = !m.loading() && (!m.connections().empty() || m.showAddForm());
    rebuildRows();
    m_rows->setVisible(listed);
    m_empty->setVisible(!m.loading() && !listed);
    m_empty->setText(McpIngestionSectionTr::tr("No sources connected yet."));

    m_openForm->setVisible(!m.showAddForm());
    m_openForm->setText(McpIngestionSectionTr::tr("Connect a source"));
    m_openForm->setIcon(symbols::icon(QStringLiteral("plus")));
    m_form->setVisible(m.showAddForm());
    m_name->setPlaceholderText(McpIngestionSectionTr::tr("Name (e.g. My Notes)"));
    m_token->setPlaceholderText(McpIngestionSectionTr::tr("Access token (optional)"));
    // Carries values the model changed itself, such as the fields emptied by cancelAddForm(), back
    // into the widgets. A field that already holds the same text is left alone, because setText()
    // would move the cursor to the end and drop the undo history while the user types.
    for (auto [field, value] :
        { std::pair { m_name, &m.label() }, std::pair { m_url, &m.url() }, std::pair { m_token, &m.token() } }) {
        if (field->text() != *value)
            field->setText(*value);
    }
    //: Settings, new source form: button that closes it
    m_cancel->setText(McpIngestionSectionTr::tr("Cancel"));
    //: Settings, new source form: button that connects the source
    m_submit->setText(m.submitting() ? QString() : McpIngestionSectionTr::tr("Connect"));
    m_submit->setEnabled(m.canSubmit());
    // Stands in for the button's text, which is blank while the form is being submitted.
    m_submitSpinner->setVisible(m.submitting());
    showError(m_error, m.error());
}

// Compares a JSON encoding of the connections, with the language marker added, against the one
// kept from the last build. A difference in one connection remakes all the rows, so no row needs
// updating in place.
void McpIngestionSection::rebuildRows()
{
    // Rows are made again only when what they show changed, never under a
    // click on one of their own buttons.
    //: Never shown: the code of the catalogue's language ("ru" in Russian), which rebuilds the rows when the language
    //: changes
    const QByteArray shown = json::encodeToBytes(m_model->connections()) + McpIngestionSectionTr::tr("en").toLatin1();
    if (shown == m_shownRows)
        return;
    m_shownRows = shown;
    // Direct children are the rows themselves; their labels and buttons go with them. Detaching a
    // row at once keeps the next search from finding it again, while deleteLater() leaves its
    // destruction to the event loop, outside the signal that led here.
    for (QWidget* old : m_rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    const auto qt = [](const std::string& text) { return QString::fromStdString(text); };
    for (const McpIngestionConnection& connection : m_model->connections()) {
        const QString id = qt(connection.id);
        auto* row = new QWidget(m_rows);
        // The names are built on the connection's id: for id "42" the row is
        // "settings-mcp-ingestion-row-42" and its name label
        // "settings-mcp-ingestion-row-42-label".
        row->setObjectName(QStringLiteral("settings-mcp-ingestion-row-") + id);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, design::space::xxs, 0, design::space::xxs);
        layout->setSpacing(design::space::s);
        auto* column = new QVBoxLayout;
        column->setSpacing(design::space::xxs);
        QLabel* name = text(row, design::TextStyle::calloutStrong, row->objectName() + QStringLiteral("-label"));
        name->setText(qt(connection.serverLabel));
        QLabel* url = text(row, design::TextStyle::caption, row->objectName() + QStringLiteral("-url"));
        url->setWordWrap(false);
        url->setText(qt(connection.serverUrl));
        design::setTextTone(url, design::TextTone::tertiary);
        auto* statusLine = new QHBoxLayout;
        statusLine->setSpacing(design::space::xs);
        QLabel* status = text(row, design::TextStyle::caption, row->objectName() + QStringLiteral("-status"));
        status->setWordWrap(false);
        status->setText(recordWord(connection.status));
        design::setTextTone(status, statusTone(connection));
        statusLine->addWidget(status);
        // Depends on the error text alone, not on the status, so an accent status can stand beside
        // a destructive message.
        if (connection.lastError) {
            QLabel* lastError
                = text(row, design::TextStyle::caption, row->objectName() + QStringLiteral("-last-error"));
            lastError->setText(qt(*connection.lastError));
            design::setTextTone(lastError, design::TextTone::destructive);
            statusLine->addWidget(lastError, 1);
        }
        // Keeps the status at the left edge. When an error label is present it has the same
        // stretch factor, so the two share the spare width.
        statusLine->addStretch(1);
        column->addWidget(name);
        column->addWidget(url);
        column->addLayout(statusLine);
        layout->addLayout(column, 1);
        //: Settings, connected source: button that fetches from it now (a verb)
        auto* sync = new QPushButton(McpIngestionSectionTr::tr("Sync"), row);
        sync->setObjectName(QStringLiteral("settings-mcp-ingestion-sync-") + id);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("settings-mcp-ingestion-delete-") + id);
        remove->setIcon(symbols::icon(QStringLiteral("trash")));
        remove->setAutoRaise(true);
        //: The tooltip of the button that removes a connected source.
        remove->setToolTip(McpIngestionSectionTr::tr("Delete"));
        layout->addWidget(sync, 0, Qt::AlignTop);
        layout->addWidget(remove, 0, Qt::AlignTop);
        // The id is captured by value, because the button outlives this loop and the model's list
        // may change before the click.
        connect(sync, &QPushButton::clicked, this, [this, id] { startDetached(m_model->sync(id)); });
        connect(remove, &QToolButton::clicked, this, [this, id] { startDetached(m_model->deleteConnection(id)); });
    }
}

// The rows follow only if the catalogue's marker changes too, as from "en" to "ru"; a locale
// change within one language updates the other texts and leaves the rows standing.
void McpIngestionSection::changeEvent(QEvent* event)
{
    ServiceSectionFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_McpIngestionSection.cpp"
