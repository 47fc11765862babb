#pragma once

#include "Core/AppearanceChoice.h"
#include "Core/DictationSettings.h"
#include "Core/OnboardingSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <vector>

namespace vell {

class Defaults;

// The application's settings and onboarding progress, each key named once in
// one table with its stored name, its type and its default. The only reader
// and writer of these keys in the user defaults: a value is read afresh from
// the defaults each time (launch arguments first, as the defaults answer),
// a stored value of another type reads as the default, and each write that
// changes what a key reads emits that key's signal once. Main thread only.
//
// The stored names and formats are those existing settings files hold:
// booleans and numbers as the settings file writes them, the dictation
// languages as JSON bytes.
//
// The dictation's keys and the onboarding's progress are read and written
// through their parts, dictation() and onboarding(); the signals of all keys
// are this object's.
class AppSettings final : public QObject {
    Q_OBJECT
public:
    enum class Key {
        accentChoice,
        appearanceMode,
        desktopComputerUseEnabled,
        keepInTaskBarWhenClosed,
        receiveBetaUpdates,
        dictationHotkey,
        dictationHandsFreeHotkey,
        dictationCleanupLevel,
        dictationAICleanup,
        dictationContextAwareFormatting,
        dictationEnabled,
        dictationLanguages,
        transcriptionLanguage,
        dictationTranslationTargetLanguage,
        pendingMagicLinkRequestedAt,
        onboardingV5PreAuthCompleted,
        onboardingV5PreAuthCurrentPage,
        onboardingV5PostAuthCurrentPage,
        onboardingV5PostAuthCompleted,
        onboardingV4Completed,
        onboardingV4CurrentPage,
        onboardingV3Completed,
        onboardingV2Completed,
        onboardingMicAcknowledged,
        onboardingSystemAudioSetupCompleted,
    };
    static constexpr int kKeyCount = static_cast<int>(Key::onboardingSystemAudioSetupCompleted) + 1;

    enum class Type { boolean, integer, text, bytes };

    struct Entry {
        Key key;
        // The stored name; for a key kept per user, the prefix the user's id follows.
        const char* name;
        Type type;
        QVariant fallback;
        void (AppSettings::*changed)();
        bool perUser = false;
    };
    // Every key, in the order of Key.
    static const std::array<Entry, kKeyCount>& table();
    static const Entry& entry(Key key);
    // The stored name of the key (with the user's id for a per-user key).
    static QString storedName(Key key, const QString& userId = {});

    explicit AppSettings(Defaults& store, QObject* parent = nullptr);

    // The key's value as its type; the default when nothing is stored or
    // passed, or when what is there is not of the key's type.
    QVariant value(Key key, const QString& userId = {}) const;
    // True when a launch argument or the settings file has the key.
    bool isSet(Key key, const QString& userId = {}) const;
    // True when the settings file itself has the key.
    bool isStored(Key key, const QString& userId = {}) const;
    // Removes the stored value: the key reads as passed, or as its default.
    void reset(Key key, const QString& userId = {});
    // Reads every key afresh and emits the signal of each one whose value
    // changed since it was last read or written here (after the store was
    // changed underneath, as the sign-out's wipe does).
    void refresh();
    // The defaults underneath, for the sign-out's wipe of the whole file
    // (followed by refresh()).
    Defaults& store() const { return m_store; }

    AccentChoice accentChoice() const;
    void setAccentChoice(AccentChoice choice);
    AppearanceMode appearanceMode() const;
    void setAppearanceMode(AppearanceMode mode);
    bool desktopComputerUseEnabled() const;
    void setDesktopComputerUseEnabled(bool enabled);
    bool keepInTaskBarWhenClosed() const;
    void setKeepInTaskBarWhenClosed(bool show);
    // The beta update channel is allowed as well as the default one.
    bool receiveBetaUpdates() const;
    void setReceiveBetaUpdates(bool receive);

    // Seconds since the epoch; 0 when no sign-in link is awaited.
    std::int64_t pendingMagicLinkRequestedAt() const;
    void setPendingMagicLinkRequestedAt(std::int64_t seconds);

    DictationSettings& dictation() { return m_dictation; }
    const DictationSettings& dictation() const { return m_dictation; }
    OnboardingSettings& onboarding() { return m_onboarding; }
    const OnboardingSettings& onboarding() const { return m_onboarding; }

    // The value of a boolean or integer key as such (for the keys the
    // onboarding flags handle alike).
    bool flag(Key key, const QString& userId = {}) const;
    void setFlag(Key key, bool on, const QString& userId = {});
    int integer(Key key) const;
    void setInteger(Key key, int value);

Q_SIGNALS:
    void accentChoiceChanged();
    void appearanceModeChanged();
    void desktopComputerUseEnabledChanged();
    void keepInTaskBarWhenClosedChanged();
    void receiveBetaUpdatesChanged();
    void dictationHotkeyChanged();
    void dictationHandsFreeHotkeyChanged();
    void dictationCleanupLevelChanged();
    void dictationAICleanupChanged();
    void dictationContextAwareFormattingChanged();
    void dictationEnabledChanged();
    void dictationLanguagesChanged();
    void transcriptionLanguageChanged();
    void dictationTranslationTargetLanguageChanged();
    void pendingMagicLinkRequestedAtChanged();
    void onboardingV5PreAuthCompletedChanged();
    void onboardingV5PreAuthCurrentPageChanged();
    void onboardingV5PostAuthCurrentPageChanged();
    // For any user's key.
    void onboardingV5PostAuthCompletedChanged();
    void onboardingV4CompletedChanged();
    void onboardingV4CurrentPageChanged();
    void onboardingV3CompletedChanged();
    void onboardingV2CompletedChanged();
    void onboardingMicAcknowledgedChanged();
    void onboardingSystemAudioSetupCompletedChanged();

private:
    friend class DictationSettings;
    friend class OnboardingSettings;

    void write(Key key, const QVariant& value, const QString& userId = {});
    QString text(Key key) const;

    Defaults& m_store;
    // What each key (the per-user one aside) read when last read or written here.
    std::vector<QVariant> m_known;
    DictationSettings m_dictation { *this };
    OnboardingSettings m_onboarding { *this };
};

} // namespace vell
