#include "Settings/SettingsView.h"

#include "Chat/FlowLayout.h"
#include "Client/AccountClient.h"
#include "Core/AppEvents.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/AppVersionInfo.h"
#include "Core/Detached.h"
#include "Core/ShellLog.h"
#include "Core/SignOutText.h"
#include "Core/TextContexts.h"
#include "Design/AppLanguagePicker.h"
#include "Design/DesignSystem.h"
#include "Design/FocusRing.h"
#include "Design/TabOrder.h"
#include "Dictation/DictationHotkey.h"
#include "Dictation/DictationOverlayView.h"
#include "Dictation/TranslationLanguageStore.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/RequiredService.h"
#include "Foundation/Text/LanguageManager.h"
#include "Models/User.h"
#include "Onboarding/LanguagePickerView.h"
#include "Settings/PermissionStatusViewModel.h"
#include "Settings/SettingsDictation.h"
#include "Settings/SettingsForm.h"
#include "Settings/SettingsRewording.h"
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

struct SettingsViewTr {
    Q_DECLARE_TR_FUNCTIONS(SettingsView)
};

} // namespace

using namespace settingsform;

namespace {

constexpr std::array<SettingsCategory, 3> kCategories { SettingsCategory::workspace, SettingsCategory::voice,
    SettingsCategory::account };

// The portal's push-to-talk shortcut as the rows name keys ("Super+F9"):
// KDE shows Super as Meta.
QString portalShortcutLabel(const SessionCapabilities& session)
{
    if (session.boundShortcut.isEmpty())
        return QStringLiteral("Super+F9");
    QString label = session.boundShortcut;
    return label.replace(QLatin1String("Meta"), QLatin1String("Super"));
}

// Where the desktop, not this picker, decides the push-to-talk key: which
// key that is and where it is changed; empty where the picker's key is heard.
QString keyInForceText(const SessionCapabilities& session)
{
    if (session.usesPortalHotkey())
        return SettingsViewTr::tr("%1, the desktop's shortcut: change it in System Settings → Shortcuts.")
            .arg(portalShortcutLabel(session));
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
    StringOptions options;
    for (const auto& [label, value] : pairs)
        options.push_back({ label, value });
    return options;
}

// One swatch of the accent grid: a dot, the name and a check mark when chosen.
class AccentChip final : public QAbstractButton {
public:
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
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const ColorScheme scheme = design::schemeOf(pal);
        const QColor swatch = design::swatchColor(m_accent, scheme, pal);
        const QColor primary = design::textPrimary(pal);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const QColor fill = isChecked() ? design::wash(swatch, 0.12) : design::surface(pal);
        const QColor line = design::border(pal);
        painter.setPen(isChecked() ? QPen(swatch, 1.5) : QPen(line, 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 8, 8);
        const QRectF dot(8, (height() - 14) / 2.0, 14, 14);
        painter.setPen(QPen(line, 1.0));
        painter.setBrush(swatch);
        painter.drawEllipse(dot);
        painter.setPen(primary);
        design::applyTextStyle(&painter, design::TextStyle::callout);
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

SettingsView::SettingsView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("settings-view"));
    requireService(m_services.context.language, "SettingsView", "language");
    requireService(m_services.context.clock, "SettingsView", "clock");
    requireService(m_services.appSettings, "SettingsView", "appSettings");
    if (!m_services.context.client && m_services.context.appState)
        m_services.context.client = &m_services.context.appState->apiClient();

    AccountSettingsSync::Operations operations;
    operations.fetch = m_services.fetchSettings;
    operations.update = m_services.updateSettings;
    if (!operations.fetch && m_services.context.client) {
        operations.fetch = [client = m_services.context.client] { return client->account().getSettings(); };
        operations.update = [client = m_services.context.client](UpdateSettingsRequest request) {
            return client->account().updateSettings(std::move(request));
        };
    }
    m_sync = new AccountSettingsSync(std::move(operations), this);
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
    permissionServices.systemAudioSupported = static_cast<bool>(m_services.systemAudioPreflight);
    m_permissions = new PermissionStatusViewModel(std::move(permissionServices), this);

    if (m_services.versionText.isEmpty()) {
        try {
            const AppVersionInfo info(AppVersionInfo::bundleInfoDictionary());
            m_services.versionText = info.displayText();
        } catch (const AppVersionInfo::Error&) {
            m_services.versionText = QStringLiteral("—");
        }
    }
    if (m_services.makeServiceSections)
        m_serviceSections = m_services.makeServiceSections(m_services.context);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new SettingsFormPage(this);
    layout->addWidget(m_page);
    buildCategoryPicker();
    showCategory();

    connect(m_sync, &AccountSettingsSync::changed, this, &SettingsView::refreshAll);
    connect(m_permissions, &PermissionStatusViewModel::changed, this, &SettingsView::refreshAll);
    if (m_services.dictation)
        connect(m_services.dictation, &SettingsDictation::changed, this, &SettingsView::refreshAll);
    if (m_services.context.appState)
        connect(m_services.context.appState, &AppState::changed, this, &SettingsView::refreshAll);
    // Coming back to the front, not the first activation of a window just shown.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            m_leftTheFront = true;
            return;
        }
        if (std::exchange(m_leftTheFront, false))
            handleBecameActive();
    });
    if (m_services.systemAudioSupported) {
        auto check = [](SettingsView* view, LifetimeGuard::Alive alive,
                         std::function<QCoro::Task<bool>()> supported) -> QCoro::Task<void> {
            const bool answer = co_await supported();
            if (alive)
                view->m_permissions->setSystemAudioSupported(answer);
        };
        startDetached(check(this, m_lifetime.alive(), m_services.systemAudioSupported));
    }
}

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

QString SettingsView::key(const char* source) const
{
    return SettingsTr::tr(source);
}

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

