/*
 * Gives backup tests a private data folder and the means to fill it with manifests and recordings.
 * The fixture points XDG_DATA_HOME at a temporary folder before the test body runs, and its path
 * helpers name the places below it where a backup's files belong. Tests put files there directly,
 * let the code under test work on them, and read back manifests, bytes or permissions.
 */
#pragma once

#include "Audio/AudioFileWriter.h"
#include "Backup/RecordingBackupStore.h"
#include "Foundation/Json/ServerDate.h"
#include "support/RecordingCrashBackend.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <sys/stat.h>

namespace vell::test {

// The text must be a date the parser accepts: the result is dereferenced unchecked.
inline Timestamp dateOf(const char* text)
{
    return *parseServerDate(text);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper but not its caller, which goes on with the failure recorded.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// lstat looks at a symbolic link itself, not its target. A missing path gives 0, and the mask
// keeps the setuid, setgid and sticky bits.
inline unsigned modeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0U;
}

// A manifest with the required keys and `extra` (a JSON fragment of further
// members, e.g. R"("syncState":"localReady")").
inline QByteArray manifestJson(const QString& id, const QByteArray& extra = {},
    const char* updatedAt = "2025-01-31T09:30:00Z", double durationSeconds = 2.0)
{
    // The id and the extra members go in unescaped, so they must already be valid inside JSON.
    QByteArray json = "{\"recordingId\":\"" + id.toUtf8() + "\",\"recordingType\":\"meeting\","
        + "\"createdAt\":\"2025-01-31T09:00:00Z\",\"durationSeconds\":" + QByteArray::number(durationSeconds)
        + ",\"segmentCount\":0,\"updatedAt\":\"" + updatedAt + "\"";
    if (!extra.isEmpty())
        json += "," + extra;
    return json + "}";
}

// Every backup test runs in its own data folder.
class BackupFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        m_crash = RecordingCrashBackend::install();
    }

    // A variable that was unset comes back empty, which the XDG rules treat the same way.
    void TearDown() override { qputenv("XDG_DATA_HOME", m_savedDataHome); }

    // Must match the folder the store derives from XDG_DATA_HOME, or the store would not see what
    // the tests put here.
    QString base() const { return m_data.path() + QStringLiteral("/VellDesk/PendingTranscripts"); }
    QString folder(const QString& id) const { return base() + QLatin1Char('/') + id; }
    QString manifestPath(const QString& id) const { return folder(id) + QStringLiteral("/manifest.json"); }
    QString wavPath(const QString& id) const { return folder(id) + QStringLiteral("/recording.wav"); }
    QString m4aPath(const QString& id) const { return folder(id) + QStringLiteral("/recording.m4a"); }

    void putManifest(const QString& id, const QByteArray& json) { writeBytes(manifestPath(id), json); }

    // For manifests known to exist and load: the result is dereferenced unchecked.
    RecordingBackupManifest manifest(const QString& id) const { return *RecordingBackupStore::loadManifest(id); }

    // A 16 kHz mono WAV of a 440 Hz tone, written as the recorder writes it;
    // finalized unless told otherwise.
    void putWav(const QString& id, double seconds, bool finalize = true) const
    {
        QDir().mkpath(folder(id));
        AudioFileWriter writer(wavPath(id), 16000, 1);
        // Rounded, so that a length with no exact binary form does not lose a frame. 2.0 seconds
        // give 32000 frames, 64000 bytes.
        const auto frames = std::int64_t(std::llround(seconds * 16000));
        QByteArray samples;
        samples.reserve(int(frames * 2));
        for (std::int64_t f = 0; f < frames; ++f) {
            // The peak is 0.4 * 32767, about 13107, well inside the 16-bit range.
            const auto value
                = std::int16_t(std::lround(0.4 * 32767 * std::sin(2 * std::numbers::pi * 440 * f / 16000.0)));
            // Low byte first, the order WAV samples have.
            samples.append(char(value & 0xFF));
            samples.append(char((value >> 8) & 0xFF));
        }
        writer.append(samples);
        // Without this the header keeps its placeholder data size of 0, as after a recording that
        // was cut off.
        if (finalize)
            writer.finalize();
    }

    QTemporaryDir m_data;
    QByteArray m_savedDataHome;
    std::shared_ptr<RecordingCrashBackend> m_crash;
};

} // namespace vell::test
