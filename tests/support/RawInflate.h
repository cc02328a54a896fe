#pragma once

// A raw deflate stream (no zlib or gzip wrapper) inflated by zlib, for the tests and the fuzz
// target that hold the PNG encoder's compressor to what any decoder reads. Header only, so
// that the fuzz target takes it without the rest of the test support.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

/// Inflates stream into out, which ends up with what zlib gave back, at most room + 1 bytes
/// (so that more than room shows). Empty when the stream is whole and ends where its last
/// block does, otherwise what was wrong.
inline std::string inflateRaw(const std::vector<std::uint8_t>& stream, std::size_t room,
                              std::vector<std::uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return "inflateInit2 failed";
    out.assign(room + 1, 0);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    const bool consumedAll = z.avail_in == 0;
    const std::string message = z.msg ? std::string(" ") + z.msg : std::string();
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        return "zlib: " + std::to_string(status) + message;
    return consumedAll ? std::string() : "bytes after the final block";
}

} // namespace testing_support