std::optional<SettingsCategory> SettingsView::categoryFromRawValue(const QString& raw)
{
    for (SettingsCategory category : kCategories) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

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

std::vector<std::pair<QString, QString>> SettingsView::cleanupLevelOptions() const
{
    //: Settings: dictation clean-up level, no clean-up
    return { { SettingsViewTr::tr("None"), QStringLiteral("none") },
        { SettingsViewTr::tr("Light", "cleanup level"), QStringLiteral("light") },
        { SettingsViewTr::tr("Medium", "cleanup level"), QStringLiteral("medium") },
        //: Settings: dictation clean-up level, the most clean-up
        { SettingsViewTr::tr("High"), QStringLiteral("high") } };
}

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

QString SettingsView::dictationStatusText() const
{
    SettingsDictation* dictation = m_services.dictation;
    if (!dictation || !dictation->isFeatureEnabled())
        return SettingsViewTr::tr("Enable Dictation to use a global hold-to-talk hotkey.");
    if (!m_permissions->hasMicrophonePermission())
        return SettingsViewTr::tr("Grant Microphone permission to capture your voice.");
    if (m_permissions->accessibilityStatus() == InputPermission::Status::staleNeedsRestart)
        return SettingsViewTr::tr("Restart VellDesk so the system applies Accessibility to this running app.");
    const auto reach = m_permissions->session().dictationReach();
    if (reach == SessionCapabilities::DictationReach::nowhere
        && m_permissions->session().displayServer != SessionCapabilities::DisplayServer::x11)
        return SettingsViewTr::tr("Dictation cannot hear the hotkey or paste in this session.");
    if (m_permissions->accessibilityStatus() != InputPermission::Status::granted)
        return SettingsViewTr::tr("Grant Accessibility for the global hotkey and automatic paste.");
    const DictationHotkey hotkey
        = DictationHotkey::fromRawValue(dictation->hotkeyChoice()).value_or(DictationHotkey::rightCommand);
    const QString shortLabel = hotkeyShortLabel(hotkey.rawValue());
    if (m_permissions->session().usesPortalHotkey())
        return SettingsViewTr::tr(
            "Hold %1 to dictate. Release to paste. Double-tap to start hands-free; press once to stop.")
            .arg(portalShortcutLabel(m_permissions->session()));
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

QString SettingsView::cleanupStatusText() const
{
    if (m_sync->value(AccountSettingsSync::Field::dictationCleanupLevel) == QLatin1String("none"))
        return SettingsViewTr::tr("Cleanup is off; dictated text is inserted after dictionary replacements.");
    if (m_services.dictation && m_services.dictation->contextAwareFormattingEnabled())
        return SettingsViewTr::tr("Dictated text is cleaned up with app and textbox context before insertion.");
    return SettingsViewTr::tr("Dictated text is cleaned up before insertion.");
}

void SettingsView::selectCategory(SettingsCategory category)
{
    if (m_category == category)
        return;
    m_category = category;
    showCategory();
}

void SettingsView::onRefresh(std::function<void()> refresher)
{
    refresher();
    const QMetaObject::Connection connection
        = connect(this, &SettingsView::refreshRequested, this, std::move(refresher));
    if (m_collecting)
        m_collecting->push_back(connection);
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A switch of the interface language words the picker and the settings'
    // own sections again, in place; the workspace sections word themselves
    // again on the same event.
    if (event->type() == QEvent::LanguageChange) {
        retranslatePicker();
        rewordOwnSections();
    }
}

void SettingsView::rewordOwnSections()
{
    for (SettingsCategory category : { SettingsCategory::voice, SettingsCategory::account }) {
        CategoryPage& built = page(category);
        if (built.sections.empty())
            continue;
        // The category's sections are made once more, off the page, from the
        // same state in the new language, and give their words to the kept
        // ones; then they go.
        QWidget worded;
        std::vector<QMetaObject::Connection> refreshers;
        m_collecting = &refreshers;
        const std::vector<QWidget*> sections
            = category == SettingsCategory::voice ? voiceSections(&worded) : accountSections(&worded);
        m_collecting = nullptr;
        for (const QMetaObject::Connection& refresher : refreshers)
            disconnect(refresher);
        bool inPlace = sections.size() == built.sections.size();
        for (std::size_t i = 0; inPlace && i < sections.size(); ++i)
            inPlace = built.sections[i] && settingsform::rewordFrom(*sections[i], *built.sections[i]);
        // A section that changed shape since it was made (it should not) is made afresh.
        if (!inPlace) {
            qCWarning(shelllog::lifecycle()) << "Settings sections made afresh for the new language";
            dropPage(built);
            if (m_category == category)
                showCategory(true);
        }
    }
}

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
    m_page->takeSection(section);
    section->hide();
    section->setParent(nullptr);
    section->deleteLater();
    std::erase_if(m_discardedSections, [](const QPointer<QWidget>& gone) { return gone.isNull(); });
    m_discardedSections.emplace_back(section);
}

void SettingsView::buildCategoryPicker()
{
    // The category picker and its caption, in a section without a header.
    auto* pickerSection = new SettingsSection(nullptr);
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
    pickerLayout->addWidget(m_categoryPicker, 0, Qt::AlignLeft);
    pickerSection->addRow(pickerRow);
    m_categoryCaption
        = caption(categoryCaption(m_category), pickerSection, QStringLiteral("settings-category-caption"));
    pickerSection->addRow(m_categoryCaption);
    connect(m_categoryPicker, &SegmentedPicker::activated, this, [this](const QString& raw) {
        if (auto category = categoryFromRawValue(raw))
            selectCategory(*category);
    });
    m_page->addSection(pickerSection);
    //: Settings page: page title
    m_page->title()->setText(SettingsViewTr::tr("Settings"));
}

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

SettingsView::CategoryPage& SettingsView::page(SettingsCategory category)
{
    return m_pages[static_cast<std::size_t>(category)];
}

const std::vector<QPointer<QWidget>>& SettingsView::ownSections(SettingsCategory category)
{
    CategoryPage& built = page(category);
    const bool whole = !built.sections.empty()
        && std::all_of(built.sections.begin(), built.sections.end(),
            [](const QPointer<QWidget>& section) { return !section.isNull(); });
    if (whole)
        return built.sections;
    dropPage(built);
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

void SettingsView::showCategory(bool keepServiceSections)
{
    // Every section leaves the page: the settings' own are kept for the next
    // showing of their category; those the workspace made start afresh when
    // their category is left, as they load what they show themselves.
    for (CategoryPage& built : m_pages) {
        for (const QPointer<QWidget>& section : built.sections) {
            if (section) {
                m_page->takeSection(section);
                section->hide();
            }
        }
    }
    std::vector<QPointer<QWidget>> made = m_serviceSectionViews;
    made.push_back(m_identitySection);
    for (const QPointer<QWidget>& section : made) {
        if (!section)
            continue;
        if (keepServiceSections)
            m_page->takeSection(section);
        else
            discardSection(section);
    }
    // A discarded section goes later; the next showing makes its own.
    if (!keepServiceSections) {
        m_serviceSectionViews.clear();
        m_identitySection = nullptr;
    }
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
        m_page->addSection(section);
        section->show();
    }
    design::followLayoutOrder(m_page->body());
    // Once the choice that showed it has settled (the picker's button takes
    // the keyboard after it chose), Tab goes from the picker into the area.
    QTimer::singleShot(0, this, [this] { design::followLayoutOrder(m_page->body()); });
}

std::vector<QWidget*> SettingsView::voiceSections(QWidget* parent)
{
    return { appLanguageSection(parent), transcriptionSection(parent), summarySection(parent),
        dictationSection(parent) };
}

std::vector<QWidget*> SettingsView::accountSections(QWidget* parent)
{
    return { accountSection(parent), appearanceSection(parent), appBehaviorSection(parent), computerUseSection(parent),
        aboutSection(parent), signOutSection(parent), dangerZoneSection(parent) };
}

QWidget* SettingsView::appLanguageSection(QWidget* parent)
{
    auto* section = new SettingsSection(
        sectionHeader(SettingsTr::tr("App language"), QStringLiteral("app-language"), parent), parent);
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
    return section;
}

QWidget* SettingsView::transcriptionSection(QWidget* parent)
{
    auto* section = new SettingsSection(
        sectionHeader(SettingsTr::tr("Transcription Languages"), QStringLiteral("transcription"), parent), parent);
    if (m_services.languageStore) {
        auto* picker
            = new LanguagePickerView(*m_services.context.language, *m_services.languageStore, *m_services.appSettings);
        if (SettingsDictation* dictation = m_services.dictation) {
            connect(picker, &LanguagePickerView::selectionChanged, dictation,
                [dictation] { dictation->scheduleSessionConfigPrefetch(QStringLiteral("settings_language_changed")); });
        }
        picker->setContentsMargins(0, design::space::xs, 0, design::space::xs);
        section->addRow(picker);
    }
    section->setFooter(SettingsTr::tr("Used for dictation and live transcription. One language starts fastest."));
    return section;
}

QWidget* SettingsView::summarySection(QWidget* parent)
{
    using Field = AccountSettingsSync::Field;
    //: Settings: section title of the summary options
    auto* section
        = new SettingsSection(sectionHeader(SettingsTr::tr("Summaries"), QStringLiteral("summary"), parent), parent);
    QComboBox* language
        = menuPicker(toOptions(summaryLanguageOptions()), QStringLiteral("settings-summary-language-picker"), section);
    QComboBox* style
        = menuPicker(toOptions(summaryStyleOptions()), QStringLiteral("settings-summary-style-picker"), section);
    section->addRow(labelledRow(SettingsTr::tr("Summary language"), language, section));
    section->addRow(labelledRow(SettingsTr::tr("Detail level"), style, section));
    auto* instructions = new TextEditorBlock(TextEditorBlock::Kind::prose, SettingsTr::tr("Custom instructions"),
        QStringLiteral("settings-summary-instructions-field"), section,
        SettingsTr::tr("For example: \"Always list decisions first and name who owns each action item.\""));
    section->addRow(instructions);
    QLabel* error = errorLine(QStringLiteral("settings-summary-error"), section);
    design::setTextStyle(error, design::TextStyle::caption);
    section->addRow(error);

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
        setErrorText(error, m_sync->error().value_or(QString()));
    });
    return section;
}

