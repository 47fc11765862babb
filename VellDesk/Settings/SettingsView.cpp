/*
 * Builds the settings page and keeps it in step with the state it shows. The constructor wires the
 * account sync, the permission view model and the optional service sections, and showCategory then
 * puts one category's sections on the page. Choices go out to m_sync, SettingsDictation,
 * AppSettings or a detached coroutine. Changes come back through refreshAll, which emits
 * refreshRequested and so runs the refreshers registered with onRefresh. Fixed texts belong to the
 * sections' wording callbacks, texts that depend on state to the refreshers. Showing the view
 * starts its loads, which stop between steps once it is hidden or destroyed.
 */
#include "Settings/SettingsView.h"

#include "Client/AccountClient.h"
#include "Companion/FlowLayout.h"
#include "Core/AppEvents.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/AppVersionInfo.h"
#include "Core/Detached.h"
#include "Core/ShellLog.h"
#include "Core/SignOutText.h"
#include "Design/AppLanguagePicker.h"
#include "Design/DesignSystem.h"
#include "Design/FocusRing.h"
#include "Design/TabOrder.h"
#include "Dictation/Engine/DictationHotkey.h"
#include "Dictation/Panels/DictationOverlayView.h"
#include "Dictation/Stores/TranslationLanguageStore.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/RequiredService.h"
#include "Foundation/Text/LanguageManager.h"
#include "Models/User.h"
#include "Onboarding/LanguagePickerView.h"
#include "Settings/PermissionStatusViewModel.h"
#include "Settings/SettingsDictation.h"
#include "Settings/SettingsForm.h"
#include "Settings/SettingsText.h"
#include "Settings/SettingsTr.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace vell {

namespace {

// Gives the free functions here a tr() with the context "SettingsView". A translation is found by
// context and source text together, so a sentence moved from SettingsViewTr to SettingsTr needs an
// entry under "Settings" as well.
struct SettingsViewTr {
    Q_DECLARE_TR_FUNCTIONS(SettingsView)
};

} // namespace

using namespace settingsform;

namespace {

// The order here is the order of the picker's segments, and categoryFromRawValue searches the same
// list. A category missing from it gets no segment and its raw value is not recognised.
constexpr std::array<SettingsCategory, 3> kCategories { SettingsCategory::workspace, SettingsCategory::voice,
    SettingsCategory::account };

// Where the desktop, not this picker, decides the push-to-talk key: which
// key that is and where it is changed; empty where the picker's key is heard.
QString keyInForceText(const SessionCapabilities& session)
{
    // The portal is asked about before the reach, as in dictationStatusText, so a session with a
    // portal hotkey has the portal's shortcut named whatever its reach. The result doubles as a
    // switch: refreshDictationControls shows the picker when it is empty and this text in its
    // place when it is not.
    if (session.usesPortalHotkey())
        return SettingsViewTr::tr("%1, the desktop's shortcut: change it in System Settings → Shortcuts.")
            .arg(settingstext::portalShortcutLabel(session));
    if (session.dictationReach() != SessionCapabilities::DictationReach::boundKey)
        return {};
    if (session.desktop == SessionCapabilities::Desktop::gnome)
        return SettingsViewTr::tr(
            "The key bound to \"velldesk --dictation toggle\" in Settings → Keyboard → Custom Shortcuts.");
    return SettingsViewTr::tr("The key bound in the compositor to \"velldesk --dictation press\" and \"release\" "
                              "(for sway, in ~/.config/sway/config).");
}

StringOptions toOptions(const std::vector<std::pair<QString, QString>>& pairs)
{
    // Keeps the order of the pairs: { "Brief", "brief" } becomes an option labelled "Brief" with
    // the value "brief". The label follows the interface language, while the value is what m_sync
    // and the refreshers compare.
    StringOptions options;
    for (const auto& [label, value] : pairs)
        options.push_back({ label, value });
    return options;
}

// One swatch of the accent grid: a dot, the name and a check mark when chosen.
class AccentChip final : public QAbstractButton {
public:
    // The name may be empty at first: appearanceSection passes {} and sets the text in its wording
    // callback. The chip is checkable so that isChecked() can carry the choice, but which chip is
    // checked is decided by that section's refresher.
    AccentChip(AccentChoice accent, QString name, QWidget* parent)
        : QAbstractButton(parent)
        , m_accent(accent)
    {
        setText(name);
        setCheckable(true);
        setMinimumWidth(132);
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return { 132, 32 }; }

protected:
    // Colours are worked out from the palette on each paint, so a change of theme needs no state
    // kept in the chip. The drawing order matters: the box goes under the dot, the name and the
    // check mark, and the focus ring comes last so that nothing covers it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const ColorScheme scheme = design::schemeOf(pal);
        const QColor swatch = design::swatchColor(m_accent, scheme, pal);
        const QColor primary = design::textPrimary(pal);
        // The inset of 0.75 is half of the widest pen, 1.5: a stroke is centred on its path, so
        // the chosen chip's outline just fits inside the widget instead of being clipped at its
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const QColor fill = isChecked() ? design::wash(swatch, 0.12) : design::surface(pal);
        const QColor line = design::border(pal);
        painter.setPen(isChecked() ? QPen(swatch, 1.5) : QPen(line, 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 8, 8);
        // At the fixed height of 32 the 14 pixel dot starts at y = (32 - 14) / 2 = 9, and it spans
        // x from 8 to 22, which leaves 8 pixels before the name at 30.
        const QRectF dot(8, (height() - 14) / 2.0, 14, 14);
        painter.setPen(QPen(line, 1.0));
        painter.setBrush(swatch);
        painter.drawEllipse(dot);
        painter.setPen(primary);
        design::applyTextStyle(&painter, design::TextStyle::callout);
        // The name ends where the check mark begins: at a width of 132 it gets 132 - 52 = 80
        // pixels, from 30 to 110, and the mark stands from 132 - 22 = 110 to 124. The space is
        // kept free on unchecked chips too, so the name does not move when the choice changes.
        painter.drawText(QRectF(30, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (isChecked()) {
            // In the text's colour: the accent on its own wash is too faint.
            design::applyTextStyle(&painter, design::TextStyle::captionStrong);
            painter.setPen(primary);
            painter.drawText(QRectF(width() - 22, 0, 14, height()), Qt::AlignCenter, QStringLiteral("✓"));
        }
        design::paintFocusRing(*this, painter);
    }

private:
    AccentChoice m_accent;
};

} // namespace

// The order of the steps matters. The client is settled before the sync and the service sections
// take it, m_sync and m_permissions exist before the first sections read them, and the changed
// signals are connected last, when the page and its picker are there for refreshAll to work on.
SettingsView::SettingsView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("settings-view"));
    // The sections dereference language and appSettings without a check of their own, so both are
    // demanded here. The client, appState, presenter, dictation and the service sections are
    // optional and are tested where they are used.
    requireService(m_services.context.language, "SettingsView", "language");
    requireService(m_services.context.clock, "SettingsView", "clock");
    requireService(m_services.appSettings, "SettingsView", "appSettings");
    // A client given by the caller wins; otherwise the application state's is used. This has to
    // happen before makeServiceSections receives the context below, as it then carries the same
    // client.
    if (!m_services.context.client && m_services.context.appState)
        m_services.context.client = &m_services.context.appState->apiClient();

    AccountSettingsSync::Operations operations;
    operations.fetch = m_services.fetchSettings;
    operations.update = m_services.updateSettings;
    // The presence of `fetch` decides for both operations: with it, the caller's pair is used as
    // given, and without it both come from the client, so that reading and writing go to the same
    // place. The lambdas hold the client's pointer, so the client must outlive m_sync. With
    // neither source the operations stay empty.
    if (!operations.fetch && m_services.context.client) {
        operations.fetch = [client = m_services.context.client] { return client->account().getSettings(); };
        operations.update = [client = m_services.context.client](UpdateSettingsRequest request) {
            return client->account().updateSettings(std::move(request));
        };
    }
    m_sync = new AccountSettingsSync(std::move(operations), this);
    // Settings that the sync applies are handed on to dictation, which keeps its own state. The
    // lambda holds a plain pointer, so the dictation object must live at least as long as this
    // view.
    if (SettingsDictation* dictation = m_services.dictation) {
        connect(m_sync, &AccountSettingsSync::settingsApplied, this,
            [dictation](const UserSettings& settings) { dictation->ingestSettings(settings); });
    }

    PermissionStatusViewModel::Services permissionServices;
    permissionServices.probe = m_services.permissions;
    permissionServices.input = m_services.inputPermission;
    permissionServices.dictation = m_services.dictation;
    permissionServices.clock = m_services.context.clock;
    permissionServices.preflight = m_services.systemAudioPreflight;
    // A first answer from what is at hand: a preflight was supplied or not. Where the caller also
    // gives systemAudioSupported, its asynchronous answer replaces this one at the end of the
    // constructor.
    permissionServices.systemAudioSupported = static_cast<bool>(m_services.systemAudioPreflight);
    m_permissions = new PermissionStatusViewModel(std::move(permissionServices), this);

    // A text from the caller is kept; otherwise it is read from the bundle's information, and a
    // failure there leaves a dash. The About section copies this string when it is built, so it
    // must be settled before showCategory.
    if (m_services.versionText.isEmpty()) {
        try {
            const AppVersionInfo info(AppVersionInfo::bundleInfoDictionary());
            m_services.versionText = info.displayText();
        } catch (const AppVersionInfo::Error&) {
            m_services.versionText = QStringLiteral("—");
        }
    }
    // Without a factory m_serviceSections stays null: the workspace category is then empty and the
    // voice category has no identity section. Each use of it in this class tests for that.
    if (m_services.makeServiceSections)
        m_serviceSections = m_services.makeServiceSections(m_services.context);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new SettingsFormPage(this);
    layout->addWidget(m_page);
    // The picker comes first because showCategory sets the value and the caption of the widgets
    // made here.
    buildCategoryPicker();
    showCategory();

