/*
 * Builds WMF and EMF files as little-endian bytes in memory. TWmfWriter keeps an optional
 * placeable header apart from a body of records made of 16-bit words, counting the objects made
 * and the largest record; Finish puts the standard header in front and appends the end record.
 * TEmfWriter writes its header at construction and appends records of 32-bit words; Finish adds
 * the end record and writes the total size, record count and handle count into that header. Dib24
 * makes a bitmap for records that carry one.
 */
#include "MetafileFiles.h"

#include <algorithm>

namespace mffiles {

namespace {

void Put16(Bytes& b, uint32_t v) {
    // Low byte first: 0x1234 is written as 34 12. Put32 writes its low half first as well.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
    // Overwrites bytes already written, so at + 4 must not be past the end.
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A string as 16-bit parameters, padded to whole words.
std::vector<int> Words(const std::string& s) {
    std::vector<int> words;
    for (size_t i = 0; i < s.size(); i += 2)
        words.push_back(uint8_t(s[i]) | (i + 1 < s.size() ? uint8_t(s[i + 1]) << 8 : 0));
    return words;
}

} // namespace

Bytes Dib24(int width, int height, const std::vector<uint32_t>& rowColors) {
    Bytes b;
    // A 40-byte bitmap info header: size, width, height, one plane, 24 bits, then six zero fields.
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    // Rows are padded to whole 4-byte units: 5 pixels make 15 bytes, stored as 16.
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        // Row colours repeat from the start of the list; with an empty list every row is black.
        // Each pixel is written blue, green, red from the COLORREF.
        const uint32_t c = rowColors.empty() ? 0 : rowColors[size_t(y) % rowColors.size()];
        for (int x = 0; x < width; ++x)
            b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        b.resize(b.size() + stride - size_t(width) * 3, 0);
    }
    return b;
}

void TWmfWriter::Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom,
                           uint16_t inch) {
    // Clearing makes a second call replace the header instead of adding to it.
    placeable_.clear();
    Put32(placeable_, 0x9AC6CDD7);
    Put16(placeable_, 0);
    for (int16_t v : {left, top, right, bottom})
        Put16(placeable_, uint16_t(v));
    Put16(placeable_, inch);
    Put32(placeable_, 0);
    uint16_t sum = 0;
    // XOR of the ten 16-bit words written so far, stored as the header's last word.
    for (size_t i = 0; i < placeable_.size(); i += 2)
        sum ^= uint16_t(placeable_[i] | placeable_[i + 1] << 8);
    Put16(placeable_, sum);
}

void TWmfWriter::Record(uint16_t function, std::initializer_list<int> params) {
    Record(function, std::vector<int>(params));
}

void TWmfWriter::Record(uint16_t function, const std::vector<int>& params) {
    // The size in words includes the 32-bit size and the function word. Parameters are cut to 16
    // bits, so -1 is written as 0xFFFF.
    const uint32_t words = uint32_t(3 + params.size());
    Put32(records_, words);
    Put16(records_, function);
    for (int p : params)
        Put16(records_, uint16_t(p));
    maxWords_ = std::max(maxWords_, words);
}

void TWmfWriter::Record(uint16_t function, const std::vector<int>& params, const Bytes& tail) {
    std::vector<int> all = params;
    for (size_t i = 0; i < tail.size(); i += 2)
        all.push_back(tail[i] | (i + 1 < tail.size() ? tail[i + 1] << 8 : 0));
    Record(function, all);
}

void TWmfWriter::SolidBrush(uint32_t color) {
    Record(CreateBrush, {0, int(color & 0xFFFF), int(color >> 16), 0});
    ++objects_;
}

void TWmfWriter::Pen(int style, int width, uint32_t color) {
    Record(CreatePen, {style, width, 0, int(color & 0xFFFF), int(color >> 16)});
    ++objects_;
}

void TWmfWriter::Font(int height, int width, const std::string& face) {
    std::vector<int> p = {height, width, 0, 0, 400, 0, 0, 0, 0};
    // The face name is padded with NULs to 32 bytes, that is 16 words; the face must not be longer
    // than 32 characters.
    const std::vector<int> name = Words(face + std::string(32 - face.size(), '\0'));
    p.insert(p.end(), name.begin(), name.end());
    Record(CreateFont, p);
    ++objects_;
}

void TWmfWriter::Text(int x, int y, const std::string& text) {
    // The length, then the characters, then y before x.
    std::vector<int> p = {int(text.size())};
    const std::vector<int> chars = Words(text);
    p.insert(p.end(), chars.begin(), chars.end());
    p.push_back(y);
    p.push_back(x);
    Record(TextOut, p);
}

Bytes TWmfWriter::Finish() const {
    Bytes out = placeable_;
    Bytes body = records_;
    // The end record: 3 words with function 0.
    Put32(body, 3);
    Put16(body, 0);
    Put16(out, 1); // on disk
    Put16(out, 9);
    Put16(out, 0x0300);
    // The file size in words counts the 9-word header and the body, but not the placeable header.
    Put32(out, uint32_t(9 + body.size() / 2));
    Put16(out, uint16_t(objects_));
    Put32(out, maxWords_);
    Put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEmfWriter::TEmfWriter(TRect bounds, TRect frame, int32_t devW, int32_t devH, int32_t mmW,
                       int32_t mmH) {
    Put32(header_, 1);
    Put32(header_, 88);
    // The record counts written next stay 0 until Finish writes them at offsets 48, 52 and 56.
    for (const TRect& r : {bounds, frame})
        for (int32_t v : {r.left, r.top, r.right, r.bottom})
            Put32(header_, uint32_t(v));
    Put32(header_, 0x464D4520);
    Put32(header_, 0x10000);
    Put32(header_, 0); // bytes, set by Finish
    Put32(header_, 0); // records
    Put32(header_, 0); // handles and reserved
    Put32(header_, 0); // description
    Put32(header_, 0);
    Put32(header_, 0); // palette entries
    for (int32_t v : {devW, devH, mmW, mmH})
        Put32(header_, uint32_t(v));
}

void TEmfWriter::Record(uint32_t type, std::initializer_list<uint32_t> params) {
    Put32(records_, type);
    // The size in bytes includes the 8 bytes of type and size.
    Put32(records_, uint32_t(8 + 4 * params.size()));
    for (uint32_t p : params)
        Put32(records_, p);
    ++count_;
}

void TEmfWriter::Record(uint32_t type, const std::vector<uint32_t>& params, const Bytes& tail) {
    // The tail is padded to whole 32-bit words: 5 bytes are stored as 8.
    const size_t padded = (tail.size() + 3) / 4 * 4;
    Put32(records_, type);
    Put32(records_, uint32_t(8 + 4 * params.size() + padded));
    for (uint32_t p : params)
        Put32(records_, p);
    records_.insert(records_.end(), tail.begin(), tail.end());
    records_.resize(records_.size() + padded - tail.size(), 0);
    ++count_;
}

void TEmfWriter::SolidBrush(uint32_t color) {
    // Handles start at 1, so after n objects handles_ is n + 1, the count that Finish writes.
    Record(CreateBrushIndirect, {handles_, 0, color, 0});
    ++handles_;
}

Bytes TEmfWriter::Finish() const {
    Bytes out = header_;
    out.insert(out.end(), records_.begin(), records_.end());
    Put32(out, 14); // EOF
    Put32(out, 20);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 20);
    Set32(out, 48, uint32_t(out.size()));
    // count_ starts at 1 for the header, and 1 more counts the end record.
    Set32(out, 52, count_ + 1);
    Set32(out, 56, handles_);
    return out;
}

} // namespace mffiles
