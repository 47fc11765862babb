#pragma once

#include "Models/UserSettings.h"
#include "Settings/ServiceSections.h"
#include "Settings/SettingsDictation.h"

#include <QByteArray>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <deque>

namespace vell::test {

// A whole settings reply as the service sends it.
inline QByteArray settingsJson(
    const char* language, const char* style, const char* instructions, const char* cleanup = "light")
{
    // The arguments are pasted in without escaping, so they must already be valid inside a JSON
    // string; a quote or a backslash would break the reply.
    QByteArray json = "{\"default_language\":\"multi\",\"summary_language\":\"" + QByteArray(language)
        + "\",\"summary_style\":\"" + QByteArray(style) + "\",";
    // Null leaves the key out altogether, while "" sends it with an empty value, so a test can
    // tell an absent field from an empty one.
    if (instructions)
        json += "\"summary_instructions\":\"" + QByteArray(instructions) + "\",";
    json += "\"dictation_live_stt_provider\":\"deepgram\",\"dictation_live_stt_model\":\"nova-3\","
            "\"recording_live_stt_provider\":\"deepgram\",\"recording_live_stt_model\":\"nova-3\","
            "\"file_stt_provider\":\"deepgram\",\"file_stt_model\":\"nova-3\",\"dictation_post_filter_enabled\":true,"
            "\"dictation_cleanup_level\":\""
        + QByteArray(cleanup)
        + "\",\"dictation_post_filter_provider\":\"openai\",\"dictation_post_filter_model\":\"m\",\"region\":"
          "\"global\"}";
    return json;
}

// Records the window's calls into the workspace and shows one section.
class FakeServiceSections final : public ServiceSections {
public:
    // The log is borrowed and must outlive this object; the caller shares it to see these calls
    // among its own entries.
    explicit FakeServiceSections(QStringList* log)
        : m_log(log)
    {
    }
    QCoro::Task<void> loadTelegramStatus(bool silent) override
    {
        *m_log << QStringLiteral("telegram %1").arg(silent ? QStringLiteral("silent") : QStringLiteral("visible"));
        co_return;
    }
    QCoro::Task<void> loadServerData(bool silent) override
    {
        *m_log << QStringLiteral("server %1").arg(silent ? QStringLiteral("silent") : QStringLiteral("visible"));
        co_return;
    }
    void stopTelegramLinkPolling() override { *m_log << QStringLiteral("stop-poll"); }
    std::vector<QWidget*> makeInboxAndSourcesSections(QWidget* parent) override
    {
        // The parent given owns the label, and the object name is how a test finds out whether the
        // section is on the page.
        auto* section = new QLabel(QStringLiteral("workspace"), parent);
        section->setObjectName(QStringLiteral("fake-workspace-section"));
        return { section };
    }
    QWidget* makeIdentityAndVoiceSection(QWidget* parent) override
    {
        auto* section = new QLabel(QStringLiteral("identity"), parent);
        section->setObjectName(QStringLiteral("settings-identity-header"));
        return section;
    }

private:
    QStringList* m_log;
};

// Answers the window's questions from a script and records them.
class ScriptedPresenter final : public SettingsPresenter {
public:
    QStringList asked;
    // Used up from the front, one for each confirm(). With { false, true } the first question is
    // refused, the second agreed to and a third refused, because an empty queue means no.
    std::deque<bool> answers;
    QStringList copied;
    QList<QUrl> opened;
    // The identifiers given to the confirming buttons.
    QStringList confirmIdentifiers;
    QCoro::Task<bool> confirmIdentified(QString title, QString message, QString confirmLabel, QString cancelLabel,
        bool destructive, QString confirmIdentifier) override
    {
        // Only the identifier is kept here; the rest goes through confirm(), so the question also
        // lands in asked and messages and takes an answer.
        confirmIdentifiers << confirmIdentifier;
        return confirm(
            std::move(title), std::move(message), std::move(confirmLabel), std::move(cancelLabel), destructive);
    }
    // The questions' messages, in order.
    QStringList messages;
    QCoro::Task<bool> confirm(QString title, QString message, QString, QString, bool) override
    {
        asked << QStringLiteral("confirm ") + title;
        messages << message;
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        co_return answer;
    }
    QCoro::Task<void> alert(QString title, QString message, QString) override
    {
        // Alerts share the list with confirmations under their own prefix, so asked.size() counts
        // both; messages holds confirmations only.
        asked << QStringLiteral("alert ") + title + QStringLiteral(": ") + message;
        co_return;
    }
    void copyText(const QString& text) override { copied << text; }
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

// The dictation engine's settings in memory.
class FakeSettingsDictation final : public SettingsDictation {
public:
    bool enabled = true;
    // A raw string and not a DictationHotkey, so a test can store a value that names no key.
    QString hotkey = QStringLiteral("right_command");
    std::optional<DictationHotkey> handsFree;
    bool contextAware = true;
    QString target = QStringLiteral("en");
    std::vector<UserSettings> ingested;
    QStringList prefetches;
    int monitorRefreshes = 0;

    bool isFeatureEnabled() const override { return enabled; }
    void setFeatureEnabled(bool on) override
    {
        // The value is stored before changed() goes out, as in the other setters, so a listener
        // that reads back sees the new one. The signal is sent even when the value is the same.
        enabled = on;
        Q_EMIT changed();
    }
    QString hotkeyChoice() const override { return hotkey; }
    void setHotkey(DictationHotkey key) override
    {
        hotkey = key.rawValue();
        Q_EMIT changed();
    }
    std::optional<DictationHotkey> resolvedHandsFreeHotkey() const override { return handsFree; }
    void setHandsFreeHotkey(std::optional<DictationHotkey> key) override
    {
        handsFree = key;
        Q_EMIT changed();
    }
    bool contextAwareFormattingEnabled() const override { return contextAware; }
    void setContextAwareFormattingEnabled(bool on) override
    {
        contextAware = on;
        Q_EMIT changed();
    }
    QString translationTarget() const override { return target; }
    void selectTranslationTarget(const QString& code) override
    {
        target = code;
        Q_EMIT changed();
    }
    // Records the copy without emitting changed(), so account settings that arrive do not refresh
    // the listeners by this route.
    void ingestSettings(const UserSettings& settings) override { ingested.push_back(settings); }
    void scheduleSessionConfigPrefetch(const QString& reason) override { prefetches << reason; }
    bool isHotkeyMonitoringRunning() const override { return true; }
    void installGlobalMonitors() override { }
    void refreshHotkeyMonitoring() override { ++monitorRefreshes; }
};

} // namespace vell::test
