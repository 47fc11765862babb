#pragma once

#include "Models/DesktopUISnapshot.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>

namespace vell {

// What became of one desktop action.
struct DesktopActuationOutcome {
    enum class Kind { observed, refused, failed, executed };

    Kind kind = Kind::executed;
    DesktopUISnapshot snapshot; // observed
    std::string reason; // refused, failed

    static DesktopActuationOutcome observed(DesktopUISnapshot snapshot)
    {
        return { Kind::observed, std::move(snapshot), {} };
    }
    static DesktopActuationOutcome refused(std::string reason) { return { Kind::refused, {}, std::move(reason) }; }
    static DesktopActuationOutcome failed(std::string reason) { return { Kind::failed, {}, std::move(reason) }; }
    static DesktopActuationOutcome executed() { return {}; }

    bool operator==(const DesktopActuationOutcome&) const = default;
};

// What touches the desktop. Operations fail with DesktopActuationError or an
// error of the system; awaiting them never blocks the main thread.
class DesktopActuator {
public:
    virtual ~DesktopActuator() = default;

    // The identifier of the application in front; none without one.
    virtual QCoro::Task<std::optional<std::string>> frontmostBundleId() = 0;
    virtual QCoro::Task<void> open(QUrl url) = 0;
    // By application name (a desktop entry), see DeterministicDesktopActuator.
    virtual QCoro::Task<void> openApp(QString name) = 0;
    // Replaces the focused element's value with `text`.
    virtual QCoro::Task<void> typeText(QString text) = 0;
    // Presses the element the last snapshot numbered `index`.
    virtual QCoro::Task<void> click(std::int64_t index) = 0;
    virtual QCoro::Task<DesktopUISnapshot> snapshot() = 0;
};

} // namespace vell