namespace {

// The push-to-talk picker, and beside it the label that takes its place
// where the desktop decides the key.
std::pair<QWidget*, QLabel*> pickerOrKeyInForce(QComboBox* picker, QWidget* parent)
{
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
QWidget* howToUseBlock(QWidget* parent, QLabel** status, QLabel** cleanupLine)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::xs);
    QLabel* header = plainLabel(SettingsTr::tr("How to use"), block);
    design::setTextStyle(header, design::TextStyle::label);
    layout->addWidget(header);
    *status = caption({}, block, QStringLiteral("settings-dictation-status"));
    *cleanupLine = caption({}, block, QStringLiteral("settings-dictation-cleanup-status"));
    layout->addWidget(*status);
    layout->addWidget(*cleanupLine);
    return block;
}

} // namespace

QWidget* SettingsView::dictationSection(QWidget* parent)
{
    using Field = AccountSettingsSync::Field;
    //: Settings: section title of the dictation options
    auto* section = new SettingsSection(sectionHeader(SettingsTr::tr("Dictation"), {}, parent), parent);
    SettingsDictation* dictation = m_services.dictation;

    QCheckBox* enable = labelledToggle(
        SettingsTr::tr("Enable Dictation"), QStringLiteral("settings-dictation-enable-toggle"), section);
    section->addRow(enable);

    StringOptions hotkeys;
    for (DictationHotkey::Value value : DictationHotkey::allCases()) {
        const QString raw = DictationHotkey(value).rawValue();
        hotkeys.push_back({ hotkeyDisplayName(raw), raw });
    }
    QComboBox* pushToTalk = menuPicker(hotkeys, QStringLiteral("settings-push-to-talk-picker"), section);
    // Where the desktop decides the key, the key in force stands in the picker's place.
    const std::pair<QWidget*, QLabel*> pushToTalkValue = pickerOrKeyInForce(pushToTalk, section);
    QLabel* keyInForce = pushToTalkValue.second;
    section->addRow(labelledRow(SettingsTr::tr("Push-to-talk key"), pushToTalkValue.first, section));
    StringOptions handsFreeOptions { { SettingsTr::tr("Double-tap the push-to-talk key"), QString() } };
    handsFreeOptions.insert(handsFreeOptions.end(), hotkeys.begin(), hotkeys.end());
    QComboBox* handsFree = menuPicker(handsFreeOptions, QStringLiteral("settings-hands-free-picker"), section);
    section->addRow(labelledRow(SettingsTr::tr("Hands-free key"), handsFree, section));
    StringOptions targets;
    for (const TranslationLanguageCatalog::Entry& entry : TranslationLanguageCatalog::all())
        targets.push_back({ entry.displayName(), entry.code });
    QComboBox* translation
        = menuPicker(targets, QStringLiteral("settings-dictation-translation-target-picker"), section);
    section->addRow(labelledRow(SettingsViewTr::tr("Translation target"), translation, section));

    auto* cleanup = new SegmentedPicker(
        toOptions(cleanupLevelOptions()), QStringLiteral("settings-dictation-cleanup-level-picker"), section);
    section->addRow(labelledRow(SettingsViewTr::tr("Cleanup level"), cleanup, section));
    QLabel* cleanupDescription = caption({}, section, QStringLiteral("settings-dictation-cleanup-description"));
    section->addRow(cleanupDescription);
    QCheckBox* contextAware = labelledToggle(SettingsViewTr::tr("Context-aware formatting"),
        QStringLiteral("settings-dictation-context-aware-toggle"), section);
    section->addRow(contextAware);
    section->addRow(caption(
        SettingsViewTr::tr(
            "Uses the active app and nearby textbox text to format dictation for email, chat, code, and notes."),
        section));

    // The permission rows are made again whenever a state they show changes.
    auto* permissionsHost = new QWidget(section);
    auto* permissionsLayout = new QVBoxLayout(permissionsHost);
    permissionsLayout->setContentsMargins(0, 0, 0, 0);
    section->addRow(permissionsHost);

    QLabel* status = nullptr;
    QLabel* cleanupLine = nullptr;
    section->addRow(howToUseBlock(section, &status, &cleanupLine));
    section->addRow(repairToolsRow(section));

    if (dictation) {
        connect(enable, &QCheckBox::clicked, this, [this, dictation](bool on) {
            dictation->setFeatureEnabled(on);
            m_permissions->refresh();
            if (on && !m_permissions->hasRequiredDictationPermissions())
                m_permissions->startPolling();
        });
        connect(pushToTalk, &QComboBox::activated, this, [dictation, pushToTalk](int) {
            if (auto hotkey = DictationHotkey::fromRawValue(selectedValue(pushToTalk)))
                dictation->setHotkey(*hotkey);
        });
        connect(handsFree, &QComboBox::activated, this, [dictation, handsFree](int) {
            dictation->setHandsFreeHotkey(DictationHotkey::fromRawValue(selectedValue(handsFree)));
        });
        connect(translation, &QComboBox::activated, this,
            [dictation, translation](int) { dictation->selectTranslationTarget(selectedValue(translation)); });
        connect(contextAware, &QCheckBox::clicked, this,
            [dictation](bool on) { dictation->setContextAwareFormattingEnabled(on); });
    }
    connect(cleanup, &SegmentedPicker::activated, this,
        [this](const QString& level) { m_sync->change(Field::dictationCleanupLevel, level); });

    auto shownPermissions = std::make_shared<std::tuple<bool, int, int, bool, bool, SessionCapabilities>>(
        false, -1, -1, false, false, SessionCapabilities {});
    onRefresh([=, this] {
        const bool on = dictation && dictation->isFeatureEnabled();
        enable->setChecked(on);
        enable->setEnabled(dictation != nullptr);
        if (dictation) {
            selectValue(pushToTalk,
                DictationHotkey::fromRawValue(dictation->hotkeyChoice())
                    .value_or(DictationHotkey::rightCommand)
                    .rawValue());
            const auto handsFreeKey = dictation->resolvedHandsFreeHotkey();
            selectValue(handsFree, handsFreeKey ? handsFreeKey->rawValue() : QString());
            selectValue(translation, dictation->translationTarget());
            contextAware->setChecked(dictation->contextAwareFormattingEnabled());
        }
        const QString inForce = keyInForceText(m_permissions->session());
        keyInForce->setText(inForce);
        keyInForce->setVisible(!inForce.isEmpty());
        pushToTalk->setVisible(inForce.isEmpty());
        const QString level = m_sync->value(Field::dictationCleanupLevel);
        cleanup->setValue(level);
        for (QWidget* control : std::initializer_list<QWidget*> { pushToTalk, handsFree, translation, cleanup })
            control->setEnabled(on);
        contextAware->setEnabled(on && level != QLatin1String("none"));
        cleanupDescription->setText(cleanupLevelDescription(level));
        status->setText(dictationStatusText());
        cleanupLine->setText(cleanupStatusText());
        const std::tuple<bool, int, int, bool, bool, SessionCapabilities> now {
            m_permissions->hasMicrophonePermission(), static_cast<int>(m_permissions->accessibilityStatus()),
            static_cast<int>(m_permissions->systemAudioReadiness()), m_permissions->isRequestingSystemAudioPermission(),
            m_permissions->isSystemAudioSupported(), m_permissions->session()
        };
        if (now != *shownPermissions || permissionsLayout->count() == 0) {
            *shownPermissions = now;
            ui::clearLayout(permissionsLayout);
            permissionsLayout->addWidget(permissionRows(permissionsHost));
        }
    });
    return section;
}

