#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace vell {

// The application's in-process notifications, one object made by the
// composition root and handed to whoever posts or observes them. Delivered
// on the main thread.
class AppEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A URL the system (or a second launch) asked the application to open,
    // as it was written.
    void incomingURL(const QString& url);
    // Start the audio-file import in the main window (no sender in the
    // application: the Import command goes through the pending main-window
    // action, which also waits for a hidden window).
    void importAudioFileRequested();
    // A sidebar section by name ("allRecordings", "search", "history", ...).
    void navigateTo(const QString& section);
    void navigateToSettings();
    // The settings' update button: check now, or once the recording is over.
    void checkForUpdatesRequested();
    // Show the new-recording page (no sender in the application yet).
    void showNewRecordingRequested();
    // A second launch without URLs: bring the main window back.
    void reopenRequested();
};

} // namespace vell
