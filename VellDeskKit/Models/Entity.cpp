/*
 * Instantiates the JSON codecs of entities, relations and entity details.
 */
#include "Models/Entity.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::Entity>;
template struct vell::json::Codec<vell::EntityRelation>;
template struct vell::json::Codec<vell::EntityDetail>;
