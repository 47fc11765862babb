#pragma once

#include "Library/LibraryBulkOperation.h"

#include <QFrame>
#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;

namespace vell {

class LanguageManager;

// The small notices of the main window: the library's error, the recovery
// notice of a saved recording, a bulk operation's progress and the progress
// of an audio import. Each shows plain text; the first two can be dismissed.
class MainWindowBanner final : public QFrame {
    Q_OBJECT
public:
    enum class Kind { libraryError, recoveryNotice };
    explicit MainWindowBanner(Kind kind, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;
    QToolButton* dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissed();

private:
    QLabel* m_message = nullptr;
    QToolButton* m_dismiss = nullptr;
};

class LibraryBulkOperationBanner final : public QFrame {
    Q_OBJECT
public:
    explicit LibraryBulkOperationBanner(QWidget* parent = nullptr);
    void setOperation(const LibraryBulkOperation& operation);
    QString message() const;
    bool showsBar() const;
    QProgressBar* bar() const { return m_bar; }
    static QString messageFor(const LibraryBulkOperation& operation);

private:
    QProgressBar* m_bar = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_message = nullptr;
};

class ImportProgressBanner final : public QFrame {
    Q_OBJECT
public:
    explicit ImportProgressBanner(QWidget* parent = nullptr);
    void setFilename(const QString& filename);
    // The bytes of the upload sent so far out of `total`: a bar and "1.2 MB of
    // 5.0 MB" in the interface language; none (or no total) shows the spinner alone.
    void setProgress(std::optional<qint64> sent, qint64 total, const LanguageManager& language);
    QString text() const;
    QString bytesText() const;
    bool showsBar() const;
    QProgressBar* bar() const { return m_bar; }
    static QString bytesText(qint64 sent, qint64 total, const LanguageManager& language);

private:
    QProgressBar* m_spinner = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_bytes = nullptr;
};

} // namespace vell
