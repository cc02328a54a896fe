#include "Deflate.h"

#include "ByteOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace voxarel {

namespace {

constexpr int LitLenSymbols = 286; ///< literals, end of block, 29 length codes
constexpr int DistSymbols = 30;
constexpr int CodeLengthSymbols = 19;
constexpr int EndOfBlock = 256;
constexpr std::uint32_t Window = 32768;
constexpr int MaxMatch = 258;
constexpr int HashBits = 15;
/// Symbols a block holds before it is coded: enough that a block's code tables are a small
/// part of it, few enough that its codes follow the data.
constexpr std::size_t BlockSymbols = std::size_t(1) << 15;
/// The most bytes parsed with one set of hash positions; they are 32-bit.
constexpr std::size_t PieceBytes = std::size_t(1) << 30;

constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
/// The order in which a dynamic block's header gives the code length code's lengths.
constexpr std::array<std::uint8_t, 19> CodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

/// The length code (0 .. 28, for symbols 257 .. 285) of every match length, and the
/// distance code of every distance: directly below 257, by the distance's 128s above.
struct CodeTables {
    std::array<std::uint8_t, MaxMatch + 1> lengthCode{};
    std::array<std::uint8_t, 256> nearDist{};
    std::array<std::uint8_t, 256> farDist{};

    constexpr CodeTables() {
        for (int c = 0; c < 28; ++c)
            for (int len = LengthBase[std::size_t(c)]; len < LengthBase[std::size_t(c) + 1]; ++len)
                lengthCode[std::size_t(len)] = std::uint8_t(c);
        lengthCode[MaxMatch] = 28; // 258 has a code of its own, though 284 could reach it
        for (int c = 0; c < DistSymbols; ++c) {
            const int end = c + 1 < DistSymbols ? DistBase[std::size_t(c) + 1] : int(Window) + 1;
            for (int d = DistBase[std::size_t(c)]; d < end; ++d) {
                if (d <= 256)
                    nearDist[std::size_t(d - 1)] = std::uint8_t(c);
                else
                    farDist[std::size_t((d - 1) >> 7)] = std::uint8_t(c);
            }
        }
    }
    int distCode(std::uint32_t dist) const {
        return dist <= 256 ? nearDist[dist - 1] : farDist[(dist - 1) >> 7];
    }
};
constexpr CodeTables Codes;

/// Writes bits from the lowest up, as deflate packs them. The output must have 8 bytes of
/// room past the last byte it ends up with.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : start_(out), out_(out) {}
    /// Adds the count (at most 32) low bits of bits.
    void put(std::uint32_t bits, int count) {
        buffer_ |= std::uint64_t(bits) << filled_;
        filled_ += count;
        if (filled_ >= 32)
            drain();
    }
    /// Pads with zero bits to a byte boundary.
    void align() {
        drain();
        if (filled_ > 0) {
            *out_++ = std::uint8_t(buffer_);
            buffer_ = 0;
            filled_ = 0;
        }
    }
    /// Whole bytes, once aligned.
    void bytes(const std::uint8_t* data, std::size_t count) {
        if (count > 0)
            std::memcpy(out_, data, count);
        out_ += count;
    }
    std::size_t written() const { return std::size_t(out_ - start_); }

private:
    void drain() {
        const std::uint64_t le = littleEndian(buffer_);
        std::memcpy(out_, &le, 8);
        const int whole = filled_ & ~7;
        out_ += whole >> 3;
        buffer_ >>= whole; // whole is at most 56: put() leaves fewer than 64 bits
        filled_ &= 7;
    }

    std::uint8_t* start_;
    std::uint8_t* out_;
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
};

/// Every byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> ReversedBytes = [] {
    std::array<std::uint8_t, 256> r{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = 0; b < 8; ++b)
            r[v] |= std::uint8_t(((v >> b) & 1) << (7 - b));
    return r;
}();

/// The canonical codes of the lengths, bit-reversed for writing from the lowest bit up.
void canonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
    std::array<int, 16> count{};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    std::array<int, 16> next{};
    int code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + count[std::size_t(len) - 1]) << 1;
        next[std::size_t(len)] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0)
            continue;
        const unsigned c = unsigned(next[std::size_t(len)]++);
        const unsigned reversed = unsigned(ReversedBytes[c & 0xFF]) << 8 | ReversedBytes[c >> 8];
        codes[s] = std::uint16_t(reversed >> (16 - len));
    }
}

