/*
 * Supplies the chat panel tests with a fake server, recording speech and dialog services, and a
 * fixture that ties them together. The JSON builders nest: chatJson() makes one thread,
 * chatListJson() wraps several, and detailJson() reopens one to add what messageJson() made. A
 * test registers such replies on the fake service, builds a view with makeView(), then calls
 * show(), which starts the first load and so has to come after the replies it needs. The recorders
 * are shared with the view, so a test can read afterwards what the view asked of them.
 */
#pragma once

#include "Audio/TTSProvider.h"
#include "Client/APIClient.h"
#include "Companion/CompanionPresenter.h"
#include "Companion/CompanionView.h"
#include "Foundation/Defaults.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace vell::test {

// Records what read-aloud would say; speak() returns at once.
class RecordingTTS final : public TTSProvider {
public:
    QCoro::Task<void> speak(QString text) override
    {
        spoken.append(text);
        co_return;
    }
    void stop() override { ++stops; }
    QStringList spoken;
    int stops = 0;
};

// Answers the delete confirmation with a fixed choice and records the sheet.
class AnsweringPresenter final : public CompanionPresenter {
public:
    void showSheet(QDialog* sheet) override { shownSheet = sheet; }
    void hideSheet(QDialog*) override { shownSheet = nullptr; }
    void confirmDelete(QWidget*, const QString& title, const QString& message, const QString&, const QString&,
        std::function<void(bool)> answer) override
    {
        asked.append(title + QLatin1Char('|') + message);
        answer(answerDelete);
    }
    bool answerDelete = true;
    QStringList asked;
    QDialog* shownSheet = nullptr;
};

// 2025-03-01 12:00:00 UTC, the panel's "now".
inline Timestamp fixedNow()
{
    return Timestamp(std::chrono::seconds(1740830400));
}

// Leaves the title key out when title is null, which makes the thread untitled. Both times are one
// hour before fixedNow(), hence the "1 hr. ago" a row shows. The arguments are spliced in
// unescaped and must already be valid inside a JSON string.
inline QByteArray chatJson(const char* id, const char* title = nullptr)
{
    QByteArray json = R"({"id":")" + QByteArray(id) + R"(",)";
    if (title)
        json += R"("title":")" + QByteArray(title) + R"(",)";
    return json + R"("created_at":"2025-03-01T11:00:00Z","updated_at":"2025-03-01T11:00:00Z"})";
}

inline QByteArray chatListJson(std::initializer_list<const char*> ids)
{
    QByteArray json = R"({"chats":[)";
    bool first = true;
    for (const char* id : ids) {
        if (!first)
            json += ',';
        first = false;
        json += chatJson(id);
    }
    return json + "]}";
}

inline QByteArray messageJson(const char* id, const char* role, const char* text)
{
    return R"({"id":")" + QByteArray(id) + R"(","role":")" + role + R"(","content":")" + text
        + R"(","citations":[],"created_at":"2025-03-01T11:59:00Z"})";
}

inline QByteArray detailJson(const char* id, const QByteArray& messages)
{
    QByteArray chat = chatJson(id);
    // Drops the closing brace so that the messages array joins the same object instead of
    // following it.
    chat.chop(1);
    return chat + R"(,"messages":[)" + messages + "]}";
}

// The blank line ends the event. The data must stay on one line, so callers escape its newlines
// first.
inline QByteArray frame(const char* event, const QByteArray& data)
{
    return "event: " + QByteArray(event) + "\ndata: " + data + "\n\n";
}

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("tok"));
        defaults = std::make_unique<Defaults>(settingsDir.filePath(QStringLiteral("d.conf")), QStringList());
    }

    std::unique_ptr<CompanionView> makeView(std::optional<QString> initial, bool switcher,
        std::vector<Recording> recordings = {}, std::function<void()> voice = nullptr)
    {
        CompanionView::Services services;
        services.speech = tts;
        services.presenter = presenter;
        services.now = [] { return fixedNow(); };
        // The defaults and the client are passed as plain pointers owned by the fixture; a view
        // held in a test body is destroyed before them.
        services.defaults = defaults.get();
        auto view = std::make_unique<CompanionView>(
            api.get(), std::move(recordings), std::move(initial), switcher, std::move(voice), services);
        view->resize(900, 700);
        return view;
    }

    // Shows the view and waits until its first load has asked for what it needs.
    void show(CompanionView& view, int requests)
    {
        view.show();
        // ASSERT_TRUE in a helper leaves only the helper, so after a timeout the calling test
        // still goes on.
        ASSERT_TRUE(fake.waitForRequests(requests));
        // The condition never holds, so this lets the full 50 ms pass for the last reply to be
        // taken in before the flush.
        FakeService::waitUntil([] { return false; }, 50);
        view.flushUpdates();
    }

    // The widget of that name under `parent`; a missing one ends the test
    // (Google Test reports the exception as the test's failure).
    template <class W> static W* find(const QObject& parent, const char* name)
    {
        auto* widget = parent.findChild<W*>(QString::fromLatin1(name));
        if (!widget)
            throw std::runtime_error(std::string("no widget named ") + name);
        return widget;
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = 5000)
    {
        return FakeService::waitUntil(condition, ms);
    }

    // Declared before the client that uses its address, and therefore destroyed after it.
    FakeService fake;
    QTemporaryDir settingsDir;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<RecordingTTS> tts = std::make_shared<RecordingTTS>();
    std::shared_ptr<AnsweringPresenter> presenter = std::make_shared<AnsweringPresenter>();
};

} // namespace vell::test
