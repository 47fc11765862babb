#pragma once

// FFmpeg is opened when the audio code first calls into it, not when the
// application starts: its libraries and the hundred or so they bring with
// them stay out of a process that never encodes or decodes a file. Each
// FFmpeg function the code calls is defined here as a forwarder that opens
// the libraries once and calls the real function. Where they cannot be
// opened, the call fails the way FFmpeg itself reports a failure (a null
// result, a negative error code, nothing done), so every caller's own error
// path runs; the cause is logged once.
namespace vell::ffmpeg {

// Whether the libraries have been opened in this process.
bool librariesLoaded();

} // namespace vell::ffmpeg
