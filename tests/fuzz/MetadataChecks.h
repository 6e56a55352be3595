#pragma once
// What must hold of the metadata road for any bytes, checked in the fuzz
// target beside the sanitizers' own checks:
// - the byte reader's spans and reads lie inside its bytes, whatever the
//   offsets (64-bit sums that wrap included);
// - each walker's positions lie inside the bytes it was given, its walk is
//   bounded and visits each directory once;
// - the XMP screen's copy differs from the input only inside the blocks the
//   screen names (a PNG chunk of them left out whole), and screening it
//   again finds nothing more to refuse;
// - what the reader hands on is a block of its kind (a TIFF header, IIM data
//   sets, a packet within the limits);
// - the block writer leaves a file it cannot write as it was, and a file it
//   wrote keeps the encoder's pixels byte for byte and opens again in exiv2;
// - the reader reads a written file's values as it read its source's, those
//   the damage left (MetadataValues): a value lost, changed or invented
//   without a line of the run fails;
// - with the suite's exiftool oracle (holdAgainstExiftool), each seed's and
//   each kept input's results read in exiftool as the input does: what the
//   road's own reader cannot see it lost or made up (a container it reads
//   wrong) fails too.
// The checks read the containers with walkers of their own, written for
// sound files only, not with the road's.

#include "fuzz/MetadataFuzzSeeds.h"
#include "fuzz/MetadataValues.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

class MetadataChecks {
public:
    explicit MetadataChecks(std::vector<EncodedImage> images) : images_(std::move(images)) {}

    // Runs every check on one input, the writer's onto the image at
    // `imageIndex` (modulo their number) or onto every one; gives the names
    // of the checks it failed. `source` is what the input was made from (the
    // seed of a mutant; the input itself when none), whose values a result
    // is held against; it must outlive the checks (its values are kept).
    // `exiftool`: whether exiftool reads the input as the road does (the
    // results of an input that is its own source are then held against it).
    static constexpr std::size_t kEveryImage = ~std::size_t(0);
    std::vector<std::string> run(const Bytes& input, std::size_t imageIndex = kEveryImage,
                                 const Bytes* source = nullptr, bool exiftool = true);

    // A line the road said, while the checks run (the log's sink hands them on).
    void said(const char* line) { lines_.emplace_back(line); }

    // The failures of one check: how many, and the first few, said.
    struct Failures {
        std::size_t count = 0;
        std::vector<std::string> examples;
    };
    const std::map<std::string, Failures>& failures() const { return failures_; }
    // Keeps every result in `folder`, as NAME.FORMAT (the EXIF block read as
    // NAME.exif), the name set per input.
    void keepResults(std::string folder) { resultsFolder_ = std::move(folder); }
    void setInputName(std::string name) { inputName_ = std::move(name); }
    // The block writer's outcome on each image format: results written, refused.
    const std::map<std::string, std::pair<std::size_t, std::size_t>>& writes() const { return writes_; }

    // A failed check of the input being run.
    void fail(const std::string& check, const std::string& detail);

    // Holds the results of every input that is its own source (a seed, a
    // kept input) against it as exiftool reads them, through the oracle
    // script (scripts/metadata_oracle.py) run with python3: a value lost,
    // changed or invented without a line of the run fails "exiftool.values".
    // The files of a failing input stay in `folder`, one folder each.
    void holdAgainstExiftool(std::string script, std::string folder) {
        oracle_ = std::move(script);
        oracleFolder_ = std::move(folder);
    }

    // The values results lost, changed or invented without a line: "kind name" to how many times.
    const std::map<std::string, std::size_t>& valueLosses() const { return valueLosses_; }

    // Seconds spent in each part of the road: walkers, screen, reader, writer.
    const std::map<std::string, double>& seconds() const { return seconds_; }

private:
    void byteReader(const Bytes& b);
    void jpegSegments(const Bytes& b);
    void tiffDirectories(const Bytes& block, const std::string& where);
    void pngChunks(const Bytes& b);
    void webpChunks(const Bytes& b);
    void xmpBlocks(const Bytes& b);
    void bmffBoxes(const Bytes& b);
    void screen(const Bytes& b);
    // What the reader hands on, for the writer.
    vx::Dictionary reader(const Bytes& b);
    void writer(const vx::Dictionary& properties, std::size_t imageIndex);
    void written(const EncodedImage& image, const Bytes& result);
    // The result's values against the source's and the input's.
    void values(const EncodedImage& image, const Bytes& result);
    const MetadataValues::Values& sourceValues(const Bytes& source);
    // The input's results held against it by the exiftool oracle.
    void exiftoolValues(const Bytes& input);

    std::vector<EncodedImage> images_;
    std::map<std::string, Failures> failures_;
    std::string resultsFolder_, inputName_;
    std::map<std::string, std::pair<std::size_t, std::size_t>> writes_;
    std::vector<std::string> failed_;
    std::map<std::string, double> seconds_;
    std::mt19937_64 rng_{7};
    std::map<const Bytes*, MetadataValues::Values> sources_;
    const MetadataValues::Values* source_ = nullptr;
    MetadataValues::Values input_;
    std::vector<std::string> lines_;
    std::map<std::string, std::size_t> valueLosses_;
    std::string oracle_, oracleFolder_;
    bool holding_ = false;
    std::vector<std::pair<std::string, Bytes>> held_;  // the results of the input held, by format
};

}  // namespace fuzz
