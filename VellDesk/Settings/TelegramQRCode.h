#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace vell {

// The QR code of a pairing's web link: error correction level M, 8 pixels a
// module, with the standard quiet zone of 4 modules; black on white. None for
// an empty text or one the encoder refuses.
std::optional<QImage> telegramQRCodeImage(const QString& text);

inline constexpr int kTelegramQRPixelsPerModule = 8;

} // namespace vell
