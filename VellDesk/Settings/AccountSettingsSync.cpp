/*
 * Holds a local copy of four account settings and keeps it in step with the service. An edit is
 * shown at once and put in its field's queue, and one drain coroutine per field sends the queue
 * entry by entry. Replies that may alter shown values go through apply, which decides field by
 * field whether the reply is recent enough. It can decide because changes and requests draw their
 * numbers from the one counter m_sequence. Each coroutine checks its lifetime token after a wait,
 * before it touches a member again.
 */
#include "Settings/AccountSettingsSync.h"

#include "Core/Detached.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"

#include <QCoreApplication>
#include <algorithm>

namespace vell {

namespace {

struct AccountSettingsSyncTr {
    Q_DECLARE_TR_FUNCTIONS(AccountSettingsSync)
};

} // namespace

namespace {

QString savingFailure(const std::exception_ptr& error)
{
    // The formatter's sentence, never a status reason or a decoding message.
    const QString description = UserFacingErrorFormatter::message(error, UserFacingErrorContext::generic);
    return AccountSettingsSyncTr::tr("Couldn't save account settings: %1").arg(description);
}

} // namespace

// The starting values stand in until a load succeeds. They are listed in the order of the Field
// enumerators, because index() turns an enumerator straight into an array position.
AccountSettingsSync::AccountSettingsSync(Operations operations, QObject* parent)
    : QObject(parent)
    , m_operations(std::move(operations))
    , m_values { QStringLiteral("auto"), QStringLiteral("medium"), QString(), QStringLiteral("light") }
{
}

bool AccountSettingsSync::hasOutstandingSave(Field field) const
{
    const Queue& queue = m_queues.at(index(field));
    // drain pops an entry before sending it, so a save in flight is no longer in waiting; only the
    // sending flag still tells of it.
    return queue.sending || !queue.waiting.empty();
}

UpdateSettingsRequest AccountSettingsSync::request(Field field, const QString& value)
{
    UpdateSettingsRequest request;
    std::string text = value.toStdString();
    switch (field) {
    case Field::summaryLanguage:
        request.summaryLanguage = std::move(text);
        break;
    case Field::summaryStyle:
        request.summaryStyle = std::move(text);
        break;
    case Field::summaryInstructions:
        request.summaryInstructions = std::move(text);
        break;
    case Field::dictationCleanupLevel:
        request.dictationCleanupLevel = std::move(text);
        break;
    }
    return request;
}

// An empty list means the field takes free text. apply relies on that and accepts any incoming
// value for such a field.
QStringList AccountSettingsSync::pickerValues(Field field)
{
    switch (field) {
    case Field::summaryLanguage:
        return { QStringLiteral("auto"), QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("es"),
            QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("ja"), QStringLiteral("zh") };
    case Field::summaryStyle:
        return { QStringLiteral("brief"), QStringLiteral("medium"), QStringLiteral("detailed") };
    case Field::dictationCleanupLevel:
        return { QStringLiteral("none"), QStringLiteral("light"), QStringLiteral("medium"), QStringLiteral("high") };
    case Field::summaryInstructions:
        break;
    }
    return {};
}

QCoro::Task<void> AccountSettingsSync::load()
{
    // m_loaded is set only after a successful reply, so a failed load can be tried again by
    // calling load once more.
    if (m_loaded || !m_operations.fetch)
        co_return;
    auto alive = m_lifetime.alive();
    // The number is taken before the request goes out. If the fetch gets 1 and the user then edits
    // a field, that edit gets 2, and apply leaves the field alone because 2 > 1.
    const quint64 sent = ++m_sequence;
    auto reply = co_await captured(m_operations.fetch());
    if (!alive)
        co_return;
    if (reply.failed()) {
        const QString description = describeExceptionPtr(reply.error());
        setError(AccountSettingsSyncTr::tr("Couldn't load account settings: %1").arg(description));
        co_return;
    }
    apply(reply.value(), sent, std::nullopt);
    m_loaded = true;
    setError(std::nullopt);
}

void AccountSettingsSync::change(Field field, const QString& value)
{
    QString& shown = m_values.at(index(field));
    const bool differs = shown != value;
    shown = value;
    // A reply to a request made before this change no longer speaks for it.
    m_takenFrom.at(index(field)) = ++m_sequence;
    if (differs)
        Q_EMIT changed();
    // Before the load, a clean-up level is shown but not sent. Its new number protects it from a
    // load already under way; a load started later has a higher number and replaces it.
    if (field == Field::dictationCleanupLevel && !m_loaded)
        return;
    enqueue(field, value);
}

void AccountSettingsSync::applyLoadedSettings(const UserSettings& settings)
{
    // A fresh number ranks these settings above every request and change so far, so
    // settingsApplied is emitted for them.
    apply(settings, ++m_sequence, std::nullopt);
}

void AccountSettingsSync::apply(const UserSettings& settings, quint64 sent, std::optional<Field> replyTo)
{
    // Replies come over parallel connections in any order: one older than a
    // reply already applied tells the dictation engine nothing new.
    const bool newest = sent > m_lastApplied;
    m_lastApplied = std::max(m_lastApplied, sent);
    // Same order as Field, since the loop below turns the position back into a field. Missing
    // instructions count as empty text.
    const std::array<QString, kFieldCount> incoming { QString::fromStdString(settings.summaryLanguage),
        QString::fromStdString(settings.summaryStyle),
        QString::fromStdString(settings.summaryInstructions.value_or(std::string())),
        QString::fromStdString(settings.dictationCleanupLevel) };
    std::vector<Field> echoes;
    bool any = false;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        // While a reply to a field's own save is applied, its drain still has sending set, so only
        // waiting entries count for that field; otherwise the reply would block itself. With no
        // replyTo the comparison is false for every field.
        const bool outstanding = field == replyTo ? !m_queues.at(i).waiting.empty() : hasOutstandingSave(field);
        if (outstanding || m_takenFrom.at(i) > sent)
            continue;
        // Recorded even when the value is the same, so that an older reply arriving later cannot
        // replace what this one confirmed.
        m_takenFrom.at(i) = sent;
        if (m_values.at(i) == incoming.at(i))
            continue;
        m_values.at(i) = incoming.at(i);
        any = true;
        // A picker whose list has no row for the value shows none chosen,
        // and an unchosen picker changes nothing on the service.
        const QStringList offered = pickerValues(field);
        if (field != Field::dictationCleanupLevel && (offered.isEmpty() || offered.contains(incoming.at(i))))
            echoes.push_back(field);
    }
    if (newest)
        Q_EMIT settingsApplied(settings);
    if (any)
        Q_EMIT changed();
    // The summary controls save every change of their value, also one made by a reply.
    for (Field field : echoes)
        enqueue(field, m_values.at(index(field)));
}

