// libqrencode is opened when the settings window first draws the Telegram
// pairing's QR code, not when the application starts. Where it cannot be
// opened, QRcode_encodeData answers no code, as it does for a text it cannot
// encode, so the pairing shows its link without the picture; the cause is
// logged once.
#include "Foundation/LazyLibrary.h"
#include "Foundation/Reporting/Log.h"

#include <qrencode.h>

namespace vell {
namespace {

constinit LazyLibrary qrencode { "libqrencode.so.4", &Log::app };

} // namespace
} // namespace vell

VELL_LAZY_FORWARD(vell::qrencode, QRcode*, QRcode_encodeData,
    (int size, const unsigned char* data, int version, QRecLevel level), (size, data, version, level))
VELL_LAZY_FORWARD(vell::qrencode, void, QRcode_free, (QRcode * qrcode), (qrcode))
