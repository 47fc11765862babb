/*
 * Supplies the one logging category through which recording audio messages go.
 */
#include "Recording/RecorderLog.h"

namespace vell::recorderlog {

const QLoggingCategory& audio()
{
    static const QLoggingCategory category("is.dumari.velldesk.app.audio");
    return category;
}

} // namespace vell::recorderlog
