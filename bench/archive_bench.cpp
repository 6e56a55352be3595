// Keyed-archive speed: a 50 MB data blob (the size of an image archive) and a
// graph of 10,000 small objects (a large layer stack's parameters).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace {

// Carries one large block of bytes under a single key, so the time goes to moving bulk data rather
// than walking objects.
class BlobHolder : public vx::Coding {
public:
    std::shared_ptr<const vx::Bytes> data;
    std::string className() const override { return "BenchBlob"; }
    void encodeWithCoder(vx::KeyedArchiver& c) const override { c.encodeValue(vx::Value(data), "_data"); }
    // The key must match the one encodeWithCoder writes, and the holder is filled after it is
    // made, so it needs its default constructor.
    static vx::Result<std::shared_ptr<BlobHolder>> initWithCoder(vx::KeyedUnarchiver& c) {
        auto b = std::make_shared<BlobHolder>();
        b->data = c.decodeData("_data");
        return b;
    }
};

// One leaf of the graph: a string and three floats, four keyed values in all, so 10,000 of them
// make 40,000 keyed writes or reads.
class SmallObject : public vx::Coding {
public:
    std::string identifier;
    float value = 0, minValue = 0, maxValue = 0;
    std::string className() const override { return "BenchSmall"; }
    void encodeWithCoder(vx::KeyedArchiver& c) const override {
        c.encodeString(identifier, "_identifier");
        c.encodeFloat(minValue, "_minValue");
        c.encodeFloat(maxValue, "_maxValue");
        c.encodeFloat(value, "_value");
    }
    static vx::Result<std::shared_ptr<SmallObject>> initWithCoder(vx::KeyedUnarchiver& c) {
        auto o = std::make_shared<SmallObject>();
        o->identifier = c.decodeString("_identifier");
        o->minValue = c.decodeFloat("_minValue");
        o->maxValue = c.decodeFloat("_maxValue");
        o->value = c.decodeFloat("_value");
        return o;
    }
};

// The root that ties the small objects into one archive; it has no data besides the array.
class SmallList : public vx::Coding {
public:
    std::vector<std::shared_ptr<SmallObject>> objects;
    std::string className() const override { return "BenchList"; }
    void encodeWithCoder(vx::KeyedArchiver& c) const override { c.encodeArrayOfObjects(objects, "_objects"); }
    static vx::Result<std::shared_ptr<SmallList>> initWithCoder(vx::KeyedUnarchiver& c) {
        auto l = std::make_shared<SmallList>();
        l->objects = c.decodeArrayOfObjectsOfClass<SmallObject>("_objects");
        return l;
    }
};

// Both decode benchmarks call this before unarchiving. The names must equal what each className()
// returns. The library may enter a benchmark function several times while it settles the iteration
// count, so the static initialiser keeps the registration to one run.
void registerClasses() {
    static bool done = [] {
        auto& r = vx::ClassRegistry::shared();
        r.registerClass<BlobHolder>("BenchBlob");
        r.registerClass<SmallObject>("BenchSmall");
        r.registerClass<SmallList>("BenchList");
        return true;
    }();
    (void)done;
}

std::shared_ptr<BlobHolder> blob() {
    auto b = std::make_shared<BlobHolder>();
    vx::Bytes bytes(50u << 20);
    // A fixed multiplicative pattern, the same on every run, instead of a constant fill: byte 0 is
    // 0, byte 1 is 2654435761 >> 13 = 324027, cut to its low eight bits, 187.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 2654435761u >> 13);
    b->data = std::make_shared<const vx::Bytes>(std::move(bytes));
    return b;
}

std::shared_ptr<SmallList> graph() {
    auto l = std::make_shared<SmallList>();
    for (int i = 0; i < 10000; ++i) {
        auto o = std::make_shared<SmallObject>();
        // The index makes each identifier distinct, so the graph holds 10,000 different strings.
        o->identifier = "BenchEffect_" + std::to_string(i);
        o->minValue = -1;
        o->maxValue = 100;
        // Sevenths give mostly fractional values, from 0 to about 1428. They pass maxValue after i
        // = 700, as these classes store the range without applying it.
        o->value = float(i) / 7;
        l->objects.push_back(std::move(o));
    }
    return l;
}

void BM_EncodeBlob50MB(benchmark::State& state) {
    auto b = blob();
    for (auto _ : state) benchmark::DoNotOptimize(vx::KeyedArchiver::archivedDataWithRootObject(b.get()));
    // Throughput counts the 52,428,800 payload bytes per iteration, not the size of the archive
    // around them.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b->data->size()));
}

void BM_DecodeBlob50MB(benchmark::State& state) {
    registerClasses();
    auto b = blob();
    // Archived once ahead of the loop, so only decoding is timed.
    auto bytes = *vx::KeyedArchiver::archivedDataWithRootObject(b.get());
    for (auto _ : state) {
        auto r = vx::KeyedUnarchiver::unarchiveObjectOfClass<BlobHolder>(bytes);
        if (!r.ok()) state.SkipWithError(r.error().toString().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b->data->size()));
}

void BM_Encode10000Objects(benchmark::State& state) {
    auto l = graph();
    std::size_t size = 0;
    for (auto _ : state) {
        auto r = vx::KeyedArchiver::archivedDataWithRootObject(l.get());
        size = r->size();
        benchmark::DoNotOptimize(r);
    }
    // The loop encodes the same graph each time, so the last size stands for them all.
    state.counters["archive_bytes"] = double(size);
}

void BM_Decode10000Objects(benchmark::State& state) {
    registerClasses();
    auto bytes = *vx::KeyedArchiver::archivedDataWithRootObject(graph().get());
    for (auto _ : state) {
        auto r = vx::KeyedUnarchiver::unarchiveObjectOfClass<SmallList>(bytes);
        // The count must follow the loop bound in graph(); the list is read only once r is known
        // to be ok.
        if (!r.ok() || (*r)->objects.size() != 10000) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK(BM_EncodeBlob50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlob50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode10000Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode10000Objects)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
