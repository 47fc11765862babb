/*
 * Shows a segment's speaker as a flat button and runs everything its popover offers. A click opens
 * the popover and loads the people if there are none yet; an action there starts a detached
 * coroutine, which asks the user through the presenter where needed and then sends the request
 * through the model. A successful assignment closes the popover, resets the model and emits
 * speakerAssigned. Since the chip can be deleted during any wait, code that touches its members
 * afterwards must first learn that it still exists.
 */
#include "Recording/SpeakerChipView.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "Recording/PeoplePopover.h"
#include "Recording/RecordingViewPresenter.h"
#include "Recording/RecordingViewText.h"
#include "UI/StyleRole.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>
#include <limits>

namespace vell {

namespace {

struct SpeakerChipViewTr {
    Q_DECLARE_TR_FUNCTIONS(SpeakerChipView)
};

} // namespace

using recordingview::sameIgnoringCase;
using recordingview::trimmedBlanks;

SpeakerChipView::SpeakerChipView(Segment segment, QString recordingId, Environment environment, QWidget* parent)
    : QPushButton(parent)
    , m_segment(std::move(segment))
    , m_recordingId(std::move(recordingId))
    , m_env(environment)
    , m_model(new SpeakerChipViewModel(environment.client, m_recordingId, this))
{
    connect(m_model, &SpeakerChipViewModel::stateChanged, this, &SpeakerChipView::stateChanged);
    setObjectName(QStringLiteral("speaker-chip"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    ui::setStyleRole(this, QStringLiteral("bare-button"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(design::space::xxs);
    m_label = recordingview::plainLabel({}, this);
    design::setTextStyle(m_label, design::TextStyle::label);
    // The labels lie on top of the button, so they let the mouse through for clicks to reach it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label);
    m_mark = recordingview::plainLabel(QStringLiteral("✨"), this);
    design::setTextStyle(m_mark, design::TextStyle::caption);
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark->setVisible(m_segment.autoAssigned);
    row->addWidget(m_mark);
    // Without a label there is nothing an assignment could name, so the chip cannot be clicked.
    setEnabled(assignableRawLabel().has_value());
    connect(this, &QPushButton::clicked, this, &SpeakerChipView::togglePopover);
    refreshLook();
}

// The popover was built on a reference to this chip, so it is taken down while the chip's members
// still exist.
SpeakerChipView::~SpeakerChipView()
{
    if (m_popover && m_isPopoverPresented)
        m_env.presenter.hidePopover(m_popover);
}

std::optional<QString> SpeakerChipView::assignableRawLabel() const
{
    // A raw label that is present but empty is not replaced by the speaker: "" with speaker "A"
    // gives none.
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
    //: The label of a transcript paragraph whose speaker has no name.
    return SpeakerChipViewTr::tr("Speaker");
}

// Example: 0.876 gives 87.6, cut to 87. NaN and infinity give none, and the range is tested before
// the cast because converting a double that does not fit an int is undefined.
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
    // Needs both an automatic assignment and a usable percentage; otherwise the plain hint is
    // shown. With 87, "%1%" becomes "87%", since arg replaces just the "%1".
    if (m_segment.matchConfidence && m_segment.autoAssigned) {
        if (const auto percent = matchPercent(*m_segment.matchConfidence)) {
            const QString n = QString::number(*percent);
            return SpeakerChipViewTr::tr("Auto-assigned (%1% match). Click to override.").arg(n);
        }
    }
    return SpeakerChipViewTr::tr("Click to assign");
}

void SpeakerChipView::refreshLook()
{
    m_label->setText(speakerLabel());
    design::setTextTone(m_label, m_segment.personId ? design::TextTone::accent : design::TextTone::secondary);
    design::setTextTone(m_mark, design::TextTone::tertiary);
    setToolTip(chipHelpText());
    // The size hint comes from the layout, so a new label text can change the room the chip needs.
    updateGeometry();
    if (m_popover)
        m_popover->refresh();
}

void SpeakerChipView::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refreshLook();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshLook();
}

QSize SpeakerChipView::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
}

// The minimum equals the preferred size, so that layouts do not squeeze the chip below its label.
QSize SpeakerChipView::minimumSizeHint() const
{
    return sizeHint();
}

void SpeakerChipView::togglePopover()
{
    setPopoverPresented(!m_isPopoverPresented);
}

void SpeakerChipView::setPopoverPresented(bool presented)
{
    if (m_isPopoverPresented == presented)
        return;
    // Set before the presenter is called: a hidden signal that comes out of hidePopover then finds
    // the popover already marked closed, and onPopoverHidden ignores it.
    m_isPopoverPresented = presented;
    if (presented) {
        // Built at the first opening and kept for later ones, so the signals are connected once.
        if (!m_popover) {
            m_popover = new PeoplePopover(*this, this);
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

// An empty list is what triggers a load. After a failed first load, or when the user has no
// people, each opening therefore asks again; a filled list is used as it is.
void SpeakerChipView::loadIfNeeded()
{
    if (m_isPopoverPresented && m_model->people().empty() && !m_model->isLoading())
        startDetached(m_model->loadPeople());
}

void SpeakerChipView::beginDialog()
{
    ++m_openDialogs;
}

void SpeakerChipView::endDialog()
{
    if (m_openDialogs > 0)
        --m_openDialogs;
    // Shown again only after the last open dialog, and only if the popover is still meant to be
    // open and its window is in fact gone.
    if (m_openDialogs == 0 && m_isPopoverPresented && m_popover && !m_popover->isVisible())
        m_env.presenter.showPopover(m_popover, this);
}

void SpeakerChipView::finishAssignment(const RecordingDetail& detail, bool forgetPeople)
{
    setPopoverPresented(false);
    m_model->finishAssignment(forgetPeople);
    // The host usually rebuilds its rows from the new detail, which may
    // destroy this chip: the signal goes last.
    Q_EMIT speakerAssigned(detail);
}

void SpeakerChipView::assignPerson(const Person& person)
{
    // The model marks itself as working before its request first waits, so a second click during a
    // request ends here.
    if (m_model->isWorking())
        return;
    startDetached(assign(person));
}

void SpeakerChipView::createAndAssignPerson()
{
    if (m_model->isWorking() || !canCreatePerson())
        return;
    startDetached(createAndAssign());
}

// Takes the person by value: the copy lives as long as the coroutine, while the caller's reference
// may point into a list that is replaced meanwhile.
QCoro::Task<void> SpeakerChipView::assign(Person person)
{
    const std::optional<QString> personId = QString::fromStdString(person.id);
    const std::optional<QString> noName;
    co_await sendAssignment(personId, noName, false);
}

QCoro::Task<void> SpeakerChipView::createAndAssign()
{
    // The search text doubles as the new person's name, trimmed as canCreatePerson trimmed it for
    // its check. The people are forgotten afterwards because the loaded list lacks the new person.
    const std::optional<QString> newName = trimmedBlanks(m_model->filter());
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
    auto request = m_model->assign(*rawLabel, std::move(personId), std::move(newDisplayName));
    const std::optional<RecordingDetail> detail = co_await std::move(request);
    // No detail means the request failed or the model is gone. After a failure the popover stays
    // open with its search text, and the error is in the model.
    if (!self || !detail)
        co_return;
    finishAssignment(*detail, forgetPeople);
}

void SpeakerChipView::renamePerson(const Person& person)
{
    startDetached(rename(person));
}

void SpeakerChipView::deletePerson(const Person& person)
{
    startDetached(confirmDelete(person));
}

// Waits for a dialog and counts it out again. An empty result means the chip was deleted while the
// dialog was open, so the caller must return without touching a member.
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
    // Counted before the question is asked, since a QCoro task starts running at the call. The
    // popover window that the dialog closes is then not taken for a dismissal by the user.
    beginDialog();
    auto question = m_env.presenter.askSpeakerName(this, m_renameDraft);
    const auto answer = co_await answerOf(std::move(question));
    // Two levels of none: the outer one means the chip is gone, the inner one that the user
    // cancelled.
    if (!answer || !*answer)
        co_return;
    m_renameDraft = **answer;
    co_await commitRename(std::move(person));
}

// Example: with "Ann" and "Bob" in the list, renaming Ann to " bob " trims to "bob", matches Bob
// and leads to the merge question. Renaming her to "Eve" matches nobody and sends the rename. An
// empty name sends nothing.
QCoro::Task<void> SpeakerChipView::commitRename(Person person)
{
    const QString newName = trimmedBlanks(m_renameDraft);
    if (newName.isEmpty() || sameIgnoringCase(newName, QString::fromStdString(person.displayName)))
        co_return;
    for (const Person& other : m_model->people()) {
        if (other.id != person.id && sameIgnoringCase(QString::fromStdString(other.displayName), newName)) {
            // The name is taken: offer to merge instead of renaming. The
            // merge takes its own copy of the person, since the list may
            // change while it waits.
            co_await merge(std::move(person), other);
            co_return;
        }
    }
    auto request = m_model->renamePerson(QString::fromStdString(person.id), newName);
    co_await std::move(request);
}

QCoro::Task<void> SpeakerChipView::merge(Person source, Person into)
{
    // In a rename this is the second dialog. The first was already counted out by answerOf, so the
    // count goes from 0 to 1 again.
    beginDialog();
    auto question = m_env.presenter.confirmMergePerson(this, QString::fromStdString(into.displayName));
    const auto confirmed = co_await answerOf(std::move(question));
    if (!confirmed || !*confirmed)
        co_return;
    auto request = m_model->mergePerson(QString::fromStdString(source.id), QString::fromStdString(into.id));
    co_await std::move(request);
}

QCoro::Task<void> SpeakerChipView::confirmDelete(Person person)
{
    beginDialog();
    auto question = m_env.presenter.confirmDeletePerson(this, QString::fromStdString(person.displayName));
    const auto confirmed = co_await answerOf(std::move(question));
    // A deleted chip and a refusal both end here, before the model is touched.
    if (!confirmed || !*confirmed)
        co_return;
    auto request = m_model->deletePerson(QString::fromStdString(person.id));
    co_await std::move(request);
}

} // namespace vell

#include "moc_SpeakerChipView.cpp"
