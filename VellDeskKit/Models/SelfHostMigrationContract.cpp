/*
 * Emits the JSON codecs for the contract and its groups, declared extern in the header.
 */
#include "Models/SelfHostMigrationContract.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::SelfHostMigrationContractGroup>;
template struct vell::json::Codec<vell::SelfHostMigrationContract>;
