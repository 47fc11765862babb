/*
 * Encodes a text with libqrencode and paints the symbol, module by module, into an image that
 * already includes its white margin, so a caller can show it as it is.
 */
#include "Settings/TelegramQRCode.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace vell {

std::optional<QImage> telegramQRCodeImage(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the bytes; the deleter
    // frees it on each way out.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    constexpr int kQuietModules = 4;
    const int modules = code->width + 2 * kQuietModules;
    // A 21-module symbol gives 21 + 8 = 29 modules, so 232 pixels a side, with its top left module
    // at pixel 32, 32.
    const int side = modules * kTelegramQRPixelsPerModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte is the module's colour: 1 is dark.
            if ((code->data[y * code->width + x] & 1) == 0)
                continue;
            painter.fillRect((x + kQuietModules) * kTelegramQRPixelsPerModule,
                (y + kQuietModules) * kTelegramQRPixelsPerModule, kTelegramQRPixelsPerModule,
                kTelegramQRPixelsPerModule, Qt::black);
        }
    }
    return image;
}

} // namespace vell
