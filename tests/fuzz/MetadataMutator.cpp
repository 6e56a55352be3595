/*
 * Turns a seed into one damaged copy: up to four changes in place, sometimes one that moves bytes,
 * then usually a repair of the PNG checksums. The in-place changes go by the positions the seed
 * lists, so they must run before bytes move. One generator is carried from call to call, so a
 * mutant depends on the draws of the mutants before it, and adding or reordering a draw changes
 * those that follow.
 */
#include "fuzz/MetadataMutator.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fuzz {

namespace {

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(v));
    return text;
}

const char* kindName(Field::Kind kind) {
    switch (kind) {
    case Field::Kind::Length: return "length";
    case Field::Kind::Count: return "count";
    case Field::Kind::Offset: return "offset";
    case Field::Kind::Type: return "type";
    case Field::Kind::Tag: return "tag";
    }
    return "?";
}

}  // namespace

std::uint64_t MetadataMutator::edgeValue(const Field& field, std::size_t fileSize) {
    const int bits = 8 * field.width;
    // A shift by 64 is undefined, so the eight-byte mask is made apart; a width of 2 gives 0xFFFF.
    const std::uint64_t max = bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
    std::vector<std::uint64_t> v;
    switch (field.kind) {
    case Field::Kind::Type: v = {0, 13, 14, 15, 16, 17, 18, 19, 255, 0x8000, 0xFFFF, 1 + below(12)}; break;
    case Field::Kind::Tag:
        // Tags that point to directories or blocks, and the resources that hold blocks.
        v = {0,      0x8769, 0x8825, 0xA005, 0x014A, 0x927C, 700,   0x83BB,
             0x8773, 0x0201, 0x0404, 0x0422, 0x0424, 0x040F, 0xFFFF};
        break;
    default: {
        // For a width of 2 the last five are 65535, 65534, 65528, 32767 and 32768: sums that wrap
        // (65528 + 8 gives 0) and the point where a signed reading turns negative.
        v = {0, 1, 2, 3, 4, 7, 8, 12, max, max - 1, max - 7, max / 2, max / 2 + 1};
        // Just past the end, and far beyond it, from what the field counts from.
        const std::uint64_t rest = fileSize > field.base ? fileSize - field.base : 0;
        // With 1000 bytes and a base of 12, rest is 988: 987 reaches the last byte, 988 is just
        // past it. When rest is 0, rest - 1 wraps to the largest value.
        for (std::uint64_t d : {rest - 1, rest, rest + 1, rest + 8, rest + 4096, rest * 2}) v.push_back(d);
        if (bits >= 32)
            for (int k = 0; k <= 8; ++k) v.push_back(0xFFFFFFFFull - std::uint64_t(k));
        if (bits == 64)
            for (int k = 0; k <= 8; ++k) {
                v.push_back(~std::uint64_t(0) - std::uint64_t(k));
                // Cut to 32 bits, 2^32 + k is k, so a reader that narrows too early sees a small,
                // plausible number.
                v.push_back((std::uint64_t(1) << 32) + std::uint64_t(k));
            }
        // For eight bytes max + 1 would wrap to 0, and below(0) gives only 0.
        v.push_back(below(max == ~std::uint64_t(0) ? max : max + 1));
    }
    }
    // Candidates wider than the field lose their high bits: 100000 in two bytes becomes 34464.
    return v[below(v.size())] & max;
}

void MetadataMutator::setField(Bytes& b, const Field& f, std::uint64_t value) {
    if (f.at + f.width > b.size()) return;
    for (int i = 0; i < f.width; ++i)
        b[f.at + std::size_t(i)] = std::uint8_t(value >> (8 * (f.bigEndian ? f.width - 1 - i : i)));
}

