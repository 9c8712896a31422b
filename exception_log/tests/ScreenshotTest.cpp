// The PNG screenshot: the writer's chunks read back by libpng and checked
// by pngcheck, and the screen the program shows (headless windows and the
// cursor) as the PNG holds it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EZLib.h"
#include "ExceptionLog.h"
#include "base/Files.h"
#include "gfx/Bitmap.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/PngFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/UiTest.h"
#include "ui/WindowManager.h"

using namespace menvaro;
using menvaro::test::PngImage;
using menvaro::test::TempDir;

namespace {

// One chunk read back from the file: its four-letter type, its data and the CRC stored after the
// data. They are kept apart so the CRC can be recomputed over type plus data.
struct TChunk {
    std::string Type, Data;
    std::uint32_t Crc = 0;
};

// Reads four bytes at `at` as a big-endian number; for example bytes 00 00 05 56 give 1366. Each
// char passes through uint8_t first, so bytes above 0x7F do not sign-extend into the higher bytes.
// The caller must leave four bytes after `at`.
std::uint32_t Be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}

// The chunks after the signature; a file that does not hold whole chunks
// fails the test.
std::vector<TChunk> Chunks(const std::string& file) {
    std::vector<TChunk> chunks;
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    // Each chunk is 12 bytes of framing (length, type, CRC) plus its data, so the walk advances by
    // 12 + length and stops at the first chunk that does not fit.
    for (std::size_t at = 8; at < file.size();) {
        if (file.size() - at < 12) {
            ADD_FAILURE() << "a cut chunk at " << at;
            break;
        }
        const std::uint32_t length = Be32(file, at);
        // Subtracting from the bytes left, rather than adding length to `at`, keeps a huge length
        // field from overflowing; the check above ensures the subtraction cannot wrap.
        if (file.size() - at - 12 < length) {
            ADD_FAILURE() << "a chunk runs past the end at " << at;
            break;
        }
        // Data starts 8 bytes in, after the length and the type, and the CRC follows the data
        // directly.
        chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length), Be32(file, at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// pngcheck's verdict: its exit status (0 for a sound file) and its words.
int PngCheck(const std::string& path, std::string& output) {
    const test::TChildResult r = test::RunChild("pngcheck", {.args = {"-v", path}});
    output += r.out + r.err;
    // A child killed by a signal gives -1, so it can never pass as the 0 of a sound file.
    return r.signal ? -1 : r.status;
}

// Squared distance between two 0xRRGGBB colours, ignoring the top byte; 0xFF0000 and 0x000000 are
// 255 * 255 = 65025 apart. Squaring keeps comparisons exact, with no square root.
int Distance(std::uint32_t a, std::uint32_t b) {
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF), dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF),
              db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Callers count y from the top, but rows are stored bottom-up: y = 0 lands in stored row height -
// 1. Stored bytes past Width in each row keep 0xEE.
TPaletteImage Image(int width, int height, const std::function<std::uint8_t(int, int)>& index) {
    TPaletteImage image;
    image.Width = width;
    image.Height = height;
    image.Palette = ScreenshotPalette();
    image.Pixels.assign(std::size_t(image.Stride()) * height, 0xEE);  // padding that must not show
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.Pixels[std::size_t(height - 1 - y) * image.Stride() + x] = index(x, y);
    return image;
}

// Checks the file at three levels: pngcheck's verdict, the raw chunks (IHDR first, a 256-entry
// PLTE, an empty IEND last, every CRC), and the pixels libpng decodes. The ASSERTs end the check
// early, so later lines never index missing chunks.
void ExpectSoundPng(const std::string& path, const TPaletteImage& image) {
    std::string report;
    EXPECT_EQ(PngCheck(path, report), 0) << report;
    const std::string bytes = ReadFileBytes(path);
    const std::vector<TChunk> chunks = Chunks(bytes);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].Type, "IHDR");
    // Width and height are 32-bit big-endian fields whose top two bytes are expected zero, so this
    // holds only for sizes below 65536.
    EXPECT_EQ(chunks[0].Data, std::string("\0\0", 2) + char(image.Width >> 8) + char(image.Width & 0xFF) +
                                  std::string("\0\0", 2) + char(image.Height >> 8) + char(image.Height & 0xFF) +
                                  std::string("\x08\x03\0\0\0", 5));
    EXPECT_EQ(chunks[1].Type, "PLTE");
    ASSERT_EQ(chunks[1].Data.size(), 768u);
    // Each entry is three bytes; a leading zero byte lets Be32 read it as 0x00RRGGBB to match the
    // palette value.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Be32(std::string(1, '\0') + chunks[1].Data.substr(3 * i, 3), 0), image.Palette[i]);
    EXPECT_EQ(chunks.back().Type, "IEND");
    EXPECT_EQ(chunks.back().Data, "");
    for (const TChunk& c : chunks)
        EXPECT_EQ(c.Crc, UpdateCrc32(0xFFFFFFFFu, (c.Type + c.Data).data(), 4 + c.Data.size()) ^ 0xFFFFFFFFu);
    // libpng's reading of the rows.
    PngImage read;
    ASSERT_TRUE(test::ReadPngFile(path, read));
    ASSERT_EQ(read.w, image.Width);
    ASSERT_EQ(read.h, image.Height);
    int wrong = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (read.At(x, y) != image.Palette[image.TopDownRow(y)[x]] && ++wrong < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(PngWriter, RowsOfAnyWidthAreReadBackByLibpngAndPassPngcheck) {
    TempDir dir("png");
    // 1366 is no multiple of 4: the bitmap's rows are padded, the PNG's not.
    for (int width : {1366, 1, 3, 4}) {
        // The uint8_t cast wraps the index modulo 256, so entries across the whole palette appear.
        const TPaletteImage image = Image(width, 7, [](int x, int y) { return std::uint8_t(x * 7 + y * 13); });
        const std::string path = dir.path() + "rows" + std::to_string(width) + ".png";
        WriteFileAtomic(path, PngFileBytes(image));
        ExpectSoundPng(path, image);
        const std::vector<TChunk> chunks = Chunks(ReadFileBytes(path));
        EXPECT_EQ(chunks.size(), 4u);  // one IDAT
    }
}

TEST(PngWriter, CompressedDataBeyondOneBufferIsCutIntoIdatChunksOfThatSize) {
    TempDir dir("png");
    // The fixed seed makes the noise, and so the IDAT sizes, the same on every run.
    std::mt19937 random(145);
    // Noise does not compress: about 1.2 MB of deflate output.
    const TPaletteImage image = Image(1280, 960, [&](int, int) { return std::uint8_t(random()); });
    const std::string path = dir.Write("noise.png", PngFileBytes(image));
    ExpectSoundPng(path, image);
    std::vector<std::size_t> idat;
    for (const TChunk& c : Chunks(ReadFileBytes(path)))
        if (c.Type == "IDAT") idat.push_back(c.Data.size());
    ASSERT_GE(idat.size(), 4u);
    // Every IDAT but the last holds exactly one full buffer; the last holds the rest, from 1 byte
    // to a full buffer.
    for (std::size_t i = 0; i + 1 < idat.size(); ++i) EXPECT_EQ(idat[i], kPngDeflateBufferSize) << i;
    EXPECT_GT(idat.back(), 0u);
    EXPECT_LE(idat.back(), kPngDeflateBufferSize);
}

TEST(PngWriter, AnImageWithoutPixelsIsRefused) {
    EXPECT_THROW(PngFileBytes(TPaletteImage{}), EInvalidArgument);
    // A 10x10 image cut to 50 pixel bytes is short of its rows and must throw rather than be
    // written.
    TPaletteImage shortOfPixels = Image(10, 10, [](int, int) { return 0; });
    shortOfPixels.Pixels.resize(50);
    EXPECT_THROW(PngFileBytes(shortOfPixels), EInvalidArgument);
}

TEST(PngWriter, TheCrcIsThatOfIso3309) {
    const std::string text = "123456789";
    // The check value for CRC-32 over the nine digits, with the same inversion before and after as
    // the chunk CRCs.
    EXPECT_EQ(UpdateCrc32(0xFFFFFFFFu, text.data(), text.size()) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
}

TEST(ScreenshotPalette, EveryColourGoesToTheNearestEntry) {
    const auto& palette = ScreenshotPalette();
    std::mt19937 random(6145);
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t rgb = random() & 0xFFFFFF;
        // The test compares distances, not indices, so a tie between two equally near entries
        // still passes.
        int best = Distance(rgb, palette[0]);
        for (std::uint32_t p : palette) best = std::min(best, Distance(rgb, p));
        EXPECT_EQ(Distance(rgb, palette[NearestPaletteIndex(rgb)]), best) << std::hex << rgb;
    }
    // Colours that are palette entries themselves must map to that exact entry.
    for (std::uint32_t exact : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x0033CCu, 0xC1C1C1u})
        EXPECT_EQ(palette[NearestPaletteIndex(exact)], exact) << std::hex << exact;
}

