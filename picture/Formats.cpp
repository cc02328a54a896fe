/*
 * Ties each picture format to its readers and writer through one constant table, and picks a row
 * by a file's first bytes, by a format name or by a file extension. Opening runs recognise() on
 * the file, which reads the head and rewinds, and then hands the file over to a function pointer
 * of the matched row. Writing finds its row by Format, sends the picture through an Output and
 * reports success only after finish() has reported no problem.
 */
#include "Formats.h"

#include "NetpbmReader.h"
#include "PictureFile.h"
#include "PngReader.h"
#include "Text.h"
#include "VideoOutput.h"

#include <array>
#include <cstring>

namespace voxarel {

namespace {

bool isBmp(const std::uint8_t* head, std::size_t count) {
    return count >= 2 && head[0] == 'B' && head[1] == 'M';
}

// The count is tested first, so a file shorter than the signature is turned down before any byte
// is compared.
bool isPng(const std::uint8_t* head, std::size_t count) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return count >= 8 && std::memcmp(head, signature, 8) == 0;
}

/// P1 to P6: the plain formats are recognised, and then refused by the reader with a reason.
bool isPnm(const std::uint8_t* head, std::size_t count) {
    return count >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6';
}

bool isPam(const std::uint8_t* head, std::size_t count) {
    return count >= 2 && head[0] == 'P' && head[1] == '7';
}

// The tenth byte must end the magic word, so "YUV4MPEG2X" is not taken. This test needs all of
// HeadBytes: with a smaller head no stream would match.
bool isY4m(const std::uint8_t* head, std::size_t count) {
    return count >= 10 && std::memcmp(head, "YUV4MPEG2", 9) == 0 &&
           (head[9] == ' ' || head[9] == '\n');
}

/// A picture format's file read as a video of one frame.
Result<FrameReaderPtr> pictureAsFrames(InputFile file,
                                       Result<PictureReaderPtr> (*open)(InputFile)) {
    Result<PictureReaderPtr> picture = open(std::move(file));
    if (!picture)
        return Result<FrameReaderPtr>::failure(picture.status());
    return oneFrame(std::move(*picture));
}

Result<FrameReaderPtr> bmpFrames(InputFile file) {
    return pictureAsFrames(std::move(file), openBmp);
}

Result<FrameReaderPtr> pngFrames(InputFile file) {
    return pictureAsFrames(std::move(file), openPng);
}

// Each row must be filled in: the array would accept fewer than five, but the lookups call
// recognise and compare name and extension without a null check. Only openPicture may be null, as
// for Y4m. The first row is also what formatInfo() falls back to.
const std::array<FormatInfo, 5> Table = {{
    {Format::Bmp, "bmp", "BMP", ".bmp", isBmp, openBmp, bmpFrames, bmpWriter, bmpRefusal, true},
    {Format::Png, "png", "PNG", ".png", isPng, openPng, pngFrames, pngWriter, anySize, true},
    {Format::Ppm, "ppm", "Netpbm", ".ppm", isPnm, openNetpbm, openNetpbmFrames, ppmWriter, anySize,
     false},
    {Format::Pam, "pam", "Netpbm", ".pam", isPam, openNetpbm, openNetpbmFrames, pamWriter, anySize,
     false},
    {Format::Y4m, "y4m", "YUV4MPEG2", ".y4m", isY4m, nullptr, openY4mFrames, y4mWriter, y4mRefusal,
     false},
}};

/// "it is not a BMP, PNG or Netpbm file": the families of the formats that hold a picture.
std::string notAPicture() {
    // Ppm and Pam share a family, so the search keeps "Netpbm" from being listed twice.
    std::vector<std::string> families;
    for (const FormatInfo& f : Table)
        if (f.openPicture &&
            std::find(families.begin(), families.end(), f.family) == families.end())
            families.emplace_back(f.family);
    std::string list;
    // With BMP, PNG and Netpbm the separators are "", ", " and " or ", which gives "BMP, PNG or
    // Netpbm".
    for (std::size_t i = 0; i < families.size(); ++i)
        list += (i == 0 ? "" : i + 1 == families.size() ? " or " : ", ") + families[i];
    return "it is not a " + list + " file";
}

/**
 * The format of a file by its first bytes, the file back at its start: null when none
 * recognises them. An empty file holds no picture of any format, and says so.
 */
Result<const FormatInfo*> recognise(InputFile& file) {
    using R = Result<const FormatInfo*>;
    if (file.sizeKnown() && file.size() == 0)
        return R::failure(readError(file.shown(), "the file is empty"));
    std::array<std::uint8_t, HeadBytes> head{};
    const std::size_t got = file.read(head.data(), head.size());
    if (file.failed())
        return R::failure(readError(file.shown(), file.reason()));
    if (got == 0) // a stream that ended at once
        return R::failure("Cannot read the picture: " + printable(file.shown()) + " is empty.");
    // The recognisers work on the copy in head, so the file can go back before they run, and the
    // chosen reader gets it from its start.
    if (!file.seek(0))
        return R::failure(readError(file.shown(), file.reason()));
    // Passing got rather than the array's size keeps the zeros after a short file's last byte from
    // counting as content.
    for (const FormatInfo& f : Table)
        if (f.recognise(head.data(), got))
            return &f;
    // A success that holds null, distinct from a failure: callers have to test the result first
    // and then the pointer.
    return static_cast<const FormatInfo*>(nullptr);
}

} // namespace