void MetadataMutator::inPlace(const Seed& seed, Bytes& b, std::string& what) {
    // One draw picks the damage, with shares of 40, 10, 12, 30 and 8 percent. A branch whose list
    // is empty passes the draw on, so a seed with blocks but no anchors gets more block damage; a
    // return inside a branch leaves the bytes as they were.
    const double pick = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (pick < 0.40 && !seed.fields.empty()) {
        // A stated number at an edge; lengths, counts and offsets most often.
        const Field* f = &seed.fields[below(seed.fields.size())];
        for (int tries = 0; tries < 3 && (f->kind == Field::Kind::Tag || f->kind == Field::Kind::Type); ++tries)
            f = &seed.fields[below(seed.fields.size())];
        const std::uint64_t v = edgeValue(*f, b.size());
        setField(b, *f, v);
        what += std::string(" ") + kindName(f->kind) + "=" + hex(v) + "@" + std::to_string(f->at);
    } else if (pick < 0.50 && !seed.fields.empty()) {
        // A type or a tag.
        std::vector<const Field*> kinds;
        for (const Field& f : seed.fields)
            if (f.kind == Field::Kind::Type || f.kind == Field::Kind::Tag) kinds.push_back(&f);
        if (kinds.empty()) return;
        const Field& f = *kinds[below(kinds.size())];
        const std::uint64_t v = edgeValue(f, b.size());
        setField(b, f, v);
        what += std::string(" ") + kindName(f.kind) + "=" + hex(v) + "@" + std::to_string(f.at);
    } else if (pick < 0.62 && !seed.anchors.empty()) {
        // An offset that points back at a directory: a loop, or a directory reached twice.
        std::vector<const Field*> offsets;
        for (const Field& f : seed.fields)
            if (f.kind == Field::Kind::Offset) offsets.push_back(&f);
        if (offsets.empty()) return;
        const Field& f = *offsets[below(offsets.size())];
        std::vector<std::uint64_t> targets;
        // An anchor's offset leads to its directory only when counted from the field's own base.
        for (const auto& [base, offset] : seed.anchors)
            if (base == f.base) targets.push_back(offset);
        if (targets.empty()) return;
        const std::uint64_t v = targets[below(targets.size())];
        setField(b, f, v);
        what += " loop=" + hex(v) + "@" + std::to_string(f.at);
    } else if (pick < 0.92 && !seed.blocks.empty()) {
        // Random bytes inside a block: one, a few, or a run of one value.
        const Span& s = seed.blocks[below(seed.blocks.size())];
        if (s.size == 0) return;
        const std::size_t at = s.at + below(s.size);
        if (chance(0.3)) {
            const std::size_t run = 1 + below(32);
            const std::uint8_t v = chance(0.5) ? (chance(0.5) ? 0x00 : 0xFF) : std::uint8_t(below(256));
            // The run stops at the block's end: started 5 bytes before it, a run of 32 writes 5.
            for (std::size_t i = at; i < std::min(at + run, s.at + s.size) && i < b.size(); ++i) b[i] = v;
            what += " run@" + std::to_string(at);
        } else {
            const std::size_t n = 1 + below(4);
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t p = s.at + below(s.size);
                if (p < b.size()) b[p] = std::uint8_t(below(256));
            }
            what += " bytes@" + std::to_string(at);
        }
    } else if (!b.empty()) {
        // Anywhere at all.
        const std::size_t at = below(b.size());
        b[at] = std::uint8_t(below(256));
        what += " anywhere@" + std::to_string(at);
    }
}

void MetadataMutator::reshape(const Seed& seed, Bytes& b, std::string& what) {
    if (seed.blocks.empty() || b.empty()) return;
    const Span& s = seed.blocks[below(seed.blocks.size())];
    // The added 1 lets the point fall just after the block's last byte, so an insertion can also
    // extend it.
    const std::size_t at = std::min<std::size_t>(s.at + below(s.size + 1), b.size());
    const double pick = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (pick < 0.3) {
        // Drops the rest of the file, not only of the block; a cut at 0 leaves no bytes.
        b.resize(at);
        what += " cut@" + std::to_string(at);
    } else if (pick < 0.55) {
        const std::size_t n = 1 + below(64);
        Bytes inserted(n);
        for (auto& x : inserted) x = std::uint8_t(below(256));
        b.insert(b.begin() + std::ptrdiff_t(at), inserted.begin(), inserted.end());
        what += " insert" + std::to_string(n) + "@" + std::to_string(at);
    } else if (pick < 0.8) {
        const std::size_t n = std::min<std::size_t>(1 + below(64), b.size() - at);
        b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
        what += " remove" + std::to_string(n) + "@" + std::to_string(at);
    } else if (s.at + s.size <= b.size()) {
        // The block twice.
        const Bytes copy(b.begin() + std::ptrdiff_t(s.at), b.begin() + std::ptrdiff_t(s.at + s.size));
        // A vector's insert may not take its range from the vector itself, hence the separate
        // copy.
        b.insert(b.begin() + std::ptrdiff_t(s.at + s.size), copy.begin(), copy.end());
        what += " repeat@" + std::to_string(s.at);
    }
}

Bytes MetadataMutator::mutate(const Seed& seed, std::string& what) {
    Bytes b = seed.bytes;
    what.clear();
    const int n = 1 + int(below(4));
    for (int i = 0; i < n; ++i) inPlace(seed, b, what);
    if (chance(0.15)) reshape(seed, b, what);
    // A PNG reader may check its chunks' sums: most mutants have them right.
    if (chance(0.85)) fixPNGChecksums(b);
    // Each name was added with a space before it, so the first one goes; the text is empty when no
    // mutation took effect.
    if (!what.empty()) what.erase(0, 1);
    return b;
}

}  // namespace fuzz
