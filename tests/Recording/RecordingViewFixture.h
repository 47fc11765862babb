/*
 * Builds the surroundings a recording view needs, anew for each test. SetUp() creates the
 * settings, then the language manager on them, then the client on the fake service's address, and
 * environment() hands these to a view together with the presenter. The static helpers write the
 * JSON bodies that tests give the fake service as replies.
 */
#pragma once

#include "Client/APIClient.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingViewFakes.h"
#include "Recording/SpeakerChipView.h"
#include "support/FakeService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vell::test {

// The service fake, a client on it, a private language choice and the fake
// presenter, for the recording views.
class RecordingViewFixture : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the client goes before the service and the
    // language manager before its settings.
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<LanguageManager> language;
    FakeService fake;
    std::unique_ptr<APIClient> client;
    FakeRecordingViewPresenter presenter;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), QStringList {});
        language = std::make_unique<LanguageManager>(*defaults, QStringLiteral("global"));
        language->installInApplication();
        language->setLanguage(SupportedLanguage::english, *defaults);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
    }

    // Dereferences client and language, so it must not be called before SetUp() has created them.
    SpeakerChipView::Environment environment() { return { *client, *language, presenter }; }

    // The id and name are inserted without escaping, so they must not contain quotes or
    // backslashes.
    static QByteArray personJson(const char* id, const char* name)
    {
        return QByteArray(R"({"id":")") + id + R"(","display_name":")" + name
            + R"(","voiceprint_count":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"})";
    }
    static QByteArray peopleJson(std::initializer_list<std::pair<const char*, const char*>> people)
    {
        QByteArray out = "[";
        for (const auto& [id, name] : people) {
            // A size above 1 means a person already follows the bracket, so an empty list gives
            // "[]" with no comma.
            if (out.size() > 1)
                out += ',';
            out += personJson(id, name);
        }
        return out + "]";
    }
    static QByteArray detailJson(const char* id)
    {
        return QByteArray(R"({"id":")") + id + R"(","type":"meeting","created_at":"2025-01-31T09:30:00Z"})";
    }
};

} // namespace vell::test
