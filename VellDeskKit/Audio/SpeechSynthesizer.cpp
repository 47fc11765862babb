#include "Audio/SpeechSynthesizer.h"

// The signal and meta-object of the interface are generated from its header.
