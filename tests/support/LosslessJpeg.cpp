#include "support/LosslessJpeg.h"

#include <cstdlib>
#include <stdexcept>

namespace vx::test {

namespace {

// Difference categories 0..13 get four-bit codes, 14..16 five-bit ones
// (canonical order: 0000..1101, then 11100..11110; no code is all ones).
constexpr int kCategories = 17;
constexpr int kLength(int category) { return category < 14 ? 4 : 5; }
constexpr std::uint16_t kCode(int category) { return category < 14 ? category : 28 + (category - 14); }

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            byte_ = std::uint8_t(byte_ << 1 | ((value >> i) & 1));
            if (++filled_ == 8) flush();
        }
    }
    // The last byte is padded with one bits.
    void finish() {
        while (filled_ != 0) put(1, 1);
    }

private:
    void flush() {
        out_.push_back(byte_);
        if (byte_ == 0xFF) out_.push_back(0x00);  // stuffed, so no marker appears in the data
        byte_ = 0;
        filled_ = 0;
    }
    std::vector<std::uint8_t>& out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

void marker(std::vector<std::uint8_t>& out, std::uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}
void word(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

int categoryOf(int difference) {
    int magnitude = std::abs(difference), category = 0;
    while (magnitude) ++category, magnitude >>= 1;
    return category;
}

}  // namespace

std::vector<std::uint8_t> encodeLosslessJpeg(const std::uint16_t* samples, int width, int height, int precision) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || precision < 2 || precision > 16)
        throw std::invalid_argument("lossless JPEG: bad size or precision");
    std::vector<std::uint8_t> out;
    marker(out, 0xD8);  // SOI

    marker(out, 0xC4);  // DHT: one DC table, class 0, id 0
    word(out, 2 + 1 + 16 + kCategories);
    out.push_back(0x00);
    for (int length = 1; length <= 16; ++length) {
        int count = 0;
        for (int c = 0; c < kCategories; ++c) count += kLength(c) == length;
        out.push_back(std::uint8_t(count));
    }
    for (int c = 0; c < kCategories; ++c) out.push_back(std::uint8_t(c));

    marker(out, 0xC3);  // SOF3
    word(out, 8 + 3);
    out.push_back(std::uint8_t(precision));
    word(out, unsigned(height));
    word(out, unsigned(width));
    out.push_back(1);     // one component
    out.push_back(0);     // its id
    out.push_back(0x11);  // sampling factors
    out.push_back(0);     // no quantisation table

    marker(out, 0xDA);  // SOS
    word(out, 6 + 2);
    out.push_back(1);
    out.push_back(0);     // component 0
    out.push_back(0x00);  // table 0
    out.push_back(1);     // predictor 1
    out.push_back(0);     // Se
    out.push_back(0);     // Ah, Al

    BitWriter bits(out);
    const int top = 1 << (precision - 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const int sample = samples[at];
            if (sample >> precision) throw std::invalid_argument("lossless JPEG: sample above the precision");
            const int predicted = x > 0 ? samples[at - 1] : y > 0 ? samples[at - std::size_t(width)] : top;
            int difference = sample - predicted;
            // Differences are taken modulo 2^16: at 16 bits the one of -32768 has a category of its own.
            if (precision == 16) difference = std::int16_t(std::uint16_t(difference));
            const int category = categoryOf(difference);
            bits.put(kCode(category), kLength(category));
            if (category == 0 || category == 16) continue;
            const int extra = difference >= 0 ? difference : difference + (1 << category) - 1;
            bits.put(std::uint32_t(extra), category);
        }
    bits.finish();
    marker(out, 0xD9);  // EOI
    return out;
}

}  // namespace vx::test
