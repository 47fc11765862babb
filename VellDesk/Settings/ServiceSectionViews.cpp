/*
 * Draws three sections of the settings screen: the server with its data, the Telegram link and the
 * MCP setup. Each constructor builds its widgets once, wires user input to the section's model and
 * then calls refresh. The model answers a change with `changed`, and refresh copies its whole
 * state back into the widgets, so the widgets hold no state of their own that matters beyond what
 * was typed. Translated texts are set in refresh as well, which is why a language change simply
 * runs it again. Since refresh runs while the user types, it must not disturb a field that already
 * shows the right text.
 */
#include "Settings/ServiceSectionViews.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Settings/McpSetupModel.h"
#include "Settings/ServerDataModel.h"
#include "Settings/SettingsForm.h"
#include "Settings/SettingsText.h"
#include "Settings/SettingsTr.h"
#include "Settings/TelegramLinkModel.h"
#include "Settings/TelegramQRCode.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

namespace {

// Gives the code here a tr() with the fixed context "ServiceSectionViews", whichever class calls
// it. Translations are looked up by that context, so changing the string would detach the existing
// ones.
struct ServiceSectionViewsTr {
    Q_DECLARE_TR_FUNCTIONS(ServiceSectionViews)
};

} // namespace

using namespace servicesectionform;

namespace {

using settingstext::qt;

// A label and its control on one line, on the settings page's grid.
QWidget* sectionRow(QWidget* parent, QLabel* title, QWidget* control)
{
    return settingsform::labelledRow(title, control, parent);
}

QLineEdit* roundedField(QWidget* parent, const QString& objectName)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    // A minimum and not a fixed width: the row may still stretch the field.
    field->setMinimumWidth(220);
    return field;
}