namespace {

// A permission's row, named `identifier`: its title, and on the right the
// area its status goes into.
std::pair<QWidget*, QHBoxLayout*> permissionStatusRow(const QString& title, const QString& identifier, QWidget* parent)
{
    auto* statusArea = new QWidget;
    auto* layout = new QHBoxLayout(statusArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    QWidget* row = labelledRow(title, statusArea, parent);
    row->setObjectName(identifier);
    return { row, layout };
}

// A status that is neither granted nor to be granted here, in the accent colour.
QLabel* accentStatus(const QString& text, QWidget* row, const QString& identifier)
{
    QLabel* label = plainLabel(text, row, identifier);
    design::setTextStyle(label, design::TextStyle::callout);
    design::setTextTone(label, design::TextTone::accent);
    return label;
}

// What the session allows in place of "Granted" or a button that cannot
// help (`limit`), and beneath it the note that says why.
void addLimitedPermission(QVBoxLayout* layout, const QString& title, const QString& identifier, const QString& limit,
    const QString& note, QWidget* rows)
{
    const auto [row, statusLayout] = permissionStatusRow(title, identifier, rows);
    statusLayout->addWidget(accentStatus(limit, row, identifier + QStringLiteral("-limited")));
    layout->addWidget(row);
    layout->addWidget(caption(note, rows, identifier + QStringLiteral("-limit-note")));
}

// One permission: its title and, by its status, a green "Granted", the grant
// button (and a "Settings" button where one is given), or a "Restart
// Required" label in the accent colour.
QWidget* permissionRow(const QString& title, InputPermission::Status status, const QString& grantLabel,
    std::function<void()> grantAction, const QString& identifier, std::function<void()> settingsAction, QWidget* parent)
{
    const auto [row, layout] = permissionStatusRow(title, identifier, parent);
    switch (status) {
    case InputPermission::Status::granted: {
        //: Settings, permissions: state of a permission the user has given
        QLabel* granted = plainLabel(QStringLiteral("✓ ") + SettingsViewTr::tr("Granted"), row);
        design::setTextStyle(granted, design::TextStyle::callout);
        ui::setStyleRole(granted, QStringLiteral("granted-status"));
        layout->addWidget(granted);
        break;
    }
    case InputPermission::Status::denied: {
        //: Settings, permissions: button that asks for a permission (a verb)
        QPushButton* grant = textButton(grantLabel.isEmpty() ? SettingsViewTr::tr("Grant") : grantLabel,
            identifier + QStringLiteral("-grant"), 13, row);
        QObject::connect(grant, &QPushButton::clicked, row, [grantAction] { grantAction(); });
        layout->addWidget(grant);
        if (settingsAction) {
            QPushButton* settings
                //: Settings, permissions: button that opens the system settings
                = textButton(SettingsViewTr::tr("Settings"), identifier + QStringLiteral("-settings"), 13, row);
            QObject::connect(settings, &QPushButton::clicked, row, [settingsAction] { settingsAction(); });
            layout->addWidget(settings);
        }
        break;
    }
    case InputPermission::Status::staleNeedsRestart: {
        layout->addWidget(accentStatus(QStringLiteral("↻ ") + SettingsViewTr::tr("Restart Required"), row,
            identifier + QStringLiteral("-restart-required")));
        break;
    }
    }
    return row;
}

} // namespace

QWidget* SettingsView::permissionRows(QWidget* parent)
{
    auto* rows = new QWidget(parent);
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::xs);
    PermissionStatusViewModel* permissions = m_permissions;
    layout->addWidget(permissionRow(
        //: Settings, permissions: title of the microphone permission row
        SettingsTr::tr("Microphone"),
        permissions->hasMicrophonePermission() ? InputPermission::Status::granted : InputPermission::Status::denied, {},
        [permissions] { permissions->requestMicrophone(); }, QStringLiteral("settings-permission-microphone"), {},
        rows));
    const QString accessibilityTitle = SettingsTr::tr("Accessibility (hotkey and paste)");
    const QString accessibilityIdentifier = QStringLiteral("settings-permission-accessibility");
    const SessionCapabilities& session = permissions->session();
    const auto reach = session.dictationReach();
    if (reach == SessionCapabilities::DictationReach::boundKey) {
        // Nothing to grant: the compositor runs the commands the user binds.
        // GNOME runs a custom shortcut's command on the key's press only.
        const QString howToBind = session.desktop == SessionCapabilities::Desktop::gnome
            ? SettingsViewTr::tr("Wayland windows cannot see other applications' keys, and GNOME runs a shortcut's "
                                 "command only when its key goes down: in Settings → Keyboard → Custom Shortcuts, "
                                 "bind a key to \"velldesk --dictation toggle\". Press it once to start dictating "
                                 "and again to paste into whichever window has the focus.")
            : SettingsViewTr::tr("Wayland windows cannot see other applications' keys: bind a key in your "
                                 "compositor to run \"velldesk --dictation press\" when it goes down and "
                                 "\"velldesk --dictation release\" when it comes up. The text is then pasted "
                                 "into whichever window has the focus.");
        addLimitedPermission(layout, accessibilityTitle, accessibilityIdentifier,
            session.compositorCommandSeen ? SettingsViewTr::tr("Key bound in the compositor")
                                          : SettingsViewTr::tr("Bind a key in the compositor"),
            howToBind, rows);
    } else if (reach == SessionCapabilities::DictationReach::xApplications
        || (reach == SessionCapabilities::DictationReach::nowhere
            && session.displayServer != SessionCapabilities::DisplayServer::x11)) {
        const bool someReach = reach == SessionCapabilities::DictationReach::xApplications;
        addLimitedPermission(layout, accessibilityTitle, accessibilityIdentifier,
            someReach ? SettingsViewTr::tr("X applications only") : SettingsViewTr::tr("Unavailable in this session"),
            someReach
                ? SettingsViewTr::tr(
                    "In this Wayland session the hotkey is heard and text is pasted only while an X application "
                    "(XWayland) is in front.")
                : SettingsViewTr::tr(
                    "This session has no X display with the XInput2 and XTest extensions, so the hotkey and the paste "
                    "cannot work here."),
            rows);
    } else {
        layout->addWidget(permissionRow(
            accessibilityTitle, permissions->accessibilityStatus(), {},
            [permissions] { permissions->requestAccessibility(); }, accessibilityIdentifier,
            [permissions] { permissions->openSettings(PermissionStatusViewModel::kAccessibilityPane); }, rows));
    }
    // What the desktop's portals ask of the user.
    QStringList portalNotes;
    if (session.usesPortalHotkey())
        portalNotes << SettingsViewTr::tr(
            "This desktop binds only key combinations for applications, not a modifier key alone such as Right Super: "
            "hold %1 to dictate.")
                           .arg(portalShortcutLabel(session));
    if (session.portalPasteAsksConsent())
        portalNotes << SettingsViewTr::tr(
            "At the first paste into a native window after each start, the desktop asks whether VellDesk may send "
            "keys to other windows (\"Allow remote interaction\"), since this desktop's portal cannot remember the "
            "answer. Allow it so that dictated text is pasted; otherwise it stays on the clipboard.");
    if (session.nativePillTakesKeyboard)
        portalNotes << SettingsViewTr::tr(
            "VellDesk's windows are native Wayland windows in this run (VELLDESK_NATIVE_WAYLAND), so the dictation "
            "pill takes the keyboard from the window you dictate into and the text may not reach it: start VellDesk "
            "without that setting to paste reliably.");
    if (!portalNotes.isEmpty())
        layout->addWidget(
            caption(portalNotes.join(QLatin1Char(' ')), rows, QStringLiteral("settings-permission-portal-note")));
    const QString systemAudioTitle = SettingsViewTr::tr("System Audio");
    if (!permissions->isSystemAudioSupported()) {
        // On the rows' grid, the reason where a status would be.
        const auto [notice, noticeLayout] = permissionStatusRow(
            systemAudioTitle, QStringLiteral("settings-permission-system-audio-unsupported"), rows);
        QLabel* reason = caption(SettingsViewTr::tr("Requires an audio output with a monitor source"), notice);
        // One line: wrapped, the value column would give it a word's width.
        reason->setWordWrap(false);
        noticeLayout->insertWidget(0, reason, 1);
        layout->addWidget(notice);
        return rows;
    }
    const auto readiness = permissions->systemAudioReadiness();
    layout->addWidget(permissionRow(
        systemAudioTitle, SystemAudioReadinessPolicy::permissionStatus(readiness),
        //: Settings, permissions: button text while system audio is being tested
        permissions->isRequestingSystemAudioPermission() ? SettingsViewTr::tr("Testing...")
                                                         : SettingsViewTr::tr("Test System Audio"),
        [permissions] { permissions->testSystemAudio(); }, QStringLiteral("settings-permission-system-audio"),
        [permissions] { permissions->openSettings(PermissionStatusViewModel::kAudioCapturePane); }, rows));
    if (readiness == SystemAudioReadinessPolicy::Status::restartRequired) {
        layout->addWidget(caption(accessibilityRestartHint(), rows));
        auto* restartRow = new QWidget(rows);
        auto* restartLayout = new QHBoxLayout(restartRow);
        restartLayout->setContentsMargins(0, 0, 0, 0);
        restartLayout->setSpacing(design::space::s);
        //: Settings, permissions: button that opens the system settings
        QPushButton* settings = textButton(SettingsViewTr::tr("Settings"),
            QStringLiteral("settings-permission-system-audio-settings"), 13, restartRow);
        connect(settings, &QPushButton::clicked, this,
            [permissions] { permissions->openSettings(PermissionStatusViewModel::kAudioCapturePane); });
        QPushButton* restart = textButton(SettingsViewTr::tr("Restart VellDesk"),
            QStringLiteral("settings-permission-system-audio-restart"), 13, restartRow);
        connect(restart, &QPushButton::clicked, this, [this] { startDetached(restartApplication()); });
        restartLayout->addWidget(settings);
        restartLayout->addWidget(restart);
        restartLayout->addStretch(1);
        layout->addWidget(restartRow);
    }
    return rows;
}

