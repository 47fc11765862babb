#pragma once

#include "Library/SummaryAudioPlaying.h"

#include <QBuffer>
#include <QObject>
#include <QString>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace vell {

// Summary audio through Qt Multimedia: a QMediaPlayer reading the downloaded
// bytes from memory into a QAudioOutput on the default output device.
class QtSummaryAudioPlayer final : public QObject, public SummaryAudioPlaying {
    Q_OBJECT

public:
    // Loads `bytes`; resolves once the media has loaded, throws when it cannot.
    static QCoro::Task<std::unique_ptr<QtSummaryAudioPlayer>> load(QByteArray bytes);
    ~QtSummaryAudioPlayer() override;

    double duration() const override;
    bool prepareToPlay() override;
    bool play() override;
    void stop() override;
    bool isPlaying() const;

Q_SIGNALS:
    // The audio played to its end.
    void finished();

private:
    explicit QtSummaryAudioPlayer(QByteArray bytes);

    QBuffer m_buffer;
    QByteArray m_bytes;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
};

} // namespace vell
