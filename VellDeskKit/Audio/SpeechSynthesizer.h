#pragma once

#include <QObject>
#include <QString>

namespace vell {

// The speech engine under SpeechTTSProvider: says one text at a time and
// reports its state. The application uses QtSpeechSynthesizer; tests drive a
// scripted one.
class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    enum class State { ready, speaking, paused, error };

    using QObject::QObject;

    // Starts saying `text` in the voice for `languageCode` ("en-US", "ru-RU"),
    // or the default voice when there is none; replaces what is being said.
    // `rate` runs from -1 (slowest) through 0 (normal) to 1 (fastest).
    virtual void say(const QString& text, const QString& languageCode, double rate) = 0;
    virtual void stop() = 0;
    virtual State state() const = 0;

Q_SIGNALS:
    void stateChanged(vell::SpeechSynthesizer::State state);
};

} // namespace vell
