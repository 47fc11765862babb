#pragma once

#include "Models/Recording.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace vell {

class LanguageManager;

// One recording in the list: title and sync or processing status, the
// creation date and time with the duration, and for a failed recording a
// one-line failure message.
class RecordingRowView final : public QWidget {
    Q_OBJECT
public:
    RecordingRowView(Recording recording, bool hasLocalRecoveryBackup, bool hasPermanentLocalFailure,
        LanguageManager& language, QWidget* parent = nullptr);

    const Recording& recording() const { return m_recording; }
    QLabel* title() const { return m_title; }
    // Hidden when the recording has no status label.
    QLabel* status() const { return m_status; }
    QLabel* created() const { return m_created; }
    // Hidden without a duration of at least one second.
    QLabel* duration() const { return m_duration; }
    // Hidden unless the recording failed with a message fit to show.
    QLabel* failure() const { return m_failure; }
    QFrame* dot() const { return m_dot; }

    // "%d:%02d" of whole minutes (not wrapped into hours) and seconds.
    static QString durationText(std::int64_t seconds);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    Recording m_recording;
    bool m_hasLocalRecoveryBackup;
    bool m_hasPermanentLocalFailure;
    LanguageManager& m_language;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QFrame* m_dot = nullptr;
    QLabel* m_created = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_failure = nullptr;
};

} // namespace vell
