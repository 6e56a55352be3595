/*
 * Converts between Value trees and property lists, both binary and XML. Binary output is built
 * here: BinaryWriter numbers the objects of a tree, then lays out their records, the offset table
 * and the trailer. XML output goes through libplist nodes made by toNode. Reading goes the other
 * way: binary bytes pass BinaryChecker before libplist parses them, XML goes to libplist directly,
 * and Converter copies the resulting nodes into a Value. Failures travel back as Status or Result
 * errors.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vx {

namespace {

Error corrupt(std::string what) {
    return Error(kVXErrorDomain, kErrorCorruptData, "The property list is damaged: " + std::move(what));
}

// ---------------------------------------------------------------------------
// Binary writer

int bytesForUnsigned(std::uint64_t v) {
    // The format stores integers in power-of-two widths, so a value is rounded up to the next one:
    // 255 takes 1 byte, 256 takes 2 and 70000 takes 4.
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFu) return 4;
    return 8;
}

// Markers hold a width as its exponent of two, so 4 bytes gives 2; the final 4 stands for 16
// bytes.
int log2Width(int bytes) { return bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : bytes == 8 ? 3 : 4; }

void putBigEndian(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void putUnsignedInteger(std::string& out, std::uint64_t v) {
    // The low nibble of the marker tells a reader how many bytes follow. 300 needs two bytes, so
    // it becomes 0x11 0x01 0x2C.
    int n = bytesForUnsigned(v);
    out.push_back(char(0x10 | log2Width(n)));
    putBigEndian(out, v, n);
}

void putMarker(std::string& out, std::uint8_t kind, std::uint64_t count) {
    // The low nibble holds counts up to 14; 15 is the escape that says an integer record with the
    // real count follows. A 14-byte ASCII string starts with 0x5E, a 15-byte one with 0x5F 0x10
    // 0x0F.
    if (count < 15) {
        out.push_back(char(kind | count));
    } else {
        out.push_back(char(kind | 0x0F));
        putUnsignedInteger(out, count);
    }
}

bool isAscii(std::string_view s) {
    // NUL counts as not ASCII here, which sends such a string on to utf8ToUtf16, where it is
    // refused. An empty string passes.
    for (unsigned char c : s)
        if (c == 0 || c >= 0x80) return false;
    return true;
}

// UTF-8 to UTF-16 code units; false for malformed input (overlong forms,
// surrogates and values past U+10FFFF included) and for U+0000, which
// libplist cuts 8-bit strings at, so it would not read back.
bool utf8ToUtf16(std::string_view s, std::u16string& out) {
    out.clear();
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        std::uint32_t cp;
        int extra;
        // The lead byte fixes the sequence length. Starting at 0xC2 leaves out 0xC0 and 0xC1,
        // which could only begin overlong two-byte forms, and stopping at 0xF4 leaves out leads
        // that lie wholly past U+10FFFF.
        if (c < 0x80) { cp = c; extra = 0; }
        else if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; extra = 1; }
        else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; extra = 3; }
        else return false;
        // i is below s.size(), so the subtraction cannot wrap. A three-byte sequence with two
        // bytes left gives 2 <= 2 and is refused before the loop reads past the end.
        if (s.size() - i <= std::size_t(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Longer forms can still be overlong with a valid lead byte, so the decoded value is
        // compared with the smallest one its length may carry.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0) return false;
        // Values past U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600: the upper ten
        // bits, 0x3D, give 0xD83D and the lower ten, 0x200, give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += 1 + extra;
    }
    return true;
}

bool putString(std::string& out, std::string_view s) {
    // ASCII text takes one byte per character under marker 0x50. Anything else is UTF-16 under
    // 0x60, whose count is in code units, not bytes: "é" becomes 0x61 0x00 0xE9. When the
    // conversion fails, nothing has been added to out.
    if (isAscii(s)) {
        putMarker(out, 0x50, s.size());
        out.append(s);
        return true;
    }
    std::u16string units;
    if (!utf8ToUtf16(s, units)) return false;
    putMarker(out, 0x60, units.size());
    for (char16_t u : units) putBigEndian(out, u, 2);
    return true;
}

bool fitsFloatExactly(double d) {
    if (std::isnan(d)) return false;  // keep the payload
    // Narrowing a finite double beyond float's range is undefined, so the range is tested before
    // the cast. Infinities convert exactly and go on to the comparison.
    if (!std::isinf(d) && std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
    double back = double(float(d));
    // The value must survive the round trip bit for bit: 0.5 does and takes four bytes, 0.1 does
    // not and keeps eight.
    return std::memcmp(&back, &d, sizeof d) == 0;
}

void putReal(std::string& out, double d) {
    // The low nibble of the marker is again an exponent: 0x22 announces 4 bytes, 0x23 announces 8.
    // The bits go through an integer so that putBigEndian can fix the byte order.
    if (fitsFloatExactly(d)) {
        float f = float(d);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        out.push_back(char(0x22));
        putBigEndian(out, bits, 4);
    } else {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out.push_back(char(0x23));
        putBigEndian(out, bits, 8);
    }
}

// Use it once per tree: flatten must succeed before write is called. Data objects are held by
// pointer, so the Value given to flatten must stay alive and unchanged until write returns.
class BinaryWriter {
public:
    Status flatten(const Value& root) {
        // On a fresh writer the root is the first object stored and gets index 0, which is the
        // root index that write puts in the trailer.
        std::uint64_t index = 0;
        return add(root, 0, index);
    }

    Bytes write() const {
        const std::uint64_t count = objects_.size();
        // References must hold the highest index, not the count, so 256 objects still use one byte
        // each. The subtraction needs at least one object, which a successful flatten provides.
        const int refSize = bytesForUnsigned(count - 1);
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(count);
        for (const Object& o : objects_) {
            // An object's offset is the output length just before its own bytes, counted from the
            // start of the file with its 8-byte header.
            offsets.push_back(out.size());
            switch (o.kind) {
            case Object::Leaf: out.append(o.record); break;
            case Object::Data: {
                putMarker(out, 0x40, o.data->size());
                out.append(reinterpret_cast<const char*>(o.data->data()), o.data->size());
                break;
            }
            case Object::Array:
            case Object::Dict: {
                // A dictionary's refs hold both keys and values, but its marker counts pairs,
                // hence the half.
                std::uint64_t n = o.kind == Object::Array ? o.refs.size() : o.refs.size() / 2;
                putMarker(out, o.kind == Object::Array ? 0xA0 : 0xD0, n);
                for (std::uint64_t r : o.refs) putBigEndian(out, r, refSize);
                break;
            }
            }
        }
        const std::uint64_t tableOffset = out.size();
        // Offsets only grow, so the last is the largest and its width fits the whole table.
        const int offsetSize = bytesForUnsigned(offsets.empty() ? 0 : offsets.back());
        for (std::uint64_t off : offsets) putBigEndian(out, off, offsetSize);
        // The trailer has a fixed size of 32 bytes: six zeros, the two widths, then object count,
        // root index and table offset at eight bytes each. Readers find it by counting back from
        // the end.
        out.append(6, '\0');
        out.push_back(char(offsetSize));
        out.push_back(char(refSize));
        putBigEndian(out, count, 8);
        putBigEndian(out, 0, 8);
        putBigEndian(out, tableOffset, 8);
        return Bytes(out.begin(), out.end());
    }

private:
    // The kind decides which field counts: a Leaf has its finished bytes in record, Data points at
    // bytes owned by the Value, and containers keep child indexes in refs. Container bytes cannot
    // be made earlier because the reference width depends on the final object count.
    struct Object {
        enum Kind { Leaf, Data, Array, Dict } kind = Leaf;
        std::string record;
        const Bytes* data = nullptr;
        std::vector<std::uint64_t> refs;
    };

    std::uint64_t addLeaf(std::string record) {
        // Equal records share one object, so a key used in a thousand dictionaries is written
        // once. The lookup is by encoded bytes, marker included, so a string never matches a
        // number, while signed and unsigned 1 do match.
        auto it = leaves_.find(record);
        if (it != leaves_.end()) return it->second;
        std::uint64_t index = objects_.size();
        leaves_.emplace(record, index);
        Object o;
        o.record = std::move(record);
        objects_.push_back(std::move(o));
        return index;
    }

    Status addString(std::string_view s, std::uint64_t& index) {
        std::string rec;
        if (!putString(rec, s))
            return Error(kVXErrorDomain, kErrorUnsupported, "A property list string is not valid UTF-8 or holds a NUL character.");
        // Keys and string values both come through here, so a key and a value with the same text
        // share one object.
        index = addLeaf(std::move(rec));
        return {};
    }

    Status add(const Value& v, int depth, std::uint64_t& index) {
        // The limit bounds this function's own recursion as well as the output. The root is at
        // depth 0, so a value at exactly kMaxDepth is still accepted.
        if (depth > PropertyList::kMaxDepth)
            return Error(kVXErrorDomain, kErrorTooLarge, "A property list is nested too deeply.");
        std::string rec;
        switch (v.type()) {
        case Value::Type::Null:
            return Error(kVXErrorDomain, kErrorUnsupported, "A property list cannot hold a null value.");
        case Value::Type::Bool: rec.push_back(*v.boolValue() ? char(0x09) : char(0x08)); break;
        case Value::Type::Int: {
            std::int64_t i = v.toInt64();
            // Integers of 1, 2 and 4 bytes are read as unsigned and 8-byte ones as signed, so a
            // negative number takes the full eight: -1 is 0x13 and eight 0xFF bytes. In one byte
            // it would come back as 255.
            if (i < 0) {
                rec.push_back(char(0x13));
                putBigEndian(rec, std::uint64_t(i), 8);
            } else {
                putUnsignedInteger(rec, std::uint64_t(i));
            }
            break;
        }
        case Value::Type::UInt: {
            std::uint64_t u = v.toUInt64();
            // From 2^63 up, an 8-byte integer would read back as negative. Such a value is written
            // with 16 bytes, the upper eight zero, which keeps it positive.
            if (u >= (std::uint64_t(1) << 63)) {
                rec.push_back(char(0x14));
                putBigEndian(rec, 0, 8);
                putBigEndian(rec, u, 8);
            } else {
                putUnsignedInteger(rec, u);
            }
            break;
        }
        case Value::Type::Real: putReal(rec, v.toDouble()); break;
        case Value::Type::Date: {
            double d = v.date()->seconds;
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            // Dates have one form, an 8-byte double, so unlike reals they are not shortened.
            rec.push_back(char(0x33));
            putBigEndian(rec, bits, 8);
            break;
        }
        case Value::Type::String: return addString(*v.string(), index);
        case Value::Type::Uid: {
            std::uint64_t u = v.uid()->index;
            int n = bytesForUnsigned(u);
            // For a UID the low nibble is the byte count less one, not an exponent: one byte gives
            // 0x80 and four give 0x83.
            rec.push_back(char(0x80 | (n - 1)));
            putBigEndian(rec, u, n);
            break;
        }
        case Value::Type::Data: {
            // Data blocks skip addLeaf, so equal blocks are stored separately; in return their
            // bytes are neither copied nor hashed before write.
            index = objects_.size();
            Object o;
            o.kind = Object::Data;
            o.data = v.data();
            objects_.push_back(std::move(o));
            return {};
        }
        case Value::Type::Array: {
            // The slot is taken before the children are added, so a container's index comes before
            // those of its new children and the root stays at 0.
            index = objects_.size();
            objects_.push_back(Object{Object::Array, {}, nullptr, {}});
            const vx::Array& items = *v.array();
            // Sized in full up front, because each child writes its index straight into an element
            // and the vector must not move meanwhile.
            std::vector<std::uint64_t> refs(items.size());
            for (std::size_t i = 0; i < items.size(); ++i)
                if (Status s = add(items[i], depth + 1, refs[i]); !s) return s;
            // The slot is looked up again by number: adding children grows objects_, which can
            // move its elements and would leave an earlier reference dangling.
            objects_[index].refs = std::move(refs);
            return {};
        }
        case Value::Type::Dictionary: {
            index = objects_.size();
            objects_.push_back(Object{Object::Dict, {}, nullptr, {}});
            const vx::Dictionary& dict = *v.dictionary();
            std::vector<std::uint64_t> refs(dict.size() * 2);
            std::size_t i = 0;
            // The format wants all key references first and then all value references, so two
            // pairs fill refs as k0, k1, v0, v1. Both loops must visit the entries in the same
            // order to keep the pairs matched.
            for (const auto& [key, value] : dict)
                if (Status s = addString(key, refs[i++]); !s) return s;
            for (const auto& [key, value] : dict) {
                if (Status s = add(value, depth + 1, refs[i++]); !s) return s;
            }
            objects_[index].refs = std::move(refs);
            return {};
        }
        }
        index = addLeaf(std::move(rec));
        return {};
    }

    // An object's position here is its index in the file, so entries are appended and not
    // reordered or removed.
    std::vector<Object> objects_;
    std::unordered_map<std::string, std::uint64_t> leaves_;
};

// ---------------------------------------------------------------------------
// Structural check of binary input before libplist sees it. libplist 2.2
// recurses once per nesting level and copies shared sub-trees, so a small
// hostile file could exhaust the stack or memory inside it; every offset,
// count, reference, the nesting depth and the expanded size are checked here.

class BinaryChecker {
public:
    // The bytes are borrowed and must outlive the checker.
    BinaryChecker(const std::uint8_t* b, std::size_t n) : b_(b), n_(n) {}

    Status check() {
        // The smallest input that can hold the 8-byte header and the 32-byte trailer; without this
        // test the trailer pointer could fall before the buffer.
        if (n_ < 8 + 32) return corrupt("too short");
        const std::uint8_t* t = b_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = be(t + 8, 8);
        root_ = be(t + 16, 8);
        tableOffset_ = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return corrupt("bad trailer");
        const std::uint64_t tableEnd = n_ - 32;
        if (count_ == 0 || root_ >= count_ || tableOffset_ < 8 || tableOffset_ > tableEnd)
            return corrupt("bad trailer");
        // Dividing the room avoids the overflow that count_ * offsetSize_ could have. The bound
        // also keeps count_ below the input size, which limits the vectors that walk allocates per
        // object.
        if (count_ > (tableEnd - tableOffset_) / offsetSize_) return corrupt("offset table out of range");
        // One-byte references reach index 255, so 256 objects pass and 257 do not. Width 8 is left
        // out because shifting a 64-bit value by 64 is undefined.
        if (refSize_ < 8 && count_ - 1 > (std::uint64_t(1) << (8 * refSize_)) - 1)
            return corrupt("reference size too small");
        return walk();
    }

private:
    struct Extent {
        std::uint8_t kind = 0;        // high nibble of the marker
        std::uint64_t payload = 0;    // bytes the value expands to
        std::uint64_t count = 0;      // references of a container
        std::uint64_t refsAt = 0;     // offset of the first reference
    };

    static std::uint64_t be(const std::uint8_t* p, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    std::uint64_t offsetOf(std::uint64_t index) const {
        // The index must be below count_, which keeps the read inside the table. The offset
        // returned is still unchecked; extent tests it.
        return be(b_ + tableOffset_ + index * offsetSize_, offsetSize_);
    }

    std::uint64_t refAt(const Extent& e, std::uint64_t i) const {
        return be(b_ + e.refsAt + i * refSize_, refSize_);
    }

    // Decodes the marker of object `index` and checks that the object lies
    // wholly before the offset table.
    Status extent(std::uint64_t index, Extent& e) const {
        const std::uint64_t end = tableOffset_;
        std::uint64_t off = offsetOf(index);
        // An object may not start in the 8-byte header nor at or past the offset table.
        if (off < 8 || off >= end) return corrupt("object offset out of range");
        std::uint8_t m = b_[off];
        std::uint8_t kind = m >> 4, low = m & 0x0F;
        std::uint64_t pos = off + 1;
        e.kind = kind;
        auto need = [&](std::uint64_t bytes) -> Status {
            // pos never passes end: it starts at most there and moves on only after need has
            // approved the bytes. That is why end - pos cannot wrap, and why a huge count cannot
            // slip through as pos + bytes might.
            if (bytes > end - pos) return corrupt("object runs past the end");
            return {};
        };
        auto readCount = [&](std::uint64_t& count) -> Status {
            // Counts up to 14 sit in the marker; 15 means an integer object follows with the
            // count. For 0x5F 0x10 0x14, the 0x10 announces one byte and the count is 20. Widths
            // beyond eight bytes are refused because be returns 64 bits.
            if (low != 0x0F) {
                count = low;
                return {};
            }
            if (Status s = need(1); !s) return s;
            std::uint8_t im = b_[pos];
            if ((im >> 4) != 0x1 || (im & 0x0F) > 3) return corrupt("bad length");
            int w = 1 << (im & 0x0F);
            ++pos;
            if (Status s = need(w); !s) return s;
            count = be(b_ + pos, w);
            pos += w;
            return {};
        };
        std::uint64_t count = 0;
        switch (kind) {
        case 0x0:
            if (low != 0x0 && low != 0x8 && low != 0x9) return corrupt("unknown object");
            return {};
        case 0x1:
            // Exponent 4 is let through because 16-byte integers are how large unsigned values are
            // stored.
            if (low > 4) return corrupt("bad integer size");
            return need(std::uint64_t(1) << low);
        case 0x2:
            if (low != 2 && low != 3) return corrupt("bad real size");
            return need(std::uint64_t(1) << low);
        case 0x3:
            if (low != 3) return corrupt("bad date");
            return need(8);
        case 0x4:
        case 0x5:
            if (Status s = readCount(count); !s) return s;
            e.payload = count;
            return need(count);
        case 0x6:
            if (Status s = readCount(count); !s) return s;
            // Two bytes per unit are needed; halving the room rather than doubling count avoids
            // overflow.
            if (count > (end - pos) / 2) return corrupt("string runs past the end");
            e.payload = count * 3;  // at most three UTF-8 bytes per unit
            return {};
        case 0x8: return need(std::uint64_t(low) + 1);
        case 0xA:
        case 0xD: {
            if (Status s = readCount(count); !s) return s;
            if (kind == 0xD && count > std::uint64_t(PropertyList::kMaxDictionaryEntries))
                return Error(kVXErrorDomain, kErrorTooLarge, "A property list dictionary has too many entries.");
            // Each dictionary entry has two references, one to a key and one to a value. The
            // overflow test below looks at count, since refs would already have wrapped.
            std::uint64_t refs = kind == 0xD ? count * 2 : count;
            if (kind == 0xD && count > std::numeric_limits<std::uint64_t>::max() / 2)
                return corrupt("container runs past the end");
            if (refs > (end - pos) / refSize_) return corrupt("container runs past the end");
            e.count = refs;
            e.refsAt = pos;
            return {};
        }
        default: return corrupt("unsupported object type");
        }
    }

    // Post-order walk from the root with an explicit stack: depth, cycles and
    // the size the tree has once shared sub-trees are copied.
    Status walk() {
        // kNew has not been reached, kOpen is on the stack between the root and the current
        // object, and kDone has its final cost.
        enum : std::uint8_t { kNew, kOpen, kDone };
        std::vector<std::uint8_t> state(count_, kNew);
        std::vector<std::uint32_t> height(count_, 0);
        std::vector<std::uint64_t> cost(count_, 0);
        std::vector<std::uint8_t> keyChecked(count_, 0);
        // Allows sixteen times the input plus 1 MiB, so small files with modest sharing pass: 1000
        // bytes give 16000 + 1048576 = 1064576.
        const std::uint64_t budget = std::uint64_t(n_) * 16 + (1u << 20);
        struct Frame {
            std::uint64_t index;
            Extent e;
            std::uint64_t next;
        };
        std::vector<Frame> stack;
        auto open = [&](std::uint64_t index) -> Status {
            Extent e;
            if (Status s = extent(index, e); !s) return s;
            state[index] = kOpen;
            cost[index] = 1 + e.payload;
            stack.push_back(Frame{index, e, 0});
            // The root's frame is depth 0, so a stack of kMaxDepth + 1 frames is still allowed.
            if (stack.size() > std::size_t(PropertyList::kMaxDepth) + 1)
                return Error(kVXErrorDomain, kErrorTooLarge, "A property list is nested too deeply.");
            return {};
        };
        if (Status s = open(root_); !s) return s;
        while (!stack.empty()) {
            // The reference is good only until the stack changes: open may move the frames, so the
            // loop continues right after it without touching f again.
            Frame& f = stack.back();
            if (f.next < f.e.count) {
                // The first half of a dictionary's references are keys. An object met earlier as a
                // plain value is still checked on its first use as a key, because keyChecked is
                // kept apart from state.
                bool isKey = f.e.kind == 0xD && f.next < f.e.count / 2;
                std::uint64_t child = refAt(f.e, f.next++);
                if (child >= count_) return corrupt("reference out of range");
                if (isKey && !keyChecked[child]) {
                    if (Status s = checkKey(child); !s) return s;
                    keyChecked[child] = 1;
                }
                // An open child is an ancestor of this object or the object itself, so following
                // it would never end.
                if (state[child] == kOpen) return corrupt("an object contains itself");
                if (state[child] == kNew) {
                    if (Status s = open(child); !s) return s;
                    continue;
                }
                // A finished child is not walked again, but its cost is added for every reference,
                // as each becomes a copy. An array naming a child of cost 7 twice costs 1 + 7 + 7
                // = 15.
                addChild(f.index, child, height, cost);
                if (cost[f.index] > budget)
                    return Error(kVXErrorDomain, kErrorTooLarge, "A property list expands too much.");
                continue;
            }
            // Copied out because pop_back destroys the frame f refers to. The parent then takes
            // the finished child's cost; its next was already advanced, so it resumes with the
            // following reference.
            std::uint64_t done = f.index;
            state[done] = kDone;
            stack.pop_back();
            if (!stack.empty()) {
                addChild(stack.back().index, done, height, cost);
                if (cost[stack.back().index] > budget)
                    return Error(kVXErrorDomain, kErrorTooLarge, "A property list expands too much.");
            }
        }
        return {};
    }

    // libplist asserts (and so aborts) on a dictionary key that is not a
    // string or that holds a NUL character.
    Status checkKey(std::uint64_t index) const {
        Extent e;
        if (Status s = extent(index, e); !s) return s;
        if (e.kind != 0x5 && e.kind != 0x6) return corrupt("a dictionary key is not a string");
        // extent has just confirmed that the marker, length and characters lie before the table,
        // so the raw reads below stay in bounds.
        const std::uint64_t off = offsetOf(index);
        std::uint8_t low = b_[off] & 0x0F;
        std::uint64_t start = off + 1;
        // Skips a separate length: one byte for its marker plus 2^n bytes. A key starting 0x5F
        // 0x10 0x14 has its text at off + 3.
        if (low == 0x0F) start += 1 + (std::uint64_t(1) << (b_[off + 1] & 0x0F));
        const int unit = e.kind == 0x5 ? 1 : 2;
        // Undoes the factor of three that extent applied to UTF-16 payloads, giving back the
        // number of units.
        const std::uint64_t units = e.kind == 0x5 ? e.payload : e.payload / 3;
        for (std::uint64_t i = 0; i < units; ++i) {
            const std::uint8_t* c = b_ + start + i * unit;
            if (c[0] == 0 && (unit == 1 || c[1] == 0)) return corrupt("a dictionary key holds a NUL character");
        }
        return {};
    }

    static void addChild(std::uint64_t parent, std::uint64_t child, std::vector<std::uint32_t>& height,
                         std::vector<std::uint64_t>& cost) {
        height[parent] = std::max(height[parent], height[child] + 1);
        std::uint64_t c = cost[parent] + cost[child];
        // A sum smaller than one of its terms has wrapped; it is pinned to the maximum so that the
        // budget test still fails.
        cost[parent] = c < cost[parent] ? std::numeric_limits<std::uint64_t>::max() : c;
    }

    const std::uint8_t* b_;
    std::size_t n_;
    int offsetSize_ = 0, refSize_ = 0;
    std::uint64_t count_ = 0, root_ = 0, tableOffset_ = 0;
};

// ---------------------------------------------------------------------------
// libplist nodes

struct NodeDeleter {
    // Frees the node with everything below it, so a node handed to a parent must no longer be held
    // by a NodePtr.
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

// plist_free recurses once per level; take a too-deep tree apart from the
// bottom so the recursion stays shallow.
void freeDeepTree(plist_t root) {
    // The stack is the path to the container being emptied. A child with content is pushed and
    // emptied first; a scalar or empty container is removed from its parent. An emptied container
    // is popped and then counts as removable when its parent is looked at again, until just the
    // bare root is left.
    std::vector<plist_t> stack{root};
    while (!stack.empty()) {
        plist_t n = stack.back();
        plist_type t = plist_get_node_type(n);
        plist_t child = nullptr;
        if (t == PLIST_ARRAY && plist_array_get_size(n) > 0) {
            child = plist_array_get_item(n, plist_array_get_size(n) - 1);
        } else if (t == PLIST_DICT && plist_dict_get_size(n) > 0) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(n, &it);
            char* key = nullptr;
            plist_dict_next_item(n, it, &key, &child);
            std::free(it);
            plist_type ct = plist_get_node_type(child);
            bool leaf = !((ct == PLIST_ARRAY && plist_array_get_size(child) > 0) ||
                          (ct == PLIST_DICT && plist_dict_get_size(child) > 0));
            if (leaf) plist_dict_remove_item(n, key);
            // The iterator handed out its own copy of the key, which is needed for the removal and
            // must be freed on both paths.
            std::free(key);
            if (leaf) continue;
            stack.push_back(child);
            continue;
        }
        if (!child) {
            stack.pop_back();
            continue;
        }
        plist_type ct = plist_get_node_type(child);
        if ((ct == PLIST_ARRAY && plist_array_get_size(child) > 0) ||
            (ct == PLIST_DICT && plist_dict_get_size(child) > 0)) {
            stack.push_back(child);
        } else {
            plist_array_remove_item(n, plist_array_get_size(n) - 1);
        }
    }
    plist_free(root);
}

// libplist 2.2 keeps a 16-byte integer's width (and so its signedness) only in
// a private field; comparing with a fresh 8-byte node tells the two apart.
bool isSixteenByteInteger(plist_t node, std::uint64_t v) {
    // Both nodes carry the same number, so a mismatch can come only from the width.
    NodePtr probe(plist_new_uint(v));
    return plist_compare_node_value(node, static_cast<plist_t>(probe.get())) == 0;
}

// Copies a node tree into a Value by recursion. The nodes are left untouched and stay with the
// caller, also after an error.
struct Converter {
    // Tells read that the tree is deeper than the limit and has to be freed through freeDeepTree.
    bool tooDeep = false;
    // XML has no UID element; a dictionary holding only "CF$UID" stands for one.
    bool xmlUids = false;

    Result<Value> toValue(plist_t node, int depth) {
        if (depth > PropertyList::kMaxDepth) {
            tooDeep = true;
            return Error(kVXErrorDomain, kErrorTooLarge, "A property list is nested too deeply.");
        }
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // A 16-byte integer stays unsigned. For the rest the 64 bits are taken as signed, so
            // eight 0xFF bytes become -1.
            if (isSixteenByteInteger(node, v)) return Value(v);
            return Value(static_cast<long long>(static_cast<std::int64_t>(v)));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            std::uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            if (!s) return corrupt("unreadable string");
            return Value(std::string(s, len));
        }
        case PLIST_DATA: {
            std::uint64_t len = 0;
            const char* p = plist_get_data_ptr(node, &len);
            // A null pointer with length 0 is just empty data; with a length it is an error.
            if (!p && len) return corrupt("unreadable data");
            return Value(Bytes(reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + len));
        }
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(Date{double(sec) + double(usec) / 1e6});
        }
        case PLIST_UID: {
            std::uint64_t v = 0;
            plist_get_uid_val(node, &v);
            return Value(Uid{v});
        }
        case PLIST_ARRAY: {
            vx::Array items;
            items.reserve(plist_array_get_size(node));
            // The iterator walks siblings; indexing walks the list from the start each time.
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            // Owns the iterator, so the early return for a bad item frees it too.
            std::unique_ptr<void, decltype(&std::free)> iter(it, &std::free);
            for (;;) {
                plist_t child = nullptr;
                plist_array_next_item(node, it, &child);
                if (!child) break;
                auto item = toValue(child, depth + 1);
                if (!item) return item.error();
                items.push_back(std::move(*item));
            }
            return Value(std::move(items));
        }
        case PLIST_DICT: {
            // For example, a dictionary whose one entry is CF$UID with the integer 5 becomes Uid
            // 5. With a second entry, or a value that is not an integer, it stays a dictionary.
            if (xmlUids && plist_dict_get_size(node) == 1) {
                plist_t ref = plist_dict_get_item(node, "CF$UID");
                if (ref && plist_get_node_type(ref) == PLIST_UINT) {
                    std::uint64_t v = 0;
                    plist_get_uint_val(ref, &v);
                    return Value(Uid{v});
                }
            }
            // BinaryChecker applies the same limit, but XML input does not pass through it.
            if (plist_dict_get_size(node) > std::uint32_t(PropertyList::kMaxDictionaryEntries))
                return Error(kVXErrorDomain, kErrorTooLarge, "A property list dictionary has too many entries.");
            vx::Dictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, decltype(&std::free)> iter(it, &std::free);
            for (;;) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, it, &key, &child);
                if (!child) {
                    std::free(key);
                    break;
                }
                // The key is copied and released before the recursion, so an error below cannot
                // leak it.
                std::string k = key ? key : "";
                std::free(key);
                auto v = toValue(child, depth + 1);
                if (!v) return v.error();
                dict.set(std::move(k), std::move(*v));
            }
            return Value(std::move(dict));
        }
        default: return corrupt("unsupported object type");
        }
    }
};

// A node for an unsigned value of 2^63 or more, written unsigned; libplist 2.2
// offers no public call that makes one, but it keeps the width its XML reader
// gives a large literal.
plist_t newLargeUnsignedNode(std::uint64_t v) {
    // Returns null when libplist does not accept the text; otherwise the caller owns the node.
    std::string xml = "<plist version=\"1.0\"><integer>" + std::to_string(v) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), std::uint32_t(xml.size()), &node);
    return node;
}

// The caller owns the node returned. On error no node is returned, and those built so far are
// freed.
Result<plist_t> toNode(const Value& v, int depth) {
    if (depth > PropertyList::kMaxDepth)
        return Error(kVXErrorDomain, kErrorTooLarge, "A property list is nested too deeply.");
    switch (v.type()) {
    case Value::Type::Null:
        return Error(kVXErrorDomain, kErrorUnsupported, "A property list cannot hold a null value.");
    case Value::Type::Bool: return plist_new_bool(*v.boolValue() ? 1 : 0);
    // A negative number is passed as its 64-bit pattern, the same form that Converter turns back
    // into a signed value.
    case Value::Type::Int: return plist_new_uint(std::uint64_t(v.toInt64()));
    case Value::Type::UInt: {
        std::uint64_t u = v.toUInt64();
        if (u < (std::uint64_t(1) << 63)) return plist_new_uint(u);
        plist_t n = newLargeUnsignedNode(u);
        if (!n) return Error(kVXErrorDomain, kErrorUnsupported, "An unsigned number cannot be written.");
        return n;
    }
    case Value::Type::Real: return plist_new_real(v.toDouble());
    case Value::Type::String: {
        // The units are thrown away; the conversion serves as the test. Since it refuses NUL,
        // passing c_str() below cannot cut the string short.
        std::u16string check;
        if (!utf8ToUtf16(*v.string(), check))
            return Error(kVXErrorDomain, kErrorUnsupported, "A property list string is not valid UTF-8 or holds a NUL character.");
        return plist_new_string(v.string()->c_str());
    }
    case Value::Type::Data:
        return plist_new_data(reinterpret_cast<const char*>(v.data()->data()), v.data()->size());
    case Value::Type::Date: {
        double s = v.date()->seconds;
        // Rounding down keeps the fraction non-negative for times before zero too: -1.25 becomes
        // -2 seconds and 750000 microseconds.
        double whole = std::floor(s);
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well.
        if (!(whole >= double(INT32_MIN) && whole <= double(INT32_MAX)))
            return Error(kVXErrorDomain, kErrorUnsupported, "A date is out of the range XML can hold.");
        std::int32_t usec = std::int32_t(std::lround((s - whole) * 1e6));
        std::int32_t sec = std::int32_t(whole);
        // Rounding can reach a full second: 0.9999999 gives 1000000 microseconds, which is carried
        // to 1 second and 0. At INT32_MAX there is no room for the carry.
        if (usec >= 1000000) {
            usec -= 1000000;
            if (sec == INT32_MAX)
                return Error(kVXErrorDomain, kErrorUnsupported, "A date is out of the range XML can hold.");
            ++sec;
        }
        return plist_new_date(sec, usec);
    }
    case Value::Type::Uid: return plist_new_uid(v.uid()->index);
    case Value::Type::Array: {
        // The unfinished array is owned here, so an error in an item frees it. Appending hands the
        // item to the array, and release hands the array to the caller.
        NodePtr arr(plist_new_array());
        for (const Value& item : *v.array()) {
            auto n = toNode(item, depth + 1);
            if (!n) return n.error();
            plist_array_append_item(static_cast<plist_t>(arr.get()), *n);
        }
        return static_cast<plist_t>(arr.release());
    }
    case Value::Type::Dictionary: {
        NodePtr dict(plist_new_dict());
        for (const auto& [key, value] : *v.dictionary()) {
            auto n = toNode(value, depth + 1);
            if (!n) return n.error();
            plist_dict_set_item(static_cast<plist_t>(dict.get()), key.c_str(), *n);
        }
        return static_cast<plist_t>(dict.release());
    }
    }
    return Error(kVXErrorDomain, kErrorUnsupported, "Unknown value type.");
}

}  // namespace

Result<Value> PropertyList::read(const std::uint8_t* bytes, std::size_t size, Format* format) {
    // libplist takes a 32-bit length, so a larger size would be cut by the casts below.
    if (size > std::numeric_limits<std::uint32_t>::max())
        return Error(kVXErrorDomain, kErrorTooLarge, "The property list is too large.");
    plist_t root = nullptr;
    Format detected = Format::Xml;
    // Input with this prefix is treated as binary and everything else as XML. The caller's format
    // is set before the content is checked, so it is filled in even if parsing then fails.
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
        detected = Format::Binary;
        if (format) *format = Format::Binary;
        if (size < 8 || std::memcmp(bytes, "bplist00", 8) != 0)
            return Error(kVXErrorDomain, kErrorUnsupported, "Unsupported binary property list version.");
        // Must come before plist_from_bin, which relies on the structure having been checked.
        if (Status s = BinaryChecker(bytes, size).check(); !s) return s.error();
        plist_from_bin(reinterpret_cast<const char*>(bytes), std::uint32_t(size), &root);
    } else {
        if (format) *format = Format::Xml;
        if (size == 0) return corrupt("empty");
        plist_from_xml(reinterpret_cast<const char*>(bytes), std::uint32_t(size), &root);
    }
    if (!root) return corrupt("not a property list");
    Converter converter;
    converter.xmlUids = detected == Format::Xml;
    // The Value holds its own copies, so the nodes can be freed at once, whether the conversion
    // worked or not.
    Result<Value> value = converter.toValue(root, 0);
    if (converter.tooDeep)
        freeDeepTree(root);
    else
        plist_free(root);
    return value;
}

Result<Bytes> PropertyList::writeBinary(const Value& value) {
    BinaryWriter writer;
    if (Status s = writer.flatten(value); !s) return s.error();
    // The writer still points into value here, which is why both steps happen within one call.
    return writer.write();
}

Result<std::string> PropertyList::writeXml(const Value& value) {
    auto node = toNode(value, 0);
    if (!node) return node.error();
    // Frees the tree on both the error and the normal return.
    NodePtr owner(*node);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(*node, &xml, &length);
    if (!xml) return Error(kVXErrorDomain, kErrorUnsupported, "The property list cannot be written as XML.");
    std::string out(xml, length);
    // libplist allocated the text, so it goes back through libplist's own function once copied.
    plist_to_xml_free(xml);
    return out;
}

bool PropertyList::isStorableString(std::string_view s) {
    // The same test the writers apply to string values, so a caller can ask beforehand. An empty
    // string is storable.
    std::u16string units;
    return utf8ToUtf16(s, units);
}

}  // namespace vx
