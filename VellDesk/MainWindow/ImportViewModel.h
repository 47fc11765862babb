#pragma once

#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace vell {

class APIClient;
class MainWindowPresenter;

// Picks one audio file and hands it to the service as a new note recording.
// Lives as long as the main window; every change emits `changed`.
class ImportViewModel final : public QObject {
    Q_OBJECT
public:
    enum class ImportState { idle, importing, done, error };

    ImportViewModel(MainWindowPresenter& presenter, QObject* parent = nullptr);

    ImportState importState() const { return m_importState; }
    bool isImporting() const { return m_isImporting; }
    bool showError() const { return m_showError; }
    void setShowError(bool show);
    const QString& errorMessage() const { return m_errorMessage; }
    const QString& currentFilename() const { return m_currentFilename; }
    // How much of the running upload's body has gone out, as the client
    // reports it; none before its first report.
    struct UploadProgress {
        qint64 sent = 0;
        qint64 total = 0;
        bool operator==(const UploadProgress&) const = default;
    };
    const std::optional<UploadProgress>& uploadProgress() const { return m_uploadProgress; }
    static QStringList allowedTypes();

    // Opens the panel over `context` and imports the chosen file. Does nothing
    // while another import (or its panel) is under way. Never throws.
    QCoro::Task<void> importAudioFile(APIClient* client, QWidget* context);

Q_SIGNALS:
    void changed();
    // Only the upload's progress moved on.
    void uploadProgressChanged();

private:
    void fail(const QString& message);

    MainWindowPresenter& m_presenter;
    ImportState m_importState = ImportState::idle;
    bool m_isImporting = false;
    bool m_showError = false;
    QString m_errorMessage;
    QString m_currentFilename;
    std::optional<UploadProgress> m_uploadProgress;
    bool m_busy = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
