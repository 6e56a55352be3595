#pragma once
// A camera's maker's note put into a DNG's private data (DNGPrivateData,
// 0xC634) as a DNG converter keeps it: "Adobe\0", "MakN", a big-endian count,
// the note's byte order, the big-endian offset where it stood in the
// camera's file (where its offsets count from), then the note. The DNG's
// first directory is written again at the file's end with the entry among
// its own (each kept as it stands), and the header points to it.

#include "platform/metadata/ByteReader.h"
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// The private data's bytes for a note that stood at `originalAt` of its file.
inline std::string dngPrivateNote(const std::string& note, bool noteBigEndian, std::uint32_t originalAt) {
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    return std::string("Adobe\0MakN", 10) + be32(std::uint32_t(note.size() + 6)) + (noteBigEndian ? "MM" : "II") +
           be32(originalAt) + note;
}

// The DNG with the private data in its first directory; empty when its
// first directory cannot be read.
inline std::vector<std::uint8_t> withDngPrivateData(std::vector<std::uint8_t> dng, const std::string& data) {
    const auto header = vx::TIFFDirectories::header(vx::ByteReader(dng));
    if (!header || header->bigTIFF) return {};
    const bool big = header->bigEndian;
    const vx::ByteReader in(dng, big);
    const auto ifd0 = vx::TIFFDirectories::directoryAt(in, header->firstIFD, false);
    if (!ifd0 || ifd0->truncated) return {};
    auto put = [&](std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (big ? 8 * (bytes - 1 - i) : 8 * i)));
    };
    if (dng.size() % 2) dng.push_back(0);
    const std::uint64_t valueAt = dng.size();
    dng.insert(dng.end(), data.begin(), data.end());
    if (dng.size() % 2) dng.push_back(0);
    std::vector<std::vector<std::uint8_t>> entries;
    for (const auto& e : ifd0->entries)
        if (e.tag != 0xC634)
            entries.emplace_back(dng.begin() + std::ptrdiff_t(e.at), dng.begin() + std::ptrdiff_t(e.at + 12));
    std::vector<std::uint8_t> added;
    put(added, 0xC634, 2), put(added, 1, 2), put(added, data.size(), 4), put(added, valueAt, 4);
    entries.push_back(added);
    auto tagOf = [&](const std::vector<std::uint8_t>& e) { return *vx::ByteReader(e, big).u16(0); };
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return tagOf(a) < tagOf(b); });
    const std::uint64_t at = dng.size();
    put(dng, entries.size(), 2);
    for (const auto& e : entries) dng.insert(dng.end(), e.begin(), e.end());
    put(dng, ifd0->next, 4);
    std::vector<std::uint8_t> first;
    put(first, at, 4);
    std::copy(first.begin(), first.end(), dng.begin() + 4);
    return dng;
}

}  // namespace fixtures