    // The sources share one slot, so a change in one of them refreshes the whole form. A refresher
    // therefore has to be cheap when nothing it shows has changed, as the permission rows are with
    // their snapshot.
    connect(m_sync, &AccountSettingsSync::changed, this, &SettingsView::refreshAll);
    connect(m_permissions, &PermissionStatusViewModel::changed, this, &SettingsView::refreshAll);
    if (m_services.dictation)
        connect(m_services.dictation, &SettingsDictation::changed, this, &SettingsView::refreshAll);
    if (m_services.context.appState)
        connect(m_services.context.appState, &AppState::changed, this, &SettingsView::refreshAll);
    // Coming back to the front, not the first activation of a window just shown.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Leaving the front sets the flag, and std::exchange reads and clears it in one step on
        // the way back. Inactive, then active, gives one call of handleBecameActive; a second
        // active without leaving in between gives none.
        if (state != Qt::ApplicationActive) {
            m_leftTheFront = true;
            return;
        }
        if (std::exchange(m_leftTheFront, false))
            handleBecameActive();
    });
    if (m_services.systemAudioSupported) {
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would live in the lambda object, which is
        // gone by the time the coroutine resumes. `alive` is tested after the wait, before the
        // view's pointer is used.
        auto check = [](SettingsView* view, LifetimeGuard::Alive alive,
                         std::function<QCoro::Task<bool>()> supported) -> QCoro::Task<void> {
            const bool answer = co_await supported();
            if (alive)
                view->m_permissions->setSystemAudioSupported(answer);
        };
        startDetached(check(this, m_lifetime.alive(), m_services.systemAudioSupported));
    }
}

// discardSection takes the parent away from a section, so destroying this view would not delete it
// along with its children. The QPointers are null for sections the event loop has already deleted,
// and deleting null does nothing; deleting a live one also drops its pending deferred deletion.
SettingsView::~SettingsView()
{
    // A section taken off the page waits for the event loop to delete it,
    // and the workspace's read the service sections, which go with this
    // view: they go first.
    for (const QPointer<QWidget>& section : m_discardedSections)
        delete section.data();
    if (m_serviceSections)
        m_serviceSections->stopTelegramLinkPolling();
}

// Looks the text up at run time. Qt's extraction tool collects literals, not variables, so a
// `source` passed here must also stand as a literal under the context "Settings" to have a
// translation.
QString SettingsView::key(const char* source) const
{
    return SettingsTr::tr(source);
}

// The fixed name of a category, used as its segment's value and not translated.
// categoryFromRawValue inverts it, so the names must differ from one another. The return after the
// switch serves a value outside the enumeration.
QString SettingsView::rawValue(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::workspace:
        return QStringLiteral("workspace");
    case SettingsCategory::voice:
        return QStringLiteral("voice");
    case SettingsCategory::account:
        return QStringLiteral("account");
    }
    return {};
}

