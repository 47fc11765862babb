#pragma once

#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace vell {

class APIClient;
class LanguageManager;
class MainWindowPresenter;

// Picks one audio file and hands it to the service as a new note recording.
// Lives as long as the main window; every change emits `changed`.
class MacImportViewModel final : public QObject {
    Q_OBJECT
public:
    enum class ImportState { idle, importing, done, error };

    MacImportViewModel(MainWindowPresenter& presenter, LanguageManager& language, QObject* parent = nullptr);

    ImportState importState() const { return m_importState; }
    bool isImporting() const { return m_isImporting; }
    bool showError() const { return m_showError; }
    void setShowError(bool show);
    const QString& errorMessage() const { return m_errorMessage; }
    const QString& currentFilename() const { return m_currentFilename; }
    static QStringList allowedTypes();

    // Opens the panel over `context` and imports the chosen file. Does nothing
    // while another import (or its panel) is under way. Never throws.
    QCoro::Task<void> importAudioFile(APIClient* client, QWidget* context);

Q_SIGNALS:
    void changed();

private:
    void fail(const QString& message);

    MainWindowPresenter& m_presenter;
    LanguageManager& m_language;
    ImportState m_importState = ImportState::idle;
    bool m_isImporting = false;
    bool m_showError = false;
    QString m_errorMessage;
    QString m_currentFilename;
    bool m_busy = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
