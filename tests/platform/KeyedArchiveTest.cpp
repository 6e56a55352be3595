/*
 * Tests that an object graph survives being written as a keyed archive, a binary property list
 * holding a flat object table linked by UIDs, and read back. Small Coding classes write their
 * fields through KeyedArchiver; decoding goes through KeyedUnarchiver and a ClassRegistry that
 * maps archived class names to factories. The KeyedArchive fixture holds that registry, so a class
 * has to be registered on it before decode is called. Output is also compared with a golden file
 * and exchanged with a Python checker, and hand-built object tables exercise the failure paths. A
 * last test covers the text form of sizes and rectangles.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PlistTestSupport.h"
#include "platform/ClassRegistry.h"
#include "platform/Geometry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"

namespace {

using vx::ArchiveObject;
using vx::Bytes;
using vx::KeyedArchiver;
using vx::KeyedUnarchiver;
using vx::Uid;
using vx::Value;

// Small stand-ins for the engine's classes.
class TestParameter : public vx::Coding {
public:
    // The floats default to zero, so a parameter compares predictably even before its fields are
    // filled in.
    std::string name, identifier;
    float minValue = 0, maxValue = 0, value = 0;

    std::string className() const override { return "TestParameter"; }
    // The keys here must match those in initWithCoder letter for letter. Changing a key or a value
    // type also changes the archived bytes, and with them the golden file comparison.
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString(identifier, "_identifier");
        c.encodeString(name, "_name");
        c.encodeFloat(minValue, "_minValue");
        c.encodeFloat(maxValue, "_maxValue");
        c.encodeFloat(value, "_value");
    }
    // A static factory and not a virtual, since no instance exists until the archive is read.
    // Values are looked up by key, so the order may differ from the encoder's: the name is read
    // first here but written second. The decode calls return plain values and nothing is checked
    // here; BadArchivesAreErrors expects a bad value to show up in the result of the whole
    // unarchive.
    static vx::Result<std::shared_ptr<TestParameter>> initWithCoder(KeyedUnarchiver& c) {
        auto p = std::make_shared<TestParameter>();
        p->name = c.decodeString("_name");
        p->identifier = c.decodeString("_identifier");
        p->minValue = c.decodeFloat("_minValue");
        p->maxValue = c.decodeFloat("_maxValue");
        p->value = c.decodeFloat("_value");
        return p;
    }
};

// Covers the kinds of field an archive can hold: scalars, geometry, a full-range unsigned integer,
// a list of objects, a single object and a nested object of its own class. The object fields are
// shared pointers, so one instance can be reached by several paths.
class TestLayer : public vx::Coding {
public:
    bool enabled = false;
    std::int32_t orientation = 0;
    vx::Size originalSize;
    vx::Rect cropRect;
    double rotation = 0;
    std::string name;
    std::uint64_t presetHash = 0;
    std::vector<std::shared_ptr<TestParameter>> parameters;
    std::shared_ptr<TestParameter> best;
    // Optional and of the same class, which makes nesting possible and also lets a test build a
    // cycle.
    std::shared_ptr<TestLayer> child;

    std::string className() const override { return "TestLayer"; }
    // Lists the class itself first and then its ancestor. SetUp registers no TestNode, yet the
    // layer still has to decode, so the ancestor name alone must not cause a failure.
    std::vector<std::string> classHierarchy() const override { return {"TestLayer", "TestNode"}; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeBool(enabled, "_enabled");
        c.encodeInt32(orientation, "_orientation");
        c.encodeSize(originalSize, "_originalSize");
        c.encodeRect(cropRect, "_cropRect");
        c.encodeDouble(rotation, "_rotation");
        c.encodeString(name, "_name");
        // Goes through a generic unsigned Value because the hash uses all 64 bits: the largest
        // one, 18446744073709551615, does not fit in a signed 64-bit integer.
        c.encodeValue(Value(static_cast<unsigned long long>(presetHash)), "_presetHash");
        c.encodeArrayOfObjects(parameters, "_parameters");
        c.encodeObject(best, "_best");
        // The key is left out altogether when there is no child. Writing it regardless would alter
        // the bytes of a childless layer, such as the one in the golden file.
        if (child) c.encodeObject(child, "_child");
    }
    static vx::Result<std::shared_ptr<TestLayer>> initWithCoder(KeyedUnarchiver& c) {
        auto l = std::make_shared<TestLayer>();
        l->enabled = c.decodeBool("_enabled");
        l->orientation = c.decodeInt32("_orientation");
        l->originalSize = c.decodeSize("_originalSize");
        l->cropRect = c.decodeRect("_cropRect");
        l->rotation = c.decodeDouble("_rotation");
        l->name = c.decodeString("_name");
        l->presetHash = c.decodeValue("_presetHash").toUInt64();
        l->parameters = c.decodeArrayOfObjectsOfClass<TestParameter>("_parameters");
        l->best = c.decodeObjectOfClass<TestParameter>("_best");
        // With no "_child" key in the archive this gives a null pointer, which the round trip test
        // checks. When the UID leads back to the layer still being built, decoding has to fail
        // instead of recursing.
        l->child = c.decodeObjectOfClass<TestLayer>("_child");
        return l;
    }
};

// Encodes whatever a test hands it; lets tests write odd layouts.
class RawObject : public vx::Coding {
public:
    // Must be set before the object is encoded, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(KeyedArchiver&)> body;
    std::string className() const override { return "RawObject"; }
    void encodeWithCoder(KeyedArchiver& c) const override { body(c); }
};

// GoogleTest builds a new fixture for each test, so a class registered inside one test does not
// reach the next.
class KeyedArchive : public ::testing::Test {
protected:
    void SetUp() override {
        registry.registerClass<TestParameter>("TestParameter");
        registry.registerClass<TestLayer>("TestLayer");
    }

    // Derives the display name from the identifier: "A_x" becomes "Name of A_x".
    static std::shared_ptr<TestParameter> parameter(const char* id, float min, float max, float v) {
        auto p = std::make_shared<TestParameter>();
        p->identifier = id;
        p->name = std::string("Name of ") + id;
        p->minValue = min;
        p->maxValue = max;
        p->value = v;
        return p;
    }

    // The fixed graph of the golden file: the first parameter is referenced
    // from the list twice and from "_best".
    static std::shared_ptr<TestLayer> fixedGraph() {
        auto layer = std::make_shared<TestLayer>();
        layer->enabled = true;
        layer->orientation = 6;
        layer->originalSize = {640, 480.5};
        layer->cropRect = {{0, 0}, {3.5, 4}};
        layer->rotation = 0.1;
        layer->name = "Ébauche";
        // The largest 64-bit value shows whether the hash is squeezed through a signed integer or
        // a double on the way, as either would change it.
        layer->presetHash = std::numeric_limits<std::uint64_t>::max();
        // The same pointer goes into slots 0 and 2 and into best, so three references must lead to
        // one archived object. The value 0.25 is exact in binary, unlike the 33.3f of the other
        // parameter.
        auto amount = parameter("TestEffect_amount", -1, 1, 0.25f);
        layer->parameters = {amount, parameter("TestEffect_radius", 0, 100, 33.3f), amount};
        layer->best = amount;
        return layer;
    }

    // Uses the fixture's registry as it stands at the time of the call, including classes a test
    // has added itself.
    vx::Result<ArchiveObject> decode(const Bytes& bytes) {
        return KeyedUnarchiver::unarchiveObjectWithData(bytes, registry);
    }

    // An archive with a hand-made object table.
    static Bytes archiveOf(vx::Array objects, Value top = Value(vx::Dictionary{{"root", Value(Uid{1})}})) {
        vx::Dictionary a;
        a.set("$version", Value(100000));
        a.set("$archiver", Value("NSKeyedArchiver"));
        a.set("$top", std::move(top));
        a.set("$objects", Value(std::move(objects)));
        return *vx::PropertyList::writeBinary(Value(std::move(a)));
    }

    vx::ClassRegistry registry;
};

TEST_F(KeyedArchive, FixedGraphGivesTheGoldenBytes) {
    // Two separately built graphs have different addresses but equal content, so equal bytes show
    // that the output does not depend on where objects lie in memory. Each temporary graph lives
    // until the end of its full expression, which covers the archiving call that takes the raw
    // pointer.
    auto first = KeyedArchiver::archivedDataWithRootObject(fixedGraph().get());
    auto second = KeyedArchiver::archivedDataWithRootObject(fixedGraph().get());
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*first, *second);

    // The golden file was written by an earlier process; set
    // QUENARA_UPDATE_GOLDEN=1 to write it again after a deliberate change.
    std::string golden = std::string(QUENARA_SOURCE_DIR) + "/tests/platform/golden/keyed_archive.bplist";
    // Only the presence of the variable counts, not its value, so even 0 rewrites the file. The
    // write comes before the read below, so an updating run compares the new bytes with
    // themselves.
    if (std::getenv("QUENARA_UPDATE_GOLDEN")) plisttest::writeFile(golden, *first);
    EXPECT_EQ(plisttest::readFile(golden), *first);
}

// A round trip cannot reveal a mistake that the writer and reader share, so a separate reader
// checks the file.
TEST_F(KeyedArchive, PythonReadsOurArchive) {
    auto bytes = KeyedArchiver::archivedDataWithRootObject(fixedGraph().get());
    ASSERT_TRUE(bytes.ok());
    std::string path = plisttest::tempPath("archive.bplist");
    plisttest::writeFile(path, *bytes);
    EXPECT_TRUE(plisttest::runChecker("check-archive", path));
}

TEST_F(KeyedArchive, GraphRoundTripsWithSharedObjectsDecodedOnce) {
    auto bytes = KeyedArchiver::archivedDataWithRootObject(fixedGraph().get());
    ASSERT_TRUE(bytes.ok());
    auto root = decode(*bytes);
    ASSERT_TRUE(root.ok()) << root.error().toString();
    auto layer = root->objectAs<TestLayer>();
    ASSERT_TRUE(layer);
    auto expected = fixedGraph();
    EXPECT_TRUE(layer->enabled);
    EXPECT_EQ(layer->orientation, 6);
    EXPECT_EQ(layer->originalSize, expected->originalSize);
    EXPECT_EQ(layer->cropRect, expected->cropRect);
    // Exact equality is intended: 0.1 has no finite binary form, so any detour through float or
    // shortened text would show here.
    EXPECT_EQ(layer->rotation, 0.1);
    EXPECT_EQ(layer->name, "Ébauche");
    EXPECT_EQ(layer->presetHash, std::numeric_limits<std::uint64_t>::max());
    ASSERT_EQ(layer->parameters.size(), 3u);
    // Compares shared pointers, not contents, so it holds only if each shared object is decoded
    // once and then reused. Two equal copies would fail.
    EXPECT_EQ(layer->parameters[0], layer->parameters[2]);
    EXPECT_EQ(layer->parameters[0], layer->best);
    EXPECT_EQ(layer->parameters[1]->identifier, "TestEffect_radius");
    EXPECT_EQ(layer->parameters[1]->value, 33.3f);
    EXPECT_EQ(layer->parameters[0]->minValue, -1.0f);
    EXPECT_FALSE(layer->child);
}

TEST_F(KeyedArchive, RootDictionaryOfObjectsIgnoresInsertionOrder) {
    // The shape of a preset file: nested dictionaries whose leaves are instances.
    auto p1 = parameter("A_x", 0, 1, 0.5f);
    auto p2 = parameter("B_y", 0, 1, 0.75f);
    // An ObjectDictionary keeps its entries in insertion order. The two inner dictionaries hold
    // the same instances in opposite order, and rootWith flips the outer order too, so the
    // archives match only if the archiver puts keys into an order of its own at both levels.
    ArchiveObject::ObjectDictionary inner1{{"A_x", ArchiveObject(p1)}, {"B_y", ArchiveObject(p2)}};
    ArchiveObject::ObjectDictionary inner2{{"B_y", ArchiveObject(p2)}, {"A_x", ArchiveObject(p1)}};
    auto rootWith = [&](ArchiveObject::ObjectDictionary inner, bool descriptionFirst) {
        ArchiveObject::ObjectDictionary root;
        if (descriptionFirst) root.emplace_back("VXPresetDescriptionKey", ArchiveObject(Value("soft")));
        root.emplace_back("VXPresetParametersKey",
                          ArchiveObject(ArchiveObject::ObjectDictionary{{"Group", ArchiveObject(std::move(inner))}}));
        if (!descriptionFirst) root.emplace_back("VXPresetDescriptionKey", ArchiveObject(Value("soft")));
        return ArchiveObject(std::move(root));
    };
    auto a = KeyedArchiver::archivedDataWithRootObject(rootWith(inner1, true));
    auto b = KeyedArchiver::archivedDataWithRootObject(rootWith(inner2, false));
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(*a, *b);

    auto root = decode(*a);
    ASSERT_TRUE(root.ok()) << root.error().toString();
    EXPECT_EQ(root->get("VXPresetDescriptionKey")->value()->toString(), "soft");
    const ArchiveObject* group = root->get("VXPresetParametersKey")->get("Group");
    ASSERT_TRUE(group);
    auto x = group->get("A_x")->objectAs<TestParameter>();
    ASSERT_TRUE(x);
    EXPECT_EQ(x->value, 0.5f);
}

TEST_F(KeyedArchive, PlainValuesAndUnkeyedObjectsRoundTrip) {
    vx::Dictionary info;
    info.set("b", Value(2));
    info.set("a", Value(vx::Array{Value("x"), Value(Bytes{1, 2}), Value(vx::Date{10.5})}));
    auto holder = std::make_shared<RawObject>();
    holder->body = [&](KeyedArchiver& c) {
        c.encodeValue(Value(info), "_info");
        // These two objects have no key and are told apart only by position, so the decoder must
        // ask for them in the same order: the array first, then the string.
        c.encodeObject(ArchiveObject(Value(vx::Array{Value(1), Value(2)})));
        c.encodeObject(ArchiveObject(Value("second")));
        // A null stored under a key differs from a missing key: the decoder below must report
        // "_nothing" as present and null, but "_missing" as absent.
        c.encodeValue(Value(), "_nothing");
        c.encodeInt64(-7, "_long");
        c.encodePoint({-1.5, 2}, "_point");
    };
    vx::Dictionary seen;
    // The coder can be reached only inside this factory, so the checks run here and the values are
    // copied to seen for comparison afterwards. The lambda holds references to locals of this
    // test, so it must not be called after the test body ends.
    registry.registerClass("RawObject", [&](KeyedUnarchiver& c) -> vx::Result<std::shared_ptr<vx::Coding>> {
        seen.set("info", c.decodeValue("_info"));
        Value first, second;
        EXPECT_TRUE(c.decodeObject().toValue(first));
        EXPECT_TRUE(c.decodeObject().toValue(second));
        seen.set("first", first);
        seen.set("second", second);
        EXPECT_TRUE(c.decodeObject().isNull());  // no "$2"
        EXPECT_TRUE(c.containsValueForKey("_nothing"));
        EXPECT_TRUE(c.decodeValue("_nothing").isNull());
        EXPECT_FALSE(c.containsValueForKey("_missing"));
        EXPECT_EQ(c.decodeFloat("_missing"), 0.0f);
        EXPECT_EQ(c.decodeInt64("_long"), -7);
        EXPECT_EQ(c.decodePoint("_point"), (vx::Point{-1.5, 2}));
        // This object has no body, so it can stand as the decoded root but must not be encoded
        // again.
        return std::shared_ptr<vx::Coding>(std::make_shared<RawObject>());
    });
    auto bytes = KeyedArchiver::archivedDataWithRootObject(holder.get());
    ASSERT_TRUE(bytes.ok());
    auto root = decode(*bytes);
    ASSERT_TRUE(root.ok()) << root.error().toString();
    EXPECT_EQ(*seen.find("info"), Value(info));
    EXPECT_EQ(*seen.find("first"), Value(vx::Array{Value(1), Value(2)}));
    EXPECT_EQ(*seen.find("second"), Value("second"));
}

TEST_F(KeyedArchive, ReadsAnArchiveBuiltByPython) {
    std::string path = plisttest::tempPath("python-archive.bplist");
    ASSERT_TRUE(plisttest::runChecker("make-archive", path));
    // The expectations sit in the factory because they need the live coder. The returned layer
    // stays at its defaults; the caller checks only that the root has the right class.
    registry.registerClass("TestLayer", [](KeyedUnarchiver& c) -> vx::Result<std::shared_ptr<vx::Coding>> {
        auto l = std::make_shared<TestLayer>();
        EXPECT_EQ(c.decodeInt32("_orientation"), 3);
        EXPECT_EQ(c.decodeValue("_presetHash"), Value(std::numeric_limits<unsigned long long>::max()));
        EXPECT_EQ(c.decodeString("_name"), "Προεπιλογή ✓");
        EXPECT_EQ(c.decodeString("_title"), "mutable text");
        EXPECT_EQ(c.decodeSize("_size"), (vx::Size{12, 34}));
        EXPECT_EQ(c.decodeRect("_sizeRef"), (vx::Rect{{1, 2}, {3, 4}}));
        EXPECT_EQ(*c.decodeData("_blob"), (Bytes{0, 1, 2}));
        EXPECT_EQ(c.decodeValue("_info"), Value(vx::Dictionary{{"answer", Value(42)}}));
        EXPECT_EQ(c.decodeFloat("_ratio"), 0.75f);
        EXPECT_EQ(c.decodeDouble("_dial"), 2.5);
        Value layers = c.decodeValue("_layers");
        // Nested plain arrays must come back as plain values, including the empty inner one, which
        // must be neither dropped nor turned into null.
        EXPECT_EQ(layers, Value(vx::Array{Value(vx::Array{Value(42), Value("Προεπιλογή ✓")}), Value(vx::Array{})}));
        return std::shared_ptr<vx::Coding>(l);
    });
    auto root = decode(plisttest::readFile(path));
    ASSERT_TRUE(root.ok()) << root.error().toString();
    EXPECT_TRUE(root->objectAs<TestLayer>());
}

TEST_F(KeyedArchive, BadArchivesAreErrors) {
    // Builds a class record, the table entry that an object's "$class" UID points to.
    auto cls = [](const char* name) {
        return Value(vx::Dictionary{{"$classname", Value(name)}, {"$classes", Value(vx::Array{Value(name)})}});
    };
    // Gives a fixed layout: slot 0 is "$null", slot 1 a layer with one key of interest, slot 2 its
    // class. Entries pushed later start at slot 3, and the UIDs written by hand below count on
    // that.
    auto layerWith = [&](const char* key, Value v) {
        vx::Dictionary d;
        d.set(key, std::move(v));
        d.set("$class", Value(Uid{2}));
        return vx::Array{Value("$null"), Value(std::move(d)), cls("TestLayer")};
    };
    auto arrayOf = [&](std::initializer_list<std::uint64_t> refs) {
        vx::Array uids;
        for (auto r : refs) uids.push_back(Value(Uid{r}));
        return Value(vx::Dictionary{{"NS.objects", Value(uids)}, {"$class", Value(Uid{3})}});
    };
    // 200 arrays, each holding the next.
    vx::Array deep{Value("$null")};
    // Slot i refers to slot i + 1, and slot 200 refers to slot 0, "$null". With "$null" and 200
    // arrays in place, the class record pushed next lands in slot 201, where every "$class" here
    // already points. There is no cycle, so depth is what this case tests.
    for (std::uint64_t i = 1; i <= 200; ++i)
        deep.push_back(Value(vx::Dictionary{{"NS.objects", Value(vx::Array{Value(Uid{i < 200 ? i + 1 : 0})})},
                                            {"$class", Value(Uid{201})}}));
    deep.push_back(cls("NSArray"));

    vx::Array unknown = layerWith("_enabled", Value(true));
    unknown[2] = cls("SomethingElse");
    vx::Array selfCycle = layerWith("_child", Value(Uid{1}));
    vx::Array arrayCycle = layerWith("_parameters", Value(Uid{3}));
    // This push opens slot 3. Its "$class" of 3 would name the array itself, so the next line
    // replaces the entry with one whose class is slot 4, where the NSArray record then goes. The
    // array's only element is still UID 3, itself.
    arrayCycle.push_back(arrayOf({3}));
    arrayCycle[3] = Value(vx::Dictionary{{"NS.objects", Value(vx::Array{Value(Uid{3})})}, {"$class", Value(Uid{4})}});
    arrayCycle.push_back(cls("NSArray"));
    // Slot 3 is a well-formed array of class slot 4, and its one element, slot 5, is a string. The
    // array itself is valid; only the element type is wrong for a list of TestParameter.
    vx::Array wrongElement = layerWith("_parameters", Value(Uid{3}));
    wrongElement.push_back(Value(vx::Dictionary{{"NS.objects", Value(vx::Array{Value(Uid{5})})}, {"$class", Value(Uid{4})}}));
    wrongElement.push_back(cls("NSArray"));
    wrongElement.push_back(Value("not a parameter"));
    vx::Array stringAsBest = layerWith("_best", Value(Uid{3}));
    stringAsBest.push_back(Value("not a parameter"));
    vx::Array badClassRef = layerWith("_enabled", Value(true));
    badClassRef[1] = Value(vx::Dictionary{{"$class", Value(Uid{0})}});
    // One key, slot 5, but no objects: a reader that paired them by the number of keys would run
    // past the end of the empty list.
    vx::Array unequalDict = layerWith("_presetHash", Value(Uid{3}));
    unequalDict.push_back(Value(vx::Dictionary{{"NS.keys", Value(vx::Array{Value(Uid{5})})},
                                               {"NS.objects", Value(vx::Array{})},
                                               {"$class", Value(Uid{4})}}));
    unequalDict.push_back(cls("NSDictionary"));
    unequalDict.push_back(Value("k"));

    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"unknown class", archiveOf(unknown)},
        {"dangling UID", archiveOf(layerWith("_best", Value(Uid{99})))},
        {"object containing itself", archiveOf(selfCycle)},
        {"array containing itself", archiveOf(arrayCycle)},
        {"nesting over the bound", archiveOf(deep)},
        {"string where a float belongs", archiveOf(layerWith("_rotation", Value("x")))},
        {"number where a size belongs", archiveOf(layerWith("_originalSize", Value(3)))},
        {"int32 out of range", archiveOf(layerWith("_orientation", Value(1LL << 40)))},
        {"value where an instance belongs", archiveOf(stringAsBest)},
        {"array element of another class", archiveOf(wrongElement)},
        {"class reference to $null", archiveOf(badClassRef)},
        {"dictionary with unequal counts", archiveOf(unequalDict)},
        {"not an archive", *vx::PropertyList::writeBinary(Value(vx::Dictionary{{"$objects", Value(vx::Array{})}}))},
        {"truncated", [&] {
             auto b = *KeyedArchiver::archivedDataWithRootObject(fixedGraph().get());
             // A binary property list ends in a 32-byte trailer that locates everything else.
             // Cutting 40 bytes removes it whole, plus 8 bytes before it.
             b.resize(b.size() - 40);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        auto r = decode(c.bytes);
        EXPECT_FALSE(r.ok()) << c.what;
    }
    // Nesting within the bound decodes.
    vx::Array shallow(deep.begin(), deep.begin() + 101);
    // Only slots 0 to 100 were kept, so the old class UID 201 would now dangle. Slot 100 becomes
    // an empty array that ends the chain, the class record goes to slot 101, and the loop rewrites
    // slots 1 to 99 to match. That makes 100 nested arrays, which must pass where 200 fail.
    shallow[100] = Value(vx::Dictionary{{"NS.objects", Value(vx::Array{})}, {"$class", Value(Uid{101})}});
    shallow.push_back(cls("NSArray"));
    for (std::uint64_t i = 1; i < 100; ++i)
        shallow[i] = Value(vx::Dictionary{{"NS.objects", Value(vx::Array{Value(Uid{i + 1})})}, {"$class", Value(Uid{101})}});
    EXPECT_TRUE(decode(archiveOf(shallow)).ok());
}

TEST_F(KeyedArchive, EncodingAnObjectThatContainsItselfFails) {
    auto layer = std::make_shared<TestLayer>();
    layer->child = layer;
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(layer.get()).ok());
    // The layer owns itself through child, so its reference count would never reach zero; clearing
    // the field lets it be freed.
    layer->child.reset();
}

TEST_F(KeyedArchive, UnregisteredRootOrWrongRootClassFails) {
    auto bytes = KeyedArchiver::archivedDataWithRootObject(fixedGraph().get());
    ASSERT_TRUE(bytes.ok());
    // The same bytes are used throughout, so each outcome depends only on the registry or the
    // class asked for. The last check requires that a collection name the archive format uses
    // itself cannot be claimed by a custom class.
    vx::ClassRegistry empty;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*bytes, empty).ok());
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectOfClass<TestParameter>(*bytes, registry).ok());
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectOfClass<TestLayer>(*bytes, registry).ok());
    EXPECT_THROW(registry.registerClass<TestLayer>("NSArray"), std::invalid_argument);
}

TEST(Geometry, StringsRoundTripAndParseTolerantly) {
    // Exact comparison means the text must carry enough digits to restore each double, for very
    // small and very large magnitudes as well. The 1.0 / 3 below needs up to 17 significant
    // digits.
    for (vx::Size s : {vx::Size{1, 2}, vx::Size{0.1, 1e-7}, vx::Size{-3.25, 1e21}, vx::Size{4000, 3000}})
        EXPECT_EQ(vx::sizeFromString(vx::stringFromSize(s)), s);
    vx::Rect r{{-0.5, 2}, {1.0 / 3, 7}};
    EXPECT_EQ(vx::rectFromString(vx::stringFromRect(r)), r);
    EXPECT_EQ(vx::stringFromSize({640, 480}), "{640, 480}");
    EXPECT_EQ(vx::stringFromRect({{0, 0}, {3.5, 4}}), "{{0, 0}, {3.5, 4}}");

    struct {
        const char* text;
        vx::Rect rect;
    } rects[] = {
        {"{{0, 0}, {3.5, 4}}", {{0, 0}, {3.5, 4}}},
        {"{{0,0},{3.5,4}}", {{0, 0}, {3.5, 4}}},
        {" { { -1 , +2 } , { .5 , 1e2 } } ", {{-1, 2}, {0.5, 100}}},
        {"{{1, 2}}", {{1, 2}, {0, 0}}},
        {"", {}},
        {"garbage", {}},
    };
    for (const auto& c : rects) EXPECT_EQ(vx::rectFromString(c.text), c.rect) << c.text;
    EXPECT_EQ(vx::sizeFromString("{1, 2}"), (vx::Size{1, 2}));
    EXPECT_EQ(vx::sizeFromString("{1,2}"), (vx::Size{1, 2}));
    EXPECT_EQ(vx::sizeFromString("{7}"), (vx::Size{7, 0}));
}

}  // namespace
