/*
 * Turns a record into XML property-list bytes and back, using the same three keys both ways, so a
 * key changed in one method must change in the other. Reading reports a failed parse or an unfit
 * field as a corrupt-data error, while writing passes on the writer's own error.
 */
#include "extension/VXAdjustmentData.h"

#include "platform/PropertyList.h"

namespace {

vx::Error recordError(const std::string& why) {
    return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, "The adjustment data cannot be read: " + why);
}

}  // namespace

vx::Result<vx::Bytes> VXAdjustmentData::propertyListData() const {
    vx::Dictionary record;
    record.set("formatIdentifier", vx::Value(formatIdentifier));
    record.set("formatVersion", vx::Value(formatVersion));
    record.set("data", vx::Value(data));
    auto xml = vx::PropertyList::writeXml(vx::Value(std::move(record)));
    if (!xml) return xml.error();
    return vx::Bytes(xml->begin(), xml->end());
}

vx::Result<VXAdjustmentData> VXAdjustmentData::fromPropertyListData(const vx::Bytes& bytes) {
    auto root = vx::PropertyList::read(bytes);
    if (!root) return recordError(root.error().localizedDescription());
    const vx::Dictionary* record = root->dictionary();
    if (!record) return recordError("it is not a dictionary.");
    const vx::Value* identifier = record->find("formatIdentifier");
    const vx::Value* version = record->find("formatVersion");
    const vx::Value* data = record->find("data");
    // Each pointer is tested before its typed accessor, so the dereferences below hold; contents
    // go unchecked, and a record of another format or version is still returned.
    if (!identifier || !identifier->string() || !version || !version->string() || !data || !data->data())
        return recordError("a field is missing or of the wrong type.");
    return VXAdjustmentData{*identifier->string(), *version->string(), *data->data()};
}
