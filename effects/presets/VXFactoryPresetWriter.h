#pragma once
// Writes the built-in preset folders from a reviewed table, so that shipped
// preset files are generated, never edited by hand: the same table always
// gives the same bytes (a changed file changes its hash and its presetID,
// which would drop users' favourites and documents' remembered presets).
//
// The table is a property list dictionary:
//   "Groups": [ { "Name": folder name,
//                 "Presets": [ { "Name", "Description"?, "Priority"?,
//                                "MinValue"?, "MaxValue"?, "iPhoneMinValue"?, "iPhoneMaxValue"?,
//                                "CellImageName"?,
//                                "Parameters": { group identifier: { parameter identifier:
//                                    { "Name", "MinValue", "MaxValue", "DefaultValue", "Value" } } } } ] } ]
// Each group becomes root/<Name>/ with one "<preset>.vqp" per preset and a
// "PresetsInfo.plist" listing the presets in table order with the keys the
// table gives. A group folder named by the table is replaced whole.

#include <string>

#include "platform/Error.h"
#include "platform/Value.h"

class VXFactoryPresetWriter {
public:
    // Checks the whole table first (names that stay inside root, finite
    // numbers, the expected types); a bad table writes nothing.
    static vx::Status writeFromTable(const vx::Value& table, const std::string& root);
};
