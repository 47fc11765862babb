#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Settings/AccountSettingsSync.h"
#include "Settings/ServiceSections.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vell {

class AppEvents;
class AppRelauncher;
class DictationManager;
class AudioDeviceBackend;
class AppSettings;
class DictationLanguageStore;
class InputPermission;
class PermissionProbe;
class SettingsDictation;
class PermissionStatusViewModel;

namespace settingsform {
class SegmentedPicker;
class SettingsFormPage;
class SettingsSection;
class Wording;
} // namespace settingsform

// The three parts of the settings screen, in the picker's order.
enum class SettingsCategory { workspace, voice, account };

// The settings screen of the main window: a category picker and the sections
// of the chosen category. Made each time the settings destination is opened,
// so every value starts afresh with each opening. While on screen it loads
// the account settings, then the Telegram status, then the server data; when
// the application comes back to the front it reloads the Telegram status
// visibly and the server data silently; when it leaves the screen the
// permission poll and the Telegram link poll stop.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        SettingsContext context;
        SettingsDictation* dictation = nullptr;
        DictationLanguageStore* languageStore = nullptr;
        AppSettings* appSettings = nullptr;
        PermissionProbe* permissions = nullptr;
        InputPermission* inputPermission = nullptr;
        AppEvents* events = nullptr;
        // The short system-audio capture, and whether the output can be recorded at all.
        std::function<QCoro::Task<bool>(double timeoutSeconds)> systemAudioPreflight;
        std::function<QCoro::Task<bool>()> systemAudioSupported;
        // The account settings on the service; by default through the app state's client.
        std::function<QCoro::Task<UserSettings>()> fetchSettings;
        std::function<QCoro::Task<UserSettings>(UpdateSettingsRequest)> updateSettings;
        // Makes the state and sections of the workspace category and the
        // identity section; none leaves them out.
        ServiceSectionsFactory makeServiceSections;
        // "1.0 (1)"; by default from this build's info dictionary.
        QString versionText;
        // Objects made for this screen alone, kept as long as it lives.
        std::vector<std::shared_ptr<void>> owned;
    };

    // The application's objects the screen is made from.
    struct ApplicationParts {
        AppState* appState = nullptr;
        AppSettings* appSettings = nullptr;
        DictationManager* dictation = nullptr;
        LanguageManager* language = nullptr;
        DictationLanguageStore* languageStore = nullptr;
        PermissionProbe* permissions = nullptr;
        AppRelauncher* relauncher = nullptr;
        std::shared_ptr<AudioDeviceBackend> audio;
        AppEvents* events = nullptr;
        ServiceSectionsFactory makeServiceSections;
    };
    // The screen over the application's objects, with the message-box
    // presenter and the system clock.
    static SettingsView* forApplication(const ApplicationParts& parts, QWidget* parent);

    explicit SettingsView(Services services, QWidget* parent = nullptr);
    ~SettingsView() override;

    static QString rawValue(SettingsCategory category);
    // Exactly one of the three raw values (case-sensitive), else none.
    static std::optional<SettingsCategory> categoryFromRawValue(const QString& raw);
    QString categoryTitle(SettingsCategory category) const;
    QString categoryCaption(SettingsCategory category) const;

    // Option lists, labels in the interface language.
    std::vector<std::pair<QString, QString>> summaryLanguageOptions() const;
    std::vector<std::pair<QString, QString>> summaryStyleOptions() const;
    std::vector<std::pair<QString, QString>> cleanupLevelOptions() const;
    QString cleanupLevelDescription(const QString& level) const;
    QString dictationStatusText() const;
    QString cleanupStatusText() const;

    SettingsCategory selectedCategory() const { return m_category; }
    void selectCategory(SettingsCategory category);
    AccountSettingsSync& accountSettings() const { return *m_sync; }
    PermissionStatusViewModel& permissions() const { return *m_permissions; }
    ServiceSections* serviceSections() const { return m_serviceSections.get(); }
    bool isDeletingAccount() const { return m_isDeletingAccount; }
    // The load of a screen opening: account settings, Telegram, server data.
    QCoro::Task<void> runLoads();
    // The application came back to the front.
    void handleBecameActive();

    // Dialog flows started by the buttons.
    QCoro::Task<void> confirmSignOut();
    QCoro::Task<void> confirmDeleteAccount();
    QCoro::Task<void> resetPermissionsAndRelaunch();
    QCoro::Task<void> restartApplication();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