// Compares `raw` with the name of each listed category: "voice" gives SettingsCategory::voice, and
// a name that is not in the list gives nullopt, which the picker's handler ignores.
std::optional<SettingsCategory> SettingsView::categoryFromRawValue(const QString& raw)
{
    for (SettingsCategory category : kCategories) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

// Translated on each call and not stored, so retranslatePicker gets the new language by asking
// again.
QString SettingsView::categoryTitle(SettingsCategory category) const
{
    switch (category) {
    case SettingsCategory::workspace:
        return SettingsViewTr::tr("Inbox & Sources");
    case SettingsCategory::voice:
        return SettingsViewTr::tr("Voice & AI");
    case SettingsCategory::account:
        return SettingsViewTr::tr("App & Account");
    }
    return {};
}

QString SettingsView::categoryCaption(SettingsCategory category) const
{
    switch (category) {
    case SettingsCategory::workspace:
        return SettingsViewTr::tr("Server, Telegram, MCP, and source connections that feed Inbox.");
    case SettingsCategory::voice:
        return SettingsViewTr::tr("Language, voice identity, summaries, dictation, and permissions.");
    case SettingsCategory::account:
        return SettingsViewTr::tr("Theme, account status, sign-out, and account deletion.");
    }
    return {};
}

// Label and value pairs, built afresh on each call so that the wording callback of summarySection
// can label the existing picker again. The codes and their order do not depend on the language;
// what the user chose is kept by code.
std::vector<std::pair<QString, QString>> SettingsView::summaryLanguageOptions() const
{
    return { { SettingsViewTr::tr("Auto (match transcript)"), QStringLiteral("auto") },
        //: Settings: summary language option, the English language
        { SettingsViewTr::tr("English"), QStringLiteral("en") },
        //: Settings: summary language option, the Russian language
        { SettingsViewTr::tr("Russian"), QStringLiteral("ru") },
        //: Settings: summary language option, the Spanish language
        { SettingsViewTr::tr("Spanish"), QStringLiteral("es") },
        { /*: Settings: summary language option, the German language */ SettingsViewTr::tr("German"),
            QStringLiteral("de") },
        //: Settings: summary language option, the French language
        { SettingsViewTr::tr("French"), QStringLiteral("fr") },
        //: Settings: summary language option, the Japanese language
        { SettingsViewTr::tr("Japanese"), QStringLiteral("ja") },
        //: Settings: summary language option, the Chinese language
        { SettingsViewTr::tr("Chinese"), QStringLiteral("zh") } };
}

std::vector<std::pair<QString, QString>> SettingsView::summaryStyleOptions() const
{
    //: Settings: summary length option, short
    return { { SettingsViewTr::tr("Brief"), QStringLiteral("brief") },
        //: Settings: summary length option, middling (of a summary)
        { SettingsViewTr::tr("Medium"), QStringLiteral("medium") },
        //: Settings: summary length option, long
        { SettingsViewTr::tr("Detailed"), QStringLiteral("detailed") } };
}

// The disambiguation "cleanup level" keeps "Light" and "Medium" apart from the theme called
// "Light" and the summary length called "Medium", which may need other words in another language.
// The value "none" has a meaning beyond its label: it switches context-aware formatting off in the
// form and changes cleanupStatusText.
std::vector<std::pair<QString, QString>> SettingsView::cleanupLevelOptions() const
{
    //: Settings: dictation clean-up level, no clean-up
    return { { SettingsViewTr::tr("None"), QStringLiteral("none") },
        { SettingsViewTr::tr("Light", "cleanup level"), QStringLiteral("light") },
        { SettingsViewTr::tr("Medium", "cleanup level"), QStringLiteral("medium") },
        //: Settings: dictation clean-up level, the most clean-up
        { SettingsViewTr::tr("High"), QStringLiteral("high") } };
}

// "none", an empty level and a level this window does not know share the last sentence, so the
// line under the picker is not left blank.
QString SettingsView::cleanupLevelDescription(const QString& level) const
{
    if (level == QLatin1String("light"))
        return SettingsViewTr::tr("Removes filler words and fixes grammar.");
    if (level == QLatin1String("medium"))
        return SettingsViewTr::tr("Edits for clarity and conciseness.");
    if (level == QLatin1String("high"))
        return SettingsViewTr::tr("Rewrites for brevity and polish.");
    return SettingsViewTr::tr("Inserts the dictated text after dictionary replacements.");
}

// Names the first thing that stands in the way, in the order the user has to clear it: the feature
// switched off, the microphone, a pending restart, an unreachable session, accessibility. How to
// use the key is told once none of these applies, so a new obstacle belongs above the hotkey
// sentences.
QString SettingsView::dictationStatusText() const
{
    SettingsDictation* dictation = m_services.dictation;
    if (!dictation || !dictation->isFeatureEnabled())
        return SettingsViewTr::tr("Enable Dictation to use a global hold-to-talk hotkey.");
    if (!m_permissions->hasMicrophonePermission())
        return SettingsViewTr::tr("Grant Microphone permission to capture your voice.");
    // Tested before the general "not granted" case below, which would also match this status and
    // ask for a permission when a restart is what is needed.
    if (m_permissions->accessibilityStatus() == InputPermission::Status::staleNeedsRestart)
        return SettingsViewTr::tr("Restart VellDesk so the system applies Accessibility to this running app.");
    // A session that reaches nowhere is a dead end unless it runs on X11. There the check falls
    // through, so that a missing grant is reported instead; permissionRows draws the same line
    // between a limited row and a grant button.
    const auto reach = m_permissions->session().dictationReach();
    if (reach == SessionCapabilities::DictationReach::nowhere
        && m_permissions->session().displayServer != SessionCapabilities::DisplayServer::x11)
        return SettingsViewTr::tr("Dictation cannot hear the hotkey or paste in this session.");
    if (m_permissions->accessibilityStatus() != InputPermission::Status::granted)
        return SettingsViewTr::tr("Grant Accessibility for the global hotkey and automatic paste.");
    // A stored choice that matches no known key falls back to the right command key, as it does in
    // refreshDictationControls, so the sentence and the picker name the same key.
    const DictationHotkey hotkey
        = DictationHotkey::fromRawValue(dictation->hotkeyChoice()).value_or(DictationHotkey::rightCommand);
    const QString shortLabel = hotkeyShortLabel(hotkey.rawValue());
    // From here on the first match wins: the portal's shortcut, the key bound in GNOME, a key
    // bound in another compositor, X applications alone, and last the plain hotkey. GNOME has to
    // come before the general bound-key sentence, since both have the same reach.
    if (m_permissions->session().usesPortalHotkey())
        return SettingsViewTr::tr(
            "Hold %1 to dictate. Release to paste. Double-tap to start hands-free; press once to stop.")
            .arg(settingstext::portalShortcutLabel(m_permissions->session()));
    if (reach == SessionCapabilities::DictationReach::boundKey
        && m_permissions->session().desktop == SessionCapabilities::Desktop::gnome)
        return SettingsViewTr::tr(
            "Press the key you bound to \"velldesk --dictation toggle\" to start dictating; press it again to paste.");
    if (reach == SessionCapabilities::DictationReach::boundKey)
        return SettingsViewTr::tr(
            "Hold the key you bound in the compositor to dictate; release to paste. Two quick presses start "
            "hands-free; press once to stop.");
    if (reach == SessionCapabilities::DictationReach::xApplications)
        return SettingsViewTr::tr(
            "Hold %1 while an X application is in front to dictate into it; release to paste. Native Wayland windows "
            "are not reached in this session.")
            .arg(shortLabel);
    return SettingsViewTr::tr(
        "Hold %1 to dictate. Release to paste. Double-tap to start hands-free; press once to stop.")
        .arg(shortLabel);
}

// The level is looked at first, because with "none" the context-aware setting has no effect on the
// text shown. Without a dictation service the last sentence is used.
QString SettingsView::cleanupStatusText() const
{
    if (m_sync->value(AccountSettingsSync::Field::dictationCleanupLevel) == QLatin1String("none"))
        return SettingsViewTr::tr("Cleanup is off; dictated text is inserted after dictionary replacements.");
    if (m_services.dictation && m_services.dictation->contextAwareFormattingEnabled())
        return SettingsViewTr::tr("Dictated text is cleaned up with app and textbox context before insertion.");
    return SettingsViewTr::tr("Dictated text is cleaned up before insertion.");
}

// Choosing the category already shown does nothing. Without this test showCategory would throw
// away the service sections and make them again, with whatever they had loaded.
void SettingsView::selectCategory(SettingsCategory category)
{
    if (m_category == category)
        return;
    m_category = category;
    showCategory();
}

// Runs the refresher at once, so a section is filled before it is first shown, and then again at
// each refreshRequested. The call has to come before std::move, which empties the function.
// Refreshers capture plain widget pointers, so they must be disconnected before their widgets go.
void SettingsView::onRefresh(std::function<void()> refresher)
{
    refresher();
    const QMetaObject::Connection connection
        = connect(this, &SettingsView::refreshRequested, this, std::move(refresher));
    // While ownSections builds a category, the connection is noted in that category's page for
    // dropPage to cut. Registered at another time, it lasts as long as the view.
    if (m_collecting)
        m_collecting->push_back(connection);
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A switch of the interface language: every section words itself again
    // in place on the same event; here the picker, and what the refreshers
    // set from the state (statuses, values, dates), in the new language.
    if (event->type() == QEvent::LanguageChange) {
        // The picker's segments have no refresher, so they are worded here directly; refreshAll
        // then covers the texts that depend on state.
        retranslatePicker();
        refreshAll();
    }
}

// Runs the refreshers of the category on show and also those of kept pages that are off the page,
// which is why showCategory need not refresh a page it brings back. The signal is handled
// synchronously, so the rows exist by the time the Tab order is set.
void SettingsView::refreshAll()
{
    // A refresher may rebuild part of the form: the refreshers it registers
    // run from the next refresh on.
    Q_EMIT refreshRequested();
    // Rows made anew take their place in the Tab order where they stand.
    design::followLayoutOrder(m_page->body());
}

// Takes a section off the page for good, after the signal under way has ended.
void SettingsView::discardSection(QWidget* section)
{
    // The section is hidden before it loses its parent, as a widget without a parent counts as a
    // window of its own. Deletion waits for the event loop because the call may come from a signal
    // sent by a widget inside this very section.
    m_page->takeSection(section);
    section->hide();
    section->setParent(nullptr);
    section->deleteLater();
    // Entries whose sections have since been deleted are dropped first, so the list does not grow
    // with each change of category. What remains is what the destructor may still have to delete.
    std::erase_if(m_discardedSections, [](const QPointer<QWidget>& gone) { return gone.isNull(); });
    m_discardedSections.emplace_back(section);
}

void SettingsView::buildCategoryPicker()
{
    // The category picker and its caption, in a section without a header.
    auto* pickerSection = new SettingsSection(nullptr);
    // The labels are translated and the values are the fixed raw names. retranslatePicker builds
    // the same list in the same order, so a segment keeps its meaning when the language changes.
    StringOptions categories;
    for (SettingsCategory category : kCategories)
        categories.push_back({ categoryTitle(category), rawValue(category) });
    // The caption stands above the segments: beside them, a long language's
    // three areas and caption would need a wider window than a small screen gives.
    auto* pickerRow = new QWidget;
    auto* pickerLayout = new QVBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(design::space::xs);
    m_categoryLabel = plainLabel(SettingsViewTr::tr("Settings area"), pickerRow);
    // The caption reads in the type of the segments under it.
    design::setTextStyle(m_categoryLabel, design::controlTextStyle);
    pickerLayout->addWidget(m_categoryLabel);
    m_categoryPicker = new SegmentedPicker(categories, QStringLiteral("settings-category-picker"), pickerRow);
    m_categoryPicker->setValue(rawValue(m_category));
    // The alignment keeps the picker at its own width; without it the layout would stretch it over
    // the whole row.
    pickerLayout->addWidget(m_categoryPicker, 0, Qt::AlignLeft);
    pickerSection->addRow(pickerRow);
    m_categoryCaption
        = caption(categoryCaption(m_category), pickerSection, QStringLiteral("settings-category-caption"));
    pickerSection->addRow(m_categoryCaption);
    // The picker reports a raw name, and selectCategory does the rest. A name that stands for no
    // category leaves the page as it is.
    connect(m_categoryPicker, &SegmentedPicker::activated, this, [this](const QString& raw) {
        if (auto category = categoryFromRawValue(raw))
            selectCategory(*category);
    });
    m_page->addSection(pickerSection);
    //: Settings page: page title
    m_page->title()->setText(SettingsViewTr::tr("Settings"));
}

// Repeats the texts that buildCategoryPicker set, on the same widgets. The choice itself is
// untouched, and the caption is that of the current m_category. A text added to one of the two
// methods belongs in the other as well.
void SettingsView::retranslatePicker()
{
    //: Settings page: page title
    m_page->title()->setText(SettingsViewTr::tr("Settings"));
    m_categoryLabel->setText(SettingsViewTr::tr("Settings area"));
    StringOptions categories;
    for (SettingsCategory category : kCategories)
        categories.push_back({ categoryTitle(category), rawValue(category) });
    m_categoryPicker->setLabels(categories);
    m_categoryCaption->setText(categoryCaption(m_category));
}

// The category's number is the index, with no range check, so the enumerators must stay numbered
// from zero without gaps and m_pages must have a place for each.
SettingsView::CategoryPage& SettingsView::page(SettingsCategory category)
{
    return m_pages[static_cast<std::size_t>(category)];
}

// Returns the category's sections, building them on first use. A page counts as whole when it has
// sections and none of its QPointers has gone null; if one section was deleted from outside, the
// rest are dropped and the page is built again. The reference points into m_pages, so showCategory
// copies the list before using it.
const std::vector<QPointer<QWidget>>& SettingsView::ownSections(SettingsCategory category)
{
    CategoryPage& built = page(category);
    const bool whole = !built.sections.empty()
        && std::all_of(built.sections.begin(), built.sections.end(),
            [](const QPointer<QWidget>& section) { return !section.isNull(); });
    if (whole)
        return built.sections;
    dropPage(built);
    // The section builders called below reach onRefresh, which notes its connections here. The
    // pointer is reset straight after, so that a later registration is not booked to this
    // category.
    m_collecting = &built.refreshers;
    std::vector<QWidget*> sections;
    if (category == SettingsCategory::voice)
        sections = voiceSections(m_page->body());
    else if (category == SettingsCategory::account)
        sections = accountSections(m_page->body());
    m_collecting = nullptr;
    built.sections.assign(sections.begin(), sections.end());
    return built.sections;
}

// The refreshers go first. They have the view as their context, so Qt would not cut them when a
// section is deleted, and the next refresh would write to widgets that no longer exist. Clearing
// both lists makes ownSections build the page anew.
void SettingsView::dropPage(CategoryPage& built)
{
    for (const QMetaObject::Connection& refresher : built.refreshers)
        disconnect(refresher);
    built.refreshers.clear();
    for (const QPointer<QWidget>& section : built.sections) {
        if (section)
            discardSection(section);
    }
    built.sections.clear();
}

void SettingsView::showCategory()
{
    // Every section leaves the page: the settings' own are kept for the next
    // showing of their category; those the workspace made start afresh when
    // their category is left, as they load what they show themselves.
    for (CategoryPage& built : m_pages) {
        // Kept sections are hidden and not deleted, and their refreshers stay connected. A null
        // entry is passed over here; ownSections notices it the next time the category is asked
        // for.
        for (const QPointer<QWidget>& section : built.sections) {
            if (section) {
                m_page->takeSection(section);
                section->hide();
            }
        }
    }
    // A copy, since the member list is emptied below. The identity section is added to it so that
    // one loop discards everything the service sections made; it may be null, which the loop tests
    // for.
    std::vector<QPointer<QWidget>> made = m_serviceSectionViews;
    made.push_back(m_identitySection);
    for (const QPointer<QWidget>& section : made) {
        if (section)
            discardSection(section);
    }
    // A discarded section goes later; the next showing makes its own.
    m_serviceSectionViews.clear();
    m_identitySection = nullptr;
    // Set from m_category and not taken from the picker, so both the first showing and a change
    // made through selectCategory leave picker and caption in agreement.
    m_categoryPicker->setValue(rawValue(m_category));
    m_categoryCaption->setText(categoryCaption(m_category));

    std::vector<QWidget*> sections;
    switch (m_category) {
    case SettingsCategory::workspace:
        if (!m_serviceSectionViews.empty()
            && std::all_of(m_serviceSectionViews.begin(), m_serviceSectionViews.end(),
                [](const QPointer<QWidget>& section) { return !section.isNull(); })) {
            sections.assign(m_serviceSectionViews.begin(), m_serviceSectionViews.end());
        } else if (m_serviceSections) {
            // The service sections are made on the page's body and noted as QPointers, so the next
            // showCategory can discard them and still notice one that was deleted meanwhile.
            sections = m_serviceSections->makeInboxAndSourcesSections(m_page->body());
            m_serviceSectionViews.assign(sections.begin(), sections.end());
        }
        break;
    case SettingsCategory::voice: {
        const std::vector<QPointer<QWidget>>& own = ownSections(SettingsCategory::voice);
        sections.assign(own.begin(), own.end());
        // The identity section stands second, under the app language.
        if (!m_identitySection && m_serviceSections)
            m_identitySection = m_serviceSections->makeIdentityAndVoiceSection(m_page->body());
        // With the four sections of voiceSections the index is min(1, 4) = 1, just after the app
        // language. With an empty list it would be min(1, 0) = 0, which keeps the insertion inside
        // the list.
        if (m_identitySection)
            sections.insert(sections.begin() + std::min<std::ptrdiff_t>(1, std::ssize(sections)), m_identitySection);
        break;
    }
    case SettingsCategory::account: {
        const std::vector<QPointer<QWidget>>& own = ownSections(SettingsCategory::account);
        sections.assign(own.begin(), own.end());
        break;
    }
    }
    // A kept page is up to date: its refreshers ran while it was away.
    for (QWidget* section : sections) {
        // The order of the list becomes the order on the page. The explicit show() is needed
        // because hide() above marked the section as hidden on purpose, and a widget so marked
        // does not reappear along with its parent.
        m_page->addSection(section);
        section->show();
    }
    design::followLayoutOrder(m_page->body());
    // Once the choice that showed it has settled (the picker's button takes
    // the keyboard after it chose), Tab goes from the picker into the area.
    QTimer::singleShot(0, this, [this] { design::followLayoutOrder(m_page->body()); });
}

// The order is that of the page, and the app language must stay first, as showCategory inserts the
// identity section right after it. A braced list is evaluated from left to right, so the sections
// are also built, and their refreshers registered, in this order.
std::vector<QWidget*> SettingsView::voiceSections(QWidget* parent)
{
    return { appLanguageSection(parent), transcriptionSection(parent), summarySection(parent),
        dictationSection(parent) };
}

// As with voiceSections, the list's order is the order on the page, with the deletion of the
// account at its end.
std::vector<QWidget*> SettingsView::accountSections(QWidget* parent)
{
    return { accountSection(parent), appearanceSection(parent), appBehaviorSection(parent), computerUseSection(parent),
        aboutSection(parent), signOutSection(parent), dangerZoneSection(parent) };
}

namespace {

// A row's title on the page's grid, worded by its section.
QLabel* rowTitle()
{
    QLabel* title = plainLabel({}, nullptr);
    design::setTextStyle(title, design::TextStyle::body);
    return title;
}

// The push-to-talk keys, as the pickers offer them.
StringOptions hotkeyOptions()
{
    StringOptions hotkeys;
    for (DictationHotkey::Value value : DictationHotkey::allCases()) {
        // The raw name is the option's value, which fromRawValue reads back when the user picks
        // it; the display name is just its label and is looked up again on each rewording.
        const QString raw = DictationHotkey(value).rawValue();
        hotkeys.push_back({ hotkeyDisplayName(raw), raw });
    }
    return hotkeys;
}

// The hands-free picker's choices: the double tap, then every key.
StringOptions handsFreeOptions()
{
    // The first option carries no key's name. refreshDictationControls selects it when no separate
    // hands-free key is resolved, and it stays in front of the keys that hotkeyOptions supplies.
    StringOptions options { { SettingsTr::tr("Double-tap the push-to-talk key"), QString() } };
    const StringOptions hotkeys = hotkeyOptions();
    options.insert(options.end(), hotkeys.begin(), hotkeys.end());
    return options;
}

// The language's code is the value that goes to selectTranslationTarget and comes back from
// translationTarget; the display name is built anew for each wording.
StringOptions translationTargetOptions()
{
    StringOptions targets;
    for (const TranslationLanguageCatalog::Entry& entry : TranslationLanguageCatalog::all())
        targets.push_back({ entry.displayName(), entry.code });
    return targets;
}

} // namespace

// The header is created empty and gets its text in the wording callback, the pattern all section
// builders here follow: one place sets the text, both at first and after a change of language. The
// picker offers English and Russian, whatever else the language manager may know.
QWidget* SettingsView::appLanguageSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("app-language"), parent);
    auto* section = new SettingsSection(header, parent);
    auto* picker = new AppLanguagePicker(
        *m_services.context.language, { SupportedLanguage::english, SupportedLanguage::russian });
    // The identifier is its combo box's alone, so that assistive technology finds the control it acts on.
    // Its label and menu sit on the page's grid like every other row.
    if (auto* row = qobject_cast<QHBoxLayout*>(picker->layout())) {
        row->removeWidget(picker->label());
        row->removeWidget(picker->comboBox());
        design::setTextStyle(picker->label(), design::TextStyle::body);
        placeOnGrid(row, picker->label(), picker->comboBox());
    }
    section->addRow(picker);
    section->addWording([header] { header->setText(SettingsTr::tr("App language")); });
    return section;
}

