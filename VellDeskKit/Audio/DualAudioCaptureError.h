#pragma once

#include "Foundation/KindedError.h"

#include <QString>

namespace vell {

enum class DualAudioCaptureErrorKind {
    systemAudioUnavailable, // the system side could not start
};

// Why the dual capture could not start; `reason()` is the system side's own
// description.
class DualAudioCaptureError final : public KindedError<DualAudioCaptureErrorKind> {
public:
    DualAudioCaptureError(Kind kind, QString reason);
    static DualAudioCaptureError systemAudioUnavailable(QString reason)
    {
        return DualAudioCaptureError(Kind::systemAudioUnavailable, std::move(reason));
    }

    const QString& reason() const { return m_reason; }

    // One English sentence, whatever the reason and the interface language.
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("DualAudioCaptureError"); }

private:
    QString m_reason;
};

} // namespace vell
