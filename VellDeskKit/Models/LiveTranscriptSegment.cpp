/*
 * Instantiates the segment's JSON codec, which the header declares extern.
 */
#include "Models/LiveTranscriptSegment.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::LiveTranscriptSegment>;
