#include "Dictation/Panels/DictationPanels.h"

#include "Core/Detached.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Panels/AskAnythingAnswerView.h"
#include "Dictation/Panels/AskAnythingPanel.h"
#include "Dictation/Panels/DictationOverlayPanel.h"
#include "Dictation/Panels/DictationOverlayView.h"
#include "Dictation/Panels/DictationPanelsTr.h"
#include "Foundation/Text/LanguageManager.h"
#include "Platform/DesktopNotifier.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

namespace vell {

DictationPanels::DictationPanels(DictationManager& manager, LanguageManager& language, AppSettings& appSettings,
    ClipboardWriter& clipboard, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_language(language)
    , m_appSettings(appSettings)
    , m_clipboard(clipboard)
{
    connect(&m_manager, &DictationManager::overlayShown, this, &DictationPanels::showOverlay);
    connect(&m_manager, &DictationManager::overlayHidden, this, &DictationPanels::hideOverlay);
    connect(&m_manager, &DictationManager::askAnythingPresented, this, &DictationPanels::presentAskAnything);
    connect(&m_manager, &DictationManager::changed, this, &DictationPanels::refresh);
    m_errorTimer = new QTimer(this);
    m_errorTimer->setSingleShot(true);
    connect(m_errorTimer, &QTimer::timeout, this, [this] { dropPill(DictationOverlayPanel::kFadeOutMs); });
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.reset();
        refresh();
    });
    connect(&m_manager, &DictationManager::startRefused, this, &DictationPanels::showNotice);
}

DictationPanels::~DictationPanels()
{
    delete m_overlay.data();
    delete m_askAnything.data();
    for (const QPointer<QObject>& panel : m_fading)
        delete panel.data();
}

void DictationPanels::fadeOutAndDelete(FloatingPanel* panel, int fadeMs)
{
    std::erase_if(m_fading, [](const QPointer<QObject>& fading) { return !fading; });
    m_fading.emplace_back(panel);
    FloatingPanel::fadeOutAndDelete(panel, fadeMs);
}

DictationOverlayPanel* DictationPanels::overlayPanel() const
{
    return m_overlay;
}

AskAnythingPanel* DictationPanels::askAnythingPanel() const
{
    return m_askAnything;
}

void DictationPanels::showOverlay()
{
    // A new dictation takes the place of the last one's error at once.
    if (m_pillShowsError)
        dropPill(0);
    m_noticeTimer->stop();
    m_notice.reset();
    if (!m_overlay) {
        m_overlay = new DictationOverlayPanel(m_appSettings);
        connect(&m_overlay->view(), &DictationOverlayView::cancelRequested, this, [this] {
            if (m_pillShowsError)
                dropPill(DictationOverlayPanel::kFadeOutMs);
            else
                startDetached(m_manager.cancelByUser());
        });
    }
    refresh();
    m_overlay->fadeIn();
}

void DictationPanels::hideOverlay()
{
    if (!m_overlay)
        return;
    // An error stays on the pill for its time.
    if (m_pillShowsError) {
        m_errorTimer->start(m_errorShownMs);
        return;
    }
    dropPill(DictationOverlayPanel::kFadeOutMs);
}

void DictationPanels::dropPill(int fadeMs)
{
    m_errorTimer->stop();
    m_noticeTimer->stop();
    m_notice.reset();
    m_pillShowsError = false;
    if (!m_overlay)
        return;
    // The next dictation makes a new pill, placed afresh.
    if (fadeMs > 0)
        fadeOutAndDelete(m_overlay, fadeMs);
    else
        delete m_overlay.data();
    m_overlay.clear();
}

void DictationPanels::showErrorOnPill(const QString& message)
{
    m_pillShowsError = true;
    DictationOverlayView::Content content;
    content.error = message;
    m_overlay->view().setContent(std::move(content));
    m_overlay->fitToContent();
}

void DictationPanels::showNotice(const QString& notice)
{
    // No dictation's pill to say it on (a recording runs, or the last one's
    // error is on it): a notification, where one answers, says it without
    // taking the focus.
    if (!m_overlay || m_pillShowsError) {
        if (m_notifier)
            //: Title of a desktop notification about dictation (the feature's name)
            m_notifier->notify(DictationPanelsTr::tr("Dictation"), notice);
        return;
    }
    m_notice = notice;
    m_noticeTimer->start(m_errorShownMs);
    refresh();
}

void DictationPanels::presentAskAnything()
{
    if (!m_askAnything) {
        m_askAnything = new AskAnythingPanel(m_appSettings, m_clipboard);
        connect(
            &m_askAnything->view(), &AskAnythingAnswerView::closeRequested, this, &DictationPanels::closeAskAnything);
    }
    refresh();
    m_askAnything->present();
}

void DictationPanels::closeAskAnything()
{
    if (!m_askAnything)
        return;
    fadeOutAndDelete(m_askAnything, AskAnythingPanel::kFadeOutMs);
    m_askAnything.clear();
}

void DictationPanels::noticeError()
{
    const std::optional<QString> error = m_manager.error();
    if (!error || !m_notifier || m_manager.state() != DictationEngine::State::idle)
        return;
    // Our own window is in front (the pills never take the focus, whatever
    // the platform reports): it shows the error itself. Otherwise the user
    // works in another application and nothing of ours is raised over it.
    const QWidget* active = QApplication::activeWindow();
    if (active && !active->testAttribute(Qt::WA_ShowWithoutActivating))
        return;
    const QString title = DictationPanelsTr::tr("Dictation Error");
    if (m_notifier->notify(title, *error))
        m_manager.clearError();
}

void DictationPanels::refresh()
{
    // The dictation the pill shows has ended with an error: the pill says
    // what happened and where the words are, before the message may go on
    // to a notification.
    if (m_overlay && !m_pillShowsError && m_manager.state() == DictationEngine::State::idle && m_manager.error())
        showErrorOnPill(*m_manager.error());
    noticeError();
    if (m_overlay && !m_pillShowsError) {
        m_overlay->view().setContent({ m_manager.state(), m_manager.interimTranscript(), m_manager.dictationDuration(),
            m_manager.isHandsFree(), std::nullopt, m_notice });
        m_overlay->fitToContent();
    }
    if (m_askAnything)
        m_askAnything->view().setContent(
            { m_manager.askAnythingQuestion(), m_manager.askAnythingAnswer(), m_manager.isAskAnythingStreaming() });
}

} // namespace vell

#include "moc_DictationPanels.cpp"