/// Makes sure at least two of freq[0 .. n) are non-zero, as a complete code needs.
void atLeastTwo(std::uint32_t* freq, int n) {
    int used = 0;
    for (int s = 0; s < n; ++s)
        used += freq[s] != 0;
    for (int s = 0; used < 2 && s < n; ++s)
        if (freq[s] == 0) {
            freq[s] = 1;
            ++used;
        }
}

/// A match as the parse records it: bit 31 set, the length above bit 16, the distance below.
constexpr std::uint32_t MatchFlag = 0x80000000u;

} // namespace

// Where the optimal code is too long, the frequencies are halved (none below 1) until it fits:
// all of them equal give a balanced code, which fits any limit deflate sets. Halving keeps
// their order, so the symbols are sorted once.
void prefixCodeLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths) {
    // Sorted as one number a symbol, its frequency above its index: a block's frequencies
    // are below 2^23.
    std::array<std::uint32_t, LitLenSymbols> keys;
    int m = 0;
    for (int s = 0; s < n; ++s)
        if (freq[s] != 0)
            keys[std::size_t(m++)] =
                std::min<std::uint32_t>(freq[s], (1u << 23) - 1) << 9 | std::uint32_t(s);
    std::sort(keys.begin(), keys.begin() + m);
    std::array<std::uint16_t, LitLenSymbols> symbols;
    for (int i = 0; i < m; ++i)
        symbols[std::size_t(i)] = std::uint16_t(keys[std::size_t(i)] & 0x1FF);
    // Leaves 0 .. m - 1 in rising weight; the internal nodes are made in rising weight too,
    // so the two lightest nodes are always at the front of one queue or the other.
    std::array<std::uint32_t, 2 * LitLenSymbols> weight;
    std::array<std::uint16_t, 2 * LitLenSymbols> parent;
    std::array<std::uint8_t, 2 * LitLenSymbols> depth;
    for (int i = 0; i < m; ++i)
        weight[std::size_t(i)] = freq[symbols[std::size_t(i)]];
    for (;;) {
        int leaf = 0, inner = m;
        const auto lightest = [&](int made) {
            const bool takeLeaf = leaf < m && (inner >= made || weight[std::size_t(leaf)] <=
                                                                    weight[std::size_t(inner)]);
            return takeLeaf ? leaf++ : inner++;
        };
        for (int made = m; made < 2 * m - 1; ++made) {
            const int a = lightest(made), b = lightest(made);
            weight[std::size_t(made)] = weight[std::size_t(a)] + weight[std::size_t(b)];
            parent[std::size_t(a)] = parent[std::size_t(b)] = std::uint16_t(made);
        }
        const int root = 2 * m - 2;
        depth[std::size_t(root)] = 0;
        int deepest = 0;
        for (int node = root - 1; node >= 0; --node) {
            depth[std::size_t(node)] = std::uint8_t(depth[parent[std::size_t(node)]] + 1);
            deepest = std::max<int>(deepest, depth[std::size_t(node)]);
        }
        if (deepest <= limit) {
            std::fill_n(lengths, n, std::uint8_t(0));
            for (int i = 0; i < m; ++i)
                lengths[symbols[std::size_t(i)]] = depth[std::size_t(i)];
            return;
        }
        for (int i = 0; i < m; ++i)
            weight[std::size_t(i)] = std::max<std::uint32_t>(1, weight[std::size_t(i)] >> 1);
    }
}

struct Deflater::State {
    /// The hash table and the block's symbols, in one block of memory: a single huge page
    /// where the system offers them.
    WorkBuffer memory;
    std::uint32_t* table = nullptr;
    std::uint32_t* symbols = nullptr;
    std::uint32_t base = 1; ///< the hash position of the first byte of this call
    std::array<std::uint32_t, LitLenSymbols> litFreq{};
    std::array<std::uint32_t, DistSymbols> distFreq{};

    void parse(const std::uint8_t* data, std::size_t size, BitWriter& out, bool last);
    /// The first count symbols parsed, for bytes bytes of data, as a block.
    void writeBlock(BitWriter& out, std::size_t count, const std::uint8_t* data, std::size_t bytes,
                    bool final);
    static void writeStored(BitWriter& out, const std::uint8_t* data, std::size_t bytes,
                            bool final);
};