QWidget* SettingsView::transcriptionSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("transcription"), parent);
    auto* section = new SettingsSection(header, parent);
    // Without a language store there is nothing to choose from, so the section shows its header
    // and footer alone.
    if (m_services.languageStore) {
        auto* picker
            = new LanguagePickerView(*m_services.context.language, *m_services.languageStore, *m_services.appSettings);
        // A new choice of languages lets dictation fetch its session configuration ahead of the
        // next use. The dictation object is the connection's context, so the connection ends with
        // it or with the picker, whichever goes first.
        if (SettingsDictation* dictation = m_services.dictation) {
            connect(picker, &LanguagePickerView::selectionChanged, dictation,
                [dictation] { dictation->scheduleSessionConfigPrefetch(QStringLiteral("settings_language_changed")); });
        }
        picker->setContentsMargins(0, design::space::xs, 0, design::space::xs);
        section->addRow(picker);
    }
    QLabel* footer = section->setFooter({});
    section->addWording([header, footer] {
        header->setText(SettingsTr::tr("Transcription Languages"));
        footer->setText(SettingsTr::tr("Used for dictation and live transcription. One language starts fastest."));
    });
    return section;
}

// Two menus and a text field over three fields of m_sync. A choice goes out through change(), and
// the refresher puts value() back into the controls, so the form shows what the sync holds and not
// what a control happens to display. The error line under them shows the sync's latest error.
QWidget* SettingsView::summarySection(QWidget* parent)
{
    using Field = AccountSettingsSync::Field;
    QLabel* header = sectionHeader({}, QStringLiteral("summary"), parent);
    auto* section = new SettingsSection(header, parent);
    QComboBox* language
        = menuPicker(toOptions(summaryLanguageOptions()), QStringLiteral("settings-summary-language-picker"), section);
    QComboBox* style
        = menuPicker(toOptions(summaryStyleOptions()), QStringLiteral("settings-summary-style-picker"), section);
    QLabel* languageTitle = rowTitle();
    QLabel* styleTitle = rowTitle();
    section->addRow(labelledRow(languageTitle, language, section));
    section->addRow(labelledRow(styleTitle, style, section));
    auto* instructions = new TextEditorBlock(
        TextEditorBlock::Kind::prose, {}, QStringLiteral("settings-summary-instructions-field"), section);
    section->addRow(instructions);
    QLabel* error = errorLine(QStringLiteral("settings-summary-error"), section);
    design::setTextStyle(error, design::TextStyle::caption);
    section->addRow(error);
    // The option lists are fetched again because their labels are translated; the values stay, so
    // the current choice can be kept. The lambda holds plain pointers to widgets of the same
    // section.
    section->addWording([this, header, language, style, languageTitle, styleTitle, instructions] {
        //: Settings: section title of the summary options
        header->setText(SettingsTr::tr("Summaries"));
        setOptionLabels(language, toOptions(summaryLanguageOptions()));
        setOptionLabels(style, toOptions(summaryStyleOptions()));
        languageTitle->setText(SettingsTr::tr("Summary language"));
        styleTitle->setText(SettingsTr::tr("Detail level"));
        instructions->heading()->setText(SettingsTr::tr("Custom instructions"));
        instructions->setExample(
            SettingsTr::tr("For example: \"Always list decisions first and name who owns each action item.\""));
    });

    // QComboBox::activated is sent when the user picks an entry, not when the index is set by
    // code. The refresher can therefore call selectValue without sending the value back to the
    // account; currentIndexChanged would not allow that.
    connect(language, &QComboBox::activated, this,
        [this, language](int) { m_sync->change(Field::summaryLanguage, selectedValue(language)); });
    connect(style, &QComboBox::activated, this,
        [this, style](int) { m_sync->change(Field::summaryStyle, selectedValue(style)); });
    connect(instructions, &TextEditorBlock::edited, this,
        [this](const QString& text) { m_sync->change(Field::summaryInstructions, text); });
    onRefresh([this, language, style, instructions, error] {
        selectValue(language, m_sync->value(Field::summaryLanguage));
        selectValue(style, m_sync->value(Field::summaryStyle));
        // A style this window does not offer shows the default one rather
        // than an empty box; nothing is sent until the user picks one.
        if (style->currentIndex() < 0)
            selectValue(style, QStringLiteral("medium"));
        instructions->setText(m_sync->value(Field::summaryInstructions));
        // Without an error the line gets an empty text, which also clears the message of an
        // earlier failure.
        setErrorText(error, m_sync->error().value_or(QString()));
    });
    return section;
}

