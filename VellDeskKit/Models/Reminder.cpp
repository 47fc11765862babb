/*
 * Compiles the JSON codecs of a reminder, its list and its creation request.
 */
#include "Models/Reminder.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::Reminder>;
template struct vell::json::Codec<vell::ReminderListResponse>;
template struct vell::json::Codec<vell::ReminderCreateRequest>;
