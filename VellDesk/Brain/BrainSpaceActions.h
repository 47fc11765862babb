#pragma once

#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vell {

class APIClient;

// What the Brain screen does with the selected space besides showing it:
// the context handed to the assistant, sharing with a member, the export.
// Each runs once at a time for the space selected when it starts; every
// change emits `changed`. A failure is not kept here: its sentence goes to
// `outcome`, which a success calls with none (the screen's space error).
class BrainSpaceActions final : public QObject {
    Q_OBJECT
public:
    static constexpr int kContextLimit = 80;

    using SpaceId = std::function<QString()>;
    using Outcome = std::function<void(std::optional<QString> error)>;

    BrainSpaceActions(APIClient* client, SpaceId spaceId, Outcome outcome, QObject* parent = nullptr);

    bool contextLoading() const { return m_contextLoading; }
    const std::optional<QString>& contextMessage() const { return m_contextMessage; }
    void setContextMessage(std::optional<QString> message);
    const std::optional<QString>& contextPreview() const { return m_contextPreview; }
    bool sharing() const { return m_sharing; }
    const std::optional<QString>& shareMessage() const { return m_shareMessage; }
    const std::optional<QString>& exportMessage() const { return m_exportMessage; }

    QCoro::Task<void> prepareAssistantContext();
    QCoro::Task<void> addMember(QString email, QString role);
    QCoro::Task<void> exportSpace(QString profile);

Q_SIGNALS:
    void changed();

private:
    APIClient* m_client;
    SpaceId m_spaceId;
    Outcome m_outcome;

    bool m_contextLoading = false;
    std::optional<QString> m_contextMessage;
    std::optional<QString> m_contextPreview;
    bool m_sharing = false;
    std::optional<QString> m_shareMessage;
    std::optional<QString> m_exportMessage;
    LifetimeGuard m_lifetime;
};

} // namespace vell
