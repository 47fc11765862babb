#include "Core/Detached.h"
#include "Core/SessionCapabilities.h"
#include "Design/DesignSystem.h"
#include "Dictation/Engine/InputPermission.h"
#include "Dictation/Panels/DictationOverlayView.h"
#include "Onboarding/SystemAudioReadinessPolicy.h"
#include "Settings/PermissionStatusViewModel.h"
#include "Settings/SettingsForm.h"
#include "Settings/SettingsText.h"
#include "Settings/SettingsTr.h"
#include "Settings/SettingsView.h"
#include "UI/StyleRole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <functional>
#include <utility>

// The settings' permission rows: made again whenever a state they show
// changes, worded again on a change of the interface language.

namespace vell {

using namespace settingsform;

namespace {

struct PermissionRowsTr {
    Q_DECLARE_TR_FUNCTIONS(SettingsView)
};

// A row's title on the page's grid.
QLabel* permissionRowTitle()
{
    QLabel* title = plainLabel({}, nullptr);
    design::setTextStyle(title, design::TextStyle::body);
    return title;
}

} // namespace

namespace {

using Text = std::function<QString()>;

// Sets `label`'s text from `text`, now and on each change of the language.
QLabel* worded(Wording& words, QLabel* label, Text text)
{
    words.add([label, text = std::move(text)] { label->setText(text()); });
    return label;
}

// A button's text is a text, never a mnemonic.
QPushButton* worded(Wording& words, QPushButton* button, Text text)
{
    words.add([button, text = std::move(text)] { button->setText(design::escapeMnemonic(text())); });
    return button;
}

// A permission's row, named `identifier`: its title, and on the right the
// area its status goes into.
std::pair<QWidget*, QHBoxLayout*> permissionStatusRow(
    Wording& words, Text title, const QString& identifier, QWidget* parent)
{
    auto* statusArea = new QWidget;
    auto* layout = new QHBoxLayout(statusArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    QWidget* row = labelledRow(worded(words, permissionRowTitle(), std::move(title)), statusArea, parent);
    row->setObjectName(identifier);
    return { row, layout };
}

// A status that is neither granted nor to be granted here, in the accent colour.
QLabel* accentStatus(Wording& words, Text text, QWidget* row, const QString& identifier)
{
    QLabel* label = worded(words, plainLabel({}, row, identifier), std::move(text));
    design::setTextStyle(label, design::TextStyle::callout);
    design::setTextTone(label, design::TextTone::accent);
    return label;
}

// What the session allows in place of "Granted" or a button that cannot
// help (`limit`), and beneath it the note that says why.
void addLimitedPermission(Wording& words, QVBoxLayout* layout, const Text& title, const QString& identifier, Text limit,
    Text note, QWidget* rows)
{
    const auto [row, statusLayout] = permissionStatusRow(words, title, identifier, rows);
    statusLayout->addWidget(accentStatus(words, std::move(limit), row, identifier + QStringLiteral("-limited")));
    layout->addWidget(row);
    layout->addWidget(worded(words, caption({}, rows, identifier + QStringLiteral("-limit-note")), std::move(note)));
}

// What a permission's row acts with: the grant button's text (none gives
// "Grant") and action, and the action of a "Settings" button where one is given.
struct PermissionActions {
    Text grantLabel;
    std::function<void()> grant;
    std::function<void()> settings;
};

// One permission: its title and, by its status, a green "Granted", the grant
// button (and a "Settings" button where one is given), or a "Restart
// Required" label in the accent colour.
QWidget* permissionRow(Wording& words, const Text& title, InputPermission::Status status, PermissionActions actions,
    const QString& identifier, QWidget* parent)
{
    const auto [row, layout] = permissionStatusRow(words, title, identifier, parent);
    switch (status) {
    case InputPermission::Status::granted: {
        QLabel* granted = worded(words, plainLabel({}, row), [] {
            //: Settings, permissions: state of a permission the user has given
            return QStringLiteral("✓ ") + PermissionRowsTr::tr("Granted");
        });
        design::setTextStyle(granted, design::TextStyle::callout);
        ui::setStyleRole(granted, QStringLiteral("granted-status"));
        layout->addWidget(granted);
        break;
    }
    case InputPermission::Status::denied: {
        Text grantLabel = actions.grantLabel ? actions.grantLabel : Text([] {
            //: Settings, permissions: button that asks for a permission (a verb)
            return PermissionRowsTr::tr("Grant");
        });
        QPushButton* grant
            = worded(words, textButton({}, identifier + QStringLiteral("-grant"), 13, row), std::move(grantLabel));
        QObject::connect(grant, &QPushButton::clicked, row, [grantAction = actions.grant] { grantAction(); });
        layout->addWidget(grant);
        if (actions.settings) {
            QPushButton* settings
                = worded(words, textButton({}, identifier + QStringLiteral("-settings"), 13, row), [] {
                      //: Settings, permissions: button that opens the system settings
                      return PermissionRowsTr::tr("Settings");
                  });
            QObject::connect(
                settings, &QPushButton::clicked, row, [settingsAction = actions.settings] { settingsAction(); });
            layout->addWidget(settings);
        }
        break;
    }
    case InputPermission::Status::staleNeedsRestart: {
        layout->addWidget(accentStatus(
            words, [] { return QStringLiteral("↻ ") + PermissionRowsTr::tr("Restart Required"); }, row,
            identifier + QStringLiteral("-restart-required")));
        break;
    }
    }
    return row;
}

// The accessibility row where the session limits it: what to bind in the
// compositor, or which windows are reached at all.
void addLimitedAccessibility(Wording& words, QVBoxLayout* layout, const Text& title, const QString& identifier,
    const SessionCapabilities& session, QWidget* rows)
{
    Text limit;
    Text note;
    const auto reach = session.dictationReach();
    if (reach == SessionCapabilities::DictationReach::boundKey) {
        // Nothing to grant: the compositor runs the commands the user binds.
        // GNOME runs a custom shortcut's command on the key's press only.
        const bool gnome = session.desktop == SessionCapabilities::Desktop::gnome;
        const bool seen = session.compositorCommandSeen;
        limit = [seen] {
            return seen ? PermissionRowsTr::tr("Key bound in the compositor")
                        : PermissionRowsTr::tr("Bind a key in the compositor");
        };
        note = [gnome] {
            return gnome
                ? PermissionRowsTr::tr("Wayland windows cannot see other applications' keys, and GNOME runs a "
                                       "shortcut's command only when its key goes down: in Settings → Keyboard → "
                                       "Custom Shortcuts, bind a key to \"velldesk --dictation toggle\". Press it "
                                       "once to start dictating and again to paste into whichever window has the "
                                       "focus.")
                : PermissionRowsTr::tr("Wayland windows cannot see other applications' keys: bind a key in your "
                                       "compositor to run \"velldesk --dictation press\" when it goes down and "
                                       "\"velldesk --dictation release\" when it comes up. The text is then pasted "
                                       "into whichever window has the focus.");
        };
    } else {
        const bool someReach = reach == SessionCapabilities::DictationReach::xApplications;
        limit = [someReach] {
            return someReach ? PermissionRowsTr::tr("X applications only")
                             : PermissionRowsTr::tr("Unavailable in this session");
        };
        note = [someReach] {
            return someReach
                ? PermissionRowsTr::tr("In this Wayland session the hotkey is heard and text is pasted only while an X "
                                       "application (XWayland) is in front.")
                : PermissionRowsTr::tr("This session has no X display with the XInput2 and XTest extensions, so the "
                                       "hotkey and the paste cannot work here.");
        };
    }
    addLimitedPermission(words, layout, title, identifier, std::move(limit), std::move(note), rows);
}

// What the desktop's portals ask of the user; empty where they ask nothing.
QString portalNotes(const SessionCapabilities& session)
{
    QStringList notes;
    if (session.usesPortalHotkey())
        notes << PermissionRowsTr::tr(
            "This desktop binds only key combinations for applications, not a modifier key alone such as Right Super: "
            "hold %1 to dictate.")
                     .arg(settingstext::portalShortcutLabel(session));
    if (session.portalPasteAsksConsent())
        notes << PermissionRowsTr::tr(
            "At the first paste into a native window after each start, the desktop asks whether VellDesk may send "
            "keys to other windows (\"Allow remote interaction\"), since this desktop's portal cannot remember the "
            "answer. Allow it so that dictated text is pasted; otherwise it stays on the clipboard.");
    if (session.nativePillTakesKeyboard)
        notes << PermissionRowsTr::tr(
            "VellDesk's windows are native Wayland windows in this run (VELLDESK_NATIVE_WAYLAND), so the dictation "
            "pill takes the keyboard from the window you dictate into and the text may not reach it: start VellDesk "
            "without that setting to paste reliably.");
    return notes.join(QLatin1Char(' '));
}

} // namespace

QWidget* SettingsView::permissionRows(QWidget* parent, Wording& words)
{
    auto* rows = new QWidget(parent);
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::space::xs);
    PermissionStatusViewModel* permissions = m_permissions;
    layout->addWidget(permissionRow(
        words,
        //: Settings, permissions: title of the microphone permission row
        [] { return SettingsTr::tr("Microphone"); },
        permissions->hasMicrophonePermission() ? InputPermission::Status::granted : InputPermission::Status::denied,
        { {}, [permissions] { permissions->requestMicrophone(); }, {} },
        QStringLiteral("settings-permission-microphone"), rows));
    const Text accessibilityTitle = [] { return SettingsTr::tr("Accessibility (hotkey and paste)"); };
    const QString accessibilityIdentifier = QStringLiteral("settings-permission-accessibility");
    const SessionCapabilities session = permissions->session();
    const auto reach = session.dictationReach();
    if (reach == SessionCapabilities::DictationReach::boundKey
        || reach == SessionCapabilities::DictationReach::xApplications
        || (reach == SessionCapabilities::DictationReach::nowhere
            && session.displayServer != SessionCapabilities::DisplayServer::x11)) {
        addLimitedAccessibility(words, layout, accessibilityTitle, accessibilityIdentifier, session, rows);
    } else {
        layout->addWidget(permissionRow(words, accessibilityTitle, permissions->accessibilityStatus(),
            { {}, [permissions] { permissions->requestAccessibility(); },
                [permissions] { permissions->openSettings(PermissionStatusViewModel::kAccessibilityPane); } },
            accessibilityIdentifier, rows));
    }
    if (!portalNotes(session).isEmpty()) {
        layout->addWidget(worded(words, caption({}, rows, QStringLiteral("settings-permission-portal-note")),
            [session] { return portalNotes(session); }));
    }
    systemAudioRows(layout, words, rows);
    return rows;
}

void SettingsView::systemAudioRows(QVBoxLayout* layout, Wording& words, QWidget* rows)
{
    PermissionStatusViewModel* permissions = m_permissions;
    const Text systemAudioTitle = [] { return PermissionRowsTr::tr("System Audio"); };
    if (!permissions->isSystemAudioSupported()) {
        // On the rows' grid, the reason where a status would be.
        const auto [notice, noticeLayout] = permissionStatusRow(
            words, systemAudioTitle, QStringLiteral("settings-permission-system-audio-unsupported"), rows);
        QLabel* reason = worded(words, caption({}, notice),
            [] { return PermissionRowsTr::tr("Requires an audio output with a monitor source"); });
        // One line: wrapped, the value column would give it a word's width.
        reason->setWordWrap(false);
        noticeLayout->insertWidget(0, reason, 1);
        layout->addWidget(notice);
        return;
    }
    const auto readiness = permissions->systemAudioReadiness();
    const bool testing = permissions->isRequestingSystemAudioPermission();
    layout->addWidget(permissionRow(words, systemAudioTitle, SystemAudioReadinessPolicy::permissionStatus(readiness),
        { [testing] {
             //: Settings, permissions: button text while system audio is being tested
             return testing ? PermissionRowsTr::tr("Testing...") : PermissionRowsTr::tr("Test System Audio");
         },
            [permissions] { permissions->testSystemAudio(); },
            [permissions] { permissions->openSettings(PermissionStatusViewModel::kAudioCapturePane); } },
        QStringLiteral("settings-permission-system-audio"), rows));
    if (readiness != SystemAudioReadinessPolicy::Status::restartRequired)
        return;
    layout->addWidget(worded(words, caption({}, rows), [] { return accessibilityRestartHint(); }));
    auto* restartRow = new QWidget(rows);
    auto* restartLayout = new QHBoxLayout(restartRow);
    restartLayout->setContentsMargins(0, 0, 0, 0);
    restartLayout->setSpacing(design::space::s);
    QPushButton* settings = worded(
        words, textButton({}, QStringLiteral("settings-permission-system-audio-settings"), 13, restartRow), [] {
            //: Settings, permissions: button that opens the system settings
            return PermissionRowsTr::tr("Settings");
        });
    connect(settings, &QPushButton::clicked, this,
        [permissions] { permissions->openSettings(PermissionStatusViewModel::kAudioCapturePane); });
    QPushButton* restart
        = worded(words, textButton({}, QStringLiteral("settings-permission-system-audio-restart"), 13, restartRow),
            [] { return PermissionRowsTr::tr("Restart VellDesk"); });
    connect(restart, &QPushButton::clicked, this, [this] { startDetached(restartApplication()); });
    restartLayout->addWidget(settings);
    restartLayout->addWidget(restart);
    restartLayout->addStretch(1);
    layout->addWidget(restartRow);
}

} // namespace vell