// Sets the field's text only when it differs, so typing keeps its cursor.
void syncText(QLineEdit* field, const QString& text)
{
    // setText moves the cursor to the end, which would be felt at each keystroke, as typing leads
    // to a refresh. It doesn't emit textEdited, so writing the model's value here isn't reported
    // back to the model.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// MARK: - Server and data

ServerDataSectionView::~ServerDataSectionView()
{
    // The field's own copy of the password goes with the section.
    m_password->clear();
}

// Creates the widgets in the order they appear on screen. Titles stay empty here because refresh
// supplies them; the placeholders set here are sample values that need no translation. The model
// is kept by reference and must outlive the section, whose handlers and refresh read it.
ServerDataSectionView::ServerDataSectionView(ServerDataModel& model, QWidget* parent)
    : ServiceSectionFrame(QStringLiteral("settings-server-data-header"), parent)
    , m_model(model)
{
    QVBoxLayout* layout = body();
    m_currentTitle = text(this, design::TextStyle::body);
    m_current = text(this, design::TextStyle::body, QStringLiteral("settings-server-data-current"));
    layout->addWidget(sectionRow(this, m_currentTitle, m_current));

    m_loadingText = text(this, design::TextStyle::body);
    design::setTextTone(m_loadingText, design::TextTone::secondary);
    // The label starts as a child of the section, and spinnerRow moves it into the row. Hiding the
    // row in refresh thus hides spinner and text together.
    m_loadingRow = spinnerRow(this, QStringLiteral("settings-server-data-loading"), m_loadingText, 8);
    layout->addWidget(m_loadingRow);

    buildMetrics(layout);
    m_statement = caption(this);
    layout->addWidget(m_statement);

    m_formTitle = text(this, design::TextStyle::headline);
    layout->addWidget(m_formTitle);

    m_vpsTitle = text(this, design::TextStyle::body);
    m_vps = roundedField(this, QStringLiteral("settings-server-data-vps-ip-field"));
    m_vps->setPlaceholderText(QStringLiteral("203.0.113.10"));
    layout->addWidget(sectionRow(this, m_vpsTitle, m_vps));

    m_userTitle = text(this, design::TextStyle::body);
    m_user = roundedField(this, QStringLiteral("settings-server-data-ssh-user-field"));
    m_user->setPlaceholderText(QStringLiteral("root"));
    layout->addWidget(sectionRow(this, m_userTitle, m_user));

    m_methodTitle = text(this, design::TextStyle::body);
    // The second string of each pair is the key of the segment. The same keys select the method in
    // the `activated` handler and find the buttons and the current value in refresh, so a renamed
    // key has to change in those places too. The first string, the title, is empty until refresh
    // sets it on the button.
    m_method = new settingsform::SegmentedPicker(
        { { QString(), QStringLiteral("password") }, { QString(), QStringLiteral("ssh_key") } },
        QStringLiteral("settings-server-data-auth-method-picker"), this);
    layout->addWidget(sectionRow(this, m_methodTitle, m_method));

    m_passwordTitle = text(this, design::TextStyle::body);
    m_password = roundedField(this, QStringLiteral("settings-server-data-ssh-password-field"));
    m_password->setEchoMode(QLineEdit::Password);
    // The whole row is kept, not just the field, so that refresh can hide title and field together
    // when the key method is chosen.
    m_passwordRow = sectionRow(this, m_passwordTitle, m_password);
    layout->addWidget(m_passwordRow);

    // Stands below the password row, and refresh shows one of the two according to the method.
    // Both exist from the start, so a switch back finds the earlier input still there.
    m_keyColumn = new QWidget(this);
    auto* keyLayout = new QVBoxLayout(m_keyColumn);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(design::space::xs);
    m_keyTitle = text(m_keyColumn, design::TextStyle::captionStrong);
    m_key = new QPlainTextEdit(m_keyColumn);
    m_key->setObjectName(QStringLiteral("settings-server-data-ssh-public-key-field"));
    design::setTextStyle(m_key, design::TextStyle::mono);
    m_key->setMinimumHeight(76);
    // Without this, Tab would insert a tab character into the key and keyboard users couldn't
    // leave the field with it.
    m_key->setTabChangesFocus(true);
    keyLayout->addWidget(m_keyTitle);
    keyLayout->addWidget(m_key);
    layout->addWidget(m_keyColumn);

    m_domain
        = new settingsform::DisclosureGroup(QString(), QStringLiteral("settings-server-data-domain-disclosure"), this);
    m_domainTitle = text(m_domain, design::TextStyle::body);
    m_domainField = roundedField(m_domain, QStringLiteral("settings-server-data-public-domain-field"));
    m_domainField->setPlaceholderText(QStringLiteral("vell.example.com"));
    m_domain->addRow(sectionRow(m_domain, m_domainTitle, m_domainField));
    m_domainHint = caption(m_domain);
    m_domain->addRow(m_domainHint);
    layout->addWidget(m_domain);

    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(design::space::s);
    m_check = new QPushButton(this);
    m_check->setObjectName(QStringLiteral("settings-server-data-check-button"));
    m_checkSpinner = spinner(this, QStringLiteral("settings-server-data-check-spinner"));
    checkRow->addWidget(m_check);
    checkRow->addWidget(m_checkSpinner);
    checkRow->addStretch(1);
    layout->addLayout(checkRow);

    buildResult(layout);
    m_error = settingsform::errorLine(QStringLiteral("settings-server-data-error"), this);
    layout->addWidget(m_error);

    // textEdited fires for user input but not for setText, so the values refresh writes into these
    // line edits don't come back as edits.
    connect(m_vps, &QLineEdit::textEdited, &model, &ServerDataModel::setServerDataVPSAddress);
    connect(m_user, &QLineEdit::textEdited, &model, &ServerDataModel::setServerDataSSHUser);
    connect(m_password, &QLineEdit::textEdited, &model, &ServerDataModel::setServerDataSSHPassword);
    connect(m_domainField, &QLineEdit::textEdited, &model, &ServerDataModel::setServerDataPublicDomain);
    // QPlainTextEdit has no textEdited signal; textChanged also fires when refresh calls
    // setPlainText. The handler then passes the model the text it already holds, and the setter's
    // comparison stops the round there.
    connect(
        m_key, &QPlainTextEdit::textChanged, this, [this] { m_model.setServerDataSSHPublicKey(m_key->toPlainText()); });
    // A key other than "ssh_key" selects the password method, which is also the model's initial
    // choice.
    connect(m_method, &settingsform::SegmentedPicker::activated, this, [this](const QString& value) {
        m_model.setServerDataAuthMethod(
            value == QLatin1String("ssh_key") ? SelfHostAuthMethod::sshKey : SelfHostAuthMethod::password);
    });
    // The open state lives in the model, and refresh writes it back with setExpanded. The setter
    // ignores an equal value, so this two-way link settles after one round.
    connect(m_domain, &settingsform::DisclosureGroup::expandedChanged, &model,
        &ServerDataModel::setServerDataShowAdvancedDomain);
    // A click handler can't wait for the coroutine, so it is started detached. A second click
    // during a check does no harm to the first: checkServerSetup returns at once while it is
    // submitting.
    connect(m_check, &QPushButton::clicked, this, [this] { startDetached(m_model.checkServerSetup()); });
    // Connected before the first refresh, which is called by hand because the model may already
    // hold data and need not emit `changed` soon.
    connect(&model, &ServerDataModel::changed, this, &ServerDataSectionView::refresh);
    refresh();
}

// Lays out three equal columns, each with a number above its caption. The position in m_counts and
// m_countLabels carries the meaning: refresh fills index 0 with owned data, 1 with files and 2
// with items to reconnect, so the names below must keep that order.
void ServerDataSectionView::buildMetrics(QVBoxLayout* layout)
{
    m_metrics = new QWidget(this);
    m_metrics->setObjectName(QStringLiteral("settings-server-data-metrics"));
    auto* grid = new QGridLayout(m_metrics);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(design::space::l);
    grid->setVerticalSpacing(design::space::xs);
    static const char* const kMetricNames[3] = { "owned", "files", "reconnect" };
    for (int i = 0; i < 3; ++i) {
        auto* cell = new QWidget(m_metrics);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(design::space::xxs);
        // The middle part comes from the table above, so the first cell is named
        // "settings-server-data-metric-owned-count".
        m_counts[i] = text(cell, design::TextStyle::headline,
            QStringLiteral("settings-server-data-metric-") + QLatin1String(kMetricNames[i]) + QStringLiteral("-count"));
        m_countLabels[i] = text(cell, design::TextStyle::caption);
        design::setTextTone(m_countLabels[i], design::TextTone::secondary);
        column->addWidget(m_counts[i]);
        column->addWidget(m_countLabels[i]);
        grid->addWidget(cell, 0, i);
        // The same stretch for each column shares the spare width evenly, whatever the length of
        // the translated captions.
        grid->setColumnStretch(i, 1);
    }
    layout->addWidget(m_metrics);
}

// Prepares the block that shows the outcome of a check. Headline and message are permanent labels,
// while m_steps starts as an empty container with a layout: the number of steps is known only from
// the reply, so refresh creates those rows.
void ServerDataSectionView::buildResult(QVBoxLayout* layout)
{
    m_result = new QWidget(this);
    m_result->setObjectName(QStringLiteral("settings-server-data-result"));
    auto* resultLayout = new QVBoxLayout(m_result);
    resultLayout->setContentsMargins(0, design::space::xs, 0, design::space::xs);
    resultLayout->setSpacing(design::space::s);
    m_resultHeadline
        = text(m_result, design::TextStyle::headline, QStringLiteral("settings-server-data-result-headline"));
    m_resultMessage = text(m_result, design::TextStyle::caption, QStringLiteral("settings-server-data-result-message"));
    design::setTextTone(m_resultMessage, design::TextTone::secondary);
    m_steps = new QWidget(m_result);
    auto* stepsLayout = new QVBoxLayout(m_steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(design::space::xs);
    resultLayout->addWidget(m_resultHeadline);
    resultLayout->addWidget(m_resultMessage);
    resultLayout->addWidget(m_steps);
    layout->addWidget(m_result);
}

void ServerDataSectionView::changeEvent(QEvent* event)
{
    // The base class handles the event first; the texts are then set again in the new language.
    // Text that refresh doesn't set would stay in the old one.
    ServiceSectionFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

// Brings the widgets in line with the model and may be called at any time, as often as needed. It
// works from the present state alone and not from what has changed, so a new model value needs its
// line here and nothing else to be drawn.
void ServerDataSectionView::refresh()
{
    const ServerDataModel& w = m_model;
    header()->setText(ServiceSectionViewsTr::tr("Server & Data"));
    footer()->setText(ServiceSectionViewsTr::tr(
        "Set up and check your server here in the app. Use the web dashboard only when you are already working in the "
        "browser."));
    footer()->show();
    m_currentTitle->setText(ServiceSectionViewsTr::tr("Current server"));
    m_current->setText(w.serverHostingLabel());
    m_loadingText->setText(ServiceSectionViewsTr::tr("Loading data map..."));
    // Shown just for a load without a map to display. When a map is already there, a reload keeps
    // the old numbers on screen and no busy row appears.
    m_loadingRow->setVisible(w.serverDataLoading() && !w.serverDataMap());

    m_metrics->setVisible(w.serverDataMap().has_value());
    if (w.serverDataMap()) {
        // The first and last numbers count tables and artifacts of one classification, the middle
        // one counts the artifacts whatever theirs is, so the three overlap. With 5 owned tables
        // and 3 artifacts, of which 2 are owned and 1 needs reconnecting, they read 7, 3 and 1.
        const int counts[3] = { w.ownershipEntryCount(OwnershipClassification::ownedExportable),
            static_cast<int>(w.serverDataMap()->artifacts.size()),
            w.ownershipEntryCount(OwnershipClassification::reconnectRequired) };
        for (int i = 0; i < 3; ++i)
            m_counts[i]->setText(QString::number(counts[i]));
    }
    m_countLabels[0]->setText(ServiceSectionViewsTr::tr("Owned data"));
    //: Settings, server data: caption of the number of stored files
    m_countLabels[1]->setText(ServiceSectionViewsTr::tr("Files"));
    //: Settings, server data: caption of the number of items that need reconnecting
    m_countLabels[2]->setText(ServiceSectionViewsTr::tr("Reconnect"));

    m_statement->setText(ServiceSectionViewsTr::tr(
        "Move recordings, transcripts, uploads, memories, settings, usage history, API keys, and MCP metadata to a "
        "server you own. Sessions and OAuth connections are recreated after migration."));
    m_formTitle->setText(ServiceSectionViewsTr::tr("Move to my server"));
    m_vpsTitle->setText(ServiceSectionViewsTr::tr("VPS IP address"));
    m_userTitle->setText(ServiceSectionViewsTr::tr("SSH user"));
    m_methodTitle->setText(ServiceSectionViewsTr::tr("SSH method"));
    m_method->button(QStringLiteral("password"))->setText(ServiceSectionViewsTr::tr("Temporary password"));
    m_method->button(QStringLiteral("ssh_key"))->setText(ServiceSectionViewsTr::tr("SSH key"));
    // One flag drives the picker and the two credential rows, so exactly one of the rows is shown
    // and it matches the selected segment.
    const bool withKey = w.serverDataAuthMethod() == SelfHostAuthMethod::sshKey;
    m_method->setValue(withKey ? QStringLiteral("ssh_key") : QStringLiteral("password"));
    m_passwordTitle->setText(ServiceSectionViewsTr::tr("Temporary password"));
    // The placeholder repeats the row's title, so the title has to be set first.
    m_password->setPlaceholderText(m_passwordTitle->text());
    m_keyTitle->setText(ServiceSectionViewsTr::tr("SSH public key installed on the VPS"));
    m_passwordRow->setVisible(!withKey);
    m_keyColumn->setVisible(withKey);
    m_domain->toggleButton()->setText(ServiceSectionViewsTr::tr("Optional public domain"));
    m_domain->setExpanded(w.serverDataShowAdvancedDomain());
    m_domainTitle->setText(ServiceSectionViewsTr::tr("Public domain"));
    m_domainHint->setText(
        ServiceSectionViewsTr::tr("Optional. Use this only if DNS already points to the VPS; otherwise add it later."));

    syncText(m_vps, w.serverDataVPSAddress());
    syncText(m_user, w.serverDataSSHUser());
    // When the model wipes the password after a check, this line takes the typed copy out of the
    // field too.
    syncText(m_password, w.serverDataSSHPassword());
    syncText(m_domainField, w.serverDataPublicDomain());
    // The counterpart of syncText for the multi-line field: setPlainText would reset the cursor
    // and the undo history, so it is called for a real difference only.
    if (m_key->toPlainText() != w.serverDataSSHPublicKey())
        m_key->setPlainText(w.serverDataSSHPublicKey());

    // While a check runs the inputs are locked, so the form keeps matching the request that was
    // sent, and the method the model reads after the reply is the one it was sent with.
    const bool busy = w.serverDataSubmitting();
    // The list type is spelled out because the members are pointers to different widget classes,
    // from which the element type could not be deduced.
    for (QWidget* control :
        std::initializer_list<QWidget*> { m_vps, m_user, m_password, m_domainField, m_key, m_method })
        control->setEnabled(!busy);
    //: Settings, server data: button text while the server is checked
    m_check->setText(busy ? ServiceSectionViewsTr::tr("Checking...") : ServiceSectionViewsTr::tr("Check setup"));
    // canCheckServerSetup looks at the fields alone, so the running check has to be ruled out
    // separately.
    m_check->setEnabled(w.canCheckServerSetup() && !busy);
    m_checkSpinner->setVisible(busy);

    const auto& result = w.serverDataResult();
    // The model clears its result when a check starts, so the block disappears during the check
    // and returns with the new outcome.
    m_result->setVisible(result.has_value());
    // The step rows are thrown away and built anew on each refresh. Just direct children may be
    // listed: a row deletes its own labels, and a recursive search would list those labels too and
    // delete them a second time. The layout of m_steps is not a widget, so it stays and takes the
    // new rows.
    qDeleteAll(m_steps->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (result) {
        // The headline prefers the hostname of the reply and falls back to its IP address when
        // there is none.
        m_resultHeadline->setText(qt(result->hostname.value_or(result->vpsIP)));
        m_resultMessage->setText(qt(result->message));
        for (const SelfHostProvisionStep& step : result->steps) {
            auto* row = new QWidget(m_steps);
            // The step's id makes the name: an id "dns" gives "settings-server-data-step-dns" for
            // the row and the same with "-status" for its status label.
            row->setObjectName(QStringLiteral("settings-server-data-step-") + qt(step.id));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(design::space::s);
            QLabel* label = text(row, design::TextStyle::caption);
            label->setText(qt(step.label));
            design::setTextTone(label, design::TextTone::secondary);
            QLabel* status = text(row, design::TextStyle::caption, row->objectName() + QStringLiteral("-status"));
            // The step's label takes the free width and wraps; the short status keeps to one line
            // beside it.
            status->setWordWrap(false);
            status->setText(w.provisionStepStatusLabel(qt(step.status)));
            // The colour depends on the raw status and not on the shown word, which changes with
            // the language.
            design::setTextTone(status,
                step.status == "manual_review_required" ? design::TextTone::warning : design::TextTone::tertiary);
            rowLayout->addWidget(label, 1);
            rowLayout->addWidget(status);
            // Adding the row through the layout also makes it appear when m_steps is already on
            // screen; a bare child created at that point would stay hidden.
            m_steps->layout()->addWidget(row);
        }
    }
    // Load and check share this one line, since the model keeps a single error for both.
    showError(m_error, w.serverDataError());
}

// MARK: - Telegram

TelegramSectionView::TelegramSectionView(TelegramLinkModel& model, QWidget* parent)
    : ServiceSectionFrame(QStringLiteral("settings-telegram-header"), parent)
    , m_model(model)
{
    // The body holds three alternatives: the loading row, the linked account and the offer to
    // link. All are built now, and refresh shows exactly one of them.
    QVBoxLayout* layout = body();

    m_loadingText = text(this, design::TextStyle::body);
    design::setTextTone(m_loadingText, design::TextTone::secondary);
    m_loadingRow = spinnerRow(this, QStringLiteral("settings-telegram-loading"), m_loadingText, 8);
    layout->addWidget(m_loadingRow);

    m_linked = new QWidget(this);
    m_linked->setObjectName(QStringLiteral("settings-telegram-linked"));
    auto* linked = new QVBoxLayout(m_linked);
    linked->setContentsMargins(0, 0, 0, 0);
    linked->setSpacing(design::space::s);
    m_linkedTitle = text(m_linked, design::TextStyle::body);
    m_account = text(m_linked, design::TextStyle::body, QStringLiteral("settings-telegram-account"));
    design::setTextTone(m_account, design::TextTone::granted);
    linked->addWidget(sectionRow(m_linked, m_linkedTitle, m_account));
    m_unlink = new QPushButton(m_linked);
    m_unlink->setObjectName(QStringLiteral("settings-telegram-unlink-button"));
    // The red-style tone marks the action that gives up the link; refresh disables the button
    // while the model is busy.
    design::setTextTone(m_unlink, design::TextTone::destructive);
    linked->addWidget(m_unlink, 0, Qt::AlignLeft);
    layout->addWidget(m_linked);

    m_notLinked = new QWidget(this);
    m_notLinked->setObjectName(QStringLiteral("settings-telegram-not-linked"));
    auto* notLinked = new QVBoxLayout(m_notLinked);
    notLinked->setContentsMargins(0, 0, 0, 0);
    notLinked->setSpacing(design::space::s);
    m_intro = text(m_notLinked, design::TextStyle::caption, QStringLiteral("settings-telegram-intro"));
    design::setTextTone(m_intro, design::TextTone::secondary);
    notLinked->addWidget(m_intro);
    auto* connectRow = new QHBoxLayout;
    connectRow->setSpacing(design::space::s);
    m_connect = new QPushButton(m_notLinked);
    m_connect->setObjectName(QStringLiteral("settings-telegram-link-button"));
    m_connectSpinner = spinner(m_notLinked, QStringLiteral("settings-telegram-link-spinner"));
    connectRow->addWidget(m_connect);
    connectRow->addWidget(m_connectSpinner);
    connectRow->addStretch(1);
    notLinked->addLayout(connectRow);

    // Lives inside the not-linked block, so it vanishes with that block once the account is
    // linked, whatever its own visibility.
    m_pairing = new QWidget(m_notLinked);
    m_pairing->setObjectName(QStringLiteral("settings-telegram-pairing"));
    auto* pairing = new QVBoxLayout(m_pairing);
    pairing->setContentsMargins(0, 0, 0, 0);
    pairing->setSpacing(design::space::s);
    m_qr = new QLabel(m_pairing);
    m_qr->setObjectName(QStringLiteral("settings-telegram-qr"));
    // The size has to be fixed: refresh scales the code to m_qr->size(), which must be right even
    // before the first layout pass.
    m_qr->setFixedSize(132, 132);
    pairing->addWidget(m_qr);
    m_open = new QPushButton(m_pairing);
    m_open->setObjectName(QStringLiteral("settings-telegram-open-button"));
    pairing->addWidget(m_open, 0, Qt::AlignLeft);
    m_hint = text(m_pairing, design::TextStyle::caption, QStringLiteral("settings-telegram-pairing-hint"));
    design::setTextTone(m_hint, design::TextTone::secondary);
    // This spinner is never switched off by itself. It turns for as long as the pairing block is
    // visible, which is the time the link is awaited.
    pairing->addWidget(spinnerRow(m_pairing, QStringLiteral("settings-telegram-pairing-progress"), m_hint, 4));
    notLinked->addWidget(m_pairing);

    m_codeEntry = new settingsform::DisclosureGroup(
        QString(), QStringLiteral("settings-telegram-code-disclosure"), m_notLinked);
    auto* codeRow = new QWidget(m_codeEntry);
    auto* codeLayout = new QHBoxLayout(codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(design::space::s);
    m_code = new QLineEdit(codeRow);
    m_code->setObjectName(QStringLiteral("settings-telegram-code-field"));
    m_claim = new QPushButton(codeRow);
    m_claim->setObjectName(QStringLiteral("settings-telegram-claim-code-button"));
    codeLayout->addWidget(m_code, 1);
    codeLayout->addWidget(m_claim);
    m_codeEntry->addRow(codeRow);
    notLinked->addWidget(m_codeEntry);
    layout->addWidget(m_notLinked);

    m_error = settingsform::errorLine(QStringLiteral("settings-telegram-error"), this);
    layout->addWidget(m_error);

    // These three handlers start coroutines of the model and don't wait for them; progress and
    // failure come back through `changed`.
    connect(m_unlink, &QPushButton::clicked, this, [this] { startDetached(m_model.disconnectTelegram()); });
    connect(m_connect, &QPushButton::clicked, this, [this] { startDetached(m_model.connectTelegram()); });
    connect(m_claim, &QPushButton::clicked, this, [this] { startDetached(m_model.claimTelegramCode()); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        // The pairing is read at the moment of the click and not stored in the handler, so the
        // newest one is opened, and a click without a pairing does nothing.
        if (const auto& shown = m_model.telegramPairing())
            m_model.openTelegram(*shown);
    });
    // As in the server form, textEdited keeps the text written by refresh from being reported as
    // input.
    connect(m_code, &QLineEdit::textEdited, &model, &TelegramLinkModel::setTelegramLinkCode);
    connect(m_codeEntry, &settingsform::DisclosureGroup::expandedChanged, &model,
        &TelegramLinkModel::setTelegramShowCodeEntry);
    connect(&model, &TelegramLinkModel::changed, this, &TelegramSectionView::refresh);
    refresh();
}

void TelegramSectionView::changeEvent(QEvent* event)
{
    // Base class first, then the texts again, including those the model composes, such as footer
    // and introduction.
    ServiceSectionFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

// Chooses the visible block first and then fills all blocks, hidden ones too. A block that becomes
// visible later therefore never shows leftover text.
void TelegramSectionView::refresh()
{
    const TelegramLinkModel& w = m_model;
    //: Settings: section title of the Telegram link (a brand name)
    header()->setText(SettingsTr::tr("Telegram"));
    footer()->setText(w.telegramFooter());
    footer()->show();

    const bool loading = w.telegramLoading();
    const auto& status = w.telegramStatus();
    // Loading without a status shows the loading row. A known status keeps its block on screen
    // during a reload, with the buttons disabled instead. With neither, for example after a failed
    // load, the not-linked block appears.
    const bool showLoading = loading && !status;
    const bool linked = !showLoading && status && status->linked;
    m_loadingRow->setVisible(showLoading);
    m_linked->setVisible(linked);
    m_notLinked->setVisible(!showLoading && !linked);
    m_loadingText->setText(ServiceSectionViewsTr::tr("Loading Telegram status..."));

    //: Settings: title of the linked Telegram account (a brand name)
    m_linkedTitle->setText(SettingsTr::tr("Telegram"));
    m_account->setText(w.telegramAccountLabel());
    m_unlink->setText(ServiceSectionViewsTr::tr("Disconnect Telegram"));
    m_unlink->setEnabled(!loading);

    m_intro->setText(w.telegramIntroduction());
    m_connect->setText(ServiceSectionViewsTr::tr("Connect Telegram"));
    m_connect->setEnabled(!loading);
    // Covers a load that runs while this block is already shown; the separate loading row is
    // hidden in that case.
    m_connectSpinner->setVisible(loading);

    const auto& pairing = w.telegramPairing();
    m_pairing->setVisible(pairing.has_value());
    // Without a pairing the link is empty, which also counts as a change from the last one and so
    // removes an old code.
    const QString webLink = pairing ? qt(pairing->webLink) : QString();
    // refresh runs on each model change, even for a character typed into the code field, so the
    // image is made anew just when the link differs from the one last drawn.
    if (webLink != m_qrText) {
        m_qrText = webLink;
        // The result is optional: when no image can be made for the link, the pixmap is cleared
        // and the label hidden, while the button for opening Telegram stays usable.
        const auto image = telegramQRCodeImage(webLink);
        // Nearest-neighbour scaling keeps the modules sharp.
        m_qr->setPixmap(image
                ? QPixmap::fromImage(image->scaled(m_qr->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation))
                : QPixmap());
        m_qr->setVisible(image.has_value());
    }
    m_open->setText(ServiceSectionViewsTr::tr("Open Telegram"));
    m_open->setEnabled(!loading);
    m_hint->setText(ServiceSectionViewsTr::tr(
        "Scan with your phone or press Open Telegram, then Start in the bot — VellDesk finishes linking "
        "automatically."));

    m_codeEntry->toggleButton()->setText(ServiceSectionViewsTr::tr("Started in Telegram?"));
    m_codeEntry->setExpanded(w.telegramShowCodeEntry());
    syncText(m_code, w.telegramLinkCode());
    m_code->setToolTip(ServiceSectionViewsTr::tr("Paste the code from the bot."));
    m_code->setEnabled(!loading);
    m_claim->setText(ServiceSectionViewsTr::tr("Link by code"));
    // Here the model alone decides, so any condition on the code or on a running request has to be
    // part of canClaimTelegramCode.
    m_claim->setEnabled(w.canClaimTelegramCode());

    showError(m_error, w.telegramError());
}

// MARK: - MCP setup

McpSetupSectionView::McpSetupSectionView(McpSetupModel& model, QWidget* parent)
    : ServiceSectionFrame(QStringLiteral("settings-mcp-header"), parent)
    , m_model(model)
{
    // Address, client choice, steps, snippet and link follow one another. Only the snippet block
    // and the link can be hidden by refresh, as not every guide has them.
    QVBoxLayout* layout = body();
    auto* endpointRow = new QHBoxLayout;
    m_endpoint = new QLabel(this);
    m_endpoint->setObjectName(QStringLiteral("settings-mcp-endpoint"));
    m_endpoint->setTextFormat(Qt::PlainText);
    m_endpoint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    design::setTextStyle(m_endpoint, design::TextStyle::mono);
    m_endpoint->setMinimumWidth(80);
    // The ignored size hint keeps a long address from widening the whole settings page. The label
    // takes the width that is left, at least 80, and the rest of the address is cut off; refresh
    // puts the full text in the tooltip.
    m_endpoint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_copyEndpoint = new QPushButton(this);
    m_copyEndpoint->setObjectName(QStringLiteral("settings-mcp-copy-endpoint"));
    endpointRow->addWidget(m_endpoint, 1);
    endpointRow->addWidget(m_copyEndpoint);
    layout->addLayout(endpointRow);

    m_hint = caption(this, QStringLiteral("settings-mcp-hint"));
    layout->addWidget(m_hint);

    settingsform::StringOptions clients;
    // The picker follows the order of allMcpClients. Unlike the server form's picker, its titles
    // are set here once from rawValue and are not translated in refresh; mcpClientKey supplies the
    // key by which a choice is recognised.
    for (McpClient client : allMcpClients)
        clients.push_back({ rawValue(client), mcpClientKey(client) });
    m_clientTitle = text(this, design::TextStyle::body);
    m_client = new settingsform::SegmentedPicker(clients, QStringLiteral("settings-mcp-client-picker"), this);
    layout->addWidget(sectionRow(this, m_clientTitle, m_client));

    m_steps = text(this, design::TextStyle::body, QStringLiteral("settings-mcp-steps"));
    layout->addWidget(m_steps);

    m_snippetBlock = new QWidget(this);
    auto* snippetLayout = new QVBoxLayout(m_snippetBlock);
    snippetLayout->setContentsMargins(0, 0, 0, 0);
    snippetLayout->setSpacing(design::space::sm);
    auto* scroll = new QScrollArea(m_snippetBlock);
    // The area scrolls sideways only. No vertical bar may appear, so refresh has to give the area
    // enough height for the whole snippet.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_snippet = new QLabel(scroll);
    m_snippet->setObjectName(QStringLiteral("settings-mcp-snippet"));
    m_snippet->setTextFormat(Qt::PlainText);
    // Lines must not wrap, as the shown snippet should have the same line breaks as the copied
    // one; long lines are reached by scrolling.
    m_snippet->setWordWrap(false);
    m_snippet->setTextInteractionFlags(Qt::TextSelectableByMouse);
    design::setTextStyle(m_snippet, design::TextStyle::mono);
    m_snippet->setContentsMargins(0, design::space::xxs, 0, design::space::xxs);
    // setWidget moves the label into the area's viewport. refresh relies on that when it climbs
    // two parents from m_snippet to reach the area.
    scroll->setWidget(m_snippet);
    m_copySnippet = new QPushButton(m_snippetBlock);
    m_copySnippet->setObjectName(QStringLiteral("settings-mcp-copy-snippet"));
    snippetLayout->addWidget(scroll);
    snippetLayout->addWidget(m_copySnippet, 0, Qt::AlignLeft);
    layout->addWidget(m_snippetBlock);

    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("settings-mcp-link"));
    // Rich text is needed for the anchor that refresh builds. The label isn't told to open links
    // itself, so activating one emits linkActivated, and the handler below decides what happens.
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    layout->addWidget(m_link);

    // The second argument names what was copied. refresh compares the model's copied field with
    // the same words, "endpoint" and "snippet", to choose which button says "Copied".
    connect(m_copyEndpoint, &QPushButton::clicked, this,
        [this] { m_model.copyToPasteboard(m_model.mcpEndpoint(), QStringLiteral("endpoint")); });
    connect(m_copySnippet, &QPushButton::clicked, this, [this] {
        // The guide is asked again at the click, so the snippet belongs to the client selected
        // now; a guide without one copies nothing.
        if (const auto snippet = m_model.mcpGuide().snippet)
            m_model.copyToPasteboard(*snippet, QStringLiteral("snippet"));
    });
    connect(m_client, &settingsform::SegmentedPicker::activated, this, [this](const QString& key) {
        // Turns the segment's key back into a client by searching the list it was built from. A
        // key that matches none leaves the selection as it is.
        for (McpClient client : allMcpClients) {
            if (mcpClientKey(client) == key)
                m_model.setMcpClient(client);
        }
    });
    connect(m_link, &QLabel::linkActivated, this, [this] {
        // The address the signal carries is ignored in favour of the URL in the guide, which needs
        // no decoding from markup. Nothing opens when the guide has no link or the context has no
        // presenter.
        const auto link = m_model.mcpGuide().externalLink;
        if (link && m_model.context().presenter)
            m_model.context().presenter->openUrl(link->url);
    });
    connect(&model, &McpSetupModel::changed, this, &McpSetupSectionView::refresh);
    refresh();
}

void McpSetupSectionView::changeEvent(QEvent* event)
{
    ServiceSectionFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

// Redraws the section from the model, as the other two do. The order matters for the snippet: its
// text has to be set before the height of its area is computed.
void McpSetupSectionView::refresh()
{
    const McpSetupModel& w = m_model;
    header()->setText(SettingsTr::tr("Connect AI Assistants (MCP)"));
    m_endpoint->setText(w.mcpEndpoint());
    m_endpoint->setToolTip(w.mcpEndpoint());
    const auto& copied = w.mcpCopiedField();
    //: Settings, assistants: the copy button's text after it copied the address
    m_copyEndpoint->setText(copied == QStringLiteral("endpoint")
            ? SettingsTr::tr("Copied")
            : /*: Settings, assistants: button that copies the server address (a verb) */ SettingsTr::tr("Copy"));
    m_hint->setText(SettingsTr::tr(
        "Paste this address into your assistant's MCP settings. It signs in with your VellDesk account."));
    //: Settings, assistants: label of the choice of AI assistant app
    m_clientTitle->setText(SettingsTr::tr("Assistant"));
    m_client->setValue(mcpClientKey(w.mcpClient()));
    // One copy of the guide serves the steps, snippet and link below, so they describe the same
    // client.
    const McpClientGuide guide = w.mcpGuide();
    m_steps->setText(guide.steps);
    m_snippetBlock->setVisible(guide.snippet.has_value());
    // A missing snippet empties the label, so no text of the previous client is left in the hidden
    // block.
    m_snippet->setText(guide.snippet.value_or(QString()));
    // Every line of the snippet shows: the area scrolls across only, so it
    // is as tall as the snippet and the scroll bar under it.
    if (auto* area = qobject_cast<QScrollArea*>(m_snippet->parentWidget()->parentWidget())) {
        // Room for the scroll bar is reserved whether it shows or not, so the last line is never
        // covered. With a text height of 60, a bar of 14 and no frame, the area becomes 74 high.
        area->setFixedHeight(
            m_snippet->sizeHint().height() + area->horizontalScrollBar()->sizeHint().height() + 2 * area->frameWidth());
    }
    m_copySnippet->setText(
        //: Settings, assistants: the copy button's text after it copied the snippet
        copied == QStringLiteral("snippet") ? SettingsTr::tr("Copied") : SettingsTr::tr("Copy snippet"));
    m_link->setVisible(guide.externalLink.has_value());
    // Without a link the label is already hidden, so its old text can stay.
    if (guide.externalLink) {
        const QString& label = guide.externalLink->label;
        // Both parts are escaped because the label reads HTML: a query "a=1&b=2" becomes
        // "a=1&amp;b=2". They go in through a single arg call, which fills both places in one
        // pass. With two chained calls, an encoded "%20" in the address could be taken for a place
        // marker by the second.
        m_link->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(guide.externalLink->url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped()));
    }
}

} // namespace vell

#include "moc_ServiceSectionViews.cpp"
