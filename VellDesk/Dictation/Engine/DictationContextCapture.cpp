#include "Dictation/Engine/DictationContextCapture.h"

#include "Platform/AccessibilityReader.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <initializer_list>

namespace vell {

namespace {

// How much is read around the selection, in code points: a character of the
// bounds above may be several code points, and trimming drops blanks, so the
// read reaches well past them.
constexpr std::int64_t kReadFactor = 8;

std::vector<qsizetype> graphemeBoundaries(const QString& text)
{
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toStart();
    boundaries.push_back(0);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        boundaries.push_back(at);
    if (boundaries.empty() || boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

// Where the first `maximum` characters of `text` end; none when it has no
// more. Whether a character ends at a position depends on what comes before
// it and on the one code point after it, so the boundaries a prefix has
// before its end are the whole text's: a prefix is looked at, twice as long
// each time, until it holds them (the field's window may be eight times
// longer than what is kept).
std::optional<qsizetype> endOfFirst(const QString& text, int maximum)
{
    const qsizetype size = text.size();
    for (qsizetype length = std::min<qsizetype>(size, 2 * qsizetype(maximum));; length = std::min(size, 2 * length)) {
        // A prefix never ends between the halves of a surrogate pair.
        if (length < size && text.at(length - 1).isHighSurrogate())
            ++length;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).left(length));
        int found = 0;
        for (qsizetype at = finder.toNextBoundary(); at != -1 && (at < length || length == size);
             at = finder.toNextBoundary()) {
            if (++found == maximum)
                return at < size ? std::optional(at) : std::nullopt;
        }
        if (length == size)
            return std::nullopt;
    }
}

// Where the last `maximum` characters of `text` start; none when it has no
// more. A line feed ends a character whatever came before it, so the
// boundaries after one are the whole text's: the text is looked at from a
// line feed far enough back, and from its start when there is none.
std::optional<qsizetype> startOfLast(const QString& text, int maximum)
{
    const qsizetype size = text.size();
    qsizetype wanted = maximum;
    for (;;) {
        const qsizetype lineFeed = size - 1 - wanted >= 0 ? text.lastIndexOf(u'\n', size - 1 - wanted) : -1;
        const qsizetype from = lineFeed + 1;
        std::vector<qsizetype> boundaries { from };
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).mid(from));
        for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
            boundaries.push_back(from + at);
        const qsizetype count = static_cast<qsizetype>(boundaries.size()) - 1;
        // With text before `from`, the text has more characters than these.
        if (count > maximum || (count == maximum && from > 0))
            return boundaries[static_cast<std::size_t>(count - maximum)];
        if (from == 0)
            return std::nullopt;
        wanted = 2 * (size - from);
    }
}

std::optional<std::string> utf8(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

} // namespace

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    return static_cast<qsizetype>(graphemeBoundaries(text).size()) - 1;
}

DictationContextCapture::DictationContextCapture(AccessibilityReader& accessibility, TrustCheck isTrusted)
    : m_accessibility(accessibility)
    , m_isTrusted(std::move(isTrusted))
{
}

std::optional<QString> DictationContextCapture::limitedText(
    const std::optional<QString>& text, int maximum, bool keepEnd)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (maximum <= 0)
        return QString();
    // No more characters than UTF-16 units.
    if (trimmed.size() <= maximum)
        return trimmed;
    const std::optional<qsizetype> cut = keepEnd ? startOfLast(trimmed, maximum) : endOfFirst(trimmed, maximum);
    if (!cut)
        return trimmed;
    return keepEnd ? trimmed.mid(*cut) : trimmed.left(*cut);
}

QString DictationContextCapture::appCategory(const std::optional<QString>& bundleID, const std::optional<QString>& name)
{
    const QString id = bundleID.value_or(QString()).toLower();
    const QString app = name.value_or(QString()).toLower();
    if (containsAny(id, { "com.apple.mail", "com.microsoft.outlook" }) || containsAny(app, { "superhuman" }))
        return QStringLiteral("email");
    if (containsAny(id, { "slack", "telegram", "discord", "messages", "whatsapp" })
        || containsAny(app, { "slack", "telegram", "discord", "messages", "whatsapp" }))
        return QStringLiteral("chat");
    if (app == QLatin1String("x") || containsAny(app, { "twitter", "linkedin", "instagram", "facebook", "threads" }))
        return QStringLiteral("social");
    if (containsAny(id, { "chatgpt", "claude", "perplexity" })
        || containsAny(app, { "chatgpt", "claude", "gemini", "perplexity" }))
        return QStringLiteral("ai");
    if (containsAny(id, { "xcode", "jetbrains", "vscode", "cursor", "terminal", "iterm", "warp", "github" })
        || containsAny(app, { "xcode", "cursor", "visual studio code", "terminal", "iterm", "warp", "github desktop" }))
        return QStringLiteral("engineering");
    if (containsAny(id, { "linear", "jira", "trello", "asana", "clickup" })
        || containsAny(app, { "linear", "jira", "trello", "asana", "clickup", "monday" }))
        return QStringLiteral("project_management");
    if (containsAny(id, { "notes", "textedit", "notion", "obsidian" })
        || containsAny(app, { "notes", "textedit", "notion", "obsidian", "bear", "craft" }))
        return QStringLiteral("writing");
    if (containsAny(id, { "safari", "chrome", "firefox", "brave", "microsoft.edgemac" })
        || containsAny(app, { "safari", "chrome", "firefox", "brave", "arc", "edge" }))
        return QStringLiteral("browser");
    return QStringLiteral("other");
}

