#pragma once

#include "Foundation/KindedError.h"

#include <QString>

namespace vell {

// The frame error of an event stream. The assistant and clean-up streams each
// have their own type with the same three cases and texts.
enum class StreamFrameErrorKind { malformedFrame, malformedPayload, unknownEventType };

class StreamFrameError : public KindedError<StreamFrameErrorKind> {
public:
    // malformedFrame: the detail; malformedPayload: the event type;
    // unknownEventType: the event name.
    const QString& detail() const { return m_detail; }
    // malformedPayload: the decoder's own description of its failure.
    const QString& underlyingDescription() const { return m_underlying; }

    QString localizedDescription() const override;

protected:
    StreamFrameError(Kind kind, QString detail, QString underlying = {})
        : KindedError(kind)
        , m_detail(std::move(detail))
        , m_underlying(std::move(underlying))
    {
    }

private:
    QString m_detail;
    QString m_underlying;
};

class CompanionStreamError final : public StreamFrameError {
public:
    CompanionStreamError(Kind kind, QString detail, QString underlying = {})
        : StreamFrameError(kind, std::move(detail), std::move(underlying))
    {
    }
    QString typeName() const override { return QStringLiteral("CompanionStreamError"); }
};

class DictationCleanupStreamError final : public StreamFrameError {
public:
    DictationCleanupStreamError(Kind kind, QString detail, QString underlying = {})
        : StreamFrameError(kind, std::move(detail), std::move(underlying))
    {
    }
    QString typeName() const override { return QStringLiteral("DictationCleanupStreamError"); }
};

} // namespace vell
