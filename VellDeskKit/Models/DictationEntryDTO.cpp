/*
 * Instantiates the JSON codecs of dictation entries and dictionary words, returned records and
 * create requests alike.
 */
#include "Models/DictationEntryDTO.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::DictationEntryDTO>;
template struct vell::json::Codec<vell::CreateDictationEntryRequest>;
template struct vell::json::Codec<vell::DictionaryWordDTO>;
template struct vell::json::Codec<vell::CreateDictionaryWordRequest>;
