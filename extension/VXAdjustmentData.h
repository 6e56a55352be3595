#pragma once
// A host's adjustment-data record: which program wrote it (format
// identifier), in which version of its format, and the program's own bytes.
// The host keeps it beside the edited photo and hands it back on the next
// edit. Written to and read from a property list for the file command:
//
//   {"formatIdentifier": string, "formatVersion": string, "data": data}
//
// A record read from a file is outside input: the property list is read by the
// checked reader, and a missing or mistyped field refuses the whole record.

#include "platform/Error.h"
#include "platform/Value.h"

#include <string>

struct VXAdjustmentData {
    std::string formatIdentifier;
    std::string formatVersion;
    vx::Bytes data;

    vx::Result<vx::Bytes> propertyListData() const;
    static vx::Result<VXAdjustmentData> fromPropertyListData(const vx::Bytes& bytes);

    bool operator==(const VXAdjustmentData&) const = default;
};
