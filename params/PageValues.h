#pragma once
// What the parameter page shows, one entry per row of the parameter map, in
// the units of its control. The decode fills it from the parameter copy, the
// page shows it and hands it back with the user's changes, and the encode
// turns it into words again.
#include "params/ParameterMap.h"

#include <cstdint>
#include <vector>

struct TFieldValue {
    static constexpr int none = -1; // list without selection, choice left as it was

    bool present = false;    // decoded for this controller (rtc or cgr, input 6)
    int value = 0;           // integer, tenths (x 10), ratio (x 5), index, flag, choice
    bool outOfRange = false; // the word read lies outside the control's range
    std::uint16_t word = 0;  // the word as read, protection bit cleared
    bool touched = false;    // the user changed the control since the decode
};

struct TPageValues {
    std::vector<TFieldValue> fields = std::vector<TFieldValue>(TParameterMap::fields().size());

    TFieldValue& operator[](const char* control) { return fields.at(TParameterMap::fieldIndex(control)); }
    const TFieldValue& operator[](const char* control) const { return fields.at(TParameterMap::fieldIndex(control)); }
};
