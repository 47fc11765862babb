/*
 * Plays audio bytes held in memory through a QMediaPlayer that reads them from a QBuffer. load()
 * builds the player, sets the buffer as its source and waits for status changes until the media
 * has loaded, failed or run out of time. The buffer has to outlive the media player, which decides
 * the order of destruction.
 */
#include "Platform/QtSummaryAudioPlayer.h"

#include "Library/SummaryAudioPlaybackError.h"

#include <QAudioOutput>
#include <QCoroSignal>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <chrono>

namespace vell {

namespace {

bool isLoaded(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia
        || status == QMediaPlayer::BufferedMedia;
}

// This Qt's GStreamer backend needs plugins the system does not have; its
// FFmpeg backend decodes everything the service sends. An explicit choice in
// the environment stands.
void chooseMediaBackend()
{
    // A static local runs its initialiser once per process, however many players are made.
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)chosen;
}

} // namespace

QtSummaryAudioPlayer::QtSummaryAudioPlayer(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
    // Has to come before the first QMediaPlayer, because Qt Multimedia reads the variable when it
    // sets up its backend.
    chooseMediaBackend();
    // The data goes in first: QBuffer ignores setData() once it is open.
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            Q_EMIT finished();
    });
}

QtSummaryAudioPlayer::~QtSummaryAudioPlayer()
{
    // The player reads the buffer until it stops.
    m_player->stop();
    // Deleted by hand because members are destroyed before QObject deletes its children: left to
    // that, the media player would outlive m_buffer.
    delete m_player;
    m_player = nullptr;
}

QCoro::Task<std::unique_ptr<QtSummaryAudioPlayer>> QtSummaryAudioPlayer::load(QByteArray bytes)
{
    using namespace std::chrono_literals;
    if (bytes.isEmpty())
        throw SummaryAudioPlaybackError();
    std::unique_ptr<QtSummaryAudioPlayer> player(new QtSummaryAudioPlayer(std::move(bytes)));
    QPointer<QMediaPlayer> media = player->m_player;
    media->setSourceDevice(&player->m_buffer);
    // A file that takes longer than this to open is not played.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // One status change need not be the last, since loading passes through several, so each wakeup
    // looks at the state afresh.
    while (!isLoaded(media->mediaStatus())) {
        if (media->mediaStatus() == QMediaPlayer::InvalidMedia || media->error() != QMediaPlayer::NoError)
            throw SummaryAudioPlaybackError();
        // The wait shrinks with each round instead of starting over: after 4 s of loading, the
        // next one lasts at most 11 s.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            throw SummaryAudioPlaybackError();
        // A timeout ends the wait as well; the loop then finds no time left and throws.
        auto changed = co_await qCoro(media.data(), &QMediaPlayer::mediaStatusChanged, left);
        if (!media)
            throw SummaryAudioPlaybackError();
        (void)changed;
    }
    co_return player;
}

double QtSummaryAudioPlayer::duration() const
{
    // QMediaPlayer counts in milliseconds: 2500 becomes 2.5 seconds.
    return static_cast<double>(m_player->duration()) / 1000.0;
}

bool QtSummaryAudioPlayer::prepareToPlay()
{
    return isLoaded(m_player->mediaStatus());
}

bool QtSummaryAudioPlayer::play()
{
    m_player->play();
    // Read right after the request, so an error already known or a state other than playing counts
    // as not started.
    return m_player->error() == QMediaPlayer::NoError && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void QtSummaryAudioPlayer::stop()
{
    m_player->stop();
}

bool QtSummaryAudioPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

SummaryAudioPlayerFactory makeDefaultSummaryAudioPlayer()
{
    return [](QByteArray bytes) -> QCoro::Task<std::unique_ptr<SummaryAudioPlaying>> {
        co_return co_await QtSummaryAudioPlayer::load(std::move(bytes));
    };
}

} // namespace vell
