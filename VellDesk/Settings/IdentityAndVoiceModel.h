#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Models/UserIdentity.h"
#include "Settings/ServiceSections.h"

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

// The state of the identity and voice section while it is on screen: the
// names the service knows the user's voice by, and whether that voice is
// shared in the service's directory. Turning sharing on asks for consent.
class IdentityAndVoiceModel final : public QObject {
    Q_OBJECT
public:
    explicit IdentityAndVoiceModel(const SettingsContext& context, QObject* parent = nullptr);

    const QString& firstName() const { return m_firstName; }
    const QString& lastName() const { return m_lastName; }
    void setFirstName(const QString& text);
    void setLastName(const QString& text);
    const std::optional<VoiceSharingState>& sharing() const { return m_sharing; }
    bool loading() const { return m_loading; }
    bool savingNames() const { return m_savingNames; }
    bool toggling() const { return m_toggling; }
    const std::optional<QString>& error() const { return m_error; }
    bool showShareConfirmation() const { return m_showShareConfirmation; }

    // The switch shows on, and whether it can be used.
    bool sharingSwitchOn() const { return m_sharing && m_sharing->enabled; }
    bool sharingSwitchEnabled() const;
    QString sharingCaption() const;
    QString confirmationName() const;

    QCoro::Task<void> loadIdentity();
    QCoro::Task<void> saveNames();
    QCoro::Task<void> setVoiceSharing(bool enabled);
    // The switch flipped by the user: on asks for consent first, off acts at once.
    QCoro::Task<void> switchFlipped(bool on);

Q_SIGNALS:
    void changed();

private:
    SettingsContext m_context;
    LifetimeGuard m_lifetime;
    QString m_firstName;
    QString m_lastName;
    std::optional<VoiceSharingState> m_sharing;
    bool m_loading = true;
    bool m_savingNames = false;
    bool m_toggling = false;
    std::optional<QString> m_error;
    bool m_showShareConfirmation = false;
};

} // namespace vell