Q_SIGNALS:
    // The shown form reads its values again.
    void refreshRequested();

private:
    QString key(const char* source) const;
    // The sections of one category that the settings make themselves, and
    // the refreshers that fill them; made the first time the category is
    // shown and kept for as long as the screen lives.
    struct CategoryPage {
        std::vector<QPointer<QWidget>> sections;
        std::vector<QMetaObject::Connection> refreshers;
    };

    // The category picker and its caption, made once; retranslatePicker
    // words them again.
    void buildCategoryPicker();
    void retranslatePicker();
    // Puts the sections of the chosen category on the page: the settings'
    // own as they were kept, those of the service sections afresh.
    void showCategory();
    CategoryPage& page(SettingsCategory category);
    const std::vector<QPointer<QWidget>>& ownSections(SettingsCategory category);
    void dropPage(CategoryPage& built);
    void refreshAll();
    // Runs `refresher` now and on every refreshAll until its page is dropped.
    void onRefresh(std::function<void()> refresher);

    std::vector<QWidget*> voiceSections(QWidget* parent);
    std::vector<QWidget*> accountSections(QWidget* parent);
    QWidget* appLanguageSection(QWidget* parent);
    QWidget* transcriptionSection(QWidget* parent);
    QWidget* summarySection(QWidget* parent);
    QWidget* dictationSection(QWidget* parent);
    struct DictationControls;
    void wordDictationControls(const DictationControls& controls) const;
    void connectDictationControls(const DictationControls& controls);
    void refreshDictationControls(const DictationControls& controls, settingsform::SettingsSection& section);
    // The permission rows as the state now is, their texts worded by `words`.
    QWidget* permissionRows(QWidget* parent, settingsform::Wording& words);
    void systemAudioRows(QVBoxLayout* layout, settingsform::Wording& words, QWidget* rows);
    QWidget* repairToolsRow(settingsform::SettingsSection* section);
    QWidget* accountSection(QWidget* parent);
    QWidget* appearanceSection(QWidget* parent);
    QWidget* appBehaviorSection(QWidget* parent);
    QWidget* computerUseSection(QWidget* parent);
    QWidget* aboutSection(QWidget* parent);
    QWidget* signOutSection(QWidget* parent);
    QWidget* dangerZoneSection(QWidget* parent);
    void discardSection(QWidget* section);

    Services m_services;
    SettingsCategory m_category = SettingsCategory::workspace;
    std::unique_ptr<ServiceSections> m_serviceSections;
    // Sections taken off the page and not yet deleted.
    std::vector<QPointer<QWidget>> m_discardedSections;
    AccountSettingsSync* m_sync = nullptr;
    PermissionStatusViewModel* m_permissions = nullptr;
    bool m_isDeletingAccount = false;
    bool m_onScreen = false;
    bool m_leftTheFront = false;

    settingsform::SegmentedPicker* m_categoryPicker = nullptr;
    QLabel* m_categoryLabel = nullptr;
    QLabel* m_categoryCaption = nullptr;
    settingsform::SettingsFormPage* m_page = nullptr;
    std::vector<QPointer<QWidget>> m_serviceSectionViews;
    QPointer<QWidget> m_identitySection;
    // The pages of the categories, by the category's place in the picker.
    std::array<CategoryPage, 3> m_pages;
    // Where the refreshers of the page being made go.
    std::vector<QMetaObject::Connection>* m_collecting = nullptr;
    LifetimeGuard m_lifetime;
};

} // namespace vell