DictationCleanupAppContext DictationContextCapture::captureAppContext(const TargetApplication& application)
{
    DictationCleanupAppContext context;
    context.name = utf8(limitedText(application.name, kMaxNameCharacters, false));
    context.bundleID = utf8(limitedText(application.bundleID, kMaxBundleIDCharacters, false));
    context.category = appCategory(application.bundleID, application.name).toStdString();
    return context;
}

DictationCleanupTextboxContext DictationContextCapture::splitAroundSelection(
    const QString& value, const std::optional<QString>& selected, qsizetype location, qsizetype length)
{
    DictationCleanupTextboxContext context;
    if (value.isEmpty()) {
        context.selectedText = utf8(limitedText(selected, kMaxSelectedCharacters, false));
        return context;
    }
    const qsizetype start = std::clamp<qsizetype>(location, 0, value.size());
    const qsizetype selectionLength = std::clamp<qsizetype>(length, 0, value.size() - start);
    const qsizetype end = start + selectionLength;
    std::optional<QString> rangeText;
    if (selectionLength >= 1)
        rangeText = value.mid(start, selectionLength);
    context.beforeText = utf8(limitedText(value.left(start), kMaxBeforeCharacters, true));
    context.selectedText = utf8(limitedText(selected ? selected : rangeText, kMaxSelectedCharacters, false));
    context.afterText = utf8(limitedText(value.mid(end), kMaxAfterCharacters, false));
    return context;
}

QCoro::Task<std::optional<DictationCleanupTextboxContext>> DictationContextCapture::captureTextboxContext(
    std::optional<TargetApplication> target)
{
    // Without a target the focused field of any application is read; with
    // one, only a field of its process counts.
    const bool hasTarget = target.has_value();
    const std::optional<std::int64_t> processId = target ? target->processId() : std::nullopt;
    co_return co_await readTextbox(hasTarget, processId);
}

QCoro::Task<std::optional<DictationCleanupTextboxContext>> DictationContextCapture::readTextbox(
    bool hasTarget, std::optional<std::int64_t> processId)
{
    if (!m_isTrusted || !m_isTrusted())
        co_return std::nullopt;
    if (hasTarget && !processId)
        co_return std::nullopt;
    const TextWindow window { kMaxBeforeCharacters * kReadFactor, kMaxSelectedCharacters * kReadFactor,
        kMaxAfterCharacters * kReadFactor };
    const std::optional<FocusedText> focused = co_await m_accessibility.focusedText(processId, window);
    if (!focused || focused->isPassword || !focused->hasText)
        co_return std::nullopt;
    DictationCleanupTextboxContext context;
    if (!focused->selectionStart) {
        context.beforeText = utf8(limitedText(focused->before, kMaxBeforeCharacters, true));
    } else {
        // The read holds the text around the selection only: positions are
        // taken within it.
        const QString value = focused->before + focused->selected + focused->after;
        context = splitAroundSelection(value, std::nullopt, focused->before.size(), focused->selected.size());
    }
    if (!context.beforeText && !context.selectedText && !context.afterText)
        co_return std::nullopt;
    co_return context;
}

QCoro::Task<std::optional<DictationCleanupContext>> DictationContextCapture::captureCleanupContext(
    std::optional<TargetApplication> target, bool textboxWanted)
{
    DictationCleanupContext context;
    const bool hasTarget = target.has_value();
    const std::optional<std::int64_t> processId = target ? target->processId() : std::nullopt;
    if (target)
        context.app = captureAppContext(*target);
    if (textboxWanted)
        context.textbox = co_await readTextbox(hasTarget, processId);
    if (!context.app && !context.textbox)
        co_return std::nullopt;
    co_return context;
}

} // namespace vell