namespace {

// The push-to-talk picker, and beside it the label that takes its place
// where the desktop decides the key.
std::pair<QWidget*, QLabel*> pickerOrKeyInForce(QComboBox* picker, QWidget* parent)
{
    // Both widgets stand in one cell, and refreshDictationControls keeps exactly one of them
    // visible. The picker is given the new parent here, so its place in the section's widget tree
    // changes from the one menuPicker set.
    auto* value = new QWidget(parent);
    auto* layout = new QHBoxLayout(value);
    layout->setContentsMargins(0, 0, 0, 0);
    picker->setParent(value);
    layout->addWidget(picker);
    QLabel* keyInForce = caption({}, value, QStringLiteral("settings-push-to-talk-in-force"));
    layout->addWidget(keyInForce, 1);
    return { value, keyInForce };
}

// "How to use" with its two lines: the dictation's status and the clean-up's.
QWidget* howToUseBlock(QWidget* parent, QLabel** header, QLabel** status, QLabel** cleanupLine)
{
    // The three labels are returned through pointers that are written without a test, so the
    // caller must pass valid addresses. Their texts are left empty: the heading is worded by
    // wordDictationControls, the two lines are filled by the refresher.
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::xs);
    *header = plainLabel({}, block);
    design::setTextStyle(*header, design::TextStyle::label);
    layout->addWidget(*header);
    *status = caption({}, block, QStringLiteral("settings-dictation-status"));
    *cleanupLine = caption({}, block, QStringLiteral("settings-dictation-cleanup-status"));
    layout->addWidget(*status);
    layout->addWidget(*cleanupLine);
    return block;
}

} // namespace

// The dictation section's controls, and the titles its wording sets.
struct SettingsView::DictationControls {
    QLabel* header = nullptr;
    QCheckBox* enable = nullptr;
    QLabel* pushToTalkTitle = nullptr;
    QComboBox* pushToTalk = nullptr;
    QLabel* keyInForce = nullptr;
    QLabel* handsFreeTitle = nullptr;
    QComboBox* handsFree = nullptr;
    QLabel* translationTitle = nullptr;
    QComboBox* translation = nullptr;
    QLabel* cleanupTitle = nullptr;
    SegmentedPicker* cleanup = nullptr;
    QLabel* cleanupDescription = nullptr;
    QCheckBox* contextAware = nullptr;
    QLabel* contextAwareCaption = nullptr;
    QWidget* permissionsHost = nullptr;
    QVBoxLayout* permissionsLayout = nullptr;
    QLabel* howToUse = nullptr;
    QLabel* status = nullptr;
    QLabel* cleanupLine = nullptr;
};

QWidget* SettingsView::dictationSection(QWidget* parent)
{
    // Collects pointers to the section's controls so that wording, connecting and refreshing can
    // be separate methods. The widgets belong to their Qt parents, not to this struct, so copies
    // of it are cheap and are good for as long as the section lives.
    DictationControls c;
    c.header = sectionHeader({}, {}, parent);
    auto* section = new SettingsSection(c.header, parent);
    c.enable = labelledToggle({}, QStringLiteral("settings-dictation-enable-toggle"), section);
    section->addRow(c.enable);
    c.pushToTalk = menuPicker(hotkeyOptions(), QStringLiteral("settings-push-to-talk-picker"), section);
    // Where the desktop decides the key, the key in force stands in the picker's place.
    const std::pair<QWidget*, QLabel*> pushToTalkValue = pickerOrKeyInForce(c.pushToTalk, section);
    c.keyInForce = pushToTalkValue.second;
    c.pushToTalkTitle = rowTitle();
    section->addRow(labelledRow(c.pushToTalkTitle, pushToTalkValue.first, section));
    c.handsFree = menuPicker(handsFreeOptions(), QStringLiteral("settings-hands-free-picker"), section);
    c.handsFreeTitle = rowTitle();
    section->addRow(labelledRow(c.handsFreeTitle, c.handsFree, section));
    c.translation = menuPicker(
        translationTargetOptions(), QStringLiteral("settings-dictation-translation-target-picker"), section);
    c.translationTitle = rowTitle();
    section->addRow(labelledRow(c.translationTitle, c.translation, section));
    c.cleanup = new SegmentedPicker(
        toOptions(cleanupLevelOptions()), QStringLiteral("settings-dictation-cleanup-level-picker"), section);
    c.cleanupTitle = rowTitle();
    section->addRow(labelledRow(c.cleanupTitle, c.cleanup, section));
    c.cleanupDescription = caption({}, section, QStringLiteral("settings-dictation-cleanup-description"));
    section->addRow(c.cleanupDescription);
    c.contextAware = labelledToggle({}, QStringLiteral("settings-dictation-context-aware-toggle"), section);
    section->addRow(c.contextAware);
    c.contextAwareCaption = caption({}, section);
    section->addRow(c.contextAwareCaption);
    // The permission rows are made again whenever a state they show changes.
    c.permissionsHost = new QWidget(section);
    c.permissionsLayout = new QVBoxLayout(c.permissionsHost);
    c.permissionsLayout->setContentsMargins(0, 0, 0, 0);
    section->addRow(c.permissionsHost);
    section->addRow(howToUseBlock(section, &c.howToUse, &c.status, &c.cleanupLine));
    section->addRow(repairToolsRow(section));
    // The struct is copied into the callback here, and again by the refresher, so each member must
    // be set before this line: a pointer assigned later would still be null in the copies.
    // refreshDictationControls comes last and fills the controls by running its refresher once.
    section->addWording([this, c] { wordDictationControls(c); });
    connectDictationControls(c);
    refreshDictationControls(c, *section);
    return section;
}

// Sets the texts that depend on the language alone. The status lines, the clean-up description and
// the key in force depend on state as well and are set by the refresher, which changeEvent runs
// after a change of language.
void SettingsView::wordDictationControls(const DictationControls& c) const
{
    //: Settings: section title of the dictation options
    c.header->setText(SettingsTr::tr("Dictation"));
    c.enable->setText(SettingsTr::tr("Enable Dictation"));
    c.pushToTalkTitle->setText(SettingsTr::tr("Push-to-talk key"));
    setOptionLabels(c.pushToTalk, hotkeyOptions());
    c.handsFreeTitle->setText(SettingsTr::tr("Hands-free key"));
    setOptionLabels(c.handsFree, handsFreeOptions());
    c.translationTitle->setText(SettingsViewTr::tr("Translation target"));
    setOptionLabels(c.translation, translationTargetOptions());
    c.cleanupTitle->setText(SettingsViewTr::tr("Cleanup level"));
    c.cleanup->setLabels(toOptions(cleanupLevelOptions()));
    c.contextAware->setText(SettingsViewTr::tr("Context-aware formatting"));
    c.contextAwareCaption->setText(SettingsViewTr::tr(
        "Uses the active app and nearby textbox text to format dictation for email, chat, code, and notes."));
    c.howToUse->setText(SettingsTr::tr("How to use"));
}

// Without a dictation service the controls it owns are left unconnected, and the refresher
// disables them. The clean-up level is connected in either case, as it is an account setting kept
// by m_sync.
void SettingsView::connectDictationControls(const DictationControls& c)
{
    using Field = AccountSettingsSync::Field;
    if (SettingsDictation* dictation = m_services.dictation) {
        // `clicked` comes from the user, not from setChecked, so the refresher can set the box
        // without switching the feature again.
        connect(c.enable, &QCheckBox::clicked, this, [this, dictation](bool on) {
            dictation->setFeatureEnabled(on);
            m_permissions->refresh();
            // Polling starts when dictation has just been switched on and a permission it needs is
            // missing, so that a grant given outside this window is noticed. hideEvent stops it.
            // The refresh above must come first, or the test would judge by old values.
            if (on && !m_permissions->hasRequiredDictationPermissions())
                m_permissions->startPolling();
        });
        // A value that names no key is ignored, so the key in use stays.
        connect(c.pushToTalk, &QComboBox::activated, this, [dictation, pushToTalk = c.pushToTalk](int) {
            if (auto hotkey = DictationHotkey::fromRawValue(selectedValue(pushToTalk)))
                dictation->setHotkey(*hotkey);
        });
        // Unlike the push-to-talk key, the optional is passed on even when it is empty: a choice
        // that names no key tells dictation that there is no separate hands-free key.
        connect(c.handsFree, &QComboBox::activated, this, [dictation, handsFree = c.handsFree](int) {
            dictation->setHandsFreeHotkey(DictationHotkey::fromRawValue(selectedValue(handsFree)));
        });
        connect(c.translation, &QComboBox::activated, this, [dictation, translation = c.translation](int) {
            dictation->selectTranslationTarget(selectedValue(translation));
        });
        connect(c.contextAware, &QCheckBox::clicked, this,
            [dictation](bool on) { dictation->setContextAwareFormattingEnabled(on); });
    }
    connect(c.cleanup, &SegmentedPicker::activated, this,
        [this](const QString& level) { m_sync->change(Field::dictationCleanupLevel, level); });
}

