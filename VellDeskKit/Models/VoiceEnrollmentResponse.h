#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/Person.h"

#include <string>
#include <tuple>

namespace vell {

// Result of enrolling one voice sample for a person.
struct VoiceEnrollmentResponse {
    Person person;
    std::string voiceprintId;
    double durationS = 0;

    static auto jsonFields()
    {
        using R = VoiceEnrollmentResponse;
        return json::FieldTable {
            json::required("person", &R::person),
            json::required("voiceprint_id", &R::voiceprintId),
            json::required("duration_s", &R::durationS),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::VoiceEnrollmentResponse>;
