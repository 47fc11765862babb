#pragma once

#include "Dictation/Engine/TargetApplication.h"
#include "Models/DictationCleanupContext.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vell {

class AccessibilityReader;

// The number of user-perceived characters (grapheme clusters) of a text.
qsizetype characterCount(const QString& text);

// What the clean-up and the translation of a dictation are told of where the
// text goes: the application in front (name, identifier, a coarse category)
// and, when wanted, the text around the cursor in its focused field. Every
// text is bounded; whatever cannot be read is left out, and nothing here fails.
class DictationContextCapture final {
public:
    static constexpr int kMaxNameCharacters = 120;
    static constexpr int kMaxBundleIDCharacters = 200;
    static constexpr int kMaxBeforeCharacters = 800;
    static constexpr int kMaxSelectedCharacters = 2000;
    static constexpr int kMaxAfterCharacters = 800;

    using TrustCheck = std::function<bool()>;

    DictationContextCapture(AccessibilityReader& accessibility, TrustCheck isTrusted);

    // None when neither part is there.
    QCoro::Task<std::optional<DictationCleanupContext>> captureCleanupContext(
        std::optional<TargetApplication> target, bool textboxWanted);
    QCoro::Task<std::optional<DictationCleanupTextboxContext>> captureTextboxContext(
        std::optional<TargetApplication> target);

    static DictationCleanupAppContext captureAppContext(const TargetApplication& application);
    // One of "email", "chat", "social", "ai", "engineering",
    // "project_management", "writing", "browser", "other".
    static QString appCategory(const std::optional<QString>& bundleID, const std::optional<QString>& name);
    // Trimmed of white space and line breaks, then at most `maximum`
    // characters (the last ones when `keepEnd`); none when nothing is left.
    static std::optional<QString> limitedText(const std::optional<QString>& text, int maximum, bool keepEnd);
    // `location` and `length` are UTF-16 positions in `value`.
    static DictationCleanupTextboxContext splitAroundSelection(
        const QString& value, const std::optional<QString>& selected, qsizetype location, qsizetype length);

private:
    QCoro::Task<std::optional<DictationCleanupTextboxContext>> readTextbox(
        bool hasTarget, std::optional<std::int64_t> processId);

    AccessibilityReader& m_accessibility;
    TrustCheck m_isTrusted;
};

} // namespace vell