// Registers one refresher that sets all of the section's state, from dictation, m_sync and
// m_permissions. The permission rows are the costly part, so they are rebuilt when the snapshot of
// what they show has changed and left alone otherwise. The snapshot and the rows' wording live in
// shared pointers, as they must survive from one run of the refresher to the next.
void SettingsView::refreshDictationControls(const DictationControls& c, SettingsSection& section)
{
    using Field = AccountSettingsSync::Field;
    SettingsDictation* dictation = m_services.dictation;
    // The permission rows' texts follow the language with the section's.
    auto permissionWords = std::make_shared<Wording>();
    // Registered once with the section, while the contents of permissionWords are replaced with
    // the rows. A change of language thus rewords the rows in place; it does not alter the
    // snapshot, so it would not rebuild them.
    section.addWording([permissionWords] { permissionWords->apply(); });
    // The starting values need not differ from the real state: the first run builds the rows
    // because their layout is still empty.
    auto shownPermissions = std::make_shared<std::tuple<bool, int, int, bool, bool, SessionCapabilities>>(
        false, -1, -1, false, false, SessionCapabilities {});
    onRefresh([=, this] {
        const bool on = dictation && dictation->isFeatureEnabled();
        c.enable->setChecked(on);
        c.enable->setEnabled(dictation != nullptr);
        // Without a dictation service these controls keep their initial values, and since `on` is
        // false they are disabled below.
        if (dictation) {
            selectValue(c.pushToTalk,
                DictationHotkey::fromRawValue(dictation->hotkeyChoice())
                    .value_or(DictationHotkey::rightCommand)
                    .rawValue());
            const auto handsFreeKey = dictation->resolvedHandsFreeHotkey();
            selectValue(c.handsFree, handsFreeKey ? handsFreeKey->rawValue() : QString());
            selectValue(c.translation, dictation->translationTarget());
            c.contextAware->setChecked(dictation->contextAwareFormattingEnabled());
        }
        // Exactly one of the two is visible: an empty text shows the picker, any other text takes
        // its place.
        const QString inForce = keyInForceText(m_permissions->session());
        c.keyInForce->setText(inForce);
        c.keyInForce->setVisible(!inForce.isEmpty());
        c.pushToTalk->setVisible(inForce.isEmpty());
        const QString level = m_sync->value(Field::dictationCleanupLevel);
        c.cleanup->setValue(level);
        // These follow the dictation switch. The permission rows and the repair tools are not in
        // the list, so they can be used while dictation is off.
        for (QWidget* control : std::initializer_list<QWidget*> { c.pushToTalk, c.handsFree, c.translation, c.cleanup })
            control->setEnabled(on);
        // Formatting by context is part of the clean-up, so it needs both: dictation on with
        // "light" enables the box, dictation on with "none" disables it, and the box keeps its
        // check mark either way.
        c.contextAware->setEnabled(on && level != QLatin1String("none"));
        c.cleanupDescription->setText(cleanupLevelDescription(level));
        c.status->setText(dictationStatusText());
        c.cleanupLine->setText(cleanupStatusText());
        // Must hold each state that permissionRows and systemAudioRows read. A state shown there
        // but left out here would leave the rows as they were when it changes. SessionCapabilities
        // is compared as a whole, so a compositor command seen for the first time also counts.
        const std::tuple<bool, int, int, bool, bool, SessionCapabilities> now {
            m_permissions->hasMicrophonePermission(), static_cast<int>(m_permissions->accessibilityStatus()),
            static_cast<int>(m_permissions->systemAudioReadiness()), m_permissions->isRequestingSystemAudioPermission(),
            m_permissions->isSystemAudioSupported(), m_permissions->session()
        };
        if (now != *shownPermissions || c.permissionsLayout->count() == 0) {
            *shownPermissions = now;
            // The old rows' wording callbacks hold pointers to their labels, so they are cleared
            // along with the rows and before new ones are added; otherwise the next change of
            // language would write to labels that have been removed.
            ui::clearLayout(c.permissionsLayout);
            permissionWords->clear();
            c.permissionsLayout->addWidget(permissionRows(c.permissionsHost, *permissionWords));
        }
    });
}

QWidget* SettingsView::repairToolsRow(SettingsSection* section)
{
    // The three run on as many lines as the width needs (long in Russian).
    auto* row = new QWidget(section);
    auto* layout = new FlowLayout(row, design::space::s);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* rerun = textButton({}, QStringLiteral("settings-rerun-setup-button"), 13, row);
    QPushButton* reveal = textButton({}, QStringLiteral("settings-reveal-app-button"), 13, row);
    QPushButton* reset = textButton({}, QStringLiteral("settings-reset-permissions-button"), 13, row);
    section->addWording([rerun, reveal, reset] {
        // A "&" in a button's text would mark a shortcut letter and vanish, so translations pass
        // through escapeMnemonic first. The same holds for the other plain buttons worded in this
        // class.
        rerun->setText(design::escapeMnemonic(SettingsTr::tr("Run Setup Again")));
        reveal->setText(design::escapeMnemonic(SettingsTr::tr("Show in File Manager")));
        reset->setText(design::escapeMnemonic(SettingsTr::tr("Reset Permissions")));
    });
    // Without an application state the button does nothing, as there is no onboarding to reset.
    connect(rerun, &QPushButton::clicked, this, [this] {
        if (m_services.context.appState)
            m_services.context.appState->resetOnboarding();
    });
    connect(reveal, &QPushButton::clicked, this, [this] { m_permissions->revealApplication(); });
    // The reset asks and waits, so it runs as a detached coroutine, and the click handler returns
    // at once.
    connect(reset, &QPushButton::clicked, this, [this] { startDetached(resetPermissionsAndRelaunch()); });
    layout->addWidget(rerun);
    layout->addWidget(reveal);
    layout->addWidget(reset);
    return row;
}

QWidget* SettingsView::accountSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("account"), parent);
    auto* section = new SettingsSection(header, parent);
    // The two rows share one container so that the refresher can hide them together while the
    // section's header stays.
    auto* rows = new QWidget(section);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* email = plainLabel({}, rows, QStringLiteral("settings-account-email"));
    QLabel* since = plainLabel({}, rows, QStringLiteral("settings-account-member-since"));
    design::setTextStyle(email, design::TextStyle::body);
    design::setTextStyle(since, design::TextStyle::body);
    QLabel* emailTitle = rowTitle();
    QLabel* sinceTitle = rowTitle();
    rowsLayout->addWidget(labelledRow(emailTitle, email, rows));
    rowsLayout->addWidget(labelledRow(sinceTitle, since, rows));
    section->addRow(rows);
    section->addWording([header, emailTitle, sinceTitle] {
        //: Settings: section title of the account
        header->setText(SettingsTr::tr("Account"));
        //: Settings, account: label of the account's e-mail address
        emailTitle->setText(SettingsTr::tr("Email"));
        sinceTitle->setText(SettingsTr::tr("Member since"));
    });
    onRefresh([this, rows, email, since] {
        const AppState* state = m_services.context.appState;
        // A pointer to the optional covers two cases in one test: it is null without an
        // application state, and the optional is empty while nobody is signed in. In both cases
        // the rows are hidden and the method leaves before it would read a user.
        const std::optional<User>* user = state ? &state->currentUser() : nullptr;
        rows->setVisible(user && user->has_value());
        if (!user || !user->has_value())
            return;
        email->setText(QString::fromStdString((*user)->email));
        // The count is taken as microseconds and Qt wants milliseconds, hence the division:
        // 1700000000123456 / 1000 gives 1700000000123. The lost fraction does not matter to a date
        // shown without a time.
        const auto micros = (*user)->createdAt.time_since_epoch().count();
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
        // The date is formatted in the refresher and not once when the section is built, because
        // its form depends on the language; changeEvent refreshes after a switch.
        since->setText(design::formatDate(
            created, design::DateStyle::longStyle, design::DateStyle::none, m_services.context.language->current()));
    });
    return section;
}

namespace {

QString appearanceModeLabel(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        // The second argument tells this "System" from the accent colour of the same name, so a
        // translator can give the two different words or genders.
        return SettingsViewTr::tr("System", "appearance");
    case AppearanceMode::light:
        //: Settings: theme option, light colours
        return SettingsViewTr::tr("Light");
    case AppearanceMode::dark:
        //: Settings: theme option, dark colours
        return SettingsViewTr::tr("Dark");
    }
    return QString();
}

QString accentChoiceLabel(AccentChoice accent)
{
    switch (accent) {
    case AccentChoice::system:
        return SettingsViewTr::tr("System", "accent colour");
    case AccentChoice::amber:
        //: Settings: accent colour option
        return SettingsViewTr::tr("Amber");
    case AccentChoice::blue:
        //: Settings: accent colour option
        return SettingsViewTr::tr("Blue");
    case AccentChoice::green:
        //: Settings: accent colour option
        return SettingsViewTr::tr("Green");
    case AccentChoice::violet:
        //: Settings: accent colour option
        return SettingsViewTr::tr("Violet");
    case AccentChoice::rose:
        //: Settings: accent colour option
        return SettingsViewTr::tr("Rose");
    case AccentChoice::graphite:
        //: Settings: accent colour option (dark grey)
        return SettingsViewTr::tr("Graphite");
    }
    return QString();
}

} // namespace