QWidget* SettingsView::repairToolsRow(QWidget* parent)
{
    // The three run on as many lines as the width needs (long in Russian).
    auto* row = new QWidget(parent);
    auto* layout = new FlowLayout(row, design::space::s);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* rerun
        = textButton(SettingsTr::tr("Run Setup Again"), QStringLiteral("settings-rerun-setup-button"), 13, row);
    QPushButton* reveal
        = textButton(SettingsTr::tr("Show in File Manager"), QStringLiteral("settings-reveal-app-button"), 13, row);
    QPushButton* reset
        = textButton(SettingsTr::tr("Reset Permissions"), QStringLiteral("settings-reset-permissions-button"), 13, row);
    connect(rerun, &QPushButton::clicked, this, [this] {
        if (m_services.context.appState)
            m_services.context.appState->resetOnboarding();
    });
    connect(reveal, &QPushButton::clicked, this, [this] { m_permissions->revealApplication(); });
    connect(reset, &QPushButton::clicked, this, [this] { startDetached(resetPermissionsAndRelaunch()); });
    layout->addWidget(rerun);
    layout->addWidget(reveal);
    layout->addWidget(reset);
    return row;
}

QWidget* SettingsView::accountSection(QWidget* parent)
{
    //: Settings: section title of the account
    auto* section
        = new SettingsSection(sectionHeader(SettingsTr::tr("Account"), QStringLiteral("account"), parent), parent);
    auto* rows = new QWidget(section);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* email = plainLabel({}, rows, QStringLiteral("settings-account-email"));
    QLabel* since = plainLabel({}, rows, QStringLiteral("settings-account-member-since"));
    design::setTextStyle(email, design::TextStyle::body);
    design::setTextStyle(since, design::TextStyle::body);
    //: Settings, account: label of the account's e-mail address
    rowsLayout->addWidget(labelledRow(SettingsTr::tr("Email"), email, rows));
    rowsLayout->addWidget(labelledRow(SettingsTr::tr("Member since"), since, rows));
    section->addRow(rows);
    onRefresh([this, rows, email, since] {
        const AppState* state = m_services.context.appState;
        const std::optional<User>* user = state ? &state->currentUser() : nullptr;
        rows->setVisible(user && user->has_value());
        if (!user || !user->has_value())
            return;
        email->setText(QString::fromStdString((*user)->email));
        const auto micros = (*user)->createdAt.time_since_epoch().count();
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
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

QWidget* SettingsView::appearanceSection(QWidget* parent)
{
    auto* section = new SettingsSection(
        //: Settings: section title of the looks (theme and accent)
        sectionHeader(SettingsViewTr::tr("Appearance"), QStringLiteral("appearance"), parent), parent);
    AppSettings& appSettings = *m_services.appSettings;
    StringOptions modes;
    for (AppearanceMode mode : { AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark })
        modes.push_back({ appearanceModeLabel(mode), design::rawValue(mode) });
    auto* modePicker = new SegmentedPicker(modes, QStringLiteral("settings-appearance-mode-picker"), section);
    //: Settings, appearance: label of the light/dark choice
    section->addRow(labelledRow(SettingsViewTr::tr("Theme"), modePicker, section));

    auto* grid = new QWidget(section);
    auto* gridOuter = new QVBoxLayout(grid);
    gridOuter->setContentsMargins(0, 0, 0, 0);
    gridOuter->setSpacing(design::space::s);
    QLabel* gridCaption = plainLabel(SettingsViewTr::tr("Accent color"), grid);
    design::setTextStyle(gridCaption, design::TextStyle::label);
    gridOuter->addWidget(gridCaption);
    auto* chips = new QGridLayout;
    chips->setSpacing(design::space::s);
    std::vector<AccentChip*> accentButtons;
    int index = 0;
    for (AccentChoice accent : design::allAccentChoices) {
        auto* chip = new AccentChip(accent, accentChoiceLabel(accent), grid);
        chip->setObjectName(QStringLiteral("settings-accent-") + design::rawValue(accent));
        chip->setAccessibleName(accentChoiceLabel(accent));
        chips->addWidget(chip, index / 3, index % 3);
        ++index;
        connect(chip, &QAbstractButton::clicked, this, [this, accent] {
            m_services.appSettings->setAccentChoice(accent);
            refreshAll();
        });
        accentButtons.push_back(chip);
    }
    gridOuter->addLayout(chips);
    section->addRow(grid);

    auto* preview = new QFrame(section);
    preview->setObjectName(QStringLiteral("settings-appearance-preview"));
    auto* previewLayout = new QHBoxLayout(preview);
    previewLayout->setContentsMargins(design::space::m, design::space::m, design::space::m, design::space::m);
    previewLayout->setSpacing(design::space::m);
    auto* tile = new QLabel(preview);
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    symbols::setLabelSymbol(tile, QStringLiteral("paintpalette"), 20);
    previewLayout->addWidget(tile);
    auto* previewText = new QWidget(preview);
    auto* previewTextLayout = new QVBoxLayout(previewText);
    previewTextLayout->setContentsMargins(0, 0, 0, 0);
    previewTextLayout->setSpacing(design::space::xs);
    //: Settings, appearance: title of the sample of the chosen looks
    QLabel* previewTitle = plainLabel(SettingsViewTr::tr("Preview"), previewText);
    design::setTextStyle(previewTitle, design::TextStyle::subheadline);
    QLabel* previewLine = caption({}, previewText, QStringLiteral("settings-appearance-preview-line"));
    previewTextLayout->addWidget(previewTitle);
    previewTextLayout->addWidget(previewLine);
    previewLayout->addWidget(previewText);
    previewLayout->addStretch(1);
    //: Settings, appearance: sample of a main button in the accent colour
    auto* primary = new QPushButton(SettingsViewTr::tr("Primary"), preview);
    primary->setObjectName(QStringLiteral("settings-appearance-preview-button"));
    primary->setEnabled(false);
    previewLayout->addWidget(primary);
    section->addRow(preview);
    section->addRow(caption(
        SettingsViewTr::tr(
            "Uses the system's adaptive colors so the accent works in Light, Dark, and increased contrast modes."),
        section));

    connect(modePicker, &SegmentedPicker::activated, this, [this](const QString& raw) {
        if (const auto mode = design::appearanceFromRawValue(raw))
            m_services.appSettings->setAppearanceMode(*mode);
        refreshAll();
    });
    onRefresh([this, &appSettings, modePicker, accentButtons, tile, previewLine, primary] {
        const AppearanceMode mode = design::currentAppearance(appSettings);
        const AccentChoice accent = design::currentAccent(appSettings);
        modePicker->setValue(design::rawValue(mode));
        for (AccentChip* chip : accentButtons) {
            const bool selected = chip->objectName() == QStringLiteral("settings-accent-") + design::rawValue(accent);
            chip->setChecked(selected);
            chip->setAccessibleDescription(
                //: Settings: accessible description of the chosen accent colour
                selected ? SettingsViewTr::tr("Selected") : SettingsViewTr::tr("Not selected"));
        }
        // The style sheet fills both with the accent in effect.
        ui::setStyleRole(tile, QStringLiteral("accent-preview-tile"));
        ui::setStyleRole(primary, QStringLiteral("accent-preview-button"));
        previewLine->setText(appearanceModeLabel(mode) + QStringLiteral(" · ") + accentChoiceLabel(accent));
    });
    return section;
}

QWidget* SettingsView::appBehaviorSection(QWidget* parent)
{
    auto* section = new SettingsSection(
        sectionHeader(SettingsTr::tr("App Behavior"), QStringLiteral("app-behavior"), parent), parent);
    QCheckBox* keepInTaskBar = labelledToggle(SettingsTr::tr("Keep the window in the task bar when it is closed"),
        QStringLiteral("settings-show-dock-icon-when-closed-toggle"), section);
    keepInTaskBar->setChecked(m_services.appSettings->keepInTaskBarWhenClosed());
    section->addRow(keepInTaskBar);
    section->addRow(caption(SettingsTr::tr("When off, closing the window leaves VellDesk in the tray."), section));
    connect(keepInTaskBar, &QCheckBox::clicked, this,
        [this](bool on) { m_services.appSettings->setKeepInTaskBarWhenClosed(on); });
    return section;
}

QWidget* SettingsView::computerUseSection(QWidget* parent)
{
    auto* section = new SettingsSection(
        sectionHeader(SettingsViewTr::tr("Computer Use"), QStringLiteral("computer-use"), parent), parent);
    QCheckBox* toggle = nullptr;
    section->addRow(twoLineToggle(SettingsViewTr::tr("Let Vell control this computer"),
        SettingsViewTr::tr(
            "Experimental. While the assistant is open, Vell can open the apps and links you approve. Off by default."),
        QStringLiteral("settings-computer-use-toggle"), section, &toggle));
    toggle->setChecked(m_services.appSettings->desktopComputerUseEnabled());
    connect(toggle, &QCheckBox::clicked, this,
        [this](bool on) { m_services.appSettings->setDesktopComputerUseEnabled(on); });
    return section;
}

QWidget* SettingsView::aboutSection(QWidget* parent)
{
    //: Settings: section title of the version and links
    auto* section
        = new SettingsSection(sectionHeader(SettingsTr::tr("About"), QStringLiteral("about"), parent), parent);
    QLabel* version = plainLabel(m_services.versionText, section, QStringLiteral("settings-about-version"));
    design::setTextStyle(version, design::TextStyle::mono);
    //: Settings, about: label of the application's version
    section->addRow(labelledRow(SettingsTr::tr("Version"), version, section));
    QCheckBox* beta = labelledToggle(
        SettingsViewTr::tr("Receive beta updates"), QStringLiteral("settings-receive-beta-updates-toggle"), section);
    beta->setChecked(m_services.appSettings->receiveBetaUpdates());
    section->addRow(beta);
    section->addRow(caption(SettingsViewTr::tr("Beta versions come earlier and may be less stable."), section));
    connect(beta, &QCheckBox::clicked, this, [this](bool on) { m_services.appSettings->setReceiveBetaUpdates(on); });
    QPushButton* check = textButton(
        SettingsViewTr::tr("Check for Updates…"), QStringLiteral("settings-check-for-updates-button"), 14, section);
    section->addRow(check);
    // Checked now, or once a recording is over.
    connect(check, &QPushButton::clicked, this, [this] {
        if (m_services.events)
            Q_EMIT m_services.events->checkForUpdatesRequested();
    });
    return section;
}

QWidget* SettingsView::signOutSection(QWidget* parent)
{
    auto* section = new SettingsSection(nullptr, parent);
    QPushButton* signOut = textButton(
        SettingsTr::tr("Sign Out"), QStringLiteral("settings-sign-out-button"), 14, section, TextButtonTone::secondary);
    section->addRow(signOut);
    connect(signOut, &QPushButton::clicked, this, [this] { startDetached(confirmSignOut()); });
    return section;
}

QWidget* SettingsView::dangerZoneSection(QWidget* parent)
{
    auto* section = new SettingsSection(
        sectionHeader(SettingsTr::tr("Danger Zone"), QStringLiteral("danger-zone"), parent), parent);
    auto* remove = new BusyActionButton(
        SettingsTr::tr("Delete Account…"), QStringLiteral("settings-delete-account-button"), true, section);
    remove->setDestructive(true);
    section->addRow(remove);
    QLabel* hint = caption(SettingsTr::tr("Deletes your account and everything stored in it on the service."), section);
    design::setTextTone(hint, design::TextTone::secondary);
    section->addRow(hint);
    connect(remove, &BusyActionButton::triggered, this, [this] { startDetached(confirmDeleteAccount()); });
    onRefresh([this, remove] { remove->setBusy(m_isDeletingAccount); });
    return section;
}

QCoro::Task<void> SettingsView::confirmSignOut()
{
    SettingsPresenter* presenter = m_services.context.presenter;
    AppState* state = m_services.context.appState;
    if (!presenter || !state)
        co_return;
    auto alive = m_lifetime.alive();
    // One dialog says all that signing out does, recordings not uploaded yet included.
    const int notUploaded = state->pendingBackupCount();
    const bool confirmed = co_await presenter->confirmIdentified(SettingsTr::tr("Sign out?"),
        signOutMessage(notUploaded), SettingsTr::tr("Sign Out and Remove"),
        /*: Sign-out question: button that stays signed in */ SettingsTr::tr("Cancel"), true,
        QStringLiteral("settings-sign-out-confirm-button"));
    if (!alive || !confirmed)
        co_return;
    co_await state->signOut(notUploaded);
}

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
    if (!alive || !confirmed || m_isDeletingAccount)
        co_return;
    m_isDeletingAccount = true;
    refreshAll();
    const std::optional<QString> error = co_await state->deleteAccount();
    if (!alive)
        co_return;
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
        if (!alive || !confirmed)
            co_return;
    }
    m_permissions->relaunch();
}

QCoro::Task<void> SettingsView::runLoads()
{
    auto alive = m_lifetime.alive();
    co_await m_sync->load();
    if (!alive || !m_onScreen)
        co_return;
    if (!m_serviceSections)
        co_return;
    co_await m_serviceSections->loadTelegramStatus(false);
    if (!alive || !m_onScreen || !m_serviceSections)
        co_return;
    co_await m_serviceSections->loadServerData(false);
}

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

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_onScreen)
        return;
    m_onScreen = true;
    m_leftTheFront = false;
    m_permissions->refresh();
    startDetached(runLoads());
}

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
