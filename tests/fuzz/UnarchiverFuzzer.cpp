// libFuzzer target: any bytes given to the unarchiver must give an object or
// an error, never a crash, a hang or an unbounded allocation. Whatever decodes
// must encode again and decode to the same bytes once more.

#include <cstdint>
#include <cstdlib>

#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"

namespace {

// Mirrors the classes of the golden archive, with every kind of decode call.
class FuzzParameter : public vx::Coding {
public:
    std::string name, identifier;
    float minValue = 0, maxValue = 0, value = 0;
    std::string className() const override { return "TestParameter"; }
    void encodeWithCoder(vx::KeyedArchiver& c) const override {
        // Each value goes under a key of its own, so this order need not match the order in
        // initWithCoder, but the key strings must be the same on both sides.
        c.encodeString(identifier, "_identifier");
        c.encodeString(name, "_name");
        c.encodeFloat(minValue, "_minValue");
        c.encodeFloat(maxValue, "_maxValue");
        c.encodeFloat(value, "_value");
    }
    static vx::Result<std::shared_ptr<FuzzParameter>> initWithCoder(vx::KeyedUnarchiver& c) {
        auto p = std::make_shared<FuzzParameter>();
        p->name = c.decodeString("_name");
        p->identifier = c.decodeString("_identifier");
        p->minValue = c.decodeFloat("_minValue");
        p->maxValue = c.decodeFloat("_maxValue");
        p->value = c.decodeFloat("_value");
        return p;
    }
};

class FuzzLayer : public vx::Coding {
public:
    bool enabled = false;
    std::int32_t orientation = 0;
    std::int64_t wide = 0;
    vx::Size size;
    vx::Rect rect;
    double rotation = 0;
    vx::Value hash, info;
    std::shared_ptr<const vx::Bytes> blob;
    std::vector<std::shared_ptr<FuzzParameter>> parameters;
    std::shared_ptr<FuzzParameter> best;
    // The field has the layer's own type, so an input can nest layers within layers, and encoding
    // such a tree calls encodeWithCoder again for each level.
    std::shared_ptr<FuzzLayer> child;
    vx::ArchiveObject unkeyed;

    std::string className() const override { return "TestLayer"; }
    void encodeWithCoder(vx::KeyedArchiver& c) const override {
        c.encodeBool(enabled, "_enabled");
        c.encodeInt32(orientation, "_orientation");
        c.encodeInt64(wide, "_wide");
        c.encodeSize(size, "_originalSize");
        c.encodeRect(rect, "_cropRect");
        c.encodeDouble(rotation, "_rotation");
        c.encodeValue(hash, "_presetHash");
        c.encodeValue(info, "_info");
        // encodeData is handed the bytes themselves, so a null pointer must not be dereferenced;
        // without a blob the key is simply left out.
        if (blob) c.encodeData(*blob, "_blob");
        c.encodeArrayOfObjects(parameters, "_parameters");
        c.encodeObject(best, "_best");
        c.encodeObject(child, "_child");
        // This is the one value written without a key, so no name ties it to its reader. It pairs
        // with the single decodeObject() without a key in initWithCoder; adding another on one
        // side only would break the pairing.
        c.encodeObject(unkeyed);
    }
    static vx::Result<std::shared_ptr<FuzzLayer>> initWithCoder(vx::KeyedUnarchiver& c) {
        auto l = std::make_shared<FuzzLayer>();
        l->enabled = c.decodeBool("_enabled");
        l->orientation = c.decodeInt32("_orientation");
        l->wide = c.decodeInt64("_wide");
        l->size = c.decodeSize("_originalSize");
        l->rect = c.decodeRect("_cropRect");
        l->rotation = c.decodeDouble("_rotation");
        l->hash = c.decodeValue("_presetHash");
        l->info = c.decodeValue("_info");
        l->blob = c.decodeData("_blob");
        l->parameters = c.decodeArrayOfObjectsOfClass<FuzzParameter>("_parameters");
        l->best = c.decodeObjectOfClass<FuzzParameter>("_best");
        l->child = c.decodeObjectOfClass<FuzzLayer>("_child");
        l->unkeyed = c.decodeObject();
        return l;
    }
};

// Built on the first call and then shared by every input of the run. It is never deleted, so it
// stays valid until the process ends. The names registered must equal what className() returns, or
// what the archiver writes would not find its class again.
const vx::ClassRegistry& registry() {
    static vx::ClassRegistry* r = [] {
        auto* reg = new vx::ClassRegistry;
        reg->registerClass<FuzzParameter>("TestParameter");
        reg->registerClass<FuzzLayer>("TestLayer");
        return reg;
    }();
    return *r;
}

}  // namespace

// A return of 0 means the input was handled, whether it decoded or not; a broken round trip is
// reported through abort, which libFuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto root = vx::KeyedUnarchiver::unarchiveObjectWithData(data, size, registry());
    if (!root.ok()) {
        // Plain property lists that are not archives still go through the reader.
        auto plist = vx::PropertyList::read(data, size);
        if (plist.ok()) {
            auto again = vx::PropertyList::writeBinary(*plist);
            // A list the writer refuses is accepted, but whatever it does write must be readable.
            // Only readability is checked here, not that the values are equal.
            if (again.ok() && !vx::PropertyList::read(*again).ok()) std::abort();
        }
        return 0;
    }
    // The input itself is not compared with this encoding, because the same objects can be stored
    // in other bytes. The first encoding becomes the reference for the second.
    auto encoded = vx::KeyedArchiver::archivedDataWithRootObject(*root);
    if (!encoded.ok()) return 0;  // e.g. a decoded string that is not valid UTF-8
    auto decoded = vx::KeyedUnarchiver::unarchiveObjectWithData(*encoded, registry());
    if (!decoded.ok()) std::abort();
    auto reencoded = vx::KeyedArchiver::archivedDataWithRootObject(*decoded);
    // The ok() test comes first so that a failed result is not dereferenced. Equal bytes show that
    // nothing the encoder writes was lost or altered by the decoding in between.
    if (!reencoded.ok() || *reencoded != *encoded) std::abort();
    return 0;
}