std::span<const FormatInfo> formats() {
    return Table;
}

const FormatInfo& formatInfo(Format format) {
    for (const FormatInfo& f : Table)
        if (f.format == format)
            return f;
    return Table[0];
}

const FormatInfo* formatNamed(std::string_view name) {
    const std::string lower = asciiLowercase(std::string(name));
    for (const FormatInfo& f : Table)
        if (lower == f.name)
            return &f;
    return nullptr;
}

// Only the part from the last dot counts: "a.b.PNG" gives ".png", while a name without an
// extension gives an empty string, which no row matches.
const FormatInfo* formatOfExtension(const std::filesystem::path& path) {
    const std::string extension = asciiLowercase(utf8(path.extension()));
    for (const FormatInfo& f : Table)
        if (extension == f.extension)
            return &f;
    return nullptr;
}

Result<PictureReaderPtr> openPicture(InputFile file, std::initializer_list<Format> only) {
    using R = Result<PictureReaderPtr>;
    Result<const FormatInfo*> format = recognise(file);
    if (!format)
        return R::failure(format.status());
    const FormatInfo* f = *format;
    // With only = {Png}, a PNG file keeps its row, while a BMP or unrecognised file is passed to
    // the PNG reader. The null test has to come before f->format.
    if (only.size() > 0 && (!f || std::find(only.begin(), only.end(), f->format) == only.end()))
        f = &formatInfo(*only.begin());
    if (!f || !f->openPicture)
        return R::failure(readError(file.shown(), notAPicture()));
    return f->openPicture(std::move(file));
}

Result<PictureReaderPtr> openPicture(const std::string& name) {
    Result<InputFile> file = InputFile::openNamed(name);
    if (!file)
        return Result<PictureReaderPtr>::failure(file.status());
    return openPicture(std::move(*file));
}

Result<FrameReaderPtr> openFrames(InputFile file) {
    using R = Result<FrameReaderPtr>;
    Result<const FormatInfo*> format = recognise(file);
    if (!format)
        return R::failure(format.status());
    if (!*format)
        return R::failure(readError(file.shown(), notAPicture()));
    // Called without a null check, since every row has an openFrames; a new row needs one too.
    return (*format)->openFrames(std::move(file));
}

Status writePictureFile(const PixelView& picture, Format format,
                        const std::filesystem::path& path) {
    Result<std::unique_ptr<Output>> out = Output::toFile(path);
    if (!out)
        return out.status();
    const FormatInfo& f = formatInfo(format);
    // The writer is a temporary that is gone before finish() is called below. A failed write
    // returns without reaching finish().
    if (Status written = writePicture(picture, *f.writer(**out, {})); !written)
        return written;
    if (std::string problem = (*out)->finish(); !problem.empty())
        return Status(Fault::Write, problem);
    return {};
}

Result<FrameReaderPtr> openFrames(const std::string& name) {
    Result<InputFile> file = InputFile::openNamed(name);
    if (!file)
        return Result<FrameReaderPtr>::failure(file.status());
    return openFrames(std::move(*file));
}

} // namespace voxarel
