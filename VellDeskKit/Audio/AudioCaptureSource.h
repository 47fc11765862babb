#pragma once

#include "Audio/AudioBufferStream.h"

#include <QCoroTask>
#include <QObject>

namespace vell {

// One audio source a recording can be made from: the microphone, the system's
// audio output, or both mixed.
//
// Buffers come in the capture's target format: 32-bit float, planar, at the
// configured rate and channel count. Calls are made one at a time from the
// main thread; buffers are produced on audio threads. Signals are emitted on
// the main thread.
class AudioCaptureSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioCaptureSource() override = default;

    // True between a successful start() and the next stop().
    virtual bool isRecording() const = 0;
    virtual bool isPaused() const = 0;

    virtual QCoro::Task<void> start() = 0;
    // Suspends capturing without tearing it down.
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> resume() = 0;
    // Ends capturing; never throws. Finishes the stream being consumed and
    // installs a fresh one for the next start().
    virtual QCoro::Task<void> stop() = 0;

    // The stream of the current run (unbounded buffering). A consumer takes
    // it after each start(); it has one consumer, so a second call before the
    // next stop() returns an empty, ended stream.
    virtual AudioBufferStream audioBuffers() = 0;

Q_SIGNALS:
    // `isRecording()` or `isPaused()` changed.
    void stateChanged();
    // The audio server ended the capture's input (device removed, server
    // gone, stream killed). The capture has stopped by then: `isRecording()`
    // is false, and the stream being consumed delivers every buffer captured
    // up to the loss and then ends with an AudioDeviceError (streamFailed).
    void inputLost();
};

} // namespace vell
