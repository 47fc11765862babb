#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace vell {

class APIClient;
class Clock;
class LanguageManager;
class AppState;

// The questions, notices, clipboard and links of the settings window. The
// application shows them as window-modal message boxes; tests answer them
// without showing anything. Texts given here are plain text.
class SettingsPresenter {
public:
    virtual ~SettingsPresenter() = default;
    // A yes/no question; true when the confirming button was chosen.
    // `destructive` marks the confirming button as the dangerous one.
    virtual QCoro::Task<bool> confirm(
        QString title, QString message, QString confirmLabel, QString cancelLabel, bool destructive)
        = 0;
    // The same question, its confirming button carrying `confirmIdentifier`
    // as its identifier. Presenters that show nothing just ask `confirm`.
    virtual QCoro::Task<bool> confirmIdentified(QString title, QString message, QString confirmLabel,
        QString cancelLabel, bool destructive, QString confirmIdentifier)
    {
        Q_UNUSED(confirmIdentifier);
        return confirm(
            std::move(title), std::move(message), std::move(confirmLabel), std::move(cancelLabel), destructive);
    }
    // A notice with one button; done when it is dismissed.
    virtual QCoro::Task<void> alert(QString title, QString message, QString okLabel) = 0;
    virtual void copyText(const QString& text) = 0;
    // Opens a link in the desktop's handler; false when nothing opened it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// What every section of the settings window is built with; the language
// manager and the clock are always given. Everything lives on the main thread
// and outlives the window.
struct SettingsContext {
    AppState* appState = nullptr;
    APIClient* client = nullptr;
    LanguageManager* language = nullptr;
    Clock* clock = nullptr;
    SettingsPresenter* presenter = nullptr;
};

// The state and sections of the "Inbox & Sources" category (server and data,
// Telegram, MCP setup, MCP sources) and the identity-and-voice section of the
// "Voice & AI" category. The settings window makes one for each opening of
// the screen and drops it when the screen is left, so its state lasts while
// the screen stays open (across category switches) and starts again on the
// next opening. The section widgets are made again each time their category
// is shown and bind to this object's state.
class ServiceSections {
public:
    virtual ~ServiceSections() = default;

    // The window's loads: visible (busy flag, error line) unless `silent`.
    virtual QCoro::Task<void> loadTelegramStatus(bool silent) = 0;
    virtual QCoro::Task<void> loadServerData(bool silent) = 0;
    // Stops the Telegram link poll, if one runs.
    virtual void stopTelegramLinkPolling() = 0;

    // The sections of the "Inbox & Sources" category, in order: server and
    // data, Telegram (with its header), MCP setup, MCP sources. Each is a
    // titled section widget owned by `parent`.
    virtual std::vector<QWidget*> makeInboxAndSourcesSections(QWidget* parent) = 0;
    // The complete identity-and-voice section, owned by `parent`.
    virtual QWidget* makeIdentityAndVoiceSection(QWidget* parent) = 0;
};

using ServiceSectionsFactory = std::function<std::unique_ptr<ServiceSections>(const SettingsContext&)>;

} // namespace vell