void AccountSettingsSync::enqueue(Field field, const QString& value)
{
    // Without an update operation a change stays local: shown, but never queued.
    if (!m_operations.update)
        return;
    Queue& queue = m_queues.at(index(field));
    // latest counts the saves of this field alone and is separate from m_sequence; drain uses it
    // to see whether a newer save has been queued.
    queue.waiting.emplace_back(value, ++queue.latest);
    // A running drain picks the new entry up in its loop. Starting a second one would put two
    // saves of the same field in flight together.
    if (!queue.sending)
        startDetached(drain(field));
}

QCoro::Task<void> AccountSettingsSync::drain(Field field)
{
    auto alive = m_lifetime.alive();
    Queue& queue = m_queues.at(index(field));
    queue.sending = true;
    while (!queue.waiting.empty()) {
        // The pair is copied out because the entry is popped before the wait, and the deque may
        // grow meanwhile.
        auto [value, sequence] = queue.waiting.front();
        queue.waiting.pop_front();
        UpdateSettingsRequest body = request(field, value);
        const quint64 sent = ++m_sequence;
        auto reply = co_await captured(m_operations.update(std::move(body)));
        if (!alive)
            co_return;
        if (reply.failed()) {
            setError(savingFailure(reply.error()));
            // The failed value is dropped, not sent again, and stays on screen; the loop goes on
            // with the next entry.
            continue;
        }
        setError(std::nullopt);
        // The reply to a summary save changes nothing shown: it may have been
        // answered before a later change of another field was saved.
        if (field != Field::dictationCleanupLevel)
            continue;
        // If "light" was queued as 1 and "high" as 2 while 1 was in flight, the reply to 1 is
        // skipped because latest is 2, and only the reply to 2 is applied.
        if (sequence != queue.latest)
            continue; // overtaken by a newer save of this field
        apply(reply.value(), sent, field);
    }
    queue.sending = false;
}

void AccountSettingsSync::setError(std::optional<QString> error)
{
    // An unchanged error emits nothing, so a run of successful saves does not cause a redraw for
    // each one.
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT changed();
}

} // namespace vell

#include "moc_AccountSettingsSync.cpp"
