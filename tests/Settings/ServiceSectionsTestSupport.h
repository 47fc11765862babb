#pragma once

#include "Client/APIClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Settings/ServiceSectionsModel.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vell::test {

// Answers the settings window's questions from a script and keeps what it was
// asked to copy and open.
class ScriptedSettingsPresenter final : public SettingsPresenter {
public:
    struct Question {
        QString title;
        QString message;
        QString confirmLabel;
        bool destructive = false;
    };
    std::vector<Question> questions;
    bool answer = true;
    // When set, a question waits until the gate opens.
    std::shared_ptr<FakeGate> gate;
    std::vector<QString> copied;
    std::vector<QUrl> opened;
    bool opens = true;

    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, QString, bool destructive) override
    {
        questions.push_back({ title, message, confirmLabel, destructive });
        if (gate && !gate->isOpen())
            co_await qCoro(gate.get(), &FakeGate::opened);
        co_return answer;
    }
    QCoro::Task<void> alert(QString, QString, QString) override { co_return; }
    void copyText(const QString& text) override { copied.push_back(text); }
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return opens;
    }
};

// A real client against the fake service, a language manager over private
// settings, virtual time and a scripted presenter.
class ServiceSectionsFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeService fake;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<LanguageManager> language;
    VirtualClock clock;
    ScriptedSettingsPresenter presenter;
    // The wall clock pairings expire on: 2027-01-15 08:00:00 UTC.
    Timestamp wallNow = Timestamp(std::chrono::seconds(1'800'000'000));

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), QStringList {});
        language = std::make_unique<LanguageManager>(*defaults, QStringLiteral("global"));
        language->installInApplication();
        language->setLanguage(SupportedLanguage::english);
    }

    // What a test let go of last (a cancelled wait resumes through the event
    // queue) runs while the clock it waited on is still there.
    void TearDown() override { VirtualClock::drainEvents(); }

    SettingsContext context() { return { nullptr, client.get(), language.get(), &clock, &presenter }; }

    std::unique_ptr<ServiceSectionsModel> makeServiceSections()
    {
        return std::make_unique<ServiceSectionsModel>(context(), [this] { return wallNow; });
    }

    template <class T> T run(QCoro::Task<T> task) { return awaitTask(std::move(task)); }

    int hits(const char* method, const char* path) const
    {
        return static_cast<int>(fake.requests(method, QString::fromLatin1(path)).size());
    }
    // The JSON body of the last request to the path, parsed.
    QJsonObject lastBody(const char* method, const char* path) const
    {
        const auto list = fake.requests(method, QString::fromLatin1(path));
        return list.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(list.last().body).object();
    }
    // Moves virtual time on and lets what it woke reach the fake and come back.
    void advance(std::chrono::milliseconds delta, int expectedRequests = -1)
    {
        clock.advance(delta);
        if (expectedRequests >= 0) {
            FakeService::waitUntil([&] { return fake.requests().size() >= expectedRequests; });
            // The answer comes back in real time; a poll then sleeps again.
            FakeService::waitUntil([&] { return clock.pendingCount() > 0; }, 1000);
        }
        for (int i = 0; i < 20; ++i)
            VirtualClock::drainEvents();
    }
};

inline QByteArray telegramStatusJson(bool linked, const char* extra = "")
{
    return QByteArray(R"({"linked":)") + (linked ? "true" : "false") + R"(,"bot_username":"VellDeskBot")" + extra + "}";
}

inline QByteArray pairingJson(const char* expiresAt = "2027-01-15T08:00:10Z",
    const char* webLink = "https://t.me/VellDeskBot?start=pair-123",
    const char* deepLink = "tg://resolve?domain=VellDeskBot&start=pair-123")
{
    return QByteArray(R"({"bot_username":"VellDeskBot","deep_link":")") + deepLink + R"(","web_link":")" + webLink
        + R"(","expires_at":")" + expiresAt + R"("})";
}

inline QByteArray systemInfoJson(const char* mode = "vell_cloud")
{
    return QByteArray(R"({"app_name":"Vell","deployment_mode":")") + mode
        + R"(","public_base_url":"https://x","cloud_base_url":"https://x","mcp_url":"https://x/mcp","git_dirty":false,)"
          R"("audio_retention_policy":"keep","self_hosting_available":true})";
}

inline QByteArray ownershipEntry(const char* name, const char* classification)
{
    return QByteArray(R"({"name":")") + name + R"(","classification":")" + classification
        + R"(","reason":"r","contains_user_content":true,"requires_reconnect":false})";
}

inline QByteArray connectionJson(const char* id, const char* label, const char* status = "active", bool enabled = true,
    const char* lastError = nullptr)
{
    QByteArray json = QByteArray(R"({"id":")") + id + R"(","server_label":")" + label
        + R"(","server_url":"https://mcp.example.com/)" + id
        + R"(","transport":"http","auth_type":"none","has_token":false,"privacy_level":"private",)"
          R"("sync_interval_minutes":60,"status":")"
        + status + R"(","enabled":)" + (enabled ? "true" : "false") + R"(,"created_at":"2026-01-01")";
    if (lastError)
        json += QByteArray(R"(,"last_error":")") + lastError + "\"";
    return json + "}";
}

} // namespace vell::test
