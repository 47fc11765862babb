#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

class QWidget;

namespace vell {

// An alert or confirmation: a title, a plain-text message and its buttons in
// order. The answer is the index of the pressed button, or none when the
// dialog went away unanswered.
struct MainWindowAlert {
    enum class Role { normal, cancel, destructive };
    struct Button {
        QString title;
        Role role = Role::normal;
    };
    QString identifier;
    QString title;
    QString message;
    std::vector<Button> buttons;
};

// The dialogs and outside openers of the main window and its root, shown over
// `context`'s window without a nested event loop; tests answer them.
class MainWindowPresenter {
public:
    virtual ~MainWindowPresenter() = default;
    virtual QCoro::Task<std::optional<int>> showAlert(QWidget* context, MainWindowAlert alert) = 0;
    // The open panel of an audio import: one file with one of `extensions`;
    // none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseAudioFile(QWidget* context, QString title, QStringList extensions)
        = 0;
    // Opens an https link in the user's browser.
    virtual void openLink(const QUrl& url) = 0;
};

// The system settings' privacy panes. Linux has none: its opener says so, and
// the alerts then offer OK alone.
class PrivacyPaneOpener {
public:
    virtual ~PrivacyPaneOpener() = default;
    virtual bool isAvailable() const = 0;
    virtual void open(const QString& address) = 0;
};

class UnavailablePrivacyPaneOpener final : public PrivacyPaneOpener {
public:
    bool isAvailable() const override { return false; }
    void open(const QString&) override { }
};

} // namespace vell