Deflater::Deflater(std::uint32_t firstPosition) : state_(std::make_unique<State>()) {
    state_->base = std::max<std::uint32_t>(firstPosition, 1);
    constexpr std::size_t tableBytes = sizeof(std::uint32_t) << HashBits;
    std::uint8_t* memory =
        state_->memory.reserve(tableBytes + sizeof(std::uint32_t) * BlockSymbols);
    std::memset(memory, 0, tableBytes);
    state_->table = reinterpret_cast<std::uint32_t*>(memory);
    state_->symbols = reinterpret_cast<std::uint32_t*>(memory + tableBytes);
}
Deflater::~Deflater() = default;

std::size_t Deflater::bound(std::size_t size) {
    // A block is never larger than its bytes stored, at most 6 bytes a stored block of 65535
    // bytes and one a block; a block holds BlockSymbols symbols of at least a byte each. Then
    // the sync block, and room for the writer's last 8-byte store.
    return size + 6 * (size / 65535 + size / BlockSymbols + 2) + 5 + 8;
}

std::size_t Deflater::compress(const std::uint8_t* data, std::size_t size, bool last,
                               WorkBuffer& out) {
    BitWriter writer(out.reserve(bound(size)));
    State& s = *state_;
    std::size_t done = 0;
    do {
        const std::size_t piece = std::min(size - done, PieceBytes);
        s.parse(data + done, piece, writer, last && done + piece == size);
        done += piece;
    } while (done < size);
    if (!last) {
        // An empty stored block brings the stream to a byte boundary, as a sync flush does.
        writer.put(0, 3);
        writer.align();
        static const std::uint8_t empty[4] = {0, 0, 0xFF, 0xFF};
        writer.bytes(empty, 4);
    }
    writer.align(); // the final block's last bits
    return writer.written();
}

void Deflater::State::parse(const std::uint8_t* data, std::size_t size, BitWriter& out, bool last) {
    // Hash positions of earlier calls must read as out of reach: each call starts a window
    // past the last one's end, and the table is cleared before the positions could wrap.
    if (std::uint64_t(base) + size + Window + 1 >= 0xFFFFFFFFu) {
        std::fill_n(table, std::size_t(1) << HashBits, 0u);
        base = 1;
    }
    // The loop keeps what it changes in locals: stores through the tables would otherwise make
    // the compiler reload every member after each one.
    std::uint32_t* const hashes = table;
    std::uint32_t* const parsed = symbols;
    std::uint32_t* const lit = litFreq.data();
    std::uint32_t* const far = distFreq.data();
    const std::uint32_t start = base;
    std::size_t n = 0, i = 0, blockStart = 0;
    std::uint32_t lastDist = 0;
    const auto endBlock = [&](bool final) {
        writeBlock(out, n, data + blockStart, i - blockStart, final);
        blockStart = i;
        n = 0;
        // The next block counts from nothing; between calls they stay at nothing.
        litFreq.fill(0);
        distFreq.fill(0);
    };
    while (i + 4 <= size) {
        const std::uint32_t now = loadLittleEndian<std::uint32_t>(data + i);
        const std::uint32_t h = (now * 0x9E3779B1u) >> (32 - HashBits);
        const std::uint32_t pos = start + std::uint32_t(i);
        const std::uint32_t candidate = hashes[h];
        hashes[h] = pos;
        std::uint32_t dist = 0;
        if (lastDist != 0 && lastDist <= i &&
            loadLittleEndian<std::uint32_t>(data + i - lastDist) == now)
            dist = lastDist;
        else if (lastDist > 3 && loadLittleEndian<std::uint32_t>(data + i - (lastDist - 3)) == now)
            dist = lastDist - 3;
        else if (lastDist != 0 && lastDist + 3 <= i && lastDist + 3 <= Window &&
                 loadLittleEndian<std::uint32_t>(data + i - (lastDist + 3)) == now)
            dist = lastDist + 3;
        else if (candidate >= start && pos - candidate <= Window &&
                 loadLittleEndian<std::uint32_t>(data + (candidate - start)) == now)
            dist = pos - candidate;
        if (dist == 0) {
            const std::uint8_t byte = data[i++];
            parsed[n++] = byte;
            ++lit[byte];
        } else {
            const std::uint8_t* a = data + i;
            const std::uint8_t* b = a - dist;
            const std::size_t most = std::min<std::size_t>(MaxMatch, size - i);
            std::size_t length = 4;
            for (;;) {
                if (length + 8 > most) {
                    while (length < most && a[length] == b[length])
                        ++length;
                    break;
                }
                if (const std::uint64_t differ = loadLittleEndian<std::uint64_t>(a + length) ^
                                                 loadLittleEndian<std::uint64_t>(b + length)) {
                    length += std::size_t(std::countr_zero(differ) >> 3);
                    break;
                }
                length += 8;
            }
            parsed[n++] = MatchFlag | std::uint32_t(length) << 16 | dist;
            ++lit[257 + std::size_t(Codes.lengthCode[length])];
            ++far[std::size_t(Codes.distCode(dist))];
            i += length;
            lastDist = dist;
        }
        if (n == BlockSymbols)
            endBlock(false);
    }
    while (i < size) {
        const std::uint8_t byte = data[i++];
        parsed[n++] = byte;
        ++lit[byte];
        if (n == BlockSymbols)
            endBlock(false);
    }
    if (n > 0 || last)
        endBlock(last);
    base += std::uint32_t(size) + Window + 1;
}

