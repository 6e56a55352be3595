#pragma once
// The work on a photo's XMP packet, bounded whatever the file holds. The XMP
// toolkit's parse costs the square of the properties one node holds (40,000
// siblings take a minute), so a packet is parsed only once a linear look at
// its text has found it within the limits; one beyond them is left out whole,
// with the reason, by the caller (ImageMetadataReader in the decoder process,
// ImageMetadataWriter again for packets that come from elsewhere).
//
// A JPEG segment holds 64 KB of XMP; a larger packet is split into the
// standard packet and an extension the file carries in segments of its own,
// the standard one naming the extension by its digest (xmpNote:HasExtendedXMP).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class XMPPacket {
public:
    // The largest packet worked on, and the most properties one node of it may hold.
    static constexpr std::size_t kMaxBytes = std::size_t(16) << 20;
    static constexpr std::size_t kMaxSiblings = 5000;
    // The toolkit searches a node's properties as it adds each one, so a node
    // of n costs n²: the packet's nodes together may cost what one node of
    // the limit does (a camera's or a catalogue's packet costs a hundredth
    // of it). Its recursion follows the nesting, which is bounded too.
    static constexpr std::uint64_t kMaxWork = std::uint64_t(kMaxSiblings) * kMaxSiblings;
    static constexpr std::size_t kMaxDepth = 100;
    // The most namespaces (prefix and name, each counted once) a packet may
    // declare: each one the toolkit does not know yet stays registered for
    // the life of the process, and a camera's or a catalogue's packet
    // declares a few dozen.
    static constexpr std::size_t kMaxNamespaces = 1000;

    // Mutes the metadata library's log and sets the XMP toolkit up once per
    // process, with the lock it takes around its work (export and batch use it
    // from more than one thread) and the namespace of the extension's pointer.
    static void prepareToolkit();
    // The toolkit's prefixes are the process's: a packet that binds one the
    // library knows ("xmp", "dc") to a namespace of its own would take that
    // prefix over, and every later packet read or written in the process (a
    // batch's next photo) would move its properties into that namespace. Such
    // a namespace is given a prefix of its own ("xmp_1") before it is read.
    // The work is linear in the packet (its first kMaxNamespaces declarations
    // are looked at), and the choice of a prefix and its registration happen
    // under one lock, so two threads never take the same one.
    static void keepNamespacesApart(std::string_view packet);

    // A copy of a file's bytes in which no library finds a packet beyond the
    // limits, each one left out with a notice, nor a damaged colour profile
    // (ProfileBlocks), left out with a notice too; empty when there is none.
    // The libraries that read a file parse every packet they find as they
    // open it, before anything else can look. Only the blocks they parse are
    // looked at (XMPBlocks), and the copy differs from the file there alone:
    // a packet blanked in place, a TIFF's XMP entry holding a blank, a PNG's
    // chunk left out; the pixels decode as they did. A file of a format whose
    // readers parse no XMP has nothing to leave out.
    static std::vector<std::uint8_t> withRefusedPacketsBlanked(const std::uint8_t* data, std::size_t size);
    // The same for a file by its path (empty too when it cannot be read).
    static std::vector<std::uint8_t> fileWithRefusedPacketsBlanked(const std::string& path);

    // Why the packet is not worked on: empty when it is within the limits.
    static std::string refusal(std::string_view packet);
    // What the packet's text says of the work on it, whatever its spelling
    // (with or without the x:xmpmeta wrapper, any prefixes, comments): the
    // properties (elements and attributes) each node holds, the top level's
    // pooled over its descriptions; array items do not count, as the toolkit
    // appends them at no search. Linear in the text.
    struct Shape {
        std::size_t widest = 0;      // the most one node holds
        std::size_t nodes = 0;       // the nodes that hold any
        std::size_t properties = 0;  // all of them
        std::uint64_t work = 0;      // the sum over the nodes of what each holds, squared
        std::size_t depth = 0;       // the deepest nesting of elements
        std::size_t namespaces = 0;  // the distinct namespace declarations (prefix and name)
    };
    static Shape shapeOf(std::string_view packet);
    static std::size_t widestNode(std::string_view packet);

    // Without the properties of the source's pixels, orientation and thumbnail
    // and without a pointer to an extension: the text as it is when none of
    // them is there. A packet of nothing else is emptied (nothing to write);
    // one the toolkit cannot read gives nothing either, and `unreadable`.
    struct Fresh {
        std::string packet;
        bool unreadable = false;
    };
    static Fresh withoutStaleProperties(const std::string& packet);
    // Whether the toolkit reads the packet (within the limits: it is parsed).
    // Descriptions that name different subjects, which the toolkit refuses and
    // other readers take, are read as describing the photo, here and wherever
    // a packet is parsed.
    static bool isReadable(const std::string& packet);
    // The GUID a standard packet names its extension by (32 hexadecimal
    // digits), or empty.
    static std::string extensionGUID(std::string_view packet);
    // The standard packet with its extension's properties, without the pointer
    // to it. Empty when either cannot be read.
    static std::string mergedWithExtension(const std::string& standard, const std::string& extension);

    // A packet as a JPEG holds it: the standard packet of at most
    // `standardBytes` and, when the whole is larger, the extension (serialized
    // without a packet wrapper) and its GUID, the largest properties moved
    // first. False when no split fits.
    struct Split {
        std::string standard, extension, guid;
    };
    static bool splitForJPEG(const std::string& packet, std::size_t standardBytes, Split& split);

private:
    static bool splitInto(const std::string& packet, std::size_t standardBytes, Split& split);
};

}  // namespace vx