class Screenshot : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // One 1366x768 monitor whose work area is 40 pixels shorter; the PNG is still expected to
        // be 1366x768.
        SetMonitorLayout({{Bounds(0, 0, 1366, 768), Bounds(0, 0, 1366, 728), true}});
    }
    void TearDown() override {
        // The empty layout keeps later tests from inheriting this monitor.
        SetMonitorLayout({});
        UiTest::TearDown();
    }
    // Borderless, so the form's colour fills its whole bounds, and spot checks can hit its exact
    // edges.
    TForm* Window(TRect bounds, TColor colour) {
        TForm* f = Create<TForm>(Application);
        f->SetBorderStyle(bsNone);
        f->SetColor(colour);
        f->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        f->Show();
        return f;
    }
    TempDir dir_{"screenshot"};
};

TEST_F(Screenshot, TheWindowsAtTheirPlacesAndTheCursorMappedToThePalette) {
    Window(Bounds(100, 100, 300, 200), clRed);
    Window(Bounds(250, 150, 300, 200), TColor(0x00CC3300));  // 0x0033CC as RGB, drawn over the red one
    // Windows must be painted before the capture, or the screenshot shows the bare desktop.
    Pump();
    SetCursorPos({700, 500});
    const std::string path = dir_.path() + "Screenshot.png";
    ASSERT_TRUE(SaveScreenshotPng(path));
    TBitmap screen;
    // The capture is taken after the save, so it matches only while nothing on screen changes
    // between them.
    CaptureScreen(screen, true);
    PngImage png;
    ASSERT_TRUE(test::ReadPngFile(path, png));
    ASSERT_EQ(png.w, 1366);
    ASSERT_EQ(png.h, 768);
    std::string report;
    EXPECT_EQ(PngCheck(path, report), 0) << report;
    EXPECT_NE(report.find("1366 x 768 image, 8-bit palette"), std::string::npos) << report;
    // Every pixel is the palette's nearest colour to the one shown.
    std::map<std::uint32_t, int> nearest;
    const auto& palette = ScreenshotPalette();
    int wrong = 0;
    for (int y = 0; y < png.h; ++y) {
        const std::uint32_t* row = screen.ScanLine(y);
        for (int x = 0; x < png.w; ++x) {
            const std::uint32_t shown = row[x] & 0xFFFFFF;
            auto it = nearest.find(shown);
            if (it == nearest.end()) {
                int best = 1 << 30;
                for (std::uint32_t p : palette) best = std::min(best, Distance(shown, p));
                it = nearest.emplace(shown, best).first;
            }
            if (Distance(png.At(x, y), shown) != it->second && ++wrong < 5) ADD_FAILURE() << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The conversion gives 0x00BBGGRR, so the red and blue bytes are swapped into 0xRRGGBB before
    // the palette lookup.
    const TColor back = ColorToRGB(clBackground);  // 0x00BBGGRR
    const std::uint32_t desktop =
        palette[NearestPaletteIndex(((back & 0xFF) << 16) | (back & 0xFF00) | ((back >> 16) & 0xFF))];
    struct Spot {
        int x, y;
        std::uint32_t rgb;
    } spots[] = {
        {10, 10, desktop},      {120, 120, 0xFF0000}, {399, 299, 0x0033CC}, {260, 160, 0x0033CC},
        {549, 349, 0x0033CC},   {550, 350, desktop},  {120, 299, 0xFF0000}, {700, 500, 0x000000},
        {701, 502, 0xFFFFFF},   {711, 500, desktop},  {700, 516, 0x000000}, {707, 518, 0x000000},
        {700, 517, desktop},    {1365, 767, desktop},
    };
    // The first window covers 100..399 by 100..299 and the second 250..549 by 150..349, drawn on
    // top. So (260,160) inside the overlap is blue, (549,349) is the second window's last pixel,
    // and (550,350) is desktop. The remaining spots around (700,500) check pixels of the cursor
    // and points just beside it.
    for (const Spot& s : spots) EXPECT_EQ(png.At(s.x, s.y), s.rgb) << s.x << "," << s.y;
}

TEST_F(Screenshot, AnEmptyNameOrAScreenWithoutPixelsWritesNoFile) {
    EXPECT_FALSE(SaveScreenshotPng(""));
    // A zero-size monitor leaves no pixels to capture.
    SetMonitorLayout({{Bounds(0, 0, 0, 0), Bounds(0, 0, 0, 0), true}});
    const std::string path = dir_.path() + "Screenshot.png";
    EXPECT_FALSE(SaveScreenshotPng(path));
    // A refused save must also leave no partial file behind.
    EXPECT_FALSE(FileExists(path));
}