void Deflater::State::writeStored(BitWriter& out, const std::uint8_t* data, std::size_t bytes,
                                  bool final) {
    do {
        const std::size_t n = std::min<std::size_t>(bytes, 65535);
        bytes -= n;
        out.put(final && bytes == 0 ? 1 : 0, 3);
        out.align();
        const std::uint8_t lengths[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n),
                                         std::uint8_t(~n >> 8)};
        out.bytes(lengths, 4);
        out.bytes(data, n);
        data += n;
    } while (bytes > 0);
}

void Deflater::State::writeBlock(BitWriter& out, std::size_t count, const std::uint8_t* data,
                                 std::size_t bytes, bool final) {
    litFreq[EndOfBlock] = 1;
    atLeastTwo(litFreq.data(), LitLenSymbols);
    atLeastTwo(distFreq.data(), DistSymbols);
    std::array<std::uint8_t, LitLenSymbols + DistSymbols> lengths{};
    prefixCodeLengths(litFreq.data(), LitLenSymbols, 15, lengths.data());
    prefixCodeLengths(distFreq.data(), DistSymbols, 15, lengths.data() + LitLenSymbols);
    int litCodes = LitLenSymbols, distCodes = DistSymbols;
    while (litCodes > 257 && lengths[std::size_t(litCodes) - 1] == 0)
        --litCodes;
    while (distCodes > 1 && lengths[std::size_t(LitLenSymbols + distCodes) - 1] == 0)
        --distCodes;

    // The lengths of both codes, one after the other, run-length coded: 16 repeats the last
    // length 3 to 6 times, 17 and 18 give 3 to 10 and 11 to 138 zeros.
    std::array<std::uint8_t, LitLenSymbols + DistSymbols> all{};
    std::copy_n(lengths.begin(), litCodes, all.begin());
    std::copy_n(lengths.begin() + LitLenSymbols, distCodes, all.begin() + litCodes);
    const int total = litCodes + distCodes;
    struct Token {
        std::uint8_t symbol, extra;
    };
    std::array<Token, LitLenSymbols + DistSymbols> tokens{};
    int tokenCount = 0;
    std::array<std::uint32_t, CodeLengthSymbols> clFreq{};
    const auto token = [&](int symbol, int extra) {
        tokens[std::size_t(tokenCount++)] = Token{std::uint8_t(symbol), std::uint8_t(extra)};
        ++clFreq[std::size_t(symbol)];
    };
    for (int at = 0; at < total;) {
        const std::uint8_t len = all[std::size_t(at)];
        int run = 1;
        while (at + run < total && all[std::size_t(at + run)] == len)
            ++run;
        at += run;
        if (len == 0) {
            for (; run >= 11; run -= std::min(run, 138))
                token(18, std::min(run, 138) - 11);
            if (run >= 3) {
                token(17, run - 3);
                run = 0;
            }
        } else {
            token(len, 0);
            --run;
            for (; run >= 3; run -= std::min(run, 6))
                token(16, std::min(run, 6) - 3);
        }
        for (; run > 0; --run)
            token(len, 0);
    }
    atLeastTwo(clFreq.data(), CodeLengthSymbols);
    std::array<std::uint8_t, CodeLengthSymbols> clLengths{};
    prefixCodeLengths(clFreq.data(), CodeLengthSymbols, 7, clLengths.data());
    int clCodes = CodeLengthSymbols;
    while (clCodes > 4 && clLengths[CodeLengthOrder[std::size_t(clCodes) - 1]] == 0)
        --clCodes;

    // The block's size coded, against stored.
    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(clCodes);
    for (int t = 0; t < tokenCount; ++t) {
        const Token& k = tokens[std::size_t(t)];
        bits += clLengths[k.symbol] + (k.symbol == 16   ? 2
                                       : k.symbol == 17 ? 3
                                       : k.symbol == 18 ? 7
                                                        : 0);
    }
    for (int s = 0; s < LitLenSymbols; ++s) {
        const std::uint64_t f = s == EndOfBlock ? 1 : litFreq[std::size_t(s)];
        bits += f * (lengths[std::size_t(s)] + (s > 256 ? LengthExtra[std::size_t(s) - 257] : 0));
    }
    for (int s = 0; s < DistSymbols; ++s)
        bits += std::uint64_t(distFreq[std::size_t(s)]) *
                (lengths[std::size_t(LitLenSymbols + s)] + DistExtra[std::size_t(s)]);
    const std::uint64_t storedBits = 8 * (std::uint64_t(bytes) + 5 * (bytes / 65535 + 1));
    if (bits >= storedBits) {
        writeStored(out, data, bytes, final);
        return;
    }

    std::array<std::uint16_t, LitLenSymbols + DistSymbols> codes{};
    canonicalCodes(lengths.data(), LitLenSymbols, codes.data());
    canonicalCodes(lengths.data() + LitLenSymbols, DistSymbols, codes.data() + LitLenSymbols);
    std::array<std::uint16_t, CodeLengthSymbols> clCodesOf{};
    canonicalCodes(clLengths.data(), CodeLengthSymbols, clCodesOf.data());

    out.put(final ? 1 : 0, 1);
    out.put(2, 2); // dynamic Huffman codes
    out.put(std::uint32_t(litCodes - 257), 5);
    out.put(std::uint32_t(distCodes - 1), 5);
    out.put(std::uint32_t(clCodes - 4), 4);
    for (int i = 0; i < clCodes; ++i)
        out.put(clLengths[CodeLengthOrder[std::size_t(i)]], 3);
    for (int t = 0; t < tokenCount; ++t) {
        const Token& k = tokens[std::size_t(t)];
        out.put(clCodesOf[k.symbol], clLengths[k.symbol]);
        if (k.symbol >= 16)
            out.put(k.extra, k.symbol == 16 ? 2 : k.symbol == 17 ? 3 : 7);
    }

    // The symbols through a copy of the writer that nothing else can reach, so that its state
    // stays in registers; and with each match length's code and extra bits joined in a table.
    const std::uint16_t* litCode = codes.data();
    const std::uint8_t* litLength = lengths.data();
    const std::uint16_t* distCode = codes.data() + LitLenSymbols;
    const std::uint8_t* distLength = lengths.data() + LitLenSymbols;
    std::array<std::uint32_t, MaxMatch + 1> lengthBits{};
    std::array<std::uint8_t, MaxMatch + 1> lengthBitCount{};
    for (int length = 3; length <= MaxMatch; ++length) {
        const std::size_t lc = Codes.lengthCode[std::size_t(length)];
        lengthBits[std::size_t(length)] =
            litCode[257 + lc] | (std::uint32_t(length - LengthBase[lc]) << litLength[257 + lc]);
        lengthBitCount[std::size_t(length)] = std::uint8_t(litLength[257 + lc] + LengthExtra[lc]);
    }
    BitWriter w = out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t sym = symbols[i];
        if (!(sym & MatchFlag)) {
            w.put(litCode[sym], litLength[sym]);
            continue;
        }
        const std::uint32_t length = (sym >> 16) & 0x1FF, dist = sym & 0xFFFF;
        w.put(lengthBits[length], lengthBitCount[length]);
        const std::size_t dc = std::size_t(Codes.distCode(dist));
        w.put(distCode[dc] | (std::uint32_t(dist - DistBase[dc]) << distLength[dc]),
              distLength[dc] + DistExtra[dc]);
    }
    w.put(litCode[EndOfBlock], litLength[EndOfBlock]);
    out = w;
}

} // namespace voxarel
