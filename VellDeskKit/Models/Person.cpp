/*
 * Instantiates the person record's JSON codec, which the header declares extern.
 */
#include "Models/Person.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::Person>;
