#include "platform/metadata/MakerNoteLayout.h"

namespace vx {

namespace {

using Sub = MakerNoteLayout::SubDirectory;
using Preview = MakerNoteLayout::Preview;

// Olympus: the camera settings, equipment, focus and image processing
// directories (0x2010 ... 0x5000), UNDEFINED blocks or LONG pointers.
constexpr Sub kOlympusSubs[] = {
    {0x2010, 0x2010}, {0x2020, 0x2020},        {0x2030, 0x2031},         {0x2040, 0x2040},
    {0x2050, 0x2050}, {0x2100, 0x2900, 0x100}, {0x3000, 0x5000, 0x1000},
};
constexpr Preview kOlympusPreviews[] = {{0x0101, 0x0102}, {0x0088, 0x0089}, {0x1036, 0x1037}, {0x0f04, 0x0f05}};
// Nikon: the preview directory (0x0011), whose JpgFromRaw start and length
// are its 0x0201 and 0x0202.
constexpr Sub kNikonSubs[] = {{0x0011, 0x0011}};
constexpr Preview kJpgFromRaw[] = {{0x0201, 0x0202}};
constexpr Preview kMinoltaPreviews[] = {{0x0088, 0x0089}};
constexpr Preview kPentaxPreviews[] = {{0x0004, 0x0003}};
constexpr Preview kSigmaPreviews[] = {{0x001a, 0x001b}, {0x001c, 0x001d}};
// Canon's PreviewImageInfo (0x00B6): LONGs whose third is the length and sixth the offset.
constexpr Preview kCanonPreviews[] = {{0x00B6, 0x00B6, true, 5, 2}};
// Ricoh: 0x2001 holds "[Ricoh Camera Info]\0", then a big-endian directory
// whose offsets count from the TIFF header, as the note's do.
constexpr Sub kRicohSubs[] = {{0x2001, 0x2001, 1, 20, false, true}};

constexpr MakerNoteLayout kLayouts[] = {
    {"Olympus", kOlympusSubs, kOlympusPreviews, false},
    {"Nikon", kNikonSubs, kJpgFromRaw, false},
    {"Sony", {}, kJpgFromRaw, false},
    {"Minolta", {}, kMinoltaPreviews, false},
    {"Pentax", {}, kPentaxPreviews, false},
    {"Casio2", {}, kPentaxPreviews, false},
    {"Sigma", {}, kSigmaPreviews, false},
    {"Canon", {}, kCanonPreviews, true},
    {"Ricoh", kRicohSubs, {}, false},
};

constexpr MakerNoteLayout kPlain = {"", {}, {}, false};

}  // namespace

const MakerNoteLayout::SubDirectory* MakerNoteLayout::subDirectory(std::uint16_t tag) const {
    for (const SubDirectory& s : subDirectories)
        if (s.has(tag)) return &s;
    return nullptr;
}

const MakerNoteLayout& MakerNoteLayout::of(std::string_view table) {
    for (const MakerNoteLayout& l : kLayouts)
        if (l.name == table) return l;
    return kPlain;
}

}  // namespace vx