namespace {

// The segments' order. The values are the names that design::appearanceFromRawValue reads back
// when a segment is chosen, so the two must use the same names.
StringOptions appearanceModeOptions()
{
    StringOptions modes;
    for (AppearanceMode mode : { AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark })
        modes.push_back({ appearanceModeLabel(mode), design::rawValue(mode) });
    return modes;
}

// The sample of the chosen looks: a tile, a title over the looks' names, and
// a main button in the accent colour.
struct AppearancePreview {
    QFrame* frame = nullptr;
    QLabel* tile = nullptr;
    QLabel* title = nullptr;
    QLabel* line = nullptr;
    QPushButton* primary = nullptr;
};

// Builds the sample without its words: the wording callback of appearanceSection sets the title
// and the button, and its refresher the line and the accent colours. The frame owns the other
// widgets, so the returned pointers are good for as long as it exists.
AppearancePreview appearancePreview(QWidget* parent)
{
    AppearancePreview preview;
    preview.frame = new QFrame(parent);
    preview.frame->setObjectName(QStringLiteral("settings-appearance-preview"));
    auto* previewLayout = new QHBoxLayout(preview.frame);
    previewLayout->setContentsMargins(design::space::m, design::space::m, design::space::m, design::space::m);
    previewLayout->setSpacing(design::space::m);
    preview.tile = new QLabel(preview.frame);
    preview.tile->setFixedSize(34, 34);
    preview.tile->setAlignment(Qt::AlignCenter);
    symbols::setLabelSymbol(preview.tile, QStringLiteral("paintpalette"), 20);
    previewLayout->addWidget(preview.tile);
    auto* previewText = new QWidget(preview.frame);
    auto* previewTextLayout = new QVBoxLayout(previewText);
    previewTextLayout->setContentsMargins(0, 0, 0, 0);
    previewTextLayout->setSpacing(design::space::xs);
    preview.title = plainLabel({}, previewText);
    design::setTextStyle(preview.title, design::TextStyle::subheadline);
    preview.line = caption({}, previewText, QStringLiteral("settings-appearance-preview-line"));
    previewTextLayout->addWidget(preview.title);
    previewTextLayout->addWidget(preview.line);
    previewLayout->addWidget(previewText);
    previewLayout->addStretch(1);
    preview.primary = new QPushButton(preview.frame);
    preview.primary->setObjectName(QStringLiteral("settings-appearance-preview-button"));
    // The button is a sample with nothing connected to it, so it is disabled and takes neither
    // clicks nor the keyboard focus.
    preview.primary->setEnabled(false);
    previewLayout->addWidget(preview.primary);
    return preview;
}

} // namespace

// Theme and accent are written to AppSettings, whose changes are not connected to refreshAll in
// this class. The handlers therefore call refreshAll themselves, and the refresher then reads both
// values back and brings the picker, the chips and the preview into line.
QWidget* SettingsView::appearanceSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("appearance"), parent);
    auto* section = new SettingsSection(header, parent);
    AppSettings& appSettings = *m_services.appSettings;
    auto* modePicker
        = new SegmentedPicker(appearanceModeOptions(), QStringLiteral("settings-appearance-mode-picker"), section);
    QLabel* themeTitle = rowTitle();
    section->addRow(labelledRow(themeTitle, modePicker, section));

    auto* grid = new QWidget(section);
    auto* gridOuter = new QVBoxLayout(grid);
    gridOuter->setContentsMargins(0, 0, 0, 0);
    gridOuter->setSpacing(design::space::s);
    QLabel* gridCaption = plainLabel({}, grid);
    design::setTextStyle(gridCaption, design::TextStyle::label);
    gridOuter->addWidget(gridCaption);
    auto* chips = new QGridLayout;
    chips->setSpacing(design::space::s);
    std::vector<AccentChip*> accentButtons;
    int index = 0;
    for (AccentChoice accent : design::allAccentChoices) {
        auto* chip = new AccentChip(accent, {}, grid);
        chip->setObjectName(QStringLiteral("settings-accent-") + design::rawValue(accent));
        // Three chips to a row, filled from left to right: index 2 goes to row 0, column 2, and
        // index 4 to row 4 / 3 = 1, column 4 % 3 = 1.
        chips->addWidget(chip, index / 3, index % 3);
        ++index;
        // A click also toggles a checkable button, so clicking the chosen chip would uncheck it.
        // The refresh sets the check marks from the stored accent again, which leaves one chip
        // chosen.
        connect(chip, &QAbstractButton::clicked, this, [this, accent] {
            m_services.appSettings->setAccentChoice(accent);
            refreshAll();
        });
        accentButtons.push_back(chip);
    }
    gridOuter->addLayout(chips);
    section->addRow(grid);
    const AppearancePreview preview = appearancePreview(section);
    section->addRow(preview.frame);
    QLabel* adaptive = caption({}, section);
    section->addRow(adaptive);
    section->addWording([=] {
        //: Settings: section title of the looks (theme and accent)
        header->setText(SettingsViewTr::tr("Appearance"));
        modePicker->setLabels(appearanceModeOptions());
        //: Settings, appearance: label of the light/dark choice
        themeTitle->setText(SettingsViewTr::tr("Theme"));
        gridCaption->setText(SettingsViewTr::tr("Accent color"));
        // Chips were added in the order of design::allAccentChoices, so the same index finds a
        // chip's accent. The accessible name is set as well, since the chip paints its own text.
        for (std::size_t i = 0; i < accentButtons.size(); ++i) {
            const QString name = accentChoiceLabel(design::allAccentChoices[i]);
            accentButtons[i]->setText(name);
            accentButtons[i]->setAccessibleName(name);
        }
        //: Settings, appearance: title of the sample of the chosen looks
        preview.title->setText(SettingsViewTr::tr("Preview"));
        //: Settings, appearance: sample of a main button in the accent colour
        preview.primary->setText(SettingsViewTr::tr("Primary"));
        adaptive->setText(SettingsViewTr::tr(
            "Uses the system's adaptive colors so the accent works in Light, Dark, and increased contrast modes."));
    });

    connect(modePicker, &SegmentedPicker::activated, this, [this](const QString& raw) {
        if (const auto mode = design::appearanceFromRawValue(raw))
            m_services.appSettings->setAppearanceMode(*mode);
        // Runs even when the name was not recognised, which sets the picker back to the theme in
        // force.
        refreshAll();
    });
    // The settings are captured by reference, so they must outlive this section's refresher. The
    // mode and the accent are read on each run and not kept.
    onRefresh([this, &appSettings, modePicker, accentButtons, preview] {
        const AppearanceMode mode = design::currentAppearance(appSettings);
        const AccentChoice accent = design::currentAccent(appSettings);
        modePicker->setValue(design::rawValue(mode));
        for (AccentChip* chip : accentButtons) {
            // The object name given when the chip was made serves as its key: for blue, the name
            // is the common prefix followed by the raw value of blue. The prefix here must match
            // the one in the loop above.
            const bool selected = chip->objectName() == QStringLiteral("settings-accent-") + design::rawValue(accent);
            chip->setChecked(selected);
            chip->setAccessibleDescription(
                //: Settings: accessible description of the chosen accent colour
                selected ? SettingsViewTr::tr("Selected") : SettingsViewTr::tr("Not selected"));
        }
        // The style sheet fills both with the accent in effect.
        ui::setStyleRole(preview.tile, QStringLiteral("accent-preview-tile"));
        ui::setStyleRole(preview.primary, QStringLiteral("accent-preview-button"));
        // Gives, for example, "Dark · Blue". It depends on both the state and the language, so it
        // belongs to the refresher.
        preview.line->setText(appearanceModeLabel(mode) + QStringLiteral(" · ") + accentChoiceLabel(accent));
    });
    return section;
}

QWidget* SettingsView::appBehaviorSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("app-behavior"), parent);
    auto* section = new SettingsSection(header, parent);
    QCheckBox* keepInTaskBar
        = labelledToggle({}, QStringLiteral("settings-show-dock-icon-when-closed-toggle"), section);
    // Read once when the section is built; from then on each click writes the setting, and the
    // section has no refresher.
    keepInTaskBar->setChecked(m_services.appSettings->keepInTaskBarWhenClosed());
    section->addRow(keepInTaskBar);
    QLabel* hint = caption({}, section);
    section->addRow(hint);
    section->addWording([header, keepInTaskBar, hint] {
        header->setText(SettingsTr::tr("App Behavior"));
        keepInTaskBar->setText(SettingsTr::tr("Keep the window in the task bar when it is closed"));
        hint->setText(SettingsTr::tr("When off, closing the window leaves VellDesk in the tray."));
    });
    connect(keepInTaskBar, &QCheckBox::clicked, this,
        [this](bool on) { m_services.appSettings->setKeepInTaskBarWhenClosed(on); });
    return section;
}

QWidget* SettingsView::computerUseSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("computer-use"), parent);
    auto* section = new SettingsSection(header, parent);
    QCheckBox* toggle = nullptr;
    QLabel* hint = nullptr;
    // twoLineToggle hands back its two widgets through the last arguments. They are used without a
    // test below, so they must be set before the wording callback is registered, which copies the
    // pointers.
    section->addRow(twoLineToggle({}, {}, QStringLiteral("settings-computer-use-toggle"), section, &toggle, &hint));
    section->addWording([header, toggle, hint] {
        header->setText(SettingsViewTr::tr("Computer Use"));
        toggle->setText(SettingsViewTr::tr("Let Vell control this computer"));
        hint->setText(SettingsViewTr::tr("Experimental. While the assistant is open, Vell can open the apps and links "
                                         "you approve. Off by default."));
    });
    // setChecked does not send `clicked`, so setting the initial state does not write the setting
    // back.
    toggle->setChecked(m_services.appSettings->desktopComputerUseEnabled());
    connect(toggle, &QCheckBox::clicked, this,
        [this](bool on) { m_services.appSettings->setDesktopComputerUseEnabled(on); });
    return section;
}

QWidget* SettingsView::aboutSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("about"), parent);
    auto* section = new SettingsSection(header, parent);
    // The version is the one text here that does not go through the wording callback, as it is the
    // same in each language. It was settled in the constructor.
    QLabel* version = plainLabel(m_services.versionText, section, QStringLiteral("settings-about-version"));
    design::setTextStyle(version, design::TextStyle::mono);
    QLabel* versionTitle = rowTitle();
    section->addRow(labelledRow(versionTitle, version, section));
    QCheckBox* beta = labelledToggle({}, QStringLiteral("settings-receive-beta-updates-toggle"), section);
    beta->setChecked(m_services.appSettings->receiveBetaUpdates());
    section->addRow(beta);
    QLabel* betaHint = caption({}, section);
    section->addRow(betaHint);
    connect(beta, &QCheckBox::clicked, this, [this](bool on) { m_services.appSettings->setReceiveBetaUpdates(on); });
    QPushButton* check = textButton({}, QStringLiteral("settings-check-for-updates-button"), 14, section);
    section->addRow(check);
    section->addWording([header, versionTitle, beta, betaHint, check] {
        //: Settings: section title of the version and links
        header->setText(SettingsTr::tr("About"));
        //: Settings, about: label of the application's version
        versionTitle->setText(SettingsTr::tr("Version"));
        beta->setText(SettingsViewTr::tr("Receive beta updates"));
        betaHint->setText(SettingsViewTr::tr("Beta versions come earlier and may be less stable."));
        check->setText(design::escapeMnemonic(SettingsViewTr::tr("Check for Updates…")));
    });
    // Checked now, or once a recording is over.
    connect(check, &QPushButton::clicked, this, [this] {
        // The section just passes the request on as a signal. Without an events object the click
        // has no effect.
        if (m_services.events)
            Q_EMIT m_services.events->checkForUpdatesRequested();
    });
    return section;
}

