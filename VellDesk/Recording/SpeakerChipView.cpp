#include "Recording/SpeakerChipView.h"

#include "Client/APIClient.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Recording/PeoplePopover.h"
#include "Recording/RecordingViewPresenter.h"
#include "Recording/RecordingViewText.h"
#include "Shell/DesignSystem.h"
#include "Shell/Detached.h"
#include "UI/StyleRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <cmath>
#include <limits>

namespace vell {

using recordingview::sameIgnoringCase;
using recordingview::trimmedBlanks;

SpeakerChipView::SpeakerChipView(
    Segment segment, QString recordingId, AssignedHandler onAssigned, Environment environment, QWidget* parent)
    : QPushButton(parent)
    , m_segment(std::move(segment))
    , m_recordingId(std::move(recordingId))
    , m_onAssigned(std::move(onAssigned))
    , m_env(environment)
{
    setObjectName(QStringLiteral("speaker-chip"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    ui::setStyleRole(this, QStringLiteral("bare-button"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_label = recordingview::plainLabel({}, this);
    m_label->setFont(design::label());
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label);
    m_mark = recordingview::plainLabel(QStringLiteral("✨"), this);
    QFont markFont = font();
    markFont.setPointSizeF(10);
    m_mark->setFont(markFont);
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark->setVisible(m_segment.autoAssigned);
    row->addWidget(m_mark);
    setEnabled(assignableRawLabel().has_value());
    connect(this, &QPushButton::clicked, this, &SpeakerChipView::togglePopover);
    connect(&m_env.language, &LanguageManager::currentChanged, this, &SpeakerChipView::refreshLook);
    refreshLook();
}

SpeakerChipView::~SpeakerChipView()
{
    if (m_popover && m_isPopoverPresented)
        m_env.presenter.hidePopover(m_popover);
}

std::optional<QString> SpeakerChipView::assignableRawLabel() const
{
    const std::optional<std::string>& chosen = m_segment.rawLabel ? m_segment.rawLabel : m_segment.speaker;
    if (!chosen || chosen->empty())
        return std::nullopt;
    return QString::fromStdString(*chosen);
}

QString SpeakerChipView::speakerLabel() const
{
    const std::string code = recordingview::labelLanguageCode(m_env.language).toStdString();
    if (const auto label = m_segment.speakerDisplayLabel(code))
        return QString::fromStdString(*label);
    return m_env.language.translate("SpeakerChipView", "Speaker");
}

std::optional<int> SpeakerChipView::matchPercent(double confidence)
{
    const double percent = std::trunc(confidence * 100);
    if (!std::isfinite(percent) || percent < std::numeric_limits<int>::min()
        || percent > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(percent);
}

QString SpeakerChipView::chipHelpText() const
{
    if (m_segment.matchConfidence && m_segment.autoAssigned) {
        if (const auto percent = matchPercent(*m_segment.matchConfidence)) {
            const QString n = QString::number(*percent);
            return m_env.language.translate("SpeakerChipView", "Auto-assigned (%1% match). Click to override.").arg(n);
        }
    }
    return m_env.language.translate("SpeakerChipView", "Click to assign");
}

void SpeakerChipView::refreshLook()
{
    m_label->setText(speakerLabel());
    const QColor color = m_segment.personId ? design::accent(palette()) : design::textSecondary(palette());
    recordingview::setTextColor(m_label, color);
    recordingview::setTextColor(m_mark, design::textTertiary(palette()));
    setToolTip(chipHelpText());
    updateGeometry();
    if (m_popover)
        m_popover->refresh();
}

void SpeakerChipView::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshLook();
}

QSize SpeakerChipView::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
}

QSize SpeakerChipView::minimumSizeHint() const
{
    return sizeHint();
}

void SpeakerChipView::setFilter(const QString& filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Q_EMIT stateChanged();
}

std::vector<Person> SpeakerChipView::filteredPeople() const
{
    const QString needle = trimmedBlanks(m_filter);
    if (needle.isEmpty())
        return m_people;
    const QLocale locale = QLocale::system();
    const QString lowered = locale.toLower(needle);
    std::vector<Person> shown;
    for (const Person& person : m_people) {
        if (locale.toLower(QString::fromStdString(person.displayName)).contains(lowered))
            shown.push_back(person);
    }
    return shown;
}

bool SpeakerChipView::canCreatePerson() const
{
    const QString name = trimmedBlanks(m_filter);
    if (name.isEmpty())
        return false;
    for (const Person& person : m_people) {
        if (sameIgnoringCase(QString::fromStdString(person.displayName), name))
            return false;
    }
    return true;
}

void SpeakerChipView::togglePopover()
{
    setPopoverPresented(!m_isPopoverPresented);
}

void SpeakerChipView::setPopoverPresented(bool presented)
{
    if (m_isPopoverPresented == presented)
        return;
    m_isPopoverPresented = presented;
    if (presented) {
        if (!m_popover) {
            m_popover = new PeoplePopover(*this, m_env.language, this);
            connect(m_popover, &PeoplePopover::hidden, this, &SpeakerChipView::onPopoverHidden);
            connect(this, &SpeakerChipView::stateChanged, m_popover, &PeoplePopover::refresh);
        }
        m_env.presenter.showPopover(m_popover, this);
        loadIfNeeded();
    } else if (m_popover) {
        m_env.presenter.hidePopover(m_popover);
    }
    Q_EMIT stateChanged();
}

void SpeakerChipView::onPopoverHidden()
{
    // Dismissed by the user (a click outside, Escape); the window a dialog
    // closes for its own time does not count.
    if (m_openDialogs > 0 || !m_isPopoverPresented)
        return;
    m_isPopoverPresented = false;
    Q_EMIT stateChanged();
}

void SpeakerChipView::loadIfNeeded()
{
    if (m_isPopoverPresented && m_people.empty() && !m_isLoading)
        startDetached(loadPeople());
}

void SpeakerChipView::beginDialog()
{
    ++m_openDialogs;
}

void SpeakerChipView::endDialog()
{
    if (m_openDialogs > 0)
        --m_openDialogs;
    if (m_openDialogs == 0 && m_isPopoverPresented && m_popover && !m_popover->isVisible())
        m_env.presenter.showPopover(m_popover, this);
}

QCoro::Task<void> SpeakerChipView::loadPeople()
{
    QPointer<SpeakerChipView> self(this);
    m_isLoading = true;
    std::vector<Person> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await m_env.client.listPeople();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_isLoading = false;
    if (failure) {
        m_loadError = UserFacingErrorFormatter::message(failure, UserFacingErrorContext::library);
    } else {
        m_people = std::move(loaded);
        m_loadError.reset();
    }
    Q_EMIT stateChanged();
}

void SpeakerChipView::failChange(const std::exception_ptr& error)
{
    m_isWorking = false;
    m_loadError = UserFacingErrorFormatter::message(error, UserFacingErrorContext::library);
    Q_EMIT stateChanged();
}

void SpeakerChipView::finishAssignment(const RecordingDetail& detail, bool forgetPeople)
{
    m_isWorking = false;
    setPopoverPresented(false);
    m_filter.clear();
    if (forgetPeople)
        m_people.clear();
    Q_EMIT stateChanged();
    // The host usually rebuilds its rows from the new detail, which may
    // destroy this chip: the handler is called last, from a copy.
    const AssignedHandler handler = m_onAssigned;
    if (handler)
        handler(detail);
}

void SpeakerChipView::assignPerson(const Person& person)
{
    if (m_isWorking)
        return;
    startDetached(assign(person));
}

void SpeakerChipView::createAndAssignPerson()
{
    if (m_isWorking || !canCreatePerson())
        return;
    startDetached(createAndAssign());
}

QCoro::Task<void> SpeakerChipView::assign(Person person)
{
    const std::optional<QString> personId = QString::fromStdString(person.id);
    const std::optional<QString> noName;
    co_await sendAssignment(personId, noName, false);
}

QCoro::Task<void> SpeakerChipView::createAndAssign()
{
    const std::optional<QString> newName = trimmedBlanks(m_filter);
    const std::optional<QString> noPerson;
    co_await sendAssignment(noPerson, newName, true);
}

QCoro::Task<void> SpeakerChipView::sendAssignment(
    std::optional<QString> personId, std::optional<QString> newDisplayName, bool forgetPeople)
{
    const auto rawLabel = assignableRawLabel();
    if (!rawLabel)
        co_return;
    QPointer<SpeakerChipView> self(this);
    m_isWorking = true;
    Q_EMIT stateChanged();
    const QString recordingId = m_recordingId;
    const QString raw = *rawLabel;
    RecordingDetail detail;
    std::exception_ptr failure;
    try {
        detail = co_await m_env.client.assignSpeaker(recordingId, raw, personId, newDisplayName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        failChange(failure);
        co_return;
    }
    finishAssignment(detail, forgetPeople);
}

template <class T> QCoro::Task<void> SpeakerChipView::finishChange(QCoro::Task<T> request)
{
    QPointer<SpeakerChipView> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        failChange(failure);
        co_return;
    }
    co_await loadPeople();
    if (!self)
        co_return;
    m_isWorking = false;
    Q_EMIT stateChanged();
}

void SpeakerChipView::beginChange()
{
    m_isWorking = true;
    Q_EMIT stateChanged();
}

void SpeakerChipView::renamePerson(const Person& person)
{
    startDetached(rename(person));
}

void SpeakerChipView::deletePerson(const Person& person)
{
    startDetached(confirmDelete(person));
}

template <class T> QCoro::Task<std::optional<T>> SpeakerChipView::answerOf(QCoro::Task<T> question)
{
    QPointer<SpeakerChipView> self(this);
    T answer = co_await std::move(question);
    if (!self)
        co_return std::nullopt;
    endDialog();
    co_return answer;
}

QCoro::Task<void> SpeakerChipView::rename(Person person)
{
    m_renameDraft = QString::fromStdString(person.displayName);
    beginDialog();
    auto question = m_env.presenter.askSpeakerName(this, m_renameDraft);
    const auto answer = co_await answerOf(std::move(question));
    if (!answer || !*answer)
        co_return;
    m_renameDraft = **answer;
    co_await commitRename(std::move(person));
}

QCoro::Task<void> SpeakerChipView::commitRename(Person person)
{
    const QString newName = trimmedBlanks(m_renameDraft);
    if (newName.isEmpty() || sameIgnoringCase(newName, QString::fromStdString(person.displayName)))
        co_return;
    for (const Person& other : m_people) {
        if (other.id != person.id && sameIgnoringCase(QString::fromStdString(other.displayName), newName)) {
            // The name is taken: offer to merge instead of renaming.
            const Person into = other;
            co_await merge(std::move(person), into);
            co_return;
        }
    }
    beginChange();
    const QString personId = QString::fromStdString(person.id);
    const std::optional<QString> displayName = newName;
    const std::optional<QString> noColor;
    auto request = m_env.client.updatePerson(personId, displayName, noColor);
    co_await finishChange(std::move(request));
}

QCoro::Task<void> SpeakerChipView::merge(Person source, Person into)
{
    beginDialog();
    auto question = m_env.presenter.confirmMergePerson(this, QString::fromStdString(into.displayName));
    const auto confirmed = co_await answerOf(std::move(question));
    if (!confirmed || !*confirmed)
        co_return;
    beginChange();
    const QString sourceId = QString::fromStdString(source.id);
    const QString intoId = QString::fromStdString(into.id);
    auto request = m_env.client.mergePerson(sourceId, intoId);
    co_await finishChange(std::move(request));
}

QCoro::Task<void> SpeakerChipView::confirmDelete(Person person)
{
    beginDialog();
    auto question = m_env.presenter.confirmDeletePerson(this, QString::fromStdString(person.displayName));
    const auto confirmed = co_await answerOf(std::move(question));
    if (!confirmed || !*confirmed)
        co_return;
    beginChange();
    const QString personId = QString::fromStdString(person.id);
    auto request = m_env.client.deletePerson(personId);
    co_await finishChange(std::move(request));
}

} // namespace vell