QWidget* SettingsView::signOutSection(QWidget* parent)
{
    // A null header makes a section without a title, so there is no heading to word, just the
    // button.
    auto* section = new SettingsSection(nullptr, parent);
    QPushButton* signOut
        = textButton({}, QStringLiteral("settings-sign-out-button"), 14, section, TextButtonTone::secondary);
    section->addRow(signOut);
    section->addWording([signOut] { signOut->setText(design::escapeMnemonic(SettingsTr::tr("Sign Out"))); });
    // The click does not sign out by itself; confirmSignOut asks first.
    connect(signOut, &QPushButton::clicked, this, [this] { startDetached(confirmSignOut()); });
    return section;
}

QWidget* SettingsView::dangerZoneSection(QWidget* parent)
{
    QLabel* header = sectionHeader({}, QStringLiteral("danger-zone"), parent);
    auto* section = new SettingsSection(header, parent);
    auto* remove = new BusyActionButton({}, QStringLiteral("settings-delete-account-button"), true, section);
    remove->setDestructive(true);
    section->addRow(remove);
    QLabel* hint = caption({}, section);
    design::setTextTone(hint, design::TextTone::secondary);
    section->addRow(hint);
    section->addWording([header, remove, hint] {
        header->setText(SettingsTr::tr("Danger Zone"));
        remove->setLabel(SettingsTr::tr("Delete Account…"));
        hint->setText(SettingsTr::tr("Deletes your account and everything stored in it on the service."));
    });
    connect(remove, &BusyActionButton::triggered, this, [this] { startDetached(confirmDeleteAccount()); });
    // The button follows m_isDeletingAccount through the refresher. confirmDeleteAccount must
    // therefore call refreshAll after each change of the flag, or the button would go on showing
    // the old state.
    onRefresh([this, remove] { remove->setBusy(m_isDeletingAccount); });
    return section;
}

// Asks, then signs out. Without a presenter there is no way to ask and without a state nothing to
// sign out of, so either one missing ends it before a dialog appears.
QCoro::Task<void> SettingsView::confirmSignOut()
{
    SettingsPresenter* presenter = m_services.context.presenter;
    AppState* state = m_services.context.appState;
    if (!presenter || !state)
        co_return;
    auto alive = m_lifetime.alive();
    // One dialog says all that signing out does, recordings not uploaded yet included.
    const int notUploaded = state->pendingBackupCount();
    // The number of recordings not yet uploaded was read before the question, and the same number
    // goes to signOut below. It therefore learns what the user was told when agreeing, even if the
    // count has moved while the dialog was open.
    const bool confirmed = co_await presenter->confirmIdentified(SettingsTr::tr("Sign out?"),
        signOutMessage(notUploaded), SettingsTr::tr("Sign Out and Remove"),
        /*: Sign-out question: button that stays signed in */ SettingsTr::tr("Cancel"), true,
        QStringLiteral("settings-sign-out-confirm-button"));
    // The view may have been destroyed while the dialog was open. `alive` is a local of the
    // coroutine, so it can still be asked then.
    if (!alive || !confirmed)
        co_return;
    co_await state->signOut(notUploaded);
}

// Asks, deletes and reports a failure. m_isDeletingAccount is set for the time of the request and
// is tested twice, before and after the question, since it is not yet set while the dialog is
// open.
QCoro::Task<void> SettingsView::confirmDeleteAccount()
{
    SettingsPresenter* presenter = m_services.context.presenter;
    AppState* state = m_services.context.appState;
    if (!presenter || !state || m_isDeletingAccount)
        co_return;
    auto alive = m_lifetime.alive();
    const bool confirmed = co_await presenter->confirm(SettingsTr::tr("Delete your account?"),
        SettingsTr::tr(
            "This permanently deletes your account, recordings, transcripts and summaries. It cannot be undone."),
        //: Delete-account question: button that deletes the account
        SettingsTr::tr("Delete"),
        /*: Delete-account question: button that keeps the account */ SettingsTr::tr("Cancel"), true);
    // The order of the tests matters: `alive` comes first, as m_isDeletingAccount may not be read
    // once the view is gone. The last test stops a second question, opened before the first was
    // answered, from starting a second deletion.
    if (!alive || !confirmed || m_isDeletingAccount)
        co_return;
    m_isDeletingAccount = true;
    refreshAll();
    // An empty result means success; otherwise it holds the text for the alert. The view may be
    // gone after this wait, so the flag is touched only after `alive` has been tested.
    const std::optional<QString> error = co_await state->deleteAccount();
    if (!alive)
        co_return;
    // Cleared before the alert, so the button is usable again while the message is still open.
    // After the alert no member is read, so no further test of `alive` is needed.
    m_isDeletingAccount = false;
    refreshAll();
    if (error) {
        co_await presenter->alert(SettingsTr::tr("Couldn't delete the account"), *error,
            /*: Account deletion failed alert: button that closes it */ SettingsTr::tr("OK"));
    }
}

QCoro::Task<void> SettingsView::resetPermissionsAndRelaunch()
{
    auto alive = m_lifetime.alive();
    // A reset that worked is followed by restartApplication, which may still ask about a running
    // recording. If the user declines there, the permissions stay reset and the application keeps
    // running.
    if (m_permissions->resetAllPermissions()) {
        co_await restartApplication();
        co_return;
    }
    // Nothing was reset, so a relaunch would change nothing.
    if (SettingsPresenter* presenter = m_services.context.presenter) {
        co_await presenter->alert(SettingsTr::tr("Reset Permissions"),
            SettingsViewTr::tr("Resetting privacy permissions is not available on this system."),
            /*: Reset permissions alert: button that closes it */ SettingsTr::tr("OK"));
    }
}

// Relaunches the application, reached from the repair tools and from the system audio row. A
// running recording needs the user's consent first; without a presenter to ask, it is not put at
// risk and the restart does not happen.
QCoro::Task<void> SettingsView::restartApplication()
{
    auto alive = m_lifetime.alive();
    AppState* state = m_services.context.appState;
    SettingsPresenter* presenter = m_services.context.presenter;
    if (state && state->isRecordingActive()) {
        // Quitting ends a running recording without saving it.
        if (!presenter)
            co_return;
        const bool confirmed = co_await presenter->confirm(SettingsViewTr::tr("Restart VellDesk?"),
            SettingsViewTr::tr("A recording is running. Restarting now ends it without saving it."),
            //: Restart question: button that restarts the application
            SettingsViewTr::tr("Restart"),
            /*: Restart question: button that does not restart */ SettingsTr::tr("Cancel"), true);
        // Reached after a wait, so the view is tested before m_permissions is used below. Without
        // a recording there was no wait, and the relaunch follows directly.
        if (!alive || !confirmed)
            co_return;
    }
    m_permissions->relaunch();
}

// Loads one thing after the other: the account's settings, the Telegram status, the server data.
// Hiding the view does not cancel the load under way, but the next one is not started.
QCoro::Task<void> SettingsView::runLoads()
{
    auto alive = m_lifetime.alive();
    co_await m_sync->load();
    // `alive` must be asked first: if the view is gone, reading m_onScreen would touch freed
    // memory, and the || stops before that. The same order is needed after each wait here.
    if (!alive || !m_onScreen)
        co_return;
    if (!m_serviceSections)
        co_return;
    co_await m_serviceSections->loadTelegramStatus(false);
    if (!alive || !m_onScreen || !m_serviceSections)
        co_return;
    co_await m_serviceSections->loadServerData(false);
}

// Brings the form up to date after the user was in another application, perhaps to grant a
// permission. Off the screen it does nothing, since showEvent will refresh and load anyway. The
// two loads are started side by side here, not in turn as in runLoads.
void SettingsView::handleBecameActive()
{
    if (!m_onScreen)
        return;
    m_permissions->refresh();
    if (m_serviceSections) {
        startDetached(m_serviceSections->loadTelegramStatus(false));
        startDetached(m_serviceSections->loadServerData(true));
    }
}

// Starts the refresh and the loads once per showing. hideEvent leaves m_onScreen set when the
// window system hides the window, so being restored from that state ends at the test below and
// loads nothing again.
void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_onScreen)
        return;
    m_onScreen = true;
    // Forgets an earlier loss of the front, so the activation that comes with this showing does
    // not start the same loads a second time through handleBecameActive.
    m_leftTheFront = false;
    m_permissions->refresh();
    startDetached(runLoads());
}

// Ends the showing when the application itself hides the view. A spontaneous event comes from the
// window system, as when the window is minimised, and leaves polling on, so that a permission
// granted meanwhile is still noticed. Clearing m_onScreen also stops runLoads at its next step.
void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_onScreen || event->spontaneous())
        return;
    m_onScreen = false;
    m_permissions->stopPolling();
    if (m_serviceSections)
        m_serviceSections->stopTelegramLinkPolling();
}

} // namespace vell

#include "moc_SettingsView.cpp"
